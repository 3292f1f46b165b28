#pragma once

#include "speechd/speechmaker.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>
#include <QtGlobal>

namespace talvorin::speechd {

// What one speaker process is asked to say, and in which voice.
struct SpeakOrder {
    QString text;
    QString voice;
    int rate = 0;
    int pitch = 0;
    // A test fault, told to the speakers' parent rather than sent with the
    // order: the speaker stops itself before it reads the order, as one that
    // hangs.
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

// What the pool tells the speakers' parent, one datagram each.
struct ParentOrder {
    enum Kind : quint64 {
        Speak,     // fork a speaker for the socket that comes with this order
        SpeakHung, // the same, and the speaker stops itself (the hang fault)
        Retire,    // kill the speaker and reap it
    };
    quint64 kind = Speak;
    // The pool's number for the speaker, never used twice.
    quint64 speaker = 0;
};

// The life of the speakers' parent (this program with --speaker-parent, its
// standard input the pool's socket): it initialises espeak-ng once, then for
// each order says on the socket that came with it that it took it (an empty
// frame) and forks a speaker, which speaks exactly one order over that socket
// and ends. espeak-ng speaks a text a little differently after others, so
// every speaker starts from the parent's state, untouched since it was
// initialised: the same order always gives the same samples, and only the
// parent pays for loading and initialising espeak-ng. Ends when the pool's
// socket closes.
int runSpeakerParent();

} // namespace talvorin::speechd
