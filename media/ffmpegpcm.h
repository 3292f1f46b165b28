#pragma once

#include "media/mediacontext.h"

#include <QByteArray>
#include <QStringList>

namespace talvorin::media {

// A sound as ffmpeg decodes it, read as float samples through a pipe: music
// of any format, a video's sound, an MP3 as players built on ffmpeg hear it.
class FfmpegPcm {
public:
    // Starts ffmpeg on `input` (its input options and -i, e.g. {"-i", path})
    // to give its first sound as `channels` channels at `rate` Hz; throws
    // JobFailure (FfmpegMissing) when it cannot start.
    FfmpegPcm(const MediaContext &ctx, const QStringList &input, int channels, long rate);
    // Ends the run if it still runs.
    ~FfmpegPcm();
    FfmpegPcm(const FfmpegPcm &) = delete;
    FfmpegPcm &operator=(const FfmpegPcm &) = delete;

    // Reads up to `frames` frames into `interleaved`, fewer only at the end;
    // 0 once the sound has ended. Throws JobFailure (MediaFailed) when ffmpeg
    // failed or gave nothing for kIdleSeconds, and at a stop (the pause).
    size_t read(float *interleaved, size_t frames);

    // A minute without a sample from a decoder that runs many times faster
    // than real time means it is stuck.
    static constexpr double kIdleSeconds = 60;

private:
    FfmpegRun run_;
    core::Sleeper pause_;
    int channels_;
    QByteArray pending_;
    bool ended_ = false;
};

} // namespace talvorin::media
