#include "speechd/speechmaker.h"

#include "speechd/speakerpool.h"

#include <QCache>
#include <QHash>
#include <QStringList>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <lame/lame.h>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace talvorin::speechd {

namespace {

struct Variant {
    QString name;
    int pitchOffset;
};

// Each speaker id gets a voice variant of its own; the children's voices speak higher.
const QHash<QString, Variant> kJdVoices{{"0", {"f2", 0}}, {"1", {"m3", 0}}, {"3", {"f4", 0}}};
const QHash<QString, Variant> kBaiduVoices{
    {"0", {"f3", 0}}, {"106", {"m1", 0}}, {"110", {"m5", 25}}, {"103", {"f5", 25}}};

// espeak-ng reads Mandarin a syllable at a time; at this rate its normal speed
// comes near a real service's few characters a second.
const int kNormalRate = 300;
const int kBitrate = 48;
// LAME's quality scale runs from 0 (best, slowest) to 9; speech needs little.
const int kEncoderQuality = 7;

SpeechStyle style(const Variant &variant, int rate, int pitch, int sampleRate) {
    return {"cmn+" + variant.name, std::clamp(rate, 80, 450),
            std::clamp(pitch + variant.pitchOffset, 0, 99), sampleRate};
}

// Speech already made, by style and text; bounded in bytes.
class SpeechCache {
public:
    std::optional<Speech> find(const QString &key) {
        std::lock_guard<std::mutex> lock(mutex_);
        const Speech *speech = cache_.object(key);
        return speech ? std::optional<Speech>(*speech) : std::nullopt;
    }
    void insert(const QString &key, const Speech &speech) {
        std::lock_guard<std::mutex> lock(mutex_);
        cache_.insert(key, new Speech(speech), std::max(1, static_cast<int>(speech.mp3.size())));
    }

private:
    std::mutex mutex_;
    QCache<QString, Speech> cache_{64 * 1024 * 1024};
};

// A LAME encoder for one request; its first frame carries the encoder delay
// and padding, so that decoders play exactly the samples that went in.
QByteArray encodeMp3(const QVector<short> &samples, int inRate, int outRate) {
    std::unique_ptr<lame_global_flags, decltype(&lame_close)> lame(lame_init(), lame_close);
    if (!lame)
        throw std::runtime_error("LAME could not be initialised");
    lame_set_in_samplerate(lame.get(), inRate);
    lame_set_out_samplerate(lame.get(), outRate);
    lame_set_num_channels(lame.get(), 1);
    lame_set_mode(lame.get(), MONO);
    lame_set_brate(lame.get(), kBitrate);
    lame_set_quality(lame.get(), kEncoderQuality);
    lame_set_bWriteVbrTag(lame.get(), 1);
    if (lame_init_params(lame.get()) < 0)
        throw std::runtime_error("LAME refused its parameters");
    QByteArray mp3(int(samples.size() * 5 / 4 + 7200), Qt::Uninitialized);
    int used = lame_encode_buffer(lame.get(), samples.constData(), nullptr, samples.size(),
                                  reinterpret_cast<unsigned char *>(mp3.data()), mp3.size());
    if (used < 0)
        throw std::runtime_error("LAME could not encode");
    const int flushed = lame_encode_flush(
        lame.get(), reinterpret_cast<unsigned char *>(mp3.data()) + used, mp3.size() - used);
    if (flushed < 0)
        throw std::runtime_error("LAME could not finish");
    mp3.resize(used + flushed);
    // The tag frame was written first as a placeholder; it is filled in now.
    unsigned char tag[4096];
    const size_t tagSize = lame_get_lametag_frame(lame.get(), tag, sizeof tag);
    if (tagSize > 0 && tagSize <= size_t(mp3.size()))
        std::memcpy(mp3.data(), tag, tagSize);
    return mp3;
}

} // namespace

SpeechStyle jdStyle(const QString &tim, double sp) {
    return style(kJdVoices.value(tim, {"f1", 0}), static_cast<int>(kNormalRate * sp), 50, 24000);
}

SpeechStyle baiduStyle(const QString &per, int spd, int pit) {
    return style(kBaiduVoices.value(per, {"f1", 0}),
                 static_cast<int>(kNormalRate * (0.5 + spd * 0.1)), 50 + (pit - 5) * 8, 16000);
}

Speech makeSpeechMp3(const QString &text, const SpeechStyle &style, SpeakerPool &speakers,
                     bool hangs) {
    static SpeechCache made;
    const QString key = QStringList{style.voice,
                                    QString::number(style.rate),
                                    QString::number(style.pitch),
                                    QString::number(style.sampleRate),
                                    QString::number(style.gainDb),
                                    text}
                            .join('\x1f');
    if (std::optional<Speech> speech = made.find(key); speech && !hangs)
        return *speech;
    SpokenSamples spoken = speakers.speak({text, style.voice, style.rate, style.pitch, hangs});
    if (style.gainDb != 0) {
        const double gain = std::pow(10.0, style.gainDb / 20.0);
        for (short &sample : spoken.samples)
            sample = static_cast<short>(std::clamp(sample * gain, -32768.0, 32767.0));
    }
    Speech speech;
    speech.text = text;
    speech.words = spoken.words;
    speech.seconds = double(spoken.samples.size()) / spoken.sampleRate;
    speech.mp3 = encodeMp3(spoken.samples, spoken.sampleRate, style.sampleRate);
    made.insert(key, speech);
    return speech;
}

} // namespace talvorin::speechd
