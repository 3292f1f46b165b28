#include "media/srtwriter.h"

#include "core/jobfailure.h"
#include "core/textrules.h"
#include "media/speechclock.h"
#include "media/subtitlelayout.h"

#include <QFile>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace talvorin::media {

namespace {

const int kLineLength = 11;

// "──" and "……" cut only as pairs; a lone one stays in its piece.
bool isPairSeparatorAt(const QString &s, int i) {
    return i + 1 < s.size() && s[i] == s[i + 1] && core::isPairedCueSeparator(s[i].unicode());
}

// An ASCII colon or comma between two digits (10:30, 3:2, 1,000) belongs to
// the number: cut there, a time would be shown as two cues.
bool insideNumber(const QString &s, int i) {
    return (s[i] == ':' || s[i] == ',') && i > 0 && i + 1 < s.size() && s[i - 1].isDigit() &&
           s[i + 1].isDigit();
}

// Writes one entry per text, each ending at its end value (seconds), and
// notes each as a cue.
QString walk(const QStringList &texts, const QList<double> &ends, const QString &srtPath,
             QList<SrtCue> *cues) {
    QString startLabel = timeLabel(0);
    double start = 0;
    for (int n = 0; n < texts.size(); ++n) {
        const QString endLabel = timeLabel(ends[n]);
        const QString &text = texts[n];
        const QString shown = core::codePointCount(text) <= kLineLength ? text : finalcut(text);
        savesrt(QString::number(n + 1) + "\n" + startLabel + " --> " + endLabel + "\n" + shown +
                    "\n\n",
                srtPath);
        if (cues)
            *cues << SrtCue{start, ends[n], text};
        startLabel = endLabel;
        start = ends[n];
    }
    return startLabel.left(8);
}

// A cue's text on one run: a stretch of white space holding a line break
// goes where it stands between two wide characters, elsewhere it becomes a
// space, and white space runs become one space.
QString oneRun(const QString &text) {
    const std::u32string s = text.toStdU32String();
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        if (!QChar::isSpace(s[i])) {
            out += s[i++];
            continue;
        }
        size_t end = i;
        bool lineBreak = false;
        for (; end < s.size() && QChar::isSpace(s[end]); ++end)
            lineBreak = lineBreak || s[end] == U'\n';
        const bool betweenWide = !out.empty() && core::isWideCharacter(out.back()) &&
                                 end < s.size() && core::isWideCharacter(s[end]);
        if (!(lineBreak && betweenWide))
            out += U' ';
        i = end;
    }
    return QString::fromStdU32String(out).simplified();
}

} // namespace

QList<TextRange> pieceRanges(const QString &text) {
    QList<TextRange> pieces;
    int from = 0;
    for (int i = 0; i < text.size(); ++i) {
        // Every separator lies in the BMP: no UTF-16 unit of a pair matches.
        const int width = isPairSeparatorAt(text, i)                                          ? 2
                          : core::isCueSeparator(text[i].unicode()) && !insideNumber(text, i) ? 1
                                                                                              : 0;
        if (width == 0)
            continue;
        pieces << TextRange{from, i};
        i += width - 1;
        // A full-width closing mark after the separator closes the piece
        // before it: it goes with the separator rather than open the next cue
        // (。” 吧？」); an ASCII quote there may open the next sentence.
        while (i + 1 < text.size() && text[i + 1].unicode() > 0x7f &&
               core::isClosingQuote(text[i + 1].unicode()))
            ++i;
        from = i + 1;
    }
    pieces << TextRange{from, static_cast<int>(text.size())};
    return pieces;
}

QStringList splitPieces(const QString &text) {
    QStringList pieces;
    for (const TextRange &range : pieceRanges(text))
        pieces << text.mid(range.from, range.to - range.from);
    return pieces;
}

QString finalcut(const QString &piece) {
    const std::u32string s = piece.toStdU32String();
    QStringList lines;
    for (size_t i = 0; i < s.size(); i += kLineLength)
        lines << QString::fromStdU32String(s.substr(i, kLineLength));
    return lines.join('\n');
}

double roundToCents(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return std::strtod(text, nullptr);
}

QString timeLabel(double seconds) {
    long long whole = static_cast<long long>(std::floor(seconds));
    char fraction[64];
    std::snprintf(fraction, sizeof fraction, "%.2f", seconds - std::floor(seconds));
    int cents = std::atoi(fraction + 2);
    if (fraction[0] == '1') {
        ++whole;
        cents = 0;
    }
    return QString::asprintf("%02lld:%02lld:%02lld,%03d", (whole / 3600) % 24, (whole / 60) % 60,
                             whole % 60, cents * 10);
}

void savesrt(const QString &entry, const QString &srtPath) {
    QFile file(srtPath);
    const QByteArray bytes = entry.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size())
        throw core::JobFailure(core::FailureKind::FileError,
                               "cannot write " + srtPath.toStdString());
}

QString productsrt1(double playingTime, const QString &text, const QString &srtPath,
                    const core::SpeechTimeline &timeline, QList<SrtCue> *cues) {
    const QList<TextRange> ranges = pieceRanges(text);
    int total = 0;
    for (const TextRange &range : ranges)
        total += range.to - range.from;
    if (total == 0)
        throw core::JobFailure(core::FailureKind::NothingToSay,
                               "the text has nothing to show as subtitles");
    const SpeechClock clock(text, timeline, playingTime);
    QStringList pieces;
    QList<double> ends;
    for (int n = 0; n < ranges.size(); ++n) {
        pieces << text.mid(ranges[n].from, ranges[n].to - ranges[n].from);
        // The last entry runs to the end of the speech, past any text after it.
        ends << clock.at(n + 1 == ranges.size() ? static_cast<int>(text.size()) : ranges[n].to);
    }
    return walk(pieces, ends, srtPath, cues);
}

QString productsrt2(const QStringList &clipTexts, const QList<double> &clipDurations,
                    const QString &srtPath, QList<SrtCue> *cues) {
    if (clipTexts.size() != clipDurations.size())
        throw std::invalid_argument("clip texts and durations differ in number");
    // Each end adds the clip's whole seconds and its rounded fraction first.
    QList<double> ends;
    double end = 0;
    for (const double d : clipDurations) {
        const double whole = std::floor(d);
        end = (whole + roundToCents(d - whole)) + end;
        ends << end;
    }
    return walk(clipTexts, ends, srtPath, cues);
}

QString keptSrt(const QList<SrtCue> &cues) {
    QString out;
    int number = 0;
    for (const SrtCue &cue : cues) {
        const QString text = oneRun(cue.text);
        if (text.isEmpty())
            continue;
        for (const ShownCue &shown : layOutCue(text, cue.start, cue.end, kKeptLineEms)) {
            const QString from = timeLabel(shown.start);
            const QString to = timeLabel(shown.end);
            // A cue shorter than the labels can tell would show nothing.
            if (to <= from)
                continue;
            out += QString::number(++number) + "\n" + from + " --> " + to + "\n" +
                   shown.lines.join('\n') + "\n\n";
        }
    }
    return out;
}

void writeKeptSrt(const QList<SrtCue> &cues, const QString &srtPath) {
    QFile file(srtPath);
    const QByteArray bytes = keptSrt(cues).toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw core::JobFailure(core::FailureKind::FileError,
                               "cannot write " + srtPath.toStdString());
}

} // namespace talvorin::media
