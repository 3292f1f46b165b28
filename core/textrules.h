#pragma once

#include <QList>
#include <QString>

namespace talvorin::core {

// The character rules that speech requests, subtitle cues and subtitle lines
// share, in one place so that they cannot drift apart.

// Lengths count Unicode code points; a line break is one character.
int codePointCount(const QString &text);

// Letters and digits: what takes speaking time (CJK ideographs are letters).
bool isSpokenCharacter(char32_t c);
int spokenCharacters(const QString &text);
// True when the text has a letter or a digit to speak, not only separators,
// symbols and white space: a text without one is never sent to a service.
bool hasSpeakableText(const QString &text);

// Ends a sentence (a request to a service ends after it): 。！？!? and, as a
// pair, ……
bool isSentenceEnd(char32_t c);
// A closing quote or bracket that stays with the sentence it closes.
bool isClosingQuote(char32_t c);
// Where a text too long for one request may be cut: the sentence ends and
// the marks between clauses.
bool isClauseSeparator(char32_t c);
// Where a speaker pauses: the sentence ends and the marks between clauses
// (，、；：— …), full width or ASCII, but the ASCII point (3.5, Mr.).
bool isSpeechBreak(char32_t c);
// The UTF-16 positions in [from, to) just after each run of such marks (with
// the closing quotes and white space after it) or after a line break.
QList<int> speechBreaks(const QString &text, int from, int to);
// Cuts a text into subtitle cues (and is dropped from them); "──" and "……"
// cut only as pairs.
bool isCueSeparator(char32_t c);
bool isPairedCueSeparator(char32_t c);

// Line breaking of shown subtitles: a mark that may not begin a line, one that
// may not end a line, and one after which a line ends well.
bool isLineClosing(char32_t c);
bool isLineOpening(char32_t c);
bool isPhraseEnd(char32_t c);
// A particle that leans on the word before it (的 了 着 过 地 得, and 吗 呢 吧
// 啊 呀 嘛 that end a sentence): a line that starts with one reads badly.
bool isLeaningParticle(char32_t c);
// CJK ideographs, kana, hangul and full-width forms (and the quotes and
// dashes CJK fonts draw full width): a whole em; everything else about half.
bool isWideCharacter(char32_t c);

} // namespace talvorin::core
