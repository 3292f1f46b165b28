#include "videoprobe.h"

#include "jobfailure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>

namespace {
// ffprobe reads a header; ten seconds covers a slow disk many times over.
const int kProbeMilliseconds = 10000;
} // namespace

QSize videoFrameSize(const QString &path) {
    QProcess probe;
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    probe.start(QStringLiteral("ffprobe"),
                {"-v", "error", "-select_streams", "v:0", "-show_entries",
                 "stream=width,height:stream_side_data=rotation", "-of", "json", path});
    if (!probe.waitForFinished(kProbeMilliseconds) || probe.exitCode() != 0) {
        probe.kill();
        throw JobFailure(FailureKind::VideoUnreadable,
                         "ffprobe could not read the video " + path.toStdString());
    }
    const QJsonArray streams =
        QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value("streams").toArray();
    const QJsonObject stream = streams.first().toObject();
    QSize size(stream.value("width").toInt(), stream.value("height").toInt());
    if (size.isEmpty())
        throw JobFailure(FailureKind::VideoUnreadable,
                         "the video has no picture: " + path.toStdString());
    for (const QJsonValue &side : stream.value("side_data_list").toArray()) {
        // A phone's portrait video is often stored landscape and turned on display.
        if (std::abs(side.toObject().value("rotation").toInt()) % 180 == 90)
            size.transpose();
    }
    return size;
}
