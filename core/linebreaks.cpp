#include "core/linebreaks.h"

#include "core/textrules.h"

#include <QChar>
#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <vector>

namespace talvorin::core {

namespace {

bool isSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\u3000' || c == U'\n';
}

// Latin letters, digits and the marks inside a Latin word hold together.
bool isLatinPart(char32_t c) {
    return !isWideCharacter(c) && !isSpace(c) && !isLineClosing(c) && !isLineOpening(c);
}

bool isLatinLetterOrDigit(char32_t c) {
    return !isWideCharacter(c) && QChar::isLetterOrNumber(c);
}

// Closing marks that also join two Latin letters or digits: 3.5, 1,000,
// 10:30, don’t.
bool isInnerMark(char32_t c) {
    return c == U'.' || c == U',' || c == U':' || c == U'’';
}

bool isDash(char32_t c) {
    return c == U'—' || c == U'─';
}

// True when the characters on both sides of p belong to one Latin word or
// number.
bool holdsTogether(const std::u32string &s, size_t p) {
    const char32_t before = s[p - 1];
    const char32_t after = s[p];
    if (isLatinPart(before) && isLatinPart(after))
        return true;
    if (isInnerMark(after) && isLatinLetterOrDigit(before))
        return p + 1 < s.size() && isLatinLetterOrDigit(s[p + 1]);
    return isInnerMark(before) && isLatinLetterOrDigit(after) && p >= 2 &&
           isLatinLetterOrDigit(s[p - 2]);
}

// One iterator per thread, built once: an ICU iterator may not serve two
// threads at a time, and building one loads its rules and dictionary.
icu::BreakIterator *chineseWords() {
    thread_local const std::unique_ptr<icu::BreakIterator> words = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createWordInstance(icu::Locale::getChinese(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return words.get();
}

// What may end a line at a position: nothing; a word boundary (or a space);
// a word boundary before a leaning particle; punctuation; or a point inside
// a word, taken only where the word is wider than a line.
enum class Kind { None, Word, BeforeParticle, Phrase, Cut };

// The lines of one text: its allowed points found once, then each line ended
// at the point the rule prefers.
class Breaker {
public:
    Breaker(const QString &text, double maxEms);
    QStringList lines() const;

private:
    Kind kindAt(size_t p, const std::vector<bool> &boundary) const;
    void keepPoints(const std::vector<Kind> &kinds);
    double width(size_t from, size_t to) const { return ems_[to] - ems_[from]; }
    bool fits(size_t from, size_t j) const { return width(from, points_[j]) <= maxEms_ + 1e-9; }
    size_t startAfter(size_t point) const;
    int linesFrom(size_t start, size_t first) const;
    size_t lineEnd(size_t start, size_t first) const;

    std::u32string s_;
    double maxEms_;
    size_t begin_ = 0;
    size_t end_ = 0;
    // ems_[i]: the width of s_[0, i).
    std::vector<double> ems_;
    // The allowed line ends in order, the text's end last, and their kinds.
    std::vector<size_t> points_;
    std::vector<Kind> kinds_;
    // The fewest lines the text after each point needs.
    std::vector<int> after_;
};

Breaker::Breaker(const QString &text, double maxEms) : s_(text.toStdU32String()), maxEms_(maxEms) {
    const size_t n = s_.size();
    while (begin_ < n && isSpace(s_[begin_]))
        ++begin_;
    end_ = n;
    while (end_ > begin_ && isSpace(s_[end_ - 1]))
        --end_;
    ems_.assign(n + 1, 0);
    for (size_t i = 0; i < n; ++i)
        ems_[i + 1] = ems_[i] + characterEms(s_[i]);

    std::vector<bool> boundary(n + 1, false);
    std::vector<size_t> codePointAt(text.size() + 1, 0);
    for (int i = 0, at = 0; i <= text.size(); ++i) {
        codePointAt[i] = at;
        if (i < text.size() && !text[i].isHighSurrogate())
            ++at;
    }
    for (const int at : wordBoundaries(text))
        boundary[codePointAt[at]] = true;

    std::vector<Kind> kinds(n + 1, Kind::None);
    for (size_t p = begin_ + 1; p < end_; ++p)
        kinds[p] = kindAt(p, boundary);
    keepPoints(kinds);

    after_.assign(points_.size(), 0);
    for (size_t j = points_.size(); j > 1; --j)
        after_[j - 2] = linesFrom(startAfter(points_[j - 2]), j - 1);
}

Kind Breaker::kindAt(size_t p, const std::vector<bool> &boundary) const {
    // A break inside white space is taken where the white space starts.
    if (isSpace(s_[p - 1]))
        return Kind::None;
    size_t next = p;
    while (isSpace(s_[next]))
        ++next;
    if (isLineClosing(s_[next]) || isLineOpening(s_[p - 1]))
        return Kind::None;
    if (holdsTogether(s_, p) || (isDash(s_[p - 1]) && isDash(s_[p])))
        return Kind::None;
    if (isPhraseEnd(s_[p - 1]))
        return Kind::Phrase;
    if (!boundary[p] && next == p)
        return Kind::Cut;
    const bool particleAlone = next + 1 >= end_ || boundary[next + 1];
    return isLeaningParticle(s_[next]) && particleAlone ? Kind::BeforeParticle : Kind::Word;
}

// Keeps the word and phrase points, and the points inside a word only where
// the stretch between two kept points is wider than a line.
void Breaker::keepPoints(const std::vector<Kind> &kinds) {
    size_t spanStart = begin_;
    std::vector<size_t> cuts;
    for (size_t p = begin_ + 1; p <= end_; ++p) {
        if (p < end_ && kinds[p] == Kind::None)
            continue;
        if (p < end_ && kinds[p] == Kind::Cut) {
            cuts.push_back(p);
            continue;
        }
        if (width(spanStart, p) > maxEms_ + 1e-9) {
            for (const size_t cut : cuts) {
                points_.push_back(cut);
                kinds_.push_back(Kind::Cut);
            }
        }
        cuts.clear();
        points_.push_back(p);
        kinds_.push_back(p == end_ ? Kind::Word : kinds[p]);
        spanStart = startAfter(p);
    }
}

size_t Breaker::startAfter(size_t point) const {
    while (point < end_ && isSpace(s_[point]))
        ++point;
    return point;
}

// The fewest lines from start, whose first line may end at points_[first]
// or later. A word wider than a line ends its line even so.
int Breaker::linesFrom(size_t start, size_t first) const {
    int best = INT_MAX;
    for (size_t j = first; j < points_.size() && fits(start, j); ++j)
        best = std::min(best, 1 + after_[j]);
    return best == INT_MAX ? 1 + after_[first] : best;
}

// Where the line from start ends (an index into points_): among the points
// that keep the fewest lines, a word's or punctuation's before one inside a
// word, then the one nearest the line's balanced share of the rest.
size_t Breaker::lineEnd(size_t start, size_t first) const {
    const int lines = linesFrom(start, first);
    const double share = width(start, end_) / lines;
    // With no point that fits, a word wider than a line ends its line even so.
    size_t chosen = first;
    bool found = false;
    bool chosenCuts = false;
    double chosenCost = 0;
    for (size_t j = first; j < points_.size() && fits(start, j); ++j) {
        if (1 + after_[j] != lines)
            continue;
        const double w = width(start, points_[j]);
        double cost = w >= share ? w - share : 1.5 * (share - w);
        if (kinds_[j] == Kind::Phrase)
            cost -= share / 4;
        else if (kinds_[j] == Kind::BeforeParticle)
            cost += share / 4;
        const bool cuts = kinds_[j] == Kind::Cut;
        if (!found || (chosenCuts && !cuts) || (chosenCuts == cuts && cost <= chosenCost)) {
            found = true;
            chosen = j;
            chosenCuts = cuts;
            chosenCost = cost;
        }
    }
    return chosen;
}

QStringList Breaker::lines() const {
    QStringList out;
    size_t start = begin_;
    size_t first = 0;
    while (start < end_) {
        const size_t j = lineEnd(start, first);
        out << QString::fromStdU32String(s_.substr(start, points_[j] - start));
        start = startAfter(points_[j]);
        first = j + 1;
    }
    return out;
}

} // namespace

double characterEms(char32_t c) {
    return isWideCharacter(c) ? 1.0 : 0.55;
}

QList<int> wordBoundaries(const QString &text) {
    QList<int> found;
    icu::BreakIterator *words = chineseWords();
    if (!words || text.isEmpty())
        return found;
    const icu::UnicodeString aliased(false, reinterpret_cast<const char16_t *>(text.utf16()),
                                     static_cast<int32_t>(text.size()));
    words->setText(aliased);
    words->first();
    for (int32_t at = words->next(); at != icu::BreakIterator::DONE; at = words->next()) {
        if (at < text.size())
            found << at;
    }
    return found;
}

QStringList breakLines(const QString &text, double maxEms) {
    return Breaker(text, maxEms).lines();
}

} // namespace talvorin::core
