#include "media/mp3encoder.h"

#include "core/jobfailure.h"

#include <QFile>
#include <lame/lame.h>
#include <vector>

namespace talvorin::media {

namespace {

lame_global_flags *newEncoder(int channels, long rate, bool tag) {
    lame_global_flags *gfp = lame_init();
    if (!gfp)
        return nullptr;
    lame_set_in_samplerate(gfp, static_cast<int>(rate));
    lame_set_out_samplerate(gfp, static_cast<int>(rate));
    lame_set_num_channels(gfp, channels);
    lame_set_mode(gfp, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_VBR(gfp, vbr_default);
    lame_set_VBR_quality(gfp, 2);
    lame_set_bWriteVbrTag(gfp, tag ? 1 : 0);
    // Levels are set before encoding; LAME must not scale or analyse them.
    lame_set_findReplayGain(gfp, 0);
    if (lame_init_params(gfp) < 0) {
        lame_close(gfp);
        return nullptr;
    }
    return gfp;
}

// LAME's worst case for a block of frames, from its own documentation.
int bufferFor(size_t frames) {
    return static_cast<int>(frames + frames / 4 + 7200);
}

} // namespace

struct Mp3Encoder::Lame {
    lame_global_flags *gfp = nullptr;
    std::vector<float> left, right;
    std::vector<unsigned char> out;
    ~Lame() {
        if (gfp)
            lame_close(gfp);
    }
};

Mp3Encoder::Mp3Encoder(int channels, long rate, const QString &path)
    : lame_(std::make_unique<Lame>()), path_(path), channels_(channels), rate_(rate) {
    lame_->gfp = newEncoder(channels, rate, false);
    if (!lame_->gfp)
        throw core::JobFailure(core::FailureKind::MediaFailed,
                               "the MP3 encoder refused its settings");
    file_ = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file_)
        throw core::JobFailure::naming(core::FailureKind::FileError, path,
                                       "cannot write " + path.toStdString());
}

Mp3Encoder::~Mp3Encoder() {
    if (file_)
        std::fclose(file_);
}

void Mp3Encoder::write(const unsigned char *bytes, int count) {
    if (count < 0)
        throw core::JobFailure(core::FailureKind::MediaFailed, "the MP3 encoder failed");
    if (count > 0 &&
        std::fwrite(bytes, 1, static_cast<size_t>(count), file_) != static_cast<size_t>(count))
        throw core::JobFailure::naming(core::FailureKind::FileError, path_,
                                       "cannot write " + path_.toStdString());
    bytes_ += count;
}

void Mp3Encoder::encode(const float *interleaved, size_t frames) {
    // LAME takes at most an int's worth at once; blocks keep its buffer small.
    const size_t block = 1 << 16;
    for (size_t done = 0; done < frames; done += block) {
        const size_t n = std::min(block, frames - done);
        const float *from = interleaved + done * channels_;
        lame_->out.resize(bufferFor(n));
        int written;
        if (channels_ == 1) {
            written = lame_encode_buffer_ieee_float(lame_->gfp, from, nullptr, static_cast<int>(n),
                                                    lame_->out.data(),
                                                    static_cast<int>(lame_->out.size()));
        } else {
            written = lame_encode_buffer_interleaved_ieee_float(
                lame_->gfp, from, static_cast<int>(n), lame_->out.data(),
                static_cast<int>(lame_->out.size()));
        }
        write(lame_->out.data(), written);
    }
    samples_ += static_cast<qint64>(frames);
}

EncodedMp3 Mp3Encoder::finish() {
    lame_->out.resize(bufferFor(0));
    write(lame_->out.data(),
          lame_encode_flush(lame_->gfp, lame_->out.data(), static_cast<int>(lame_->out.size())));
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed)
        throw core::JobFailure::naming(core::FailureKind::FileError, path_,
                                       "cannot write " + path_.toStdString());
    EncodedMp3 made;
    made.frames = lame_get_frameNum(lame_->gfp);
    made.samplesPerFrame = lame_get_framesize(lame_->gfp);
    made.delay = lame_get_encoder_delay(lame_->gfp);
    made.padding = lame_get_encoder_padding(lame_->gfp);
    made.samples = samples_;
    made.bytes = bytes_;
    made.channels = channels_;
    made.rate = rate_;
    return made;
}

QByteArray lameTagTemplate(int channels, long rate) {
    lame_global_flags *gfp = newEncoder(channels, rate, true);
    if (!gfp)
        throw core::JobFailure(core::FailureKind::MediaFailed,
                               "the MP3 encoder refused its settings");
    std::vector<float> silence(static_cast<size_t>(channels) * 1152, 0.0f);
    std::vector<unsigned char> out(bufferFor(1152) * 2);
    if (channels == 1)
        lame_encode_buffer_ieee_float(gfp, silence.data(), nullptr, 1152, out.data(),
                                      static_cast<int>(out.size()));
    else
        lame_encode_buffer_interleaved_ieee_float(gfp, silence.data(), 1152, out.data(),
                                                  static_cast<int>(out.size()));
    lame_encode_flush(gfp, out.data(), static_cast<int>(out.size()));
    unsigned char tag[2048];
    const size_t size = lame_get_lametag_frame(gfp, tag, sizeof tag);
    lame_close(gfp);
    if (size == 0 || size > sizeof tag)
        throw core::JobFailure(core::FailureKind::MediaFailed,
                               "the MP3 encoder wrote no tag frame");
    return QByteArray(reinterpret_cast<const char *>(tag), static_cast<int>(size));
}

} // namespace talvorin::media
