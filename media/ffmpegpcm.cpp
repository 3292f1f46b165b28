#include "media/ffmpegpcm.h"

#include "core/jobfailure.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <mutex>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace talvorin::media {

namespace {

[[noreturn]] void fail(const std::string &why) {
    throw core::JobFailure(core::FailureKind::MediaFailed,
                           "ffmpeg could not decode the sound: " + why);
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// What a damaged frame makes FFmpeg's libraries say goes to the job's
// failure, not to the terminal of whoever started the program.
void quietLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

} // namespace

struct FfmpegPcm::Decoder {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    SwrContext *resampler = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int stream = -1;
    // The input the resampler was set up for: a stream may change it midway.
    int inRate = 0;
    int inFormat = -1;
    AVChannelLayout inLayout{};
    bool draining = false;
    bool passGaveSound = false;

    ~Decoder() {
        av_channel_layout_uninit(&inLayout);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }

    void open(const QString &path) {
        // Only a local file: a name that reads like another protocol
        // ("concat:", "http:") is a file name too.
        const std::string url = "file:" + QFile::encodeName(path).toStdString();
        AVDictionary *options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
        av_dict_free(&options);
        if (opened < 0)
            fail(errorText(opened));
        if (avformat_find_stream_info(format, nullptr) < 0)
            fail("its streams cannot be read");
        const AVCodec *decoder = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder)
            fail("it holds no sound");
        codec = avcodec_alloc_context3(decoder);
        if (!codec || avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0)
            fail("no decoder");
        codec->pkt_timebase = format->streams[stream]->time_base;
        if (avcodec_open2(codec, decoder, nullptr) < 0)
            fail("its decoder cannot be opened");
    }

    void setUpResampler(int channels, long rate) {
        swr_free(&resampler);
        av_channel_layout_uninit(&inLayout);
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&inLayout, &frame->ch_layout);
        inRate = frame->sample_rate;
        inFormat = frame->format;
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, channels);
        const int made = swr_alloc_set_opts2(
            &resampler, &outLayout, AV_SAMPLE_FMT_FLT, static_cast<int>(rate), &inLayout,
            static_cast<AVSampleFormat>(inFormat), inRate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        if (made < 0 || swr_init(resampler) < 0)
            fail("its sound cannot be converted");
    }

    bool sameInput() const {
        return resampler && frame->sample_rate == inRate && frame->format == inFormat &&
               (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC
                    ? frame->ch_layout.nb_channels == inLayout.nb_channels
                    : av_channel_layout_compare(&frame->ch_layout, &inLayout) == 0);
    }

    // Converts `in` samples (none: what the resampler still holds) onto `out`.
    void convert(const uint8_t **in, int samples, int channels, std::vector<float> *out) {
        const int room = swr_get_out_samples(resampler, samples);
        if (room <= 0)
            return;
        const size_t had = out->size();
        out->resize(had + static_cast<size_t>(room) * static_cast<size_t>(channels));
        auto *target = reinterpret_cast<uint8_t *>(out->data() + had);
        const int made = swr_convert(resampler, &target, room, in, samples);
        if (made < 0)
            fail("its sound cannot be converted");
        out->resize(had + static_cast<size_t>(made) * static_cast<size_t>(channels));
    }

    // Decodes the next packet's samples onto `out`; false at the end of a pass.
    bool decodeSome(int channels, long rate, std::vector<float> *out) {
        for (;;) {
            const int received = avcodec_receive_frame(codec, frame);
            if (received == 0) {
                if (!sameInput()) {
                    if (resampler)
                        convert(nullptr, 0, channels, out);
                    setUpResampler(channels, rate);
                }
                convert(const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples,
                        channels, out);
                passGaveSound = passGaveSound || frame->nb_samples > 0;
                av_frame_unref(frame);
                return true;
            }
            if (received == AVERROR_EOF) {
                if (resampler)
                    convert(nullptr, 0, channels, out);
                return false;
            }
            if (received != AVERROR(EAGAIN))
                fail(errorText(received));
            if (draining)
                return false;
            const int read = av_read_frame(format, packet);
            if (read < 0) {
                // The end, or a damaged tail the ffmpeg program would stop at too.
                draining = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == stream) {
                const int sent = avcodec_send_packet(codec, packet);
                // A damaged frame is skipped, as the ffmpeg program skips it.
                if (sent < 0 && sent != AVERROR_INVALIDDATA)
                    fail(errorText(sent));
            }
            av_packet_unref(packet);
        }
    }

    // Back to the start for another pass; false when the last gave no sound.
    bool rewind() {
        if (!passGaveSound || av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers(codec);
        swr_free(&resampler);
        draining = false;
        passGaveSound = false;
        return true;
    }
};

FfmpegPcm::FfmpegPcm(const MediaContext &ctx, PcmSource source, int channels, long rate)
    : source_(std::move(source)), channels_(channels), rate_(rate) {
    source_.path = QDir(ctx.work.root()).absoluteFilePath(source_.path);
}

FfmpegPcm::~FfmpegPcm() = default;

void FfmpegPcm::fill(size_t wanted) {
    if (!decoder_) {
        quietLibraries();
        decoder_ = std::make_unique<Decoder>();
        if (!decoder_->packet || !decoder_->frame)
            fail("out of memory");
        decoder_->open(source_.path);
    }
    while (!ended_ && pending_.size() - used_ < wanted) {
        if (used_ > (1u << 16)) {
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(used_));
            used_ = 0;
        }
        if (!decoder_->decodeSome(channels_, rate_, &pending_))
            ended_ = !(source_.loop && decoder_->rewind());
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
