/*
 * Opens, decodes and filters media inside the test process, giving audio as floats, one video
 * frame as grey bytes, or a description of a file's streams. Both decoding paths run alike:
 * openStream finds the stream and its decoder, packets are fed in, and each frame goes through a
 * filter graph made when the first usable frame shows its format. At the end of the file the
 * decoder is flushed for the frames it still holds. A QuietRun must be alive around this work,
 * since it sets the process-wide log state that logLine reads under logLock.
 */
#include "support/ffmpeglibs.h"

#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <cmath>
#include <cstdio>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace talvorin::testsupport {

namespace {

// During a run FFmpeg says only its errors, as the tests ran the program
// (-loglevel error), and lines at info level or above go to the run's log
// when it keeps one (its filters' summaries); otherwise it logs as it would
// by itself.
QMutex logLock;
bool running = false;
// Not owned: it points at a string of the caller's, so it is cleared before that string goes away.
QString *keptLog = nullptr;

// FFmpeg's level numbers fall as messages get graver: error is 16, warning 24, info 32. During a
// run with a log, a warning is therefore kept but not printed, while an error is both kept and
// printed.
void logLine(void *context, int level, const char *format, va_list args) {
    {
        QMutexLocker locked(&logLock);
        if (running) {
            if (keptLog && level <= AV_LOG_INFO) {
                va_list copy;
                // Formatting uses up an argument list, and the default callback below still needs
                // args, so the kept line is made from a copy.
                va_copy(copy, args);
                // A longer message is cut to 1023 bytes and the closing zero.
                char line[1024];
                std::vsnprintf(line, sizeof line, format, copy);
                va_end(copy);
                keptLog->append(QString::fromUtf8(line));
            }
            if (level > AV_LOG_ERROR)
                return;
        }
    }
    // Called with logLock released, so printing does not hold up another thread's logging.
    av_log_default_callback(context, level, format, args);
}

// Holds FFmpeg to its errors (and keeps its log in `log`, if given) while it
// lives.
class QuietRun {
public:
    // The static makes the callback go in once per process. It stays installed afterwards, and
    // outside a run it passes everything on. Runs must not overlap, because the two variables hold
    // the state of one run.
    explicit QuietRun(QString *log) {
        static const bool logged = [] {
            av_log_set_callback(logLine);
            return true;
        }();
        Q_UNUSED(logged);
        QMutexLocker locked(&logLock);
        running = true;
        keptLog = log;
    }
    ~QuietRun() {
        QMutexLocker locked(&logLock);
        running = false;
        keptLog = nullptr;
    }
    QuietRun(const QuietRun &) = delete;
    QuietRun &operator=(const QuietRun &) = delete;
};

// FFmpeg's free functions take the address of a pointer and null it; here that is the local copy,
// which is enough because the unique_ptr has already given its own up.
struct Closer {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
    void operator()(AVFilterGraph *g) const { avfilter_graph_free(&g); }
    void operator()(AVFrame *f) const { av_frame_free(&f); }
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
template <typename T> using Owned = std::unique_ptr<T, Closer>;

// Null when the file cannot be opened or its streams cannot be read.
Owned<AVFormatContext> openedFile(const QString &path) {
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return nullptr;
    // Ownership starts only here: avformat_open_input frees the context itself when it fails, but
    // from now on an early return has to close it.
    Owned<AVFormatContext> owned(format);
    if (avformat_find_stream_info(format, nullptr) < 0)
        return nullptr;
    return owned;
}

// The layout in the spelling filter arguments take, such as "mono" or "stereo".
QString layoutName(const AVChannelLayout &layout) {
    char name[128];
    av_channel_layout_describe(&layout, name, sizeof name);
    return QString::fromLatin1(name);
}

// The file's best stream of a kind and a decoder opened for it.
struct DecodedStream {
    Owned<AVFormatContext> format;
    Owned<AVCodecContext> decoder;
    int index = -1;
    // Points into format, so it is valid only after openStream has succeeded and while format
    // lives.
    const AVStream *stream() const { return format->streams[index]; }
};

// On false, opened may be half filled; it is then only good for destruction.
bool openStream(const QString &path, AVMediaType kind, DecodedStream *opened) {
    opened->format = openedFile(path);
    if (!opened->format)
        return false;
    const AVCodec *codec = nullptr;
    // Also picks the decoder: the result is negative both when there is no such stream and when no
    // decoder is found for it, so codec is set past the check.
    opened->index = av_find_best_stream(opened->format.get(), kind, -1, -1, &codec, 0);
    if (opened->index < 0)
        return false;
    opened->decoder.reset(avcodec_alloc_context3(codec));
    if (avcodec_parameters_to_context(opened->decoder.get(), opened->stream()->codecpar) < 0)
        return false;
    // Tells the decoder the unit in which the packets' timestamps count.
    opened->decoder->pkt_timebase = opened->stream()->time_base;
    return avcodec_open2(opened->decoder.get(), codec, nullptr) >= 0;
}

// A graph from a buffer source (`source`, e.g. "abuffer", with its
// arguments) through `chain` to a buffer sink (`sink`).
struct FilterChain {
    Owned<AVFilterGraph> graph;
    // Both ends belong to graph and are freed with it.
    AVFilterContext *in = nullptr;
    AVFilterContext *out = nullptr;
};

// Fails when an end cannot be created, the chain does not parse, or the formats along it cannot be
// agreed on.
bool makeChain(const char *source, const QString &sourceArgs, const char *sink,
               const QString &chain, FilterChain *made) {
    made->graph.reset(avfilter_graph_alloc());
    if (avfilter_graph_create_filter(&made->in, avfilter_get_by_name(source), "in",
                                     sourceArgs.toUtf8().constData(), nullptr,
                                     made->graph.get()) < 0 ||
        avfilter_graph_create_filter(&made->out, avfilter_get_by_name(sink), "out", nullptr,
                                     nullptr, made->graph.get()) < 0)
        return false;
    // The names are seen from outside the chain: the source's output feeds the chain's open input,
    // so "in" is listed under outputs, and the sink's "out" under inputs.
    AVFilterInOut *outputs = avfilter_inout_alloc();
    AVFilterInOut *inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = made->in;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = made->out;
    const int parsed = avfilter_graph_parse_ptr(made->graph.get(), chain.toUtf8().constData(),
                                                &inputs, &outputs, nullptr);
    // Parsing leaves in the two lists whatever it did not link, so they are freed whether it
    // succeeded or not.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    // Configuring settles the formats between filters and puts in converters where neighbours
    // differ; no frame may be sent before it.
    return parsed >= 0 && avfilter_graph_config(made->graph.get(), nullptr) >= 0;
}

// One audio stream decoded and sent through a filter graph.
class AudioRun {
public:
    // Only the text of the chain is made here. An empty graph with 1 channel at 16000 gives
    // "anull,aformat=sample_fmts=flt:sample_rates=16000:channel_layouts=mono"; a 0 leaves its part
    // out.
    bool open(const QString &path, const QString &graph, int channels, int rate) {
        if (!openStream(path, AVMEDIA_TYPE_AUDIO, &input_))
            return false;
        chainText_ = graph.isEmpty() ? QString("anull") : graph;
        // The end ffmpeg gives an f32le output: floats, in the channels and
        // at the rate asked (a resampler is put in where they differ).
        chainText_ += ",aformat=sample_fmts=flt";
        if (rate > 0)
            chainText_ += QString(":sample_rates=%1").arg(rate);
        if (channels > 0)
            chainText_ += channels == 1 ? ":channel_layouts=mono" : ":channel_layouts=stereo";
        return true;
    }

