#pragma once

#include <QByteArray>
#include <QString>

// How espeak-ng should speak one request.
struct SpeechStyle {
    QString voice; // espeak-ng voice with variant, e.g. "cmn+f2"
    int rate;      // words per minute
    int pitch;     // 0..99
    // The MP3's sample rate: what each service sends (JD the 24 kHz its
    // requests ask for, Baidu its default 16 kHz).
    int sampleRate;
};

SpeechStyle jdStyle(const QString &tim, double sp);
SpeechStyle baiduStyle(const QString &per, int spd, int pit);

struct Speech {
    QByteArray mp3;
    // How long the speech plays, from the samples espeak-ng wrote.
    double seconds = 0;
};

// Speaks the text with espeak-ng and encodes it as a mono MP3. The same text
// in the same style is made once and then served from memory: tests send the
// same sentences again and again. Throws std::runtime_error when either
// program fails.
Speech makeSpeechMp3(const QString &text, const SpeechStyle &style);
