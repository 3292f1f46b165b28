/*
 * Reads a sound as float frames that a second thread decodes ahead of the caller. The first read
 * that wants frames starts the thread, which queues blocks from the decoder module in ready_; read
 * copies from the front block and drops it when used up. The mutex guards the queue and the ended,
 * stopping and failure state, and changed_ wakes either side. A decoding failure is stored and
 * thrown from read, in the caller's thread.
 */
#include "media/ffmpegpcm.h"

#include "core/jobfailure.h"
#include "core/startup.h"
#include "media/pcmdecoder.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace talvorin::media {

namespace {

// Decoded ahead of the reader: blocks of about a second, a few at most.
const size_t kBlockFrames = 32768;
const size_t kBlocksAhead = 4;

[[noreturn]] void fail(const std::string &why) {
    throw core::JobFailure(core::FailureKind::MediaFailed,
                           "ffmpeg could not decode the sound: " + why);
}

// The module's entry, loaded once and kept for the life of the program.
OpenPcmDecoder openDecoder() {
    static std::once_flag once;
    static OpenPcmDecoder open = nullptr;
    static std::string why;
    std::call_once(once, [] {
        const QString module =
            core::programFolder() + "/../" TALVORIN_PRIVATE_LIB_DIR "/" + kFfmpegModule;
        // RTLD_NOW makes a missing symbol fail here, with a message, and not in the middle of
        // decoding.
        void *handle = dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle)
            open = reinterpret_cast<OpenPcmDecoder>(dlsym(handle, kOpenPcmDecoder));
        const char *error = open ? nullptr : dlerror();
        if (!open)
            why = std::string("FFmpeg's decoders cannot be loaded: ") +
                  (error ? error : module.toStdString());
    });
    if (!open)
        fail(why);
    return open;
}

} // namespace

FfmpegPcm::FfmpegPcm(const MediaContext &ctx, PcmSource source, int channels, long rate)
    : source_(std::move(source)), channels_(channels), rate_(rate) {
    // An absolute path stays as it is; a relative one must not depend on the process's working
    // directory.
    source_.path = QDir(ctx.work.root()).absoluteFilePath(source_.path);
}

// The thread looks at stopping_ only when it hands over a block, so the join can last until the
// block being decoded is done.
FfmpegPcm::~FfmpegPcm() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (decoder_.joinable())
        decoder_.join();
}

void FfmpegPcm::decodeAhead() {
    const auto finish = [this](std::optional<core::JobFailure> failure) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the same lock as ended_, so a reader that sees the end also sees its cause.
        failure_ = std::move(failure);
        ended_ = true;
        changed_.notify_all();
    };
    try {
        std::string why;
        std::unique_ptr<PcmDecoder> decoder(
            openDecoder()(QFile::encodeName(source_.path).constData(), channels_, rate_, &why));
        if (!decoder)
            fail(why);
        const size_t blockSamples = kBlockFrames * static_cast<size_t>(channels_);
        for (;;) {
            std::vector<float> block;
            bool more = true;
            // A block may run over its size by part of a frame's output, and with loop set it can
            // span the end of one pass and the start of the next.
            while (more && block.size() < blockSamples) {
                more = decoder->decodeSome(&block, &why);
                if (!why.empty())
                    fail(why);
                if (!more && source_.loop)
                    more = decoder->rewind();
            }
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || ready_.size() < kBlocksAhead; });
            if (stopping_)
                return;
            if (!block.empty())
                ready_.push_back(std::move(block));
            changed_.notify_all();
            if (!more)
                break;
        }
        finish(std::nullopt);
    } catch (const core::JobFailure &failure) {
        finish(failure);
    }
}

size_t FfmpegPcm::read(float *interleaved, size_t frames) {
    // Caps the request at what is left of firstSeconds. For 2.5 s at 48000 Hz the limit is 120000
    // frames: with 100000 given, a request for 32768 becomes 20000, and the next one 0.
    if (source_.firstSeconds > 0)
        frames = static_cast<size_t>(std::clamp<long long>(
            static_cast<long long>(source_.firstSeconds * static_cast<double>(rate_)) - given_, 0,
            static_cast<long long>(frames)));
    if (frames == 0)
        return 0;
    if (!decoder_.joinable())
        decoder_ = std::thread(&FfmpegPcm::decodeAhead, this);
    const size_t wanted = frames * static_cast<size_t>(channels_);
    size_t copied = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (copied < wanted) {
        changed_.wait(lock, [this] { return !ready_.empty() || ended_; });
        // Blocks queued before a failure are given out first; it is thrown only once the queue is
        // empty.
        if (ready_.empty()) {
            if (failure_)
                throw *failure_;
            break;
        }
        const std::vector<float> &front = ready_.front();
        const size_t take = std::min(wanted - copied, front.size() - used_);
        std::copy_n(front.begin() + static_cast<long>(used_), take, interleaved + copied);
        copied += take;
        used_ += take;
        if (used_ == front.size()) {
            ready_.pop_front();
            used_ = 0;
            // A slot is free again, which the decoding thread may be waiting for.
            changed_.notify_all();
        }
    }
    const size_t given = copied / static_cast<size_t>(channels_);
    given_ += static_cast<long long>(given);
    return given;
}

} // namespace talvorin::media