    // Appends to samples, which may be null when only the filters' log is wanted.
    bool run(QVector<float> *samples) {
        Owned<AVPacket> packet(av_packet_alloc());
        Owned<AVFrame> frame(av_frame_alloc());
        while (av_read_frame(input_.format.get(), packet.get()) >= 0) {
            const bool ours = packet->stream_index == input_.index;
            // Packets of other streams count as sent. The decoder has room for ours because
            // decoded() took out every ready frame after the packet before.
            const bool sent = !ours || avcodec_send_packet(input_.decoder.get(), packet.get()) >= 0;
            av_packet_unref(packet.get());
            if (!sent || !decoded(frame.get(), samples))
                return false;
        }
        // A null packet flushes the decoder, so that the frames it still holds come out.
        avcodec_send_packet(input_.decoder.get(), nullptr);
        // A stream that gave no frame has made no graph: nothing came out.
        if (!decoded(frame.get(), samples) || !chain_.graph)
            return false;
        // A null frame tells the graph that the audio has ended; without it, samples held back in
        // a resampler or another filter would be missing from the tail.
        return av_buffersrc_add_frame(chain_.in, nullptr) >= 0 && drained(frame.get(), samples);
    }

private:
    // The graph is made for the first frame's format, as ffmpeg makes it.
    bool makeGraph(const AVFrame *first) {
        // The time base is one sample, so timestamps in the graph are sample counts.
        const QString sourceArgs =
            QString("time_base=1/%1:sample_rate=%1:sample_fmt=%2:channel_layout=%3")
                .arg(first->sample_rate)
                .arg(av_get_sample_fmt_name(static_cast<AVSampleFormat>(first->format)))
                .arg(layoutName(first->ch_layout));
        return makeChain("abuffer", sourceArgs, "abuffersink", chainText_, &chain_);
    }

