#pragma once

#include "media/mediacontext.h"

#include <QSize>
#include <QString>

namespace talvorin::media {

// The largest side of a background picture a merge takes: ffmpeg refuses a
// picture of 16384×16384 and more, and a smaller side gives every
// proportion room.
constexpr int kLargestPictureSide = 16000;

// The size a PNG or JPEG file gives in its header, read without decoding it;
// invalid when the file gives none.
QSize pictureSize(const QString &path);

// Refuses a background picture before anything is made of it: throws
// JobFailure BackgroundTooLarge (naming shownName and its size) when a side
// is over kLargestPictureSide, BackgroundUnreadable (naming shownName) when
// ffmpeg, run by the job's runner in the work root, cannot decode it whole
// (a cut or damaged file). file is the picture's bare name in the work root.
void checkPicture(const MediaContext &ctx, const QString &file, const QString &shownName);

} // namespace talvorin::media
