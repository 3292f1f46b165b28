#pragma once

#include "media/mediacontext.h"
#include "media/pcmdecoder.h"

#include <QString>
#include <memory>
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
    ~FfmpegPcm();
    FfmpegPcm(const FfmpegPcm &) = delete;
    FfmpegPcm &operator=(const FfmpegPcm &) = delete;

    // Reads up to `frames` frames of `channels` channels at `rate` Hz into
    // `interleaved`, fewer only at the end; 0 once the sound has ended.
    // Throws JobFailure (MediaFailed) when the file cannot be opened, holds
    // no sound or cannot be decoded.
    size_t read(float *interleaved, size_t frames);

private:
    // Decodes until at least `wanted` samples are pending or the sound ends.
    void fill(size_t wanted);

    PcmSource source_;
    int channels_;
    long rate_;
    std::unique_ptr<PcmDecoder> decoder_;
    std::vector<float> pending_;
    size_t used_ = 0;
    long long given_ = 0;
    bool ended_ = false;
};

} // namespace talvorin::media