    // True when the decoder merely wants another packet or has reached its end; another error is a
    // failure.
    bool decoded(AVFrame *frame, QVector<float> *samples) {
        int got;
        while ((got = avcodec_receive_frame(input_.decoder.get(), frame)) >= 0) {
            // A stream that does not say which channels it has (a WAV without
            // a mask) is given the usual ones for their number, as ffmpeg does.
            if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
                // The count has to be read first, because uninit clears the layout.
                const int count = frame->ch_layout.nb_channels;
                av_channel_layout_uninit(&frame->ch_layout);
                av_channel_layout_default(&frame->ch_layout, count);
            }
            // Waits for the layout above to be filled in, since the graph's source is described by
            // it.
            if (!chain_.graph && !makeGraph(frame))
                return false;
            // From the stream's time base to samples: 500 in units of 1/1000 s at 48000 Hz becomes
            // 24000. A missing timestamp stays missing rather than being scaled as a number.
            frame->pts =
                frame->best_effort_timestamp == AV_NOPTS_VALUE
                    ? AV_NOPTS_VALUE
                    : av_rescale_q(frame->best_effort_timestamp, input_.stream()->time_base,
                                   AVRational{1, frame->sample_rate});
            // The source takes over the frame's data and leaves it blank, so drained can use the
            // same frame for output.
            if (av_buffersrc_add_frame(chain_.in, frame) < 0 || !drained(frame, samples))
                return false;
        }
        return got == AVERROR(EAGAIN) || got == AVERROR_EOF;
    }

    // Empties the sink after each input frame, as one frame in may give none or several out.
    bool drained(AVFrame *frame, QVector<float> *samples) {
        int got;
        while ((got = av_buffersink_get_frame(chain_.out, frame)) >= 0) {
            // The chain ends in packed floats, so all channels lie interleaved in the first plane:
            // 1024 stereo samples are 2048 floats.
            const auto *data = reinterpret_cast<const float *>(frame->data[0]);
            if (samples)
                samples->append(
                    QVector<float>(data, data + frame->nb_samples * frame->ch_layout.nb_channels));
            av_frame_unref(frame);
        }
        return got == AVERROR(EAGAIN) || got == AVERROR_EOF;
    }

    DecodedStream input_;
    FilterChain chain_;
    QString chainText_;
};

// The first frame a video stream shows at or after a time, through a filter
// graph ending in grey.
class FrameGrab {
public:
    // Serves one call per object, since the graph and the start time are kept in members.
    QByteArray grab(const QString &video, double seconds, const QString &filters) {
        if (!openStream(video, AVMEDIA_TYPE_VIDEO, &input_))
            return {};
        // As ffmpeg seeks before an input: to the file's start plus the
        // time, then frames before it are dropped.
        int64_t at = std::llround(seconds * AV_TIME_BASE);
        if (input_.format->start_time != AV_NOPTS_VALUE)
            at += input_.format->start_time;
        // Stream -1 means that the times are in AV_TIME_BASE units. The upper bound equals the
        // target, so the seek asks for a point no later than it, and decoding can run up to the
        // wanted frame.
        avformat_seek_file(input_.format.get(), -1, INT64_MIN, at, at, 0);
        // 1.5 s is 1500000 here; in a stream with time base 1/12800 it becomes 19200.
        from_ = av_rescale_q(at, AV_TIME_BASE_Q, input_.stream()->time_base);
        chainText_ = (filters.isEmpty() ? QString() : filters + ",") + "format=gray";
        Owned<AVPacket> packet(av_packet_alloc());
        Owned<AVFrame> frame(av_frame_alloc());
        QByteArray grey;
        while (grey.isEmpty() && av_read_frame(input_.format.get(), packet.get()) >= 0) {
            const bool ours = packet->stream_index == input_.index;
            const bool sent = !ours || avcodec_send_packet(input_.decoder.get(), packet.get()) >= 0;
            av_packet_unref(packet.get());
            if (!sent || !decoded(frame.get(), &grey))
                return {};
        }
        // A wanted frame near the end may still be inside the decoder, which gives it up only when
        // flushed.
        if (grey.isEmpty()) {
            avcodec_send_packet(input_.decoder.get(), nullptr);
            if (!decoded(frame.get(), &grey))
                return {};
        }
        return grey;
    }

private:
    // Timestamps stay in the stream's own time base here, so the source is given that base.
    bool makeGraph(const AVFrame *first) {
        const AVRational base = input_.stream()->time_base;
        // 0/1 stands for an unknown pixel shape.
        const AVRational aspect =
            first->sample_aspect_ratio.num ? first->sample_aspect_ratio : AVRational{0, 1};
        const QString sourceArgs = QString("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:"
                                           "pixel_aspect=%6/%7")
                                       .arg(first->width)
                                       .arg(first->height)
                                       .arg(first->format)
                                       .arg(base.num)
                                       .arg(base.den)
                                       .arg(aspect.num)
                                       .arg(aspect.den);
        return makeChain("buffer", sourceArgs, "buffersink", chainText_, &chain_);
    }

