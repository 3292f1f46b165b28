#pragma once

#include "jobs/jobcontext.h"
#include "jobs/jobinputs.h"
#include "media/burnin.h"
#include "media/loudness.h"
#include "media/styledass.h"

#include <QString>
#include <QStringList>

namespace talvorin::jobs {

// What a merge is asked to make, filled by the front end: the files it takes
// by their paths, and how it makes them into a video.
struct MergeRequest {
    // The speech the video takes as its only sound, and the ASS burnt in.
    QString speech;
    QString subtitles;
    // The footage; with no file there and a background chosen, the background.
    QString videoPath;
    BackgroundChoice background;
    // How footage shorter than the speech lasts as long.
    media::VideoFit fit = media::kDefaultVideoFit;
    media::SubtitleStyle style;
    // The loudness the video's sound is brought to.
    media::LoudnessTarget loudness;
};

// What a merge made: 视频/含字幕视频.mp4, what its picture was made from,
// and how footage came to last as long as the speech.
struct MergeResult {
    QString video;
    media::PictureSource::Kind picture = media::PictureSource::Kind::Video;
    media::LengthFit fit = media::LengthFit::AsIs;
};

// ffmpeg copies final.mp4's picture and puts finalx.mp3 under it as AAC,
// writing outputy.mp4.
QStringList newSoundArguments();

// The video merge: the request's MP4 (or, with none, its background) with
// its subtitles burnt in and its speech as the only sound, in
// 视频/含字幕视频.mp4, as long as the speech. An earlier result stays until
// the new one is complete; returns it. Throws JobFailure at a failure
// (NoSpeechToMerge or NoSubtitlesForSpeech for a file that is not there,
// SubtitlesUnreadable when the ASS holds no cue to burn in).
MergeResult mergevsa(const JobContext &ctx, const MergeRequest &request);

} // namespace talvorin::jobs
