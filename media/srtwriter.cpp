#include "srtwriter.h"

#include "jobfailure.h"
#include <QFile>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const int kLineLength = 11;

bool isSingleSeparator(char32_t c) {
    static const std::u32string separators = U"。？！：、；—,·～?!:;，";
    return separators.find(c) != std::u32string::npos;
}

// "──" and "……" cut only as pairs; a lone one stays in its piece.
bool isPairSeparatorAt(const std::u32string &s, size_t i) {
    return i + 1 < s.size() && s[i] == s[i + 1] && (s[i] == U'\u2500' || s[i] == U'\u2026');
}

// Walks the entries, accumulating end values as (whole + rounded fraction) + E.
QString walk(const QStringList &texts, const QList<double> &durations, const QString &srtPath) {
    double end = 0;
    QString startLabel = timeLabel(0);
    for (int n = 0; n < texts.size(); ++n) {
        const double d = durations[n];
        const double whole = std::floor(d);
        end = (whole + roundToCents(d - whole)) + end;
        const QString endLabel = timeLabel(end);
        const QString &text = texts[n];
        const QString shown = codePointCount(text) <= kLineLength ? text : finalcut(text);
        savesrt(QString::number(n + 1) + "\n" + startLabel + " --> " + endLabel + "\n" + shown +
                    "\n\n",
                srtPath);
        startLabel = endLabel;
    }
    return startLabel.left(8);
}

} // namespace

int codePointCount(const QString &text) {
    return static_cast<int>(text.toStdU32String().size());
}

QStringList splitPieces(const QString &text) {
    const std::u32string s = text.toStdU32String();
    QStringList pieces;
    std::u32string current;
    for (size_t i = 0; i < s.size(); ++i) {
        if (isPairSeparatorAt(s, i)) {
            pieces << QString::fromStdU32String(current);
            current.clear();
            ++i;
        } else if (isSingleSeparator(s[i])) {
            pieces << QString::fromStdU32String(current);
            current.clear();
        } else {
            current += s[i];
        }
    }
    pieces << QString::fromStdU32String(current);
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
        throw JobFailure(FailureKind::FileError, "cannot write " + srtPath.toStdString());
}

QString productsrt1(double playingTime, const QString &text, const QString &srtPath) {
    const QStringList pieces = splitPieces(text);
    int total = 0;
    for (const QString &piece : pieces)
        total += codePointCount(piece);
    if (total == 0)
        throw JobFailure(FailureKind::NothingToSay, "the text has nothing to show as subtitles");
    const double perCharacter = playingTime / total;
    QList<double> durations;
    for (const QString &piece : pieces)
        durations << codePointCount(piece) * perCharacter;
    return walk(pieces, durations, srtPath);
}

QString productsrt2(const QStringList &clipTexts, const QList<double> &clipDurations,
                    const QString &srtPath) {
    if (clipTexts.size() != clipDurations.size())
        throw std::invalid_argument("clip texts and durations differ in number");
    return walk(clipTexts, clipDurations, srtPath);
}
