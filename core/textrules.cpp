/*
 * Classifies characters by fixed sets, Qt's Unicode tables or code ranges, and counts or scans
 * texts with the results. The counting functions convert to UTF-32 first, so a surrogate pair is
 * one character. speechBreaks stays in UTF-16, because it returns positions in the QString.
 */
#include "core/textrules.h"

#include <QChar>
#include <string>

namespace talvorin::core {

namespace {
bool among(const std::u32string &set, char32_t c) {
    return set.find(c) != std::u32string::npos;
}
} // namespace

int codePointCount(const QString &text) {
    return static_cast<int>(text.toStdU32String().size());
}

bool isSpokenCharacter(char32_t c) {
    return QChar::isLetterOrNumber(c);
}

int spokenCharacters(const QString &text) {
    int count = 0;
    for (char32_t c : text.toStdU32String()) {
        if (isSpokenCharacter(c))
            ++count;
    }
    return count;
}

bool hasSpeakableText(const QString &text) {
    for (char32_t c : text.toStdU32String()) {
        if (isSpokenCharacter(c))
            return true;
    }
    return false;
}

bool isSentenceEnd(char32_t c) {
    return among(U"。！？!?", c);
}

bool isClosingQuote(char32_t c) {
    return among(U"”’」』》）)\"'", c);
}

bool isClauseSeparator(char32_t c) {
    return among(U"。！？；，、.!?;,", c);
}

bool isSpeechBreak(char32_t c) {
    return among(U"。！？；，、：—…!?;,:", c);
}

// A run gives one break, at the character after it: "Hi, you. Go" from 0 to 11 gives only 4, since
// the ASCII point is no pause.
QList<int> speechBreaks(const QString &text, int from, int to) {
    QList<int> breaks;
    int i = from;
    while (i < to) {
        // One UTF-16 unit is enough, as the marks in these sets all lie in the BMP.
        const bool pauses = isSpeechBreak(text[i].unicode()) || text[i] == '\n';
        ++i;
        if (!pauses)
            continue;
        while (i < to && (isSpeechBreak(text[i].unicode()) || isClosingQuote(text[i].unicode()) ||
                          text[i].isSpace()))
            ++i;
        // A run that reaches the end of the range gives no break, so no empty piece follows the
        // last one.
        if (i < to)
            breaks << i;
    }
    return breaks;
}

bool isCueSeparator(char32_t c) {
    return among(U"。？！：、；—,·～?!:;，", c);
}

bool isPairedCueSeparator(char32_t c) {
    return c == U'─' || c == U'…';
}

bool isLineClosing(char32_t c) {
    return among(U"，。、；：？！…”’）》」』】,.;:?!)]}%", c);
}

bool isLineOpening(char32_t c) {
    return among(U"“‘（《「『【([{", c);
}

// The set of isLineClosing without ], } and %: those may not begin a line, but do not count as a
// good end.
bool isPhraseEnd(char32_t c) {
    return among(U"，。、；：？！…”’）》」』】,.;:?!)", c);
}

bool isLeaningParticle(char32_t c) {
    return among(U"的了着过地得吗呢吧啊呀嘛", c);
}

// Half-width katakana (U+FF61 to U+FF9F) lie between the two FF ranges and so count as narrow.
bool isWideCharacter(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD) || c == U'…' ||
           c == U'“' || c == U'”' || c == U'‘' || c == U'’' || c == U'—';
}

} // namespace talvorin::core
