#pragma once

#include <QByteArray>
#include <QString>

// How espeak-ng should speak one request.
struct SpeechStyle {
    QString voice; // espeak-ng voice with variant, e.g. "cmn+f2"
    int rate;      // words per minute
    int pitch;     // 0..99
};

SpeechStyle jdStyle(const QString &tim, double sp);
SpeechStyle baiduStyle(const QString &per, int spd, int pit);

struct Speech {
    QByteArray mp3;
    // How long the speech plays, from the samples espeak-ng wrote.
    double seconds = 0;
};

// Speaks the text with espeak-ng and encodes it as a 24 kHz mono MP3.
// Throws std::runtime_error when either program fails.
Speech makeSpeechMp3(const QString &text, const SpeechStyle &style);
