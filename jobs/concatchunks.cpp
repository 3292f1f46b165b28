#include "concatchunks.h"

#include "lentime.h"
#include "waitstable.h"

#include <QDir>

namespace {
// ffmpeg joins MP3 far faster than real time and writes as it goes; two
// minutes without the output growing means it is stuck.
const double kConcatIdleSeconds = 120;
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

void joinMp3Files(const MediaContext &ctx, const QStringList &inputs, const QString &outputPath) {
    waitStable(outputPath, ctx.runffmpeg(concatArguments(inputs, outputPath)), nullptr,
               {ctx.sleep, kConcatIdleSeconds});
}

QList<double> concatChunks(const MediaContext &ctx, const QString &folder,
                           const QString &outputPath) {
    const int count = countMp3(folder);
    QStringList inputs;
    QList<double> times;
    for (int i = 1; i <= count; ++i) {
        inputs << folder + "/" + QString::number(i) + ".mp3";
        times << getLenTime(inputs.last());
    }
    joinMp3Files(ctx, inputs, outputPath);
    return times;
}
