#include "loudness.h"

#include "jobfailure.h"
#include "lentime.h"
#include "r128meter.h"
#include "waitstable.h"
#include "workfolders.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {
// Where ffmpeg writes its measurement, in the work root.
const QString kIntegratedFile = QStringLiteral("loudness_i.txt");
// The normalised speech before it replaces the saved one.
const QString kLevelledFile = QStringLiteral("levelled.mp3");
// Encoding the levelled speech writes as it goes, many times faster than
// real time: a minute without it growing means ffmpeg is stuck.
const double kIdleSeconds = 60;
// A measurement writes its figures only when it ends; it runs hundreds of
// times faster than real time, so this much time (a minute, and a fifth of
// the sound's length) is only ever used up by a stuck run.
qint64 measureBoundMs(double soundSeconds) {
    return static_cast<qint64>(60000 + soundSeconds * 200);
}
const double kMeasurePollSeconds = 0.02;
// Encoding at kMp3Quality raises true peaks by up to about a decibel.
const double kEncodingHeadroomDb = 1.0;
// A mix's peaks between samples are not measured: this much more room.
const double kMixInterSampleDb = 1.0;
const double kMaxGainDb = 30;
// What the limiter takes from the loudness is given back once, up to this.
const double kMostMakeUpDb = 3;
const double kLimiterExcerptSeconds = 300;

QString gainFilter(double gainDb) {
    return QString("volume=%1dB").arg(gainDb, 0, 'f', 2);
}

// The last value of a metadata key that ametadata printed.
std::optional<double> lastPrinted(const QString &path, const QByteArray &key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<double> value;
    const QByteArray prefix = key + "=";
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith(prefix))
            value = line.mid(prefix.size()).toDouble();
    }
    return value;
}
} // namespace

double measureIntegrated(const MediaContext &ctx, const QStringList &inputs, double soundSeconds,
                         const QString &filters) {
    const QString printed = ctx.work.file(kIntegratedFile);
    const auto removePrinted =
        std::shared_ptr<void>(nullptr, [printed](void *) { QFile::remove(printed); });
    QFile::remove(printed);
    const QString graph =
        (filters.isEmpty() ? QString() : filters + ",") +
        "ebur128=metadata=1,ametadata=mode=print:key=lavfi.r128.I:file=" + kIntegratedFile;
    const FfmpegRun run = ctx.runffmpeg(inputs + QStringList{"-af", graph, "-f", "null", "-"});
    // However the wait ends, the measurement does not outlive it.
    const auto endRun = std::shared_ptr<void>(nullptr, [run](void *) { run->terminateAndWait(); });
    QElapsedTimer clock;
    clock.start();
    RunState state;
    while ((state = run->state()) == RunState::Running) {
        if (clock.elapsed() > measureBoundMs(soundSeconds))
            throw JobFailure(FailureKind::MediaFailed, "ffmpeg's loudness measurement is stuck");
        ctx.sleep(kMeasurePollSeconds);
    }
    // The running integrated loudness of the last block covers the whole.
    const std::optional<double> integrated = lastPrinted(printed, "lavfi.r128.I");
    if (state != RunState::Succeeded || !integrated)
        throw JobFailure(FailureKind::MediaFailed, "ffmpeg could not measure the loudness");
    return *integrated;
}

double gainToTarget(const Loudness &measured, const LoudnessTarget &target) {
    if (!target.enabled || measured.silent())
        return 0;
    return std::clamp(target.lufs - measured.integrated, -kMaxGainDb, kMaxGainDb);
}

QString limiterFilter(double ceilingDb) {
    const double ceiling = std::clamp(std::pow(10, ceilingDb / 20), 0.0625, 1.0);
    // Without its auto level the limiter adds no gain, and with its latency
    // compensated it moves no sample in time.
    return QString("alimiter=limit=%1:attack=5:release=50:level=0:latency=1")
        .arg(ceiling, 0, 'f', 4);
}

double mixCeilingDb(const LoudnessTarget &target) {
    return target.truePeakDb - kEncodingHeadroomDb - kMixInterSampleDb;
}

QString filtersToTarget(const MediaContext &ctx, const QString &mp3Path, const Loudness &measured,
                        const LoudnessTarget &target) {
    double gain = gainToTarget(measured, target);
    const double ceiling = target.truePeakDb - kEncodingHeadroomDb;
    if (measured.truePeak + gain <= ceiling)
        return gainFilter(gain);
    const long rate = measured.sampleRate;
    const QString limiter = QString("aresample=%1,").arg(4 * rate) + limiterFilter(ceiling) +
                            QString(",aresample=%1").arg(rate);
    // What the limiter takes is much the same all through a speech: it is
    // measured on its first minutes, against the same minutes unlimited.
    const double seconds = getLenTime(mp3Path);
    const double excerpt = std::min(seconds, kLimiterExcerptSeconds);
    const QStringList input{"-t", QString::number(excerpt, 'f', 3), "-i", mp3Path};
    const double unlimited = excerpt < seconds
                                 ? measureIntegrated(ctx, input, excerpt, gainFilter(gain))
                                 : measured.integrated + gain;
    const double limited = measureIntegrated(ctx, input, excerpt, gainFilter(gain) + "," + limiter);
    if (limited > -69.9 && unlimited > -69.9)
        gain += std::clamp(unlimited - limited, 0.0, kMostMakeUpDb);
    return gainFilter(gain) + "," + limiter;
}

void normaliseSpeech(const MediaContext &ctx, const QString &mp3Path,
                     const LoudnessTarget &target) {
    if (!target.enabled)
        return;
    ctx.stage("正在调整响度");
    const Loudness measured = meterMp3(mp3Path, ctx.sleep);
    if (measured.silent())
        return;
    const QString levelled = ctx.work.file(kLevelledFile);
    QFile::remove(levelled);
    waitStable(levelled,
               ctx.runffmpeg(QStringList{"-i", mp3Path, "-af",
                                         filtersToTarget(ctx, mp3Path, measured, target)} +
                             kMp3Quality + QStringList{kLevelledFile}),
               nullptr, {ctx.sleep, kIdleSeconds});
    replaceFile(levelled, mp3Path);
}
