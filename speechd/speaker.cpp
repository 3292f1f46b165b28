#include "speechd/speaker.h"

#include "speechd/pipeframes.h"

#include <QDataStream>
#include <csignal>
#include <espeak-ng/speak_lib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>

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

    // The first voice set reads the list of espeak-ng's voices, file by file
    // (some 360 files); set once in the parent, the speakers forked after it
    // find the list read. Each still loads its own voice and dictionary, as
    // a fresh process did, and speaks the same samples.
    void preload() {
        if (sampleRate_ > 0)
            espeak_SetVoiceByName("cmn");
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

namespace {

// A speaker's life, in the child the parent forked for one order: it reads
// the order from its socket, speaks it and writes the samples back.
void speakOne(Espeak &espeak, int link) {
    if (const std::optional<QByteArray> order = readFrame(link))
        writeFrame(link, encodeSamples(espeak.speak(decodeOrder(*order))));
}

} // namespace

int runSpeakerParent() {
    // Anything a library prints goes to standard error: standard output is
    // the service's.
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    Espeak espeak;
    espeak.preload();
    const pid_t parent = ::getpid();
    // The speakers by the pool's numbers. Only the pool's word reaps one: a
    // speaker that has ended stays a zombie until then, so the pid killed on
    // that word is still the speaker's, never a process's that reused it.
    std::unordered_map<quint64, pid_t> speakers;
    const auto retire = [&speakers](quint64 number) {
        const auto speaker = speakers.find(number);
        if (speaker == speakers.end())
            return;
        ::kill(speaker->second, SIGKILL);
        ::waitpid(speaker->second, nullptr, 0);
        speakers.erase(speaker);
    };
    ParentOrder order;
    int link = -1;
    while (receiveWithDescriptor(STDIN_FILENO, &order, sizeof order, &link) == sizeof order) {
        if (order.kind == ParentOrder::Retire) {
            retire(order.speaker);
            continue;
        }
        if (link < 0)
            continue;
        // Said before the fork: an order the pool hears nothing of was never
        // taken, its parent having died first, and may go to the next one.
        writeFrame(link, {});
        // The child has only this thread. The parent runs one other:
        // espeak-ng starts the thread of its queue for asynchronous speech
        // when it is initialised, even for synchronous speech, which never
        // wakes it; it waits on its condition with its lock released, and
        // a speaker never touches that queue. So the child may go on with
        // everything the parent had.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(STDIN_FILENO);
            // A speaker dies with its parent, whose death the pool sees and
            // answers by starting another; one whose parent died before this
            // took effect ends at once.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(1);
            if (order.kind == ParentOrder::SpeakHung)
                ::raise(SIGSTOP);
            speakOne(espeak, link);
            // Nothing of the parent's is torn down in the child.
            ::_exit(0);
        }
        // The speaker holds the socket now: its end alone tells the pool
        // when the speaker has gone.
        ::close(link);
        if (pid > 0)
            speakers[order.speaker] = pid;
    }
    // The pool has gone (the service ended): its speakers go with it.
    while (!speakers.empty())
        retire(speakers.begin()->first);
    return 0;
}

} // namespace talvorin::speechd
