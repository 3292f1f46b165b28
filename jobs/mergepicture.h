#pragma once

#include "core/worklayout.h"
#include "jobs/jobinputs.h"
#include "media/burnin.h"
#include "media/mediacontext.h"
#include "media/styledass.h"
#include "media/waitstable.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

namespace talvorin::jobs {

// The picture a background makes, its file (a PNG or JPEG) copied into the
// work root under a name of its kind, so that ffmpeg reads it as such.
// Throws JobFailure (BackgroundUnreadable) for a colour that is no #RRGGBB or
// a file that is no PNG or JPEG.
media::PictureSource backgroundSource(const BackgroundChoice &choice, const core::WorkLayout &work);
// The names backgroundSource may give its copy, to clean up after.
QStringList backgroundCopies();

// waitStable on an ffmpeg run that draws on the source, where a run that
// fails is the source's fault: VideoUnreadable for footage,
// BackgroundUnreadable for a background (a disk that filled up stays
// FileError).
void waitForPicture(const media::PictureSource &source, const QString &path,
                    const media::FfmpegRun &run, const std::function<void()> &step,
                    const media::WaitOptions &options);

// Footage burnt for the speech's length but ending well before it: its header
// gave more than its data holds (a copy cut short). Throws JobFailure
// (VideoIncomplete, the seconds burnt as its subject).
void requireWholeFootage(const media::MediaContext &ctx, const QString &burnt,
                         double speechSeconds);

// The cues of an ASS file. Throws JobFailure: FileError when it cannot be
// read, SubtitlesUnreadable when it holds none (burning nothing in would pass
// for a merge that did its work).
QList<media::AssCue> readCuesOf(const QString &ass);
// Writes the cues styled and broken into lines for the frame, as the merge
// burns them in; throws JobFailure (FileError).
void writeStyledCues(const QList<media::AssCue> &cues, const QString &to, const QSize &frame,
                     const media::SubtitleStyle &style);

} // namespace talvorin::jobs