    // True with grey still empty means no picture yet, and grab reads on.
    bool decoded(AVFrame *frame, QByteArray *grey) {
        int got;
        while (grey->isEmpty() && (got = avcodec_receive_frame(input_.decoder.get(), frame)) >= 0) {
            frame->pts = frame->best_effort_timestamp;
            // The seek usually lands earlier than asked; these frames were needed only to decode
            // later ones. A frame without a timestamp cannot be placed and is dropped too.
            if (frame->pts == AV_NOPTS_VALUE || frame->pts < from_) {
                av_frame_unref(frame);
                continue;
            }
            if (!chain_.graph && !makeGraph(frame))
                return false;
            if (av_buffersrc_add_frame(chain_.in, frame) < 0)
                return false;
            // A filter may hold its first input back; the loop then feeds it the next frame.
            if (av_buffersink_get_frame(chain_.out, frame) >= 0) {
                // Rows may be padded in memory: of a row 100 pixels wide stored in 128 bytes, only
                // the first 100 are taken.
                for (int y = 0; y < frame->height; ++y)
                    grey->append(reinterpret_cast<const char *>(frame->data[0]) +
                                     static_cast<ptrdiff_t>(y) * frame->linesize[0],
                                 frame->width);
                av_frame_unref(frame);
            }
        }
        return true;
    }

    DecodedStream input_;
    FilterChain chain_;
    QString chainText_;
    // In the stream's time base, like the frame timestamps it is compared with.
    int64_t from_ = 0;
};

} // namespace

QByteArray ffmpegGreyFrame(const QString &video, double seconds, const QString &filters) {
    const QuietRun quiet(nullptr);
    // Declared after quiet, so it is destroyed first and its clean-up still runs quietly.
    FrameGrab grab;
    return grab.grab(video, seconds, filters);
}

bool ffmpegAudio(const QString &path, const QString &graph, int channels, int rate,
                 QVector<float> *samples, QString *log) {
    QString kept;
    bool ok;
    {
        const QuietRun quiet(log ? &kept : nullptr);
        // The graph is freed, and its filters print their summaries, before
        // the log is let go.
        AudioRun run;
        ok = run.open(path, graph, channels, rate) && run.run(samples);
    }
    // Handed over on failure as well, so that the caller can see what FFmpeg said.
    if (log)
        *log = kept;
    return ok;
}

// An unreadable file gives an empty array. Nothing is decoded; the values come from the stream
// headers and FFmpeg's probing.
QJsonArray ffprobeStreams(const QString &path) {
    QJsonArray streams;
    const QuietRun quiet(nullptr);
    const Owned<AVFormatContext> format = openedFile(path);
    if (!format)
        return streams;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        const AVCodecParameters *codec = stream->codecpar;
        QJsonObject found{
            {"codec_type", QString::fromLatin1(av_get_media_type_string(codec->codec_type))},
            {"codec_name", QString::fromLatin1(avcodec_get_name(codec->codec_id))}};
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
            found.insert("width", codec->width);
            found.insert("height", codec->height);
        } else if (codec->codec_type == AVMEDIA_TYPE_AUDIO) {
            found.insert("channels", codec->ch_layout.nb_channels);
            found.insert("sample_rate", QString::number(codec->sample_rate));
        }
        // 96000 in units of 1/48000 s is written "2.000000"; a stream that states no duration gets
        // no such key.
        if (stream->duration != AV_NOPTS_VALUE)
            found.insert("duration", QString::number(static_cast<double>(stream->duration) *
                                                         av_q2d(stream->time_base),
                                                     'f', 6));
        streams.append(found);
    }
    return streams;
}

} // namespace talvorin::testsupport
