#pragma once

#include "speechd/speechmaker.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

namespace talvorin::speechd {

// What one speaker process is asked to say, and in which voice.
struct SpeakOrder {
    QString text;
    QString voice;
    int rate = 0;
    int pitch = 0;
    // A test fault, not sent to the speaker: its process is stopped before
    // it answers, as one that hangs.
    bool hangs = false;
};

// What it said: espeak-ng's samples and word marks, or why it could not.
struct SpokenSamples {
    int sampleRate = 0;
    QVector<short> samples;
    QList<WordMark> words;
    QString error;
};

QByteArray encodeOrder(const SpeakOrder &order);
SpeakOrder decodeOrder(const QByteArray &bytes);
QByteArray encodeSamples(const SpokenSamples &spoken);
SpokenSamples decodeSamples(const QByteArray &bytes);

// The life of a speaker process: speaks each order read from standard input
// with espeak-ng's library and writes the samples to standard output, until
// standard input ends. espeak-ng keeps one synthesis state per process, so
// the service speaks several requests at once through several speakers.
int runSpeaker();

} // namespace talvorin::speechd
