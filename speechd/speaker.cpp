#include "speechd/speaker.h"

#include "speechd/pipeframes.h"

#include <QDataStream>
#include <espeak-ng/speak_lib.h>
#include <unistd.h>

namespace talvorin::speechd {

namespace {

// One process's espeak-ng.
class Espeak {
public:
    Espeak() {
        sampleRate_ =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        espeak_SetSynthCallback(&Espeak::collect);
    }

    SpokenSamples speak(const SpeakOrder &order) {
        SpokenSamples spoken;
        spoken.sampleRate = sampleRate_;
        if (sampleRate_ <= 0) {
            spoken.error = "espeak-ng could not be initialised";
            return spoken;
        }
        if (espeak_SetVoiceByName(order.voice.toUtf8().constData()) != EE_OK) {
            spoken.error = "espeak-ng has no voice " + order.voice;
            return spoken;
        }
        espeak_SetParameter(espeakRATE, order.rate, 0);
        espeak_SetParameter(espeakPITCH, order.pitch, 0);
        const QByteArray utf8 = order.text.toUtf8();
        if (espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                         espeakCHARS_UTF8, nullptr, &spoken) != EE_OK ||
            espeak_Synchronize() != EE_OK)
            spoken.error = "espeak-ng failed to speak";
        return spoken;
    }

private:
    static int collect(short *wav, int count, espeak_EVENT *events) {
        auto *out = static_cast<SpokenSamples *>(events->user_data);
        if (!out)
            return 0;
        for (espeak_EVENT *e = events; e->type != espeakEVENT_LIST_TERMINATED; ++e) {
            // Positions count from 1; a word's time is where its samples begin.
            if (e->type == espeakEVENT_WORD)
                out->words.append({e->text_position - 1, e->audio_position / 1000.0});
        }
        if (wav && count > 0)
            out->samples.append(QVector<short>(wav, wav + count));
        return 0;
    }

    int sampleRate_ = 0;
};

} // namespace

QByteArray encodeOrder(const SpeakOrder &order) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << order.text << order.voice << qint32(order.rate) << qint32(order.pitch);
    return bytes;
}

SpeakOrder decodeOrder(const QByteArray &bytes) {
    QDataStream in(bytes);
    SpeakOrder order;
    qint32 rate = 0, pitch = 0;
    in >> order.text >> order.voice >> rate >> pitch;
    order.rate = rate;
    order.pitch = pitch;
    return order;
}

QByteArray encodeSamples(const SpokenSamples &spoken) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint32(spoken.sampleRate) << spoken.samples << spoken.error
        << qint32(spoken.words.size());
    for (const WordMark &word : spoken.words)
        out << qint32(word.textPosition) << word.seconds;
    return bytes;
}

SpokenSamples decodeSamples(const QByteArray &bytes) {
    QDataStream in(bytes);
    SpokenSamples spoken;
    qint32 sampleRate = 0, words = 0;
    in >> sampleRate >> spoken.samples >> spoken.error >> words;
    spoken.sampleRate = sampleRate;
    for (qint32 k = 0; k < words && in.status() == QDataStream::Ok; ++k) {
        qint32 position = 0;
        double seconds = 0;
        in >> position >> seconds;
        spoken.words.append({position, seconds});
    }
    if (in.status() != QDataStream::Ok)
        spoken.error = "a speaker's reply could not be read";
    return spoken;
}

int runSpeaker() {
    // The orders' answers own standard output: anything a library prints
    // goes to standard error instead.
    const int answers = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    Espeak espeak;
    while (const std::optional<QByteArray> order = readFrame(STDIN_FILENO)) {
        if (!writeFrame(answers, encodeSamples(espeak.speak(decodeOrder(*order)))))
            return 1;
    }
    return 0;
}

} // namespace talvorin::speechd
