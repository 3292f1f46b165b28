#include "musicmix.h"

#include "jobfailure.h"
#include "lentime.h"
#include "progressplan.h"
#include "waitstable.h"
#include "workfolders.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {
// ffmpeg names it relative to its working directory, the work root.
const QString kMixFile = QStringLiteral("mix_amerge.mp3");
// Mixing writes as it goes, many times faster than real time: two minutes
// without the mix growing means ffmpeg is stuck.
const double kMixIdleSeconds = 120;

// The speech was just made and reads well, so a mix run that fails is the
// music's fault.
void waitForMix(const MediaContext &ctx, const QString &mixPath, const FfmpegRun &run) {
    try {
        waitStable(mixPath, run, nullptr, {ctx.sleep, kMixIdleSeconds});
    } catch (const JobFailure &e) {
        if (e.kind() != FailureKind::MediaFailed || run->state() == RunState::Running)
            throw;
        throw JobFailure(FailureKind::MusicUnreadable,
                         std::string("ffmpeg could not mix the music: ") + e.what());
    }
}

// The voice as the mix lays it (in two channels), for measuring.
const QString kVoiceInStereo =
    QStringLiteral("aformat=channel_layouts=mono,pan=stereo|c0=c0|c1=c0");
const double kMostBelowVoiceDb = 40;
// Ducking: the music is down when a word starts, comes back up in pauses of
// this length, and follows the voice as smoothly as an editor's fader.
const double kDuckPauseSeconds = 0.6;
const double kDuckAttackSeconds = 0.1;
const double kDuckReleaseSeconds = 0.5;
// The ducking expression grows with the pauses; beyond this many the
// shortest pauses are bridged, so that the argument stays well within what
// a program may be given.
const int kMostDuckedSpans = 1000;
// Music beyond its first ten minutes is measured as the first ten.
const double kMusicMeasuredSeconds = 600;

// The spans joined across their shortest pauses until at most `most` remain.
QList<TimeSpan> bridged(QList<TimeSpan> spans, int most) {
    while (spans.size() > most) {
        int shortest = 1;
        for (int i = 2; i < spans.size(); ++i) {
            if (spans[i].from - spans[i - 1].to < spans[shortest].from - spans[shortest - 1].to)
                shortest = i;
        }
        spans[shortest - 1].to = spans[shortest].to;
        spans.removeAt(shortest);
    }
    return spans;
}

// A gain that follows the voice: down by duckingDb over each spoken span,
// ramping down before it starts and back up after it ends. The spans are at
// least a ramp apart, so their ramps never overlap and simply add up.
QString duckingFilters(double duckingDb, const QList<TimeSpan> &voiced) {
    QStringList ramps;
    for (const TimeSpan &span : bridged(voiced, kMostDuckedSpans))
        ramps << QString("clip(min((t-%1)/%2,(%3-t)/%4),0,1)")
                     .arg(span.from - kDuckAttackSeconds, 0, 'f', 3)
                     .arg(kDuckAttackSeconds)
                     .arg(span.to + kDuckReleaseSeconds, 0, 'f', 3)
                     .arg(kDuckReleaseSeconds);
    // Small blocks, so that the gain moves in steps of a few milliseconds.
    return "asetnsamples=n=256,volume='pow(10,-" + QString::number(duckingDb, 'f', 2) + "*(" +
           ramps.join('+') + ")/20)':eval=frame";
}

// Measures both sounds and says how the mix sets them.
MixPlan planMix(const MediaContext &ctx, const QString &speech, double speechSeconds,
                const QString &music, const MixLevels &levels, const LoudnessTarget &target) {
    MixPlan plan;
    plan.target = target;
    Loudness voice;
    voice.integrated = measureIntegrated(ctx, {"-i", speech}, speechSeconds, kVoiceInStereo);
    Loudness musicLevel;
    try {
        musicLevel.integrated =
            measureIntegrated(ctx, {"-t", QString::number(kMusicMeasuredSeconds), "-i", music},
                              kMusicMeasuredSeconds, "aformat=channel_layouts=stereo");
    } catch (const JobFailure &e) {
        if (e.kind() != FailureKind::MediaFailed)
            throw;
        throw JobFailure(FailureKind::MusicUnreadable,
                         std::string("ffmpeg could not read the music: ") + e.what());
    }
    plan.voiceGainDb = gainToTarget(voice, target);
    // The voice's loudness in the mix; without a target or a voice, the
    // music's own stands in for it.
    const double voiceLufs = target.enabled   ? target.lufs
                             : voice.silent() ? musicLevel.integrated
                                              : voice.integrated;
    if (!musicLevel.silent())
        plan.musicGainDb =
            std::clamp(voiceLufs - levels.belowVoiceDb - musicLevel.integrated, -60.0, 30.0);
    if (levels.duckingDb > 0)
        plan.voiced = voicedSpans(speech, kDuckPauseSeconds, ctx.sleep);
    return plan;
}

} // namespace

