#include "concatchunks.h"

#include "lentime.h"
#include "progressplan.h"
#include "waitstable.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <numeric>

namespace {
// ffmpeg joins MP3 far faster than real time and writes as it goes; two
// minutes without the output growing means it is stuck.
const double kConcatIdleSeconds = 120;
// Joining a minute of speech takes ffmpeg well under a second; only a join of
// more audio can keep the bar still for seconds, and only such a join moves it.
const double kJoinStepsFromSeconds = 60;
} // namespace

int countMp3(const QString &folder) {
    int count = 0;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const int dot = name.lastIndexOf('.');
        if (dot >= 0 && name.mid(dot) == ".mp3")
            ++count;
    }
    return count;
}

QStringList numberedMp3(const QString &folder) {
    QMap<int, QString> byNumber;
    for (const QString &name : QDir(folder).entryList({"*.mp3"}, QDir::Files)) {
        bool ok = false;
        const int number = name.chopped(4).toInt(&ok);
        if (ok && number > 0 && name == QString::number(number) + ".mp3")
            byNumber.insert(number, folder + "/" + name);
    }
    return byNumber.values();
}

QStringList concatArguments(const QStringList &inputs, const QString &outputPath) {
    QStringList args;
    QString labels;
    for (int k = 0; k < inputs.size(); ++k) {
        args << "-i" << inputs[k];
        labels += "[" + QString::number(k) + ":0]";
    }
    args << "-filter_complex"
         << labels + " concat=n=" + QString::number(inputs.size()) + ":v=0:a=1 [a]";
    args << "-map"
         << "[a]" << outputPath;
    return args;
}

void joinMp3Files(const MediaContext &ctx, const QStringList &inputs, const QString &outputPath,
                  const std::function<void()> &step) {
    waitStable(outputPath, ctx.runffmpeg(concatArguments(inputs, outputPath)), step,
               {ctx.sleep, kConcatIdleSeconds});
}

QList<double> concatChunks(const MediaContext &ctx, const QString &folder,
                           const QString &outputPath) {
    ctx.stage("正在拼接音频");
    QStringList inputs;
    QList<double> times;
    for (const QString &input : numberedMp3(folder)) {
        inputs << input;
        times << getLenTime(input);
    }
    // The bar moves with the output, from where synthesis left it: the
    // output's playing time so far is its size over its bit rate.
    const double total = std::accumulate(times.begin(), times.end(), 0.0);
    const int from = static_cast<int>(ctx.progress->procValue()) + 1;
    int shown = from - 1;
    int kbps = 0;
    joinMp3Files(ctx, inputs, outputPath, [&] {
        if (total < kJoinStepsFromSeconds)
            return;
        kbps = kbps > 0 ? kbps : mp3Bitrate(outputPath);
        if (kbps <= 0)
            return;
        const double done = QFileInfo(outputPath).size() * 8.0 / (kbps * 1000.0) / total;
        const int value =
            from + static_cast<int>((progressplan::kJoinEnd - from) * std::min(1.0, done));
        if (value > shown)
            ctx.progress->send(shown = value);
    });
    return times;
}
