#include "media/ffmpegpcm.h"

#include "core/jobfailure.h"

#include <QElapsedTimer>
#include <cstring>

namespace talvorin::media {

namespace {
// How long one look at the pipe waits before the job's pause is given a turn.
const int kPollMs = 100;
} // namespace

FfmpegPcm::FfmpegPcm(const MediaContext &ctx, const QStringList &input, int channels, long rate)
    : pause_(ctx.sleep), channels_(channels) {
    run_ = ctx.runner->runffmpegPiped(
        QStringList{"-nostdin", "-hide_banner", "-loglevel", "error"} + input +
            QStringList{"-vn", "-f", "f32le", "-ac", QString::number(channels), "-ar",
                        QString::number(rate), "-"},
        ctx.work.root());
}

FfmpegPcm::~FfmpegPcm() {
    run_->terminateAndWait();
}

size_t FfmpegPcm::read(float *interleaved, size_t frames) {
    const qint64 wanted = static_cast<qint64>(frames * channels_ * sizeof(float));
    QElapsedTimer idle;
    idle.start();
    while (!ended_ && pending_.size() < wanted) {
        const int had = pending_.size();
        pending_.resize(static_cast<int>(wanted));
        const long got = run_->readOutput(pending_.data() + had, wanted - had, kPollMs);
        pending_.resize(had + static_cast<int>(std::max(0L, got)));
        if (got == 0)
            ended_ = true;
        if (got > 0)
            idle.restart();
        if (got < 0 && idle.elapsed() > kIdleSeconds * 1000) {
            run_->terminateAndWait();
            throw core::JobFailure(core::FailureKind::MediaFailed, "ffmpeg's decoding is stuck");
        }
        if (got <= 0)
            pause_(0);
    }
    if (ended_ && run_->wait() != core::RunState::Succeeded)
        throw core::JobFailure(core::FailureKind::MediaFailed, "ffmpeg could not decode the sound");
    const size_t whole = static_cast<size_t>(pending_.size()) / (channels_ * sizeof(float));
    const size_t given = std::min(whole, frames);
    const int bytes = static_cast<int>(given * channels_ * sizeof(float));
    std::memcpy(interleaved, pending_.constData(), static_cast<size_t>(bytes));
    pending_.remove(0, bytes);
    return given;
}

} // namespace talvorin::media
