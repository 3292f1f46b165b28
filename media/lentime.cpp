/*
 * Reads MP3 files with libmpg123 for their length, format, bitrate, samples and loudness. All but
 * the bitrate go through Mp3File, which feeds the library from a buffered stdio stream and throws
 * JobFailure when the file cannot be opened. decodeMp3 is the one decoding loop: it hands blocks
 * of float samples to a callback, and the mono mix and the window levels are built as such
 * callbacks.
 */
#include "media/lentime.h"

#include "core/jobfailure.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mpg123.h>
#include <mutex>
#include <vector>

namespace talvorin::media {

namespace {

// mpg123 reads a plain file a frame header and a frame at a time, two system
// calls per frame: a scan of an hour of speech made a hundred thousand of them.
// Through stdio's buffer it reads the same bytes in large blocks.
ssize_t readBuffered(void *file, void *buffer, size_t bytes) {
    // A read that fails after some bytes still returns those bytes. Only a read that got nothing
    // is told apart: -1 for an error, 0 for the end of the file.
    const size_t got = std::fread(buffer, 1, bytes, static_cast<FILE *>(file));
    return got == 0 && std::ferror(static_cast<FILE *>(file)) ? -1 : static_cast<ssize_t>(got);
}

// mpg123 expects the new position back, as lseek gives it, while fseeko returns only 0 or -1.
off_t seekBuffered(void *file, off_t offset, int whence) {
    auto *stream = static_cast<FILE *>(file);
    return fseeko(stream, offset, whence) == 0 ? ftello(stream) : -1;
}

const size_t kReadBufferBytes = 1 << 16;

// An MP3 file opened for gapless reading through stdio's buffer.
class Mp3File {
public:
    // The order of the steps matters: setvbuf must come before the first read of the stream, and
    // the reader functions must be in place before mpg123_open_handle uses them. A file that did
    // not open stops the chain before setvbuf gets a null stream.
    explicit Mp3File(const QString &path)
        : file_(std::fopen(path.toLocal8Bit().constData(), "rb"), std::fclose),
          handle_(nullptr, mpg123_delete) {
        static std::once_flag once;
        std::call_once(once, [] { mpg123_init(); });
        int error = MPG123_OK;
        handle_.reset(mpg123_new(nullptr, &error));
        if (!handle_)
            throw core::JobFailure(core::FailureKind::MediaFailed, "cannot create an MP3 reader");
        mpg123_param(handle_.get(), MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
        if (!file_ || std::setvbuf(file_.get(), nullptr, _IOFBF, kReadBufferBytes) != 0 ||
            mpg123_replace_reader_handle(handle_.get(), readBuffered, seekBuffered, nullptr) !=
                MPG123_OK ||
            mpg123_open_handle(handle_.get(), file_.get()) != MPG123_OK)
            throw core::JobFailure(core::FailureKind::MediaFailed,
                                   "cannot open " + path.toStdString());
    }
    ~Mp3File() { mpg123_close(handle_.get()); }
    mpg123_handle *handle() const { return handle_.get(); }

private:
    // Declared first, the file is closed only after the reader that reads it.
    std::unique_ptr<FILE, decltype(&std::fclose)> file_;
    std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)> handle_;
};

} // namespace

double getLenTime(const QString &path) {
    const Mp3File mp3(path);
    long rate = 0;
    int channels = 0, encoding = 0;
    // The scan goes through every frame, so the length that follows is counted; without it mpg123
    // may only estimate. The length is in samples per channel: 48000 of them at 24000 Hz make 2
    // seconds.
    const bool ok = mpg123_getformat(mp3.handle(), &rate, &channels, &encoding) == MPG123_OK &&
                    rate > 0 && mpg123_scan(mp3.handle()) == MPG123_OK;
    const off_t samples = ok ? mpg123_length(mp3.handle()) : off_t{-1};
    if (!ok || samples < 0)
        throw core::JobFailure(core::FailureKind::MediaFailed,
                               path.toStdString() + " is not a readable MP3 file");
    return static_cast<double>(samples) / static_cast<double>(rate);
}

void decodeMp3(const QString &path, const Mp3Samples &take, const core::Sleeper &pause) {
    const Mp3File mp3(path);
    long rate = 0;
    int channels = 0, encoding = 0;
    // mpg123's default output is 16-bit. With all formats cleared and only 32-bit float allowed,
    // the bytes read below really are floats. The listed rates and both channel counts let a file
    // keep its own.
    mpg123_format_none(mp3.handle());
    for (const long r : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(mp3.handle(), r, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_getformat(mp3.handle(), &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        channels <= 0)
        throw core::JobFailure(core::FailureKind::MediaFailed,
                               path.toStdString() + " is not a readable MP3 file");
    // Room for 8192 frames: 16384 floats when stereo.
    std::vector<float> buffer(channels << 13);
    size_t done = 0;
    int status = MPG123_OK;
    // done is tested as well as the status, because a read can return samples together with a
    // status that ends the loop.
    while ((status = mpg123_read(mp3.handle(), reinterpret_cast<unsigned char *>(buffer.data()),
                                 buffer.size() * sizeof(float), &done)) == MPG123_OK ||
           status == MPG123_NEW_FORMAT || done > 0) {
        // Bytes become frames: 65536 bytes of stereo are 16384 floats, so 8192 frames.
        if (done > 0)
            take(buffer.data(), done / sizeof(float) / channels, channels, rate);
        // Called after each block, so that a stopped job does not have to decode the whole file
        // first.
        pause(0);
        if (status == MPG123_DONE)
            break;
    }
    if (status != MPG123_DONE)
        throw core::JobFailure(core::FailureKind::MediaFailed,
                               "cannot decode " + path.toStdString());
}

Mp3Format mp3Format(const QString &path) {
    const Mp3File mp3(path);
    Mp3Format format;
    int encoding = 0;
    // Needs only the start of the stream, so it costs far less than getLenTime, which scans the
    // file.
    if (mpg123_getformat(mp3.handle(), &format.rate, &format.channels, &encoding) != MPG123_OK ||
        format.rate <= 0 || format.channels <= 0)
        throw core::JobFailure(core::FailureKind::MediaFailed,
                               path.toStdString() + " is not a readable MP3 file");
    return format;
}

MonoSound decodeMp3Mono(const QString &path, const core::Sleeper &pause) {
    MonoSound sound;
    decodeMp3(
        path,
        [&](const float *samples, size_t frames, int channels, long rate) {
            sound.rate = rate;
            for (size_t i = 0; i < frames; ++i) {
                float sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum += samples[i * channels + c];
                // The mean of the channels, not their sum, keeps the mix within the range of its
                // inputs: 0.8 and 0.4 give 0.6.
                sound.samples.push_back(sum / channels);
            }
        },
        pause);
    // The rate is set only when a block arrives, so a file that decodes to nothing is caught here.
    if (sound.rate <= 0)
        throw core::JobFailure(core::FailureKind::MediaFailed,
                               path.toStdString() + " holds no sound");
    return sound;
}

// The sum and count live outside the callback, so a window can span two blocks. Samples left over
// at the end that do not fill a window give no level.
QVector<float> windowLevels(const QString &path, double windowSeconds, const core::Sleeper &pause) {
    QVector<float> levels;
    double sum = 0;
    long counted = 0;
    decodeMp3(
        path,
        [&](const float *samples, size_t frames, int channels, long rate) {
            // Counted in samples of all channels: 0.25 s of stereo at 44100 Hz is 11025 frames, or
            // 22050 samples. At least one frame is taken, so a tiny windowSeconds cannot give an
            // empty window.
            const long window = std::max(1L, static_cast<long>(windowSeconds * rate)) * channels;
            for (size_t i = 0; i < frames * channels; ++i) {
                sum += double(samples[i]) * samples[i];
                if (++counted == window) {
                    // Ten times the logarithm of the mean square: a steady 0.1 has the mean square
                    // 0.01 and gives -20. Digital silence has no logarithm and is set to -200.
                    levels << static_cast<float>(sum > 0 ? 10 * std::log10(sum / counted) : -200);
                    sum = 0;
                    counted = 0;
                }
            }
        },
        pause);
    return levels;
}

// Unlike the other readers here, it reports failure as 0 and does not throw.
int mp3Bitrate(const QString &path) {
    std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)> handle(mpg123_new(nullptr, nullptr),
                                                                    mpg123_delete);
    if (!handle)
        return 0;
    mpg123_param(handle.get(), MPG123_FLAGS, MPG123_QUIET, 0);
    if (mpg123_open(handle.get(), path.toLocal8Bit().constData()) != MPG123_OK)
        return 0;
    mpg123_frameinfo info{};
    long rate = 0;
    int channels = 0, encoding = 0;
    // mpg123_getformat comes first because it reads up to the first frame, which mpg123_info then
    // describes. The bitrate is thus that frame's, in kbit/s.
    const bool ok = mpg123_getformat(handle.get(), &rate, &channels, &encoding) == MPG123_OK &&
                    mpg123_info(handle.get(), &info) == MPG123_OK;
    mpg123_close(handle.get());
    return ok ? info.bitrate : 0;
}

} // namespace talvorin::media
