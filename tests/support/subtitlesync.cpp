#include "subtitlesync.h"

#include "lentime.h"
#include "mediameasure.h"
#include "srtwriter.h"
#include "subtitlecues.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>
#include <map>

namespace {

// The decoding rate of the saved MP3; the test service speaks at 8 kHz.
const int kRate = 8000;
// Quieter than this, a 10 ms frame of the saved speech is a pause.
const double kSilenceDb = -45;

// Each cue's end, in seconds, in the order the SRT holds them.
QList<double> cueEnds(const QString &srtPath) {
    QFile file(srtPath);
    QList<double> ends;
    if (!file.open(QIODevice::ReadOnly))
        return ends;
    static const QRegularExpression timing(
        "(?:^|\\n)\\d+\\n\\d\\d:\\d\\d:\\d\\d,\\d\\d\\d --> (\\d\\d:\\d\\d:\\d\\d,\\d\\d\\d)\\n");
    auto matches = timing.globalMatch(QString::fromUtf8(file.readAll()));
    while (matches.hasNext())
        ends << centiseconds(matches.next().captured(1)) / 100.0;
    return ends;
}

// UTF-16 position of each code point of the text, and one past the end.
QList<int> utf16Positions(const QString &text) {
    QList<int> positions;
    for (int i = 0; i < text.size(); ++i) {
        if (!text[i].isLowSurrogate())
            positions << i;
    }
    positions << text.size();
    return positions;
}

} // namespace

double SyncFigures::shareWithin(double seconds) const {
    if (errors.isEmpty())
        return 0;
    return double(std::count_if(errors.begin(), errors.end(),
                                [seconds](double e) { return e <= seconds; })) /
           errors.size();
}

double SyncFigures::quantile(double q) const {
    if (errors.isEmpty())
        return 0;
    QList<double> sorted = errors;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(int(sorted.size()) - 1, int(q * (sorted.size() - 1) + 0.5))];
}

SyncFigures measureSync(const QString &text, const QList<QJsonObject> &speeches,
                        const QString &srtPath, const QString &mp3Path) {
    SyncFigures figures;
    // The replies in text order, each starting where the ones before it end.
    std::map<int, QJsonObject> byPosition;
    for (const QJsonObject &speech : speeches) {
        const int at = text.indexOf(speech.value("text").toString());
        if (at < 0)
            ++figures.unplaced;
        else
            byPosition.emplace(at, speech);
    }
    QList<QPair<int, double>> words; // UTF-16 position in the text, seconds
    double start = 0;
    for (const auto &[at, speech] : byPosition) {
        const QList<int> positions = utf16Positions(speech.value("text").toString());
        for (const QJsonValue &word : speech.value("words").toArray()) {
            const int codePoint = std::clamp(word[0].toInt(), 0, int(positions.size()) - 1);
            words << qMakePair(at + positions[codePoint], start + word[1].toDouble());
        }
        start += speech.value("audioSeconds").toDouble();
    }
    figures.audioDifference = getLenTime(mp3Path) - start;

    const QVector<float> samples = decodeMono(mp3Path, kRate);
    const QList<TextRange> cues = pieceRanges(text);
    const QList<double> ends = cueEnds(srtPath);
    if (ends.size() != cues.size())
        return figures;
    // The first and last word of each cue that holds any.
    QList<int> spoken;
    QList<QPair<double, double>> wordTimes;
    for (int n = 0; n < cues.size(); ++n) {
        QList<double> inCue;
        for (const auto &word : words) {
            if (word.first >= cues[n].from && word.first < cues[n].to)
                inCue << word.second;
        }
        if (inCue.isEmpty())
            continue;
        spoken << n;
        wordTimes << qMakePair(*std::min_element(inCue.begin(), inCue.end()),
                               *std::max_element(inCue.begin(), inCue.end()));
    }
    for (int k = 0; k + 1 < spoken.size(); ++k) {
        const double lastWord = wordTimes[k].second;
        const double nextWord = wordTimes[k + 1].first;
        // The pause runs back from the next cue's first word through the
        // silence before it, never past the last word of this cue.
        double pause = nextWord;
        while (pause - 0.01 > lastWord && rmsDb(samples, pause - 0.01, pause, kRate) < kSilenceDb)
            pause -= 0.01;
        const double boundary = ends[spoken[k]];
        figures.errors << std::max({0.0, pause - boundary, boundary - nextWord});
    }
    return figures;
}
