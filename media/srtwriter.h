#pragma once

#include "spokenspan.h"

#include <QList>
#include <QString>
#include <QStringList>

// Lengths count Unicode code points; a line break is one character.
int codePointCount(const QString &text);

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

// Single-text mode: each piece ends where the speech clock puts its end (the
// requests' measured lengths, or with none the whole playing time shared by
// spoken characters). Returns the suggested length HH:MM:SS. Throws when the
// pieces hold no characters.
QString productsrt1(double playingTime, const QString &text, const QString &srtPath,
                    const SpeechTimeline &timeline = {});
// Segment mode: one entry per clip, timed by the clip's own duration.
QString productsrt2(const QStringList &clipTexts, const QList<double> &clipDurations,
                    const QString &srtPath);
