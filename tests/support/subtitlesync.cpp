#include "support/subtitlesync.h"

#include "media/lentime.h"
#include "media/resample.h"
#include "media/srtwriter.h"
#include "support/mediameasure.h"
#include "support/subtitlecues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>
#include <map>

namespace talvorin::testsupport {

namespace {

// The decoding rate of the saved MP3; the test service speaks at 8 kHz.
const int kRate = 8000;
// An MP3 as mono samples at kRate, decoded in process: a long save has a
// hundred requests, and an FFmpeg run for each costs more than the decoding.
QVector<float> decodedAtRate(const QString &path) {
    media::MonoSound sound = media::decodeMp3Mono(path, [](double) {});
    const std::vector<float> samples =
        media::resampled(std::move(sound.samples), sound.rate, kRate);
    return QVector<float>(samples.begin(), samples.end());
}

// Quieter than this, a 10 ms frame of the saved speech is a pause.
const double kSilenceDb = -45;

// Where each cue of the SRT lies in the text it was made from, and when it
// ends (seconds). A cue holds the text's characters in order, less the
// separators the cut drops, with its white space and line breaks laid out
// anew: it is found by its characters other than white space, each cue from
// where the one before it ended. Empty when a cue cannot be found.
QList<QPair<media::TextRange, double>> cueRanges(const QString &text, const QString &srtPath) {
    QFile file(srtPath);
    QList<QPair<media::TextRange, double>> ranges;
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
        ranges << qMakePair(media::TextRange{from, at}, cue.endCs / 100.0);
    }
    return ranges;
}

// The level (dB, -80 at the least) of each 10 ms of samples at kRate.
QVector<float> envelope(const QVector<float> &samples) {
    QVector<float> levels;
    for (int from = 0; from + kRate / 100 <= samples.size(); from += kRate / 100)
        levels << static_cast<float>(
            std::max(-80.0, rmsDb(samples, double(from) / kRate, double(from + kRate / 100) / kRate,
                                  kRate)));
    return levels;
}

// The requests' audio the save was made of (cache/<chunk>.<request>.mp3
// beside 语音), in the order of the text.
QStringList requestFiles(const QString &mp3Path) {
    QDir cache(QFileInfo(mp3Path).dir().filePath("../cache"));
    QStringList names = cache.entryList({"*.*.mp3"}, QDir::Files);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return qMakePair(a.section('.', 0, 0).toInt(), a.section('.', 1, 1).toInt()) <
               qMakePair(b.section('.', 0, 0).toInt(), b.section('.', 1, 1).toInt());
    });
    for (QString &name : names)
        name = cache.filePath(name);
    return names;
}

// Where a request's audio starts in the saved speech (seconds): the 10 ms
// step, from a little before `expected` to a little after, where the saved
// speech's levels follow the request's own most closely. The join keeps each
// request's samples (levelled, encoded), and may add silence at a seam.
double placeOf(const QVector<float> &saved, const QVector<float> &request, double expected) {
    const int compared = std::min<int>(request.size(), 300);
    const int around = static_cast<int>(expected * 100);
    double best = 0;
    int at = around;
    for (int lag = std::max(0, around - 10); lag <= around + 30; ++lag) {
        double score = 0;
        for (int j = 0; j < compared && lag + j < saved.size(); ++j)
            score -= std::abs(saved[lag + j] - request[j]);
        if (lag == std::max(0, around - 10) || score > best) {
            best = score;
            at = lag;
        }
    }
    return at / 100.0;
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
                        const core::Pronunciations &pronunciations) {
    SyncFigures figures;
    const core::SpokenForm sent = pronunciations.spokenForm(text);
    // A word of a replaced form belongs to its written form, whichever of its
    // characters the engine marks.
    const auto written = [&sent](int position) {
        return std::min(sent.writtenAt(position), sent.writtenAt(position + 1) - 1);
    };
    // The replies in text order, each where its audio lies in the saved speech.
    std::map<int, QJsonObject> byPosition;
    for (const QJsonObject &speech : speeches) {
        const int at = sent.text().indexOf(speech.value("text").toString());
        if (at < 0)
            ++figures.unplaced;
        else
            byPosition.emplace(at, speech);
    }
    const QVector<float> samples = decodedAtRate(mp3Path);
    const QVector<float> saved = envelope(samples);
    const QStringList files = requestFiles(mp3Path);
    QList<QPair<int, double>> words; // UTF-16 position in the text, seconds
    double start = 0, total = 0;
    int k = 0;
    for (const auto &[at, speech] : byPosition) {
        if (files.size() == int(byPosition.size()))
            start = placeOf(saved, envelope(decodedAtRate(files[k++])), start);
        const QList<int> positions = utf16Positions(speech.value("text").toString());
        for (const QJsonValue &word : speech.value("words").toArray()) {
            const int codePoint = std::clamp(word[0].toInt(), 0, int(positions.size()) - 1);
            words << qMakePair(written(at + positions[codePoint]), start + word[1].toDouble());
        }
        start += speech.value("audioSeconds").toDouble();
        total += speech.value("audioSeconds").toDouble();
    }
    figures.audioDifference = media::getLenTime(mp3Path) - total;

    const QList<QPair<media::TextRange, double>> cues = cueRanges(text, srtPath);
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

} // namespace talvorin::testsupport
