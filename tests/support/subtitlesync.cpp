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

// Where each cue of the SRT lies in the text it was made from, and when it
// ends (seconds). A cue holds the text's characters in order, less the
// separators the cut drops, with its white space and line breaks laid out
// anew: it is found by its characters other than white space, each cue from
// where the one before it ended. Empty when a cue cannot be found.
QList<QPair<TextRange, double>> cueRanges(const QString &text, const QString &srtPath) {
    QFile file(srtPath);
    QList<QPair<TextRange, double>> ranges;
    if (!file.open(QIODevice::ReadOnly))
        return ranges;
    int at = 0;
    for (const Cue &cue : srtCues(QString::fromUtf8(file.readAll()))) {
        QString wanted = cue.text;
        wanted.remove(QRegularExpression("\\s"));
        if (wanted.isEmpty())
            continue;
        while (at < text.size() && text[at] != wanted[0])
            ++at;
        const int from = at;
        int matched = 0;
        while (at < text.size() && matched < wanted.size()) {
            if (text[at] == wanted[matched])
                ++matched;
            else if (!text[at].isSpace())
                return {};
            ++at;
        }
        if (matched < wanted.size())
            return {};
        ranges << qMakePair(TextRange{from, at}, cue.endCs / 100.0);
    }
    return ranges;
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
                        const QString &srtPath, const QString &mp3Path,
                        const Pronunciations &pronunciations) {
    SyncFigures figures;
    const SpokenForm sent = pronunciations.spokenForm(text);
    // A word of a replaced form belongs to its written form, whichever of its
    // characters the engine marks.
    const auto written = [&sent](int position) {
        return std::min(sent.writtenAt(position), sent.writtenAt(position + 1) - 1);
    };
    // The replies in text order, each starting where the ones before it end.
    std::map<int, QJsonObject> byPosition;
    for (const QJsonObject &speech : speeches) {
        const int at = sent.text().indexOf(speech.value("text").toString());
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
            words << qMakePair(written(at + positions[codePoint]), start + word[1].toDouble());
        }
        start += speech.value("audioSeconds").toDouble();
    }
    figures.audioDifference = getLenTime(mp3Path) - start;

    const QVector<float> samples = decodeMono(mp3Path, kRate);
    const QList<QPair<TextRange, double>> cues = cueRanges(text, srtPath);
    // The first and last word of each cue that holds any.
    QList<int> spoken;
    QList<QPair<double, double>> wordTimes;
    for (int n = 0; n < cues.size(); ++n) {
        QList<double> inCue;
        for (const auto &word : words) {
            if (word.first >= cues[n].first.from && word.first < cues[n].first.to)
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
        const double boundary = cues[spoken[k]].second;
        figures.errors << std::max({0.0, pause - boundary, boundary - nextWord});
    }
    return figures;
}