double belowVoiceForPercent(double percent) {
    if (percent <= 1)
        return kMostBelowVoiceDb;
    return std::clamp(-20 * std::log10(percent / 100), 0.0, kMostBelowVoiceDb);
}

// The music's own filters: to stereo, its gain, ducking, then fades.
QString musicFilters(const MixLevels &levels, double speechSeconds, const MixPlan &plan) {
    QStringList filters{"aformat=channel_layouts=stereo",
                        "volume=" + QString::number(plan.musicGainDb, 'f', 2) + "dB"};
    if (levels.duckingDb > 0 && !plan.voiced.isEmpty())
        filters << duckingFilters(levels.duckingDb, plan.voiced);
    if (levels.fadeInSeconds > 0)
        filters << "afade=t=in:st=0:d=" + QString::number(levels.fadeInSeconds, 'f', 3);
    if (levels.fadeOutSeconds > 0) {
        // Looped input keeps counting time, so the fade ends with the speech.
        const double length = std::min(levels.fadeOutSeconds, speechSeconds);
        filters << "afade=t=out:st=" + QString::number(speechSeconds - length, 'f', 3) +
                       ":d=" + QString::number(length, 'f', 3);
    }
    return filters.join(',');
}

QStringList mixArguments(const QString &speechPath, const QString &musicPath,
                         const MixLevels &levels, double speechSeconds, const MixPlan &plan) {
    // Whatever its channels, the voice is one and the same in both ears.
    QString voice = "[0:a]" + kVoiceInStereo;
    if (plan.voiceGainDb != 0)
        voice += ",volume=" + QString::number(plan.voiceGainDb, 'f', 2) + "dB";
    QString sum = "[voice][music]amix=inputs=2:duration=first:normalize=0";
    if (plan.target.enabled)
        sum += "," + limiterFilter(mixCeilingDb(plan.target));
    const QString graph = voice + "[voice];[1:a]" + musicFilters(levels, speechSeconds, plan) +
                          "[music];" + sum + "[aout]";
    return QStringList{"-i",  speechPath, "-stream_loop", "-1",  "-i", musicPath, "-filter_complex",
                       graph, "-map",     "[aout]",       "-ac", "2"} +
           kMp3Quality + QStringList{kMixFile};
}

void addmusic(const MediaContext &ctx, const QString &mp3Path, const QString &musicPath,
              const MixLevels &levels, const LoudnessTarget &target) {
    ctx.stage("正在混入背景音乐");
    const QString mixPath = ctx.work.file(kMixFile);
    // Only a mix that ended early leaves one; its absence is the usual case.
    QFile::remove(mixPath);
    resetFolder(ctx.work.playCache());
    if (!QFileInfo(musicPath).isFile())
        throw JobFailure(FailureKind::MusicUnreadable, "the music file does not exist");
    const QString staging =
        ctx.work.playCache() + "/" + QFileInfo(mp3Path).completeBaseName() + ".mp3";
    // The speech stays in 语音 until the mix is there to take its place; the
    // staging copy is what ffmpeg reads.
    copyFile(mp3Path, staging);
    try {
        const double speechSeconds = getLenTime(staging);
        const MixPlan plan = planMix(ctx, staging, speechSeconds, musicPath, levels, target);
        waitForMix(ctx, mixPath,
                   ctx.runffmpeg(mixArguments(staging, musicPath, levels, speechSeconds, plan)));
        replaceFile(mixPath, mp3Path);
    } catch (...) {
        removevd(staging);
        QFile::remove(mixPath);
        throw;
    }
    ctx.runner->killffmpeg();
    ctx.progress->send(progressplan::kMusicDone);
}
