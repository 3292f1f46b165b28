#pragma once

#include <QList>

// A stretch of a job's text, in UTF-16 positions of that text, and how long
// its speech plays: what one request to a service came back with, measured.
struct SpokenSpan {
    int from = 0;
    int length = 0;
    double seconds = 0;
};
using SpeechTimeline = QList<SpokenSpan>;
