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
    source_.path = QDir(ctx.work.root()).absoluteFilePath(source_.path);
}

FfmpegPcm::~FfmpegPcm() = default;

void FfmpegPcm::fill(size_t wanted) {
    if (!decoder_) {
        std::string why;
        decoder_.reset(
            openDecoder()(QFile::encodeName(source_.path).constData(), channels_, rate_, &why));
        if (!decoder_)
            fail(why);
    }
    while (!ended_ && pending_.size() - used_ < wanted) {
        if (used_ > (1u << 16)) {
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(used_));
            used_ = 0;
        }
        std::string why;
        if (!decoder_->decodeSome(&pending_, &why)) {
            if (!why.empty())
                fail(why);
            ended_ = !(source_.loop && decoder_->rewind());
        }
    }
}

size_t FfmpegPcm::read(float *interleaved, size_t frames) {
    if (source_.firstSeconds > 0)
        frames = static_cast<size_t>(std::clamp<long long>(
            static_cast<long long>(source_.firstSeconds * static_cast<double>(rate_)) - given_, 0,
            static_cast<long long>(frames)));
    const size_t wanted = frames * static_cast<size_t>(channels_);
    if (wanted == 0)
        return 0;
    fill(wanted);
    const size_t given = std::min(wanted, pending_.size() - used_) / static_cast<size_t>(channels_);
    std::copy_n(pending_.begin() + static_cast<long>(used_), given * static_cast<size_t>(channels_),
                interleaved);
    used_ += given * static_cast<size_t>(channels_);
    given_ += static_cast<long long>(given);
    return given;
}

} // namespace talvorin::media
