#pragma once

#include <string>
#include <vector>

namespace talvorin::media {

// One file being decoded by FFmpeg's libraries, to float samples of the
// channels and rate it was opened for. It lives in the module
// talvorin_ffmpeg, which FfmpegPcm loads on first use: FFmpeg's libraries
// pull in some 120 more, and a program that decodes nothing (the command
// line's --version, the window at start-up) should not pay for loading them.
class PcmDecoder {
public:
    virtual ~PcmDecoder() = default;
    // Appends the next samples, interleaved, to `out`; false at the end of a
    // pass, or on a failure, which `error` then names.
    virtual bool decodeSome(std::vector<float> *out, std::string *error) = 0;
    // Back to the start for another pass; false when the last gave no sound.
    virtual bool rewind() = 0;
};

// The module's one entry: opens a local file, or gives null and says why.
using OpenPcmDecoder = PcmDecoder *(*)(const char *path, int channels, long rate,
                                       std::string *error);
inline constexpr char kOpenPcmDecoder[] = "talvorin_open_pcm_decoder";
inline constexpr char kFfmpegModule[] = "libtalvorin_ffmpeg.so";

} // namespace talvorin::media
