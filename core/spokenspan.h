#pragma once

#include <QList>

// A stretch of a job's text, in UTF-16 positions of that text, and how long
// its speech plays: what one request to a service came back with, measured.
struct SpokenSpan {
    int from = 0;
    int length = 0;
    double seconds = 0;
    // Spoken characters of the text as sent before each position of the
    // stretch, from its start (length + 1 values), when the dictionary changed
    // what was sent; empty when it was sent as written.
    QList<double> spokenWeights;
};
using SpeechTimeline = QList<SpokenSpan>;
