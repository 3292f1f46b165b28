#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace talvorin::core {

// Where a shown line of Chinese may end, and a text broken into lines by it:
// the one rule of the kept SRT, the burnt-in subtitles and the style frame.
// Chinese has no spaces, so counting characters cuts words (变 / 化); the
// word boundaries come from ICU's dictionary for Chinese.

// The width of a character on a shown line: a whole em for a wide character
// (isWideCharacter), about half an em for anything else.
double characterEms(char32_t c);

// The UTF-16 positions strictly inside the text where ICU's word iterator
// for the zh locale puts a word boundary.
QList<int> wordBoundaries(const QString &text);

// Breaks a text into lines no wider than maxEms, in as few lines as the
// allowed points give. A line may end at a word boundary or after
// punctuation, never before closing punctuation, after opening punctuation,
// inside a Latin word or a number, or between the dashes of a pair. Each
// line ends at the allowed point nearest its balanced share of the rest (a
// line shorter than its share counts half as far again, so an upper line is
// never much shorter than the one under it), a point after punctuation
// counting a quarter of that share nearer and one before a leaning particle
// (isLeaningParticle, standing alone as a word) a quarter farther. Only a Chinese word wider than a
// whole line is cut inside; a Latin word or number that is wider stands alone
// on its line. Spaces at a break are dropped.
QStringList breakLines(const QString &text, double maxEms);

} // namespace talvorin::core
