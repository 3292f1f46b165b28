#pragma once

#include "core/spokenspan.h"
#include "core/textrules.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace talvorin::media {

// Where a piece lies in its text: UTF-16 positions [from, to).
struct TextRange {
    int from = 0;
    int to = 0;
};
// Cuts the text at every separator (the separator is dropped); empty pieces
// stay in the list.
QList<TextRange> pieceRanges(const QString &text);
QStringList splitPieces(const QString &text);
// Breaks a piece into lines of 11 characters joined by "\n".
QString finalcut(const QString &piece);
// Rounds to two decimals the way a correctly rounded "%.2f" does.
double roundToCents(double value);
// The SRT time label HH:MM:SS,mmm of an end value in seconds; hours wrap at 24.
QString timeLabel(double seconds);
// Appends one entry, exactly as given, to the SRT file (UTF-8, LF only).
void savesrt(const QString &entry, const QString &srtPath);

// One entry as written: its times in seconds and its text as cut.
struct SrtCue {
    double start = 0;
    double end = 0;
    QString text;
};

// Single-text mode: each piece ends where the speech clock puts its end (the
// requests' measured lengths, or with none the whole playing time shared by
// spoken characters). Returns the suggested length HH:MM:SS. Throws when the
// pieces hold no characters. The entries written are added to cues, if given.
QString productsrt1(double playingTime, const QString &text, const QString &srtPath,
                    const core::SpeechTimeline &timeline = {}, QList<SrtCue> *cues = nullptr);
// Segment mode: one entry per clip, timed by the clip's own duration.
QString productsrt2(const QStringList &clipTexts, const QList<double> &clipDurations,
                    const QString &srtPath, QList<SrtCue> *cues = nullptr);

// The SRT kept beside the ASS, the one video editors import, as a strict
// reader takes it: no blank line inside a cue, no empty or zero-length cue,
// each cue on at most two lines of at most kKeptLineEms broken by the
// burn-in's rules (a longer cue goes on as the next ones).
constexpr double kKeptLineEms = 16;
QString keptSrt(const QList<SrtCue> &cues);
// Writes keptSrt over the file; throws JobFailure when it cannot.
void writeKeptSrt(const QList<SrtCue> &cues, const QString &srtPath);

} // namespace talvorin::media
