#pragma once

#include "media/mediacontext.h"

#include "core/jobfailure.h"

#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace talvorin::media {

// Which sound FfmpegPcm reads and how much of it.
struct PcmSource {
    // A local file, absolute or relative to the work root.
    QString path;
    // From its start again at each end, for ever (as music under a longer
    // speech), as long as a pass gives any sound.
    bool loop = false;
    // Only the first seconds when above 0.
    double firstSeconds = 0;
};

// A sound as FFmpeg decodes it, read as float samples: music of any format, a
// video's sound, an MP3 as players built on FFmpeg hear it. FFmpeg's own
// libraries (the ones the ffmpeg program is made of, with the same decoders
// and resampler) decode it in this process, through the module
// talvorin_ffmpeg, so a check or a mix does not pay for starting the ffmpeg
// program, which loads some 200 libraries.
class FfmpegPcm {
public:
    // Opens nothing yet: a file that cannot be decoded fails at the first read.
    FfmpegPcm(const MediaContext &ctx, PcmSource source, int channels, long rate);
    // Stops the decoding thread if it still runs.
    ~FfmpegPcm();
    FfmpegPcm(const FfmpegPcm &) = delete;
    FfmpegPcm &operator=(const FfmpegPcm &) = delete;

    // Reads up to `frames` frames of `channels` channels at `rate` Hz into
    // `interleaved`, fewer only at the end; 0 once the sound has ended.
    // Throws JobFailure (MediaFailed) when the file cannot be opened, holds
    // no sound or cannot be decoded.
    size_t read(float *interleaved, size_t frames);

private:
    // The decoding thread: decodes block after block ahead of the reader, a
    // few blocks at most, so that a check decodes with FFmpeg and with
    // libmpg123 at once on two cores, as it did when FFmpeg was a process.
    void decodeAhead();

    PcmSource source_;
    int channels_;
    long rate_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<float>> ready_;
    std::optional<core::JobFailure> failure_;
    bool ended_ = false;
    bool stopping_ = false;
    std::thread decoder_;
    // How far into the front block the reader is, and how much it was given.
    size_t used_ = 0;
    long long given_ = 0;
};

} // namespace talvorin::media
