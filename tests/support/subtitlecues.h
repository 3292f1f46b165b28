#pragma once

#include <QList>
#include <QString>

namespace talvorin::testsupport {

// One subtitle cue, its times in centiseconds.
struct Cue {
    int startCs;
    int endCs;
    QString text;
    bool operator==(const Cue &o) const {
        return startCs == o.startCs && endCs == o.endCs && text == o.text;
    }
};

// A time label, SRT "HH:MM:SS,mmm" or ASS "H:MM:SS.cc", in centiseconds.
int centiseconds(const QString &label);
// The cues of an SRT as ffmpeg reads them: the line breaks around a text
// dropped, and entries with no text left out.
QList<Cue> srtCues(const QString &srt);
// The Dialogue lines of an ASS that ffmpeg wrote, texts trimmed.
QList<Cue> assCues(const QString &ass);

} // namespace talvorin::testsupport
