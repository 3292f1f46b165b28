#include "loudness.h"

#include "jobfailure.h"
#include "lentime.h"
#include "waitstable.h"
#include "workfolders.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {
// Where ffmpeg writes the running measurement, in the work root.
const QString kIntegratedFile = QStringLiteral("loudness_i.txt");
const QString kPeakFile = QStringLiteral("loudness_tp.txt");
// The normalised speech before it replaces the saved one.
const QString kLevelledFile = QStringLiteral("levelled.mp3");
// Encoding the levelled speech writes as it goes, many times faster than
// real time: a minute without it growing means ffmpeg is stuck.
const double kIdleSeconds = 60;
// A measurement writes its figures only when it ends; decoding runs a
// hundred times faster than real time here, so this much time (a minute,
// and a fifth of the sound's length) is only ever used up by a stuck run.
qint64 measureBoundMs(double soundSeconds) {
    return static_cast<qint64>(60000 + soundSeconds * 200);
}
const double kMeasurePollSeconds = 0.02;
// Encoding at that quality raises true peaks by up to about half a decibel.
const double kEncodingHeadroomDb = 1.0;
const double kMaxGainDb = 30;
// What the limiter takes from the loudness is given back once, up to this.
const double kMostMakeUpDb = 3;

// The values of one metadata key that ametadata printed, in order.
QList<double> printedValues(const QString &path, const QString &key) {
    QFile file(path);
    QList<double> values;
    if (!file.open(QIODevice::ReadOnly))
        return values;
    const QByteArray prefix = key.toUtf8() + "=";
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith(prefix))
            values << line.mid(prefix.size()).toDouble();
    }
    return values;
}
} // namespace

Loudness measureLoudness(const MediaContext &ctx, const QStringList &inputs, double soundSeconds,
                         const QString &filters) {
    const QString integratedPath = ctx.work.file(kIntegratedFile);
    const QString peakPath = ctx.work.file(kPeakFile);
    const auto removeFiles = std::shared_ptr<void>(nullptr, [=](void *) {
        QFile::remove(integratedPath);
        QFile::remove(peakPath);
    });
    QFile::remove(integratedPath);
    QFile::remove(peakPath);
    const QString graph =
        (filters.isEmpty() ? QString() : filters + ",") +
        "ebur128=metadata=1:peak=true,ametadata=mode=print:key=lavfi.r128.I:file=" +
        kIntegratedFile + ",ametadata=mode=print:key=lavfi.r128.true_peak:file=" + kPeakFile;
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
    if (state != RunState::Succeeded)
        throw JobFailure(FailureKind::MediaFailed, "ffmpeg could not measure the loudness");
    const QList<double> integrated = printedValues(integratedPath, "lavfi.r128.I");
    const QList<double> peaks = printedValues(peakPath, "lavfi.r128.true_peak");
    if (integrated.isEmpty() || peaks.isEmpty())
        throw JobFailure(FailureKind::MediaFailed, "ffmpeg measured no loudness");
    Loudness loudness;
    // The running integrated loudness of the last block covers the whole.
    loudness.integrated = integrated.last();
    const double peak = *std::max_element(peaks.begin(), peaks.end());
    loudness.truePeak = peak > 0 ? 20 * std::log10(peak) : -120;
    return loudness;
}

double gainToTarget(const Loudness &measured, const LoudnessTarget &target) {
    if (!target.enabled || measured.silent())
        return 0;
    return std::clamp(target.lufs - measured.integrated, -kMaxGainDb, kMaxGainDb);
}

QString limiterFilter(const LoudnessTarget &target) {
    const double ceiling = std::pow(10, (target.truePeakDb - kEncodingHeadroomDb) / 20);
    // Without its auto level the limiter adds no gain, and with its latency
    // compensated it moves no sample in time.
    return QString("alimiter=limit=%1:attack=5:release=50:level=0:latency=1")
        .arg(std::clamp(ceiling, 0.0625, 1.0), 0, 'f', 4);
}

QString levelFilters(double gainDb, const LoudnessTarget &target, int sampleRate) {
    return QString("volume=%1dB,aresample=%2,").arg(gainDb, 0, 'f', 2).arg(4 * sampleRate) +
           limiterFilter(target) + QString(",aresample=%1").arg(sampleRate);
}

QString filtersToTarget(const MediaContext &ctx, const QString &mp3Path, const Loudness &measured,
                        const LoudnessTarget &target) {
    double gain = gainToTarget(measured, target);
    const double ceiling = target.truePeakDb - kEncodingHeadroomDb;
    if (measured.truePeak + gain <= ceiling)
        return QString("volume=%1dB").arg(gain, 0, 'f', 2);
    const int rate = mp3SampleRate(mp3Path);
    const Loudness limited = measureLoudness(ctx, {"-i", mp3Path}, getLenTime(mp3Path),
                                             levelFilters(gain, target, rate));
    if (!limited.silent())
        gain += std::clamp(target.lufs - limited.integrated, 0.0, kMostMakeUpDb);
    return levelFilters(gain, target, rate);
}

void normaliseSpeech(const MediaContext &ctx, const QString &mp3Path,
                     const LoudnessTarget &target) {
    if (!target.enabled)
        return;
    ctx.stage("正在调整响度");
    const Loudness measured = measureLoudness(ctx, {"-i", mp3Path}, getLenTime(mp3Path));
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
