/*
 * Decodes one audio stream of a local file into interleaved float samples at the channel count and
 * rate the caller asks for. The exported function at the end builds a decoder, opens the file and
 * hands the object over; decodeSome then appends samples until a pass ends, and rewind starts
 * another. Packets go to the codec, its frames to the resampler, and the resampler's output to the
 * caller's vector. Failures travel inside as exceptions and leave as text.
 */
#include "media/pcmdecoder.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace talvorin::media {

namespace {

[[noreturn]] void fail(const std::string &why) {
    throw std::runtime_error(why);
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

class FfmpegDecoder final : public PcmDecoder {
public:
    FfmpegDecoder(int channels, long rate) : channels_(channels), rate_(rate) {}

    // open may have stopped at an early step, so some pointers can still be null; FFmpeg's free
    // functions accept that.
    ~FfmpegDecoder() override {
        av_channel_layout_uninit(&inLayout_);
        swr_free(&resampler_);
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);
        av_packet_free(&packet_);
        av_frame_free(&frame_);
    }

    // Throws std::runtime_error when the file cannot be decoded.
    void open(const char *path) {
        if (!packet_ || !frame_)
            fail("out of memory");
        // Only a local file: a name that reads like another protocol
        // ("concat:", "http:") is a file name too.
        const std::string url = std::string("file:") + path;
        AVDictionary *options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const int opened = avformat_open_input(&format_, url.c_str(), nullptr, &options);
        // avformat_open_input leaves the options it did not use in the dictionary, so it is freed
        // on success and failure alike.
        av_dict_free(&options);
        if (opened < 0)
            fail(errorText(opened));
        if (avformat_find_stream_info(format_, nullptr) < 0)
            fail("its streams cannot be read");
        const AVCodec *decoder = nullptr;
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (stream_ < 0 || !decoder)
            fail("it holds no sound");
        codec_ = avcodec_alloc_context3(decoder);
        if (!codec_ ||
            avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar) < 0)
            fail("no decoder");
        // Packet times are counted in the stream's own unit, which the parameters copied above do
        // not carry.
        codec_->pkt_timebase = format_->streams[stream_]->time_base;
        if (avcodec_open2(codec_, decoder, nullptr) < 0)
            fail("its decoder cannot be opened");
    }

    // A false return with error left untouched means the end of a pass; with text in it, a
    // failure.
    bool decodeSome(std::vector<float> *out, std::string *error) override {
        try {
            return decodeNext(out);
        } catch (const std::runtime_error &e) {
            *error = e.what();
            return false;
        }
    }

