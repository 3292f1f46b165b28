#include "mediameasure.h"

#include <QProcess>
#include <cmath>
#include <cstring>

namespace {
QByteArray ffmpegOutput(const QStringList &args) {
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start("ffmpeg", QStringList{"-nostdin", "-loglevel", "error"} + args);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return QByteArray();
    return ffmpeg.readAllStandardOutput();
}
} // namespace

QVector<float> decodeMono(const QString &path, int rate) {
    const QByteArray raw = ffmpegOutput({"-i", path, "-ac", "1", "-ar", QString::number(rate), "-f",
                                         "f32le", "-c:a", "pcm_f32le", "-"});
    QVector<float> samples(raw.size() / int(sizeof(float)));
    std::memcpy(samples.data(), raw.constData(), size_t(samples.size()) * sizeof(float));
    return samples;
}

double rmsDb(const QVector<float> &samples, double from, double to, int rate) {
    const int first = std::max(0, int(from * rate));
    const int last = std::min(int(samples.size()), int(to * rate));
    double sum = 0;
    for (int i = first; i < last; ++i)
        sum += double(samples[i]) * samples[i];
    if (last <= first || sum == 0)
        return -200;
    return 10 * std::log10(sum / (last - first));
}

QByteArray greyFrame(const QString &video, double seconds) {
    return ffmpegOutput({"-ss", QString::number(seconds), "-i", video, "-frames:v", "1", "-vf",
                         "format=gray", "-f", "rawvideo", "-"});
}
