// Where subtitle lines break on a text of long clauses (news and explainer
// style, 20-40 characters between marks): the share of line and cue breaks
// that fall inside a word, as ICU's Chinese word boundaries judge it, by the
// character-counting rule the subtitles had before and by the word rule, for
// the kept SRT and for the burn-in on a portrait and a landscape frame; then
// how long breaking a 20,000-character text into lines takes, cut into
// pieces as the SRT cuts it and as one run.
#include "bench/figures.h"
#include "core/linebreaks.h"
#include "core/textrules.h"
#include "media/srtwriter.h"
#include "media/styledass.h"
#include "media/subtitlelayout.h"

#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace talvorin::core;
using namespace talvorin::media;

namespace {

// The rule the subtitles broke lines by before they knew words: fill the
// line by width, then step back to punctuation (leaving a third of the line)
// or else one unit; every wide character is a unit of its own. Kept here only
// to be compared with.
namespace counting {

bool isSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\u3000' || c == U'\n';
}

bool isWordPart(char32_t c) {
    return !isWideCharacter(c) && !isSpace(c) && !isLineClosing(c) && !isLineOpening(c);
}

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
        width += characterEms(c);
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

size_t breakPoint(const std::vector<std::u32string> &parts, size_t from, size_t fits) {
    if (fits == from)
        return from + 1;
    auto allowed = [&](size_t at) {
        return at > from && !isLineClosing(parts[at].front()) &&
               !isLineOpening(parts[at - 1].back());
    };
    for (size_t at = fits; at * 3 >= from * 3 + (fits - from); --at) {
        if (allowed(at) && isPhraseEnd(parts[at - 1].back()))
            return at;
    }
    for (size_t at = fits; at > from; --at) {
        if (allowed(at))
            return at;
    }
    return fits;
}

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

} // namespace counting

using Breaker = std::function<QStringList(const QString &, double)>;

QString sampleText(const QString &name) {
    QFile file(QString(TALVORIN_SOURCE_DIR) + "/tests/data/" + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The text's cues as the SRT cuts them, on one run each, the empty ones left out.
QStringList piecesOf(const QString &text) {
    QStringList pieces;
    for (const QString &piece : splitPieces(text)) {
        if (!piece.simplified().isEmpty())
            pieces << piece.simplified();
    }
    return pieces;
}

struct Tally {
    int breaks = 0;
    int insideWords = 0;
    QString share() const {
        return QString("%1 % of %2")
            .arg(100.0 * insideWords / std::max(1, breaks), 0, 'f', 1)
            .arg(breaks);
    }
};

// Every break between two lines of a piece (a cue's end inside a piece is
// one of them), and those not at a word boundary.
Tally tally(const QStringList &pieces, const Breaker &breakLinesBy, double maxEms) {
    Tally tally;
    for (const QString &piece : pieces) {
        const QList<int> words = wordBoundaries(piece);
        const QStringList lines = breakLinesBy(piece, maxEms);
        int at = 0;
        for (int i = 0; i + 1 < lines.size(); ++i) {
            at = piece.indexOf(lines[i], at) + lines[i].size();
            ++tally.breaks;
            tally.insideWords += !words.contains(at);
        }
    }
    return tally;
}

// Seconds to break every piece into lines.
double secondsToBreak(const QStringList &pieces, const Breaker &breakLinesBy, double maxEms) {
    QElapsedTimer clock;
    clock.start();
    for (const QString &piece : pieces)
        breakLinesBy(piece, maxEms);
    return clock.nsecsElapsed() / 1e9;
}

QString runs(const QStringList &pieces, const Breaker &breakLinesBy, double maxEms) {
    QList<double> seconds;
    for (int run = 0; run < 5; ++run)
        seconds << secondsToBreak(pieces, breakLinesBy, maxEms);
    return spread(seconds, "s", 4);
}

} // namespace

int main() {
    const QString text = sampleText("longclauses.txt");
    if (text.isEmpty()) {
        std::fprintf(stderr, "tests/data/longclauses.txt cannot be read\n");
        return 1;
    }
    const Breaker before = counting::breakLines;
    const Breaker words = breakLines;
    // The first call builds ICU's iterator and loads its dictionary.
    QElapsedTimer firstCall;
    firstCall.start();
    breakLines(QStringLiteral("动力电池的回收与梯次利用已经成为焦点"), kKeptLineEms);
    const double firstSeconds = firstCall.nsecsElapsed() / 1e9;

    const QStringList pieces = piecesOf(text);
    std::printf("line and cue breaks inside a word: %d characters, %d cues as the SRT cuts them\n",
                codePointCount(text), int(pieces.size()));
    std::printf("  %-30s %-22s %s\n", "", "counting characters", "words (target < 5 %)");
    const SubtitleStyle style;
    const QList<QPair<QString, double>> widths = {
        {"kept SRT", kKeptLineEms},
        {"burn-in 1080x1920", subtitleLineEms(QSize(1080, 1920), style)},
        {"burn-in 1920x1080", subtitleLineEms(QSize(1920, 1080), style)}};
    for (const auto &[name, maxEms] : widths) {
        const QString label = QString("%1 (%2 ems)").arg(name).arg(maxEms, 0, 'f', 1);
        std::printf("  %-30s %-22s %s\n", qPrintable(label),
                    qPrintable(tally(pieces, before, maxEms).share()),
                    qPrintable(tally(pieces, words, maxEms).share()));
    }

    QString longText;
    while (codePointCount(longText) < 20000)
        longText += text;
    longText = QString::fromStdU32String(longText.toStdU32String().substr(0, 20000));
    const QStringList longPieces = piecesOf(longText);
    std::printf("\nbreaking 20,000 characters into lines of %.0f ems (target < 0.2 s), 5 runs\n",
                kKeptLineEms);
    std::printf("  first call (ICU loads)     %.4f s\n", firstSeconds);
    std::printf("  as %d SRT cues, counting   %s\n", int(longPieces.size()),
                qPrintable(runs(longPieces, before, kKeptLineEms)));
    std::printf("  as %d SRT cues, words      %s\n", int(longPieces.size()),
                qPrintable(runs(longPieces, words, kKeptLineEms)));
    std::printf("  as one run, counting       %s\n",
                qPrintable(runs({longText}, before, kKeptLineEms)));
    std::printf("  as one run, words          %s\n",
                qPrintable(runs({longText}, words, kKeptLineEms)));
    return 0;
}
