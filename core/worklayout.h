#pragma once

#include <QString>

namespace talvorin::core {

// The folders and fixed files of a work root, named by what they hold. Every
// job finds its folders through one of these, so the layout lives here alone.
class WorkLayout {
public:
    explicit WorkLayout(QString root = QString()) : root_(std::move(root)) {}

    QString root() const { return root_; }
    // 语音: the newest save's MP3 with its ASS and SRT.
    QString speech() const { return file(QStringLiteral("语音")); }
    // 视频: the newest merged video.
    QString video() const { return file(QStringLiteral("视频")); }
    // The merged video in 视频.
    QString mergedVideo() const { return video() + QStringLiteral("/含字幕视频.mp4"); }
    // cache: a save's or a preview's chunk files.
    QString chunkCache() const { return file(QStringLiteral("cache")); }
    // cache1: the preview's MP3 while it plays, the plain speech beside a mix.
    QString playCache() const { return file(QStringLiteral("cache1")); }
    // cache2: a segment save's clips in the order they are joined.
    QString clipCache() const { return file(QStringLiteral("cache2")); }
    // system: the assets (window images, pause clips).
    QString assets() const { return file(QStringLiteral("system")); }
    // A file or folder directly in the root (the merge's and the mix's
    // temporary files, which ffmpeg names bare).
    QString file(const QString &name) const { return root_ + "/" + name; }

private:
    QString root_;
};

} // namespace talvorin::core
