#pragma once

#include "jobs/jobinputs.h"
#include "media/burnin.h"
#include "media/mediacontext.h"
#include "media/styledass.h"

#include <QList>
#include <QString>
#include <optional>

namespace talvorin::jobs {

// One frame of a merged video, to be seen before it is made.
struct FrameRequest {
    // The chosen video; without one, the background.
    QString videoPath;
    BackgroundChoice background;
    QList<media::AssCue> cues;
    // When in the made video; none for the middle of the footage (the start
    // of a background).
    std::optional<double> at;
    media::SubtitleStyle style;
    // How footage shorter than `at` goes on (looped, or held on its end).
    media::VideoFit fit = media::kDefaultVideoFit;
};

// The longest of the cues (by characters: the one most likely to be
// cramped); the cues must not be empty.
media::AssCue longestCue(const QList<media::AssCue> &cues);
// That cue shown from the start of a video to its end; none for none.
QList<media::AssCue> longestCueThroughout(const QList<media::AssCue> &cues);

// Writes the frame a merge makes at the request's time to out (replacing
// it), a PNG, or a BMP when out ends in ".bmp": the picture at the size the merge gives it, with
// the cues of that time drawn by the same styled ASS and the same ffmpeg filters. Works in the
// context's work root and leaves nothing there. Throws JobFailure (VideoUnreadable,
// BackgroundUnreadable, MediaFailed, …).
void makeFrame(const media::MediaContext &media, const FrameRequest &request, const QString &out);

} // namespace talvorin::jobs
