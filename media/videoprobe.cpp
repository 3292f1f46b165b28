#include "media/videoprobe.h"

#include "core/jobfailure.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <memory>

namespace talvorin::media {

namespace {
// ffprobe reads a header; ten seconds covers a slow disk many times over.
const qint64 kProbeMilliseconds = 10000;
const double kProbePollSeconds = 0.02;
// Its answer, in the work root while it is read.
const QString kProbeOutput = QStringLiteral("probe.json");
} // namespace

VideoInfo probeVideo(const MediaContext &ctx, const QString &path) {
    const QString output = ctx.work.file(kProbeOutput);
    const auto removeOutput =
        std::shared_ptr<void>(nullptr, [output](void *) { QFile::remove(output); });
    const FfmpegRun probe = ctx.runner->runffprobe(
        {"-v", "error", "-select_streams", "v:0", "-show_entries",
         "stream=width,height:stream_side_data=rotation:format=duration", "-of", "json", path},
        ctx.work.root(), output);
    QElapsedTimer clock;
    clock.start();
    core::RunState state;
    // However the wait ends (a stop started after the runner's kill
    // included), ffprobe does not outlive it.
    const auto endProbe =
        std::shared_ptr<void>(nullptr, [probe](void *) { probe->terminateAndWait(); });
    while ((state = probe->state()) == core::RunState::Running) {
        if (clock.elapsed() > kProbeMilliseconds)
            throw core::JobFailure(core::FailureKind::VideoProbeStuck,
                                   "ffprobe did not answer within ten seconds");
        ctx.sleep(kProbePollSeconds);
    }
    QFile answer(output);
    if (state != core::RunState::Succeeded || !answer.open(QIODevice::ReadOnly))
        throw core::JobFailure(core::FailureKind::VideoUnreadable,
                               "ffprobe could not read the video " + path.toStdString());
    const QJsonObject reply = QJsonDocument::fromJson(answer.readAll()).object();
    const QJsonArray streams = reply.value("streams").toArray();
    const QJsonObject stream = streams.first().toObject();
    QSize size(stream.value("width").toInt(), stream.value("height").toInt());
    if (size.isEmpty())
        throw core::JobFailure(core::FailureKind::VideoUnreadable,
                               "the video has no picture: " + path.toStdString());
    for (const QJsonValue &side : stream.value("side_data_list").toArray()) {
        // A phone's portrait video is often stored landscape and turned on display.
        if (std::abs(side.toObject().value("rotation").toInt()) % 180 == 90)
            size.transpose();
    }
    // ffprobe writes the length as text.
    return {size, reply.value("format").toObject().value("duration").toString().toDouble()};
}

} // namespace talvorin::media