    // Back to the start for another pass; false when the last gave no sound.
    bool rewind() override {
        // Without the check on sound, a caller looping over a file that decodes to nothing would
        // go round for ever.
        if (!passGaveSound_ || av_seek_frame(format_, stream_, 0, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        // A drained codec takes no new packets until it is flushed.
        avcodec_flush_buffers(codec_);
        // The resampler was emptied at the end of the pass. With none, sameInput is false and the
        // next frame sets up a fresh one.
        swr_free(&resampler_);
        draining_ = false;
        passGaveSound_ = false;
        return true;
    }

private:
    // Decodes the next packet's samples onto `out`; false at the end of a pass.
    bool decodeNext(std::vector<float> *out) {
        // Frames are asked for before a packet is fed, since one packet can give several frames or
        // none. EAGAIN means that the codec wants another packet.
        for (;;) {
            const int received = avcodec_receive_frame(codec_, frame_);
            if (received == 0) {
                if (!sameInput()) {
                    // The old resampler may still hold samples of the old format; they must come
                    // out before it is replaced, or they are lost.
                    if (resampler_)
                        convert(nullptr, 0, out);
                    setUpResampler();
                }
                convert(const_cast<const uint8_t **>(frame_->extended_data), frame_->nb_samples,
                        out);
                passGaveSound_ = passGaveSound_ || frame_->nb_samples > 0;
                av_frame_unref(frame_);
                return true;
            }
            if (received == AVERROR_EOF) {
                if (resampler_)
                    convert(nullptr, 0, out);
                return false;
            }
            if (received != AVERROR(EAGAIN))
                fail(errorText(received));
            // Nothing can be fed once draining has begun, so the pass ends here.
            if (draining_)
                return false;
            const int read = av_read_frame(format_, packet_);
            if (read < 0) {
                // The end, or a damaged tail the ffmpeg program would stop at too.
                draining_ = true;
                // A null packet makes the codec give out the frames it still holds, and then
                // AVERROR_EOF.
                avcodec_send_packet(codec_, nullptr);
                continue;
            }
            if (packet_->stream_index == stream_) {
                const int sent = avcodec_send_packet(codec_, packet_);
                // A damaged frame is skipped, as the ffmpeg program skips it.
                if (sent < 0 && sent != AVERROR_INVALIDDATA)
                    fail(errorText(sent));
            }
            // Packets of other streams, such as a video's pictures, are read too and dropped here.
            av_packet_unref(packet_);
        }
    }

    void setUpResampler() {
        swr_free(&resampler_);
        av_channel_layout_uninit(&inLayout_);
        // Some streams give only a channel count. The default layout for that count is used then,
        // so 2 channels become stereo.
        if (frame_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&inLayout_, frame_->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&inLayout_, &frame_->ch_layout);
        inRate_ = frame_->sample_rate;
        inFormat_ = frame_->format;
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, channels_);
        const int made = swr_alloc_set_opts2(
            &resampler_, &outLayout, AV_SAMPLE_FMT_FLT, static_cast<int>(rate_), &inLayout_,
            static_cast<AVSampleFormat>(inFormat_), inRate_, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        if (made < 0 || swr_init(resampler_) < 0)
            fail("its sound cannot be converted");
    }

    bool sameInput() const {
        return resampler_ && frame_->sample_rate == inRate_ && frame_->format == inFormat_ &&
               (frame_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC
                    ? frame_->ch_layout.nb_channels == inLayout_.nb_channels
                    : av_channel_layout_compare(&frame_->ch_layout, &inLayout_) == 0);
    }

    // Converts `in` samples (none: what the resampler still holds) onto `out`.
    void convert(const uint8_t **in, int samples, std::vector<float> *out) {
        // This is an upper bound, so the vector is grown to it and cut back afterwards. With 2
        // channels, 1000 floats already there, room for 1100 frames and 1024 made, the size goes
        // from 1000 to 3200 to 3048.
        const int room = swr_get_out_samples(resampler_, samples);
        if (room <= 0)
            return;
        const size_t had = out->size();
        out->resize(had + static_cast<size_t>(room) * static_cast<size_t>(channels_));
        // The output format is packed, with all channels interleaved in one plane, so a single
        // pointer is enough.
        auto *target = reinterpret_cast<uint8_t *>(out->data() + had);
        const int made = swr_convert(resampler_, &target, room, in, samples);
        if (made < 0)
            fail("its sound cannot be converted");
        out->resize(had + static_cast<size_t>(made) * static_cast<size_t>(channels_));
    }

    const int channels_;
    const long rate_;
    AVFormatContext *format_ = nullptr;
    AVCodecContext *codec_ = nullptr;
    SwrContext *resampler_ = nullptr;
    AVPacket *packet_ = av_packet_alloc();
    AVFrame *frame_ = av_frame_alloc();
    int stream_ = -1;
    // The input the resampler was set up for: a stream may change it midway.
    int inRate_ = 0;
    int inFormat_ = -1;
    AVChannelLayout inLayout_{};
    bool draining_ = false;
    bool passGaveSound_ = false;
};

} // namespace

} // namespace talvorin::media

extern "C" __attribute__((visibility("default"))) talvorin::media::PcmDecoder *
talvorin_open_pcm_decoder(const char *path, int channels, long rate, std::string *error) {
    // What a damaged frame makes FFmpeg's libraries say goes to the job's
    // failure, not to the terminal of whoever started the program.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    auto decoder = std::make_unique<talvorin::media::FfmpegDecoder>(channels, rate);
    try {
        decoder->open(path);
    } catch (const std::runtime_error &e) {
        *error = e.what();
        return nullptr;
    }
    // The caller owns the decoder from here on and must delete it.
    return decoder.release();
}
