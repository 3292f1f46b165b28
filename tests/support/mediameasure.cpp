/*
 * Measures test media through ffmpeg: the decoders return plain sample vectors, which rmsDb can
 * then take as levels. They share ffmpegAudio and one failure rule, an empty vector and never a
 * partial one, while the other readers signal failure with NaN, 0 or false. decodersAgree sets the
 * program's own decodeMp3 against the same ffmpeg path. ffmpegFixture stands apart: it makes input
 * files and keeps each result for the life of the process.
 */
#include "support/mediameasure.h"

#include "media/lentime.h"
#include "support/ffmpeglibs.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <vector>

namespace talvorin::testsupport {

bool ffmpegFixture(const QString &path, const QStringList &args) {
    static QTemporaryDir made;
    static QMutex lock;
    // Maps an argument list plus file suffix to the file made for it in the temporary folder. The
    // arguments must fully determine the output, since the contents of input files they name are
    // not part of the key.
    static QHash<QString, QString> kept;
    const QString suffix = QFileInfo(path).suffix();
    const QString key = args.join(QChar(0x1f)) + QChar(0x1f) + suffix;
    // Held through the ffmpeg run as well, so two threads asking for the same footage cannot both
    // make it or claim the same number.
    QMutexLocker locked(&lock);
    QString file = kept.value(key);
    if (file.isEmpty()) {
        // Numbered by the entries kept so far: the first is 0.mp4, say, the next 1.wav. A failed
        // run is not recorded, so the next one reuses its number, and -y lets ffmpeg overwrite
        // what was left there.
        file = made.filePath(QString("%1.%2").arg(kept.size()).arg(suffix));
        if (QProcess::execute("ffmpeg", QStringList{"-nostdin", "-loglevel", "error", "-y"} + args +
                                            QStringList{file}) != 0)
            return false;
        kept.insert(key, file);
    }
    // QFile::copy refuses to overwrite, so an existing target has to go first.
    QFile::remove(path);
    return QFile::copy(file, path);
}

QVector<float> decodeInterleaved(const QString &path, int channels, int rate) {
    QVector<float> samples;
    if (!ffmpegAudio(path, QString(), channels, rate, &samples))
        samples.clear();
    return samples;
}

QVector<float> decodeMono(const QString &path, int rate) {
    return decodeInterleaved(path, 1, rate);
}

QVector<float> decodeChannel(const QString &path, int channel, const QString &filters, int rate) {
    // The channel is picked out before the filters run, so they see only that channel: channel 1
    // with "volume=2" gives "pan=mono|c0=c1,volume=2". The pan already yields mono, hence the
    // channel count of 0 below.
    const QString graph =
        QString("pan=mono|c0=c%1").arg(channel) + (filters.isEmpty() ? QString() : "," + filters);
    QVector<float> samples;
    if (!ffmpegAudio(path, graph, 0, rate, &samples))
        samples.clear();
    return samples;
}

R128 measureR128(const QString &path) {
    QString log;
    // A run that failed may still have printed the summary of nothing.
    if (!ffmpegAudio(path, "ebur128=peak=true", 0, 0, nullptr, &log))
        return {std::nan(""), std::nan("")};
    // The summary at the end: "I: -16.0 LUFS" and, under "True peak:", "Peak: -2.1 dBFS".
    const QString summary = log.mid(log.lastIndexOf("Summary:"));
    const QRegularExpressionMatch integrated =
        QRegularExpression("I:\\s+(-?[0-9.]+) LUFS").match(summary);
    const QRegularExpressionMatch peak =
        QRegularExpression("True peak:\\s+Peak:\\s+(-?[0-9.inf]+) dBFS").match(summary);
    return {integrated.hasMatch() ? integrated.captured(1).toDouble() : std::nan(""),
            peak.hasMatch() ? peak.captured(1).toDouble() : std::nan("")};
}

namespace {
QJsonObject firstSound(const QString &path) {
    for (const QJsonValue &stream : ffprobeStreams(path)) {
        if (stream.toObject().value("codec_type").toString() == "audio")
            return stream.toObject();
    }
    return {};
}
} // namespace

int sampleRateOf(const QString &path) {
    // ffprobe writes sample_rate as a JSON string but channels as a number, hence the different
    // conversions. Without an audio stream the object is empty and both come out as 0.
    return firstSound(path).value("sample_rate").toString().toInt();
}

int channelsOf(const QString &path) {
    return firstSound(path).value("channels").toInt();
}

bool decodersAgree(const QString &mp3, double *worst) {
    std::vector<float> ours;
    int channels = 0;
    long rate = 0;
    media::decodeMp3(
        mp3,
        [&](const float *samples, size_t frames, int c, long r) {
            channels = c;
            rate = r;
            ours.insert(ours.end(), samples, samples + frames * c);
        },
        [](double) {});
    QVector<float> theirs;
    // channels is still 0 when our decoder delivered nothing. ffmpeg is asked for the layout and
    // rate our decoder reported, so that the two vectors line up index by index. On this early
    // return worst is left unset.
    if (channels == 0 || !ffmpegAudio(mp3, QString(), channels, static_cast<int>(rate), &theirs) ||
        theirs.size() != static_cast<int>(ours.size()))
        return false;
    double most = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        most = std::max(most, static_cast<double>(std::abs(ours[i] - theirs[i])));
    if (worst)
        *worst = most;
    return most <= 1e-4;
}

double rmsDb(const QVector<float> &samples, double from, double to, int rate) {
    // The range is clamped to the samples there are: 0.5 to 1 s at 16000 covers indices 8000 to
    // 15999, fewer if the sound ends sooner.
    const int first = std::max(0, int(from * rate));
    const int last = std::min(int(samples.size()), int(to * rate));
    double sum = 0;
    for (int i = first; i < last; ++i)
        sum += double(samples[i]) * samples[i];
    // An empty range would divide by zero and pure silence would take the logarithm of zero.
    if (last <= first || sum == 0)
        return -200;
    // Ten times the logarithm of the mean square equals twenty times that of the RMS: a steady 0.5
    // has a mean square of 0.25, about -6 dB.
    return 10 * std::log10(sum / (last - first));
}

} // namespace talvorin::testsupport
