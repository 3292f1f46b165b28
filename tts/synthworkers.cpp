#include "synthworkers.h"

#include "baidurequest.h"
#include "jdrequest.h"
#include "voicecatalog.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Every worker of one job steps by the same amount, taken from the whole list.
double increment(const QStringList &kx_list) {
    return 40 * (1.0 / kx_list.size());
}

int runEnd(int end_num, const QStringList &kx_list) {
    return std::min(end_num, static_cast<int>(kx_list.size()));
}

void finishChunk(const SynthContext &ctx, double step) {
    ctx.sleep(kChunkPauseSeconds);
    ctx.progress->stepProgress(step);
}

} // namespace

void sleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

QString chunkPath(const QString &mp3dirpath, int index) {
    return mp3dirpath + "/" + QString::number(index + 1) + ".mp3";
}

void savewav(const QByteArray &audio, const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(audio) != audio.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

bool getbdmp3_api(const SynthContext &ctx, const QString &path, const QString &text,
                  const QString &colory) {
    return getbdmp3_api_1(ctx.settings, path, text, colory, baiduSpeedValue(ctx.speedLabel),
                          baiduPitchValue(ctx.pitchLabel));
}

void productwav_thds(const SynthContext &ctx, int start_num, int end_num,
                     const QStringList &kx_list, const QString &colory, const QString &mp3dirpath) {
    const QString sp = jdSpeedValue(ctx.speedLabel);
    const double step = increment(kx_list);
    for (int i = start_num; i < runEnd(end_num, kx_list); ++i) {
        savewav(requestJdAudio(ctx.settings, kx_list[i], sp, colory), chunkPath(mp3dirpath, i));
        finishChunk(ctx, step);
    }
}

void getbdmp3_thds(const SynthContext &ctx, int start_num, int end_num, const QStringList &kx_list,
                   const QString &colory, const QString &mp3dirpath) {
    const double step = increment(kx_list);
    for (int i = start_num; i < runEnd(end_num, kx_list); ++i) {
        getbdmp3_api(ctx, chunkPath(mp3dirpath, i), kx_list[i], colory);
        finishChunk(ctx, step);
    }
}

void productwav_sp_thds(const SynthContext &ctx, int start_num, int end_num,
                        const QStringList &kx_list, const QStringList &colory_list,
                        const QStringList &spd_list, const QStringList &pit_list,
                        const QString &mp3dirpath) {
    const double step = increment(kx_list);
    for (int i = start_num; i < runEnd(end_num, kx_list); ++i) {
        const VoiceEntry entry = lookupVoice(colory_list[i]);
        const QString path = chunkPath(mp3dirpath, i);
        if (entry.provider == "jd") {
            savewav(
                requestJdAudio(ctx.settings, kx_list[i], jdSpeedValue(spd_list[i]), entry.speaker),
                path);
        } else {
            getbdmp3_api_1(ctx.settings, path, kx_list[i], entry.speaker,
                           baiduSpeedValue(spd_list[i]), baiduPitchValue(pit_list[i]));
        }
        finishChunk(ctx, step);
    }
}
