#include "subtitlelayout.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

double ems(char32_t c) {
    return isWideCharacter(c) ? 1.0 : 0.55;
}

bool isSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\u3000' || c == U'\n';
}

// Latin letters, digits and the marks inside a word hold together.
bool isWordPart(char32_t c) {
    return !isWideCharacter(c) && !isSpace(c) && !isLineClosing(c) && !isLineOpening(c);
}

// The text as unbreakable units: a Latin word with the marks that cling to
// it, or one wide character, or one space.
std::vector<std::u32string> units(const std::u32string &s) {
    std::vector<std::u32string> out;
    for (size_t i = 0; i < s.size();) {
        size_t j = i + 1;
        if (isWordPart(s[i])) {
            while (j < s.size() && isWordPart(s[j]))
                ++j;
        }
        out.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

double unitEms(const std::u32string &unit) {
    double width = 0;
    for (char32_t c : unit)
        width += ems(c);
    return width;
}

QString joined(const std::vector<std::u32string> &parts, size_t from, size_t to) {
    std::u32string line;
    for (size_t k = from; k < to; ++k)
        line += parts[k];
    while (!line.empty() && isSpace(line.back()))
        line.pop_back();
    size_t lead = 0;
    while (lead < line.size() && isSpace(line[lead]))
        ++lead;
    return QString::fromStdU32String(line.substr(lead));
}

// Where the line that starts at `from` should end (exclusive), given that
// units [from, fits) fit and fits < parts.size().
size_t breakPoint(const std::vector<std::u32string> &parts, size_t from, size_t fits) {
    // A unit wider than a whole line goes alone.
    if (fits == from)
        return from + 1;
    auto allowed = [&](size_t at) {
        // The next line may not start with closing punctuation, and this one
        // may not end with opening punctuation.
        return at > from && !isLineClosing(parts[at].front()) &&
               !isLineOpening(parts[at - 1].back());
    };
    // After punctuation, where that leaves at least a third of the line.
    for (size_t at = fits; at * 3 >= from * 3 + (fits - from); --at) {
        if (allowed(at) && isPhraseEnd(parts[at - 1].back()))
            return at;
    }
    for (size_t at = fits; at > from; --at) {
        if (allowed(at))
            return at;
    }
    // No allowed break inside: take the line as it fits.
    return fits;
}

} // namespace

QStringList breakLines(const QString &text, double maxEms) {
    const std::vector<std::u32string> parts = units(text.toStdU32String());
    QStringList lines;
    size_t from = 0;
    while (from < parts.size()) {
        while (from < parts.size() && isSpace(parts[from].front()))
            ++from;
        if (from == parts.size())
            break;
        double width = 0;
        size_t fits = from;
        while (fits < parts.size() && width + unitEms(parts[fits]) <= maxEms + 1e-9)
            width += unitEms(parts[fits++]);
        const size_t end = fits == parts.size() ? fits : breakPoint(parts, from, fits);
        lines << joined(parts, from, end);
        from = end;
    }
    return lines;
}

QList<ShownCue> layOutCue(const QString &text, double start, double end, double maxEms,
                          int maxLines) {
    const QStringList lines = breakLines(text, maxEms);
    if (lines.size() <= maxLines)
        return {ShownCue{start, end, lines}};
    QList<QStringList> screens;
    for (int i = 0; i < lines.size(); i += maxLines)
        screens << lines.mid(i, maxLines);
    QList<int> weights;
    int total = 0;
    for (const QStringList &screen : screens) {
        weights << spokenCharacters(screen.join(QString()));
        total += weights.last();
    }
    QList<ShownCue> shown;
    double at = start;
    for (int i = 0; i < screens.size(); ++i) {
        // Screens with nothing to speak share equally when nothing is spoken.
        const double share = total > 0 ? double(weights[i]) / total : 1.0 / screens.size();
        const double next = i + 1 == screens.size() ? end : at + (end - start) * share;
        shown << ShownCue{at, next, screens[i]};
        at = next;
    }
    return shown;
}
