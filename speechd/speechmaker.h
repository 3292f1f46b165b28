#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace talvorin::speechd {

class SpeakerPool;

// How espeak-ng should speak one request.
struct SpeechStyle {
    QString voice; // espeak-ng voice with variant, e.g. "cmn+f2"
    int rate;      // words per minute
    int pitch;     // 0..99
    // The MP3's sample rate: what each service sends (JD the 24 kHz its
    // requests ask for, Baidu its default 16 kHz).
    int sampleRate;
    // Spoken this much louder or quieter than the voice is (a test's
    // #volume:N# marker), clipped as a loud service would.
    int gainDb = 0;
};

SpeechStyle jdStyle(const QString &tim, double sp);
SpeechStyle baiduStyle(const QString &per, int spd, int pit);

// Where a word of the request's text begins in the speech made of it, as the
// speech engine itself reports it.
struct WordMark {
    int textPosition; // code points from the start of the text
    double seconds;   // from the start of the audio
};

struct Speech {
    // The text the engine spoke; the words' positions count its characters.
    QString text;
    QByteArray mp3;
    // How long the speech plays, from the samples espeak-ng made.
    double seconds = 0;
    QList<WordMark> words;
};

// Has one of the speakers say the text with espeak-ng and encodes it with
// LAME as a mono MP3 that decodes gaplessly. The same text in the same style is made
// once and then served from memory: tests send the same sentences again and
// again. hangs: the test fault of a speaker that hangs (never served from
// memory). Throws SpeakerHung when the speaker does not answer in time,
// std::runtime_error when it or LAME fails.
Speech makeSpeechMp3(const QString &text, const SpeechStyle &style, SpeakerPool &speakers,
                     bool hangs = false);

} // namespace talvorin::speechd
