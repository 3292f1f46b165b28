#include "media/picturecheck.h"

#include "core/jobfailure.h"

#include <QElapsedTimer>
#include <QFile>
#include <memory>

namespace talvorin::media {

namespace {

// The largest picture taken decodes in seconds; a minute means ffmpeg is stuck.
const qint64 kDecodeMilliseconds = 60000;
const double kDecodePollSeconds = 0.02;

quint32 bigEndian(const QByteArray &bytes, int at, int width) {
    quint32 value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// The first chunk of a PNG, IHDR, starts with the width and the height.
QSize pngSize(QFile &file) {
    const QByteArray head = file.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return QSize();
    return QSize(static_cast<int>(bigEndian(head, 16, 4)),
                 static_cast<int>(bigEndian(head, 20, 4)));
}

// A JPEG's frame header (a start-of-frame marker other than the tables'
// C4, C8 and CC) holds its height and width; the segments before it are
// skipped by their lengths.
QSize jpegSize(QFile &file) {
    if (file.read(2) != "\xFF\xD8")
        return QSize();
    for (;;) {
        QByteArray marker = file.read(2);
        while (marker.size() == 2 && marker.at(0) == '\xFF' && marker.at(1) == '\xFF')
            marker = marker.mid(1) + file.read(1);
        if (marker.size() < 2 || marker.at(0) != '\xFF')
            return QSize();
        const int kind = static_cast<unsigned char>(marker.at(1));
        if (kind == 0xD9 || kind == 0xDA)
            return QSize();
        if ((kind >= 0xD0 && kind <= 0xD7) || kind == 0x01)
            continue;
        const QByteArray length = file.read(2);
        if (length.size() < 2)
            return QSize();
        const int segment = static_cast<int>(bigEndian(length, 0, 2));
        const bool frame =
            kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC;
        if (frame) {
            const QByteArray header = file.read(5);
            if (header.size() < 5)
                return QSize();
            return QSize(static_cast<int>(bigEndian(header, 3, 2)),
                         static_cast<int>(bigEndian(header, 1, 2)));
        }
        if (segment < 2 || !file.seek(file.pos() + segment - 2))
            return QSize();
    }
}

} // namespace

QSize pictureSize(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QSize();
    const QSize png = pngSize(file);
    if (png.isValid())
        return png;
    file.seek(0);
    return jpegSize(file);
}

void checkPicture(const MediaContext &ctx, const QString &file, const QString &shownName) {
    const QSize size = pictureSize(ctx.work.file(file));
    if (size.width() > kLargestPictureSide || size.height() > kLargestPictureSide)
        throw core::JobFailure::naming(
            core::FailureKind::BackgroundTooLarge,
            QString("%1（%2×%3 像素）").arg(shownName).arg(size.width()).arg(size.height()),
            "the background picture is " + std::to_string(size.width()) + "x" +
                std::to_string(size.height()));
    // Every decoding error ends the run with a failure: a cut JPEG otherwise
    // decodes "whole", its missing part a flat colour.
    const FfmpegRun decode = ctx.runffmpeg({"-nostdin", "-v", "error", "-err_detect", "explode",
                                            "-xerror", "-i", file, "-f", "null", "-"});
    // However the wait ends (a stop, the bound), the decoding ends with it.
    const auto endDecode =
        std::shared_ptr<void>(nullptr, [decode](void *) { decode->terminateAndWait(); });
    QElapsedTimer clock;
    clock.start();
    core::RunState state;
    while ((state = decode->state()) == core::RunState::Running &&
           clock.elapsed() <= kDecodeMilliseconds)
        ctx.sleep(kDecodePollSeconds);
    if (state != core::RunState::Succeeded)
        throw core::JobFailure::naming(core::FailureKind::BackgroundUnreadable, shownName,
                                       "ffmpeg cannot decode the whole background picture");
}

} // namespace talvorin::media
