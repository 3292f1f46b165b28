#include "speechmaker.h"

#include "childprocess.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace {

struct Variant {
    QString name;
    int pitchOffset;
};

// Each speaker id gets a voice variant of its own; the children's voices speak higher.
const QHash<QString, Variant> kJdVoices{{"0", {"f2", 0}}, {"1", {"m3", 0}}, {"3", {"f4", 0}}};
const QHash<QString, Variant> kBaiduVoices{
    {"0", {"f3", 0}}, {"106", {"m1", 0}}, {"110", {"m5", 25}}, {"103", {"f5", 25}}};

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

void run(const QString &program, const QStringList &args) {
    if (ChildProcess::start(program, args)->wait() != RunState::Succeeded)
        throw std::runtime_error(program.toStdString() + " failed");
}

// espeak-ng reads Mandarin a syllable at a time; at this rate its normal speed
// comes near a real service's few characters a second.
const int kNormalRate = 300;

// espeak-ng writes a plain 44-byte header: the rate at byte 24, the bytes per
// sample frame at byte 32, and the samples after it.
double wavSeconds(const QString &path) {
    QFile wav(path);
    if (!wav.open(QIODevice::ReadOnly))
        throw std::runtime_error("no WAV was made");
    const QByteArray header = wav.read(44);
    if (header.size() < 44)
        throw std::runtime_error("the WAV has no header");
    const auto rate = qFromLittleEndian<quint32>(header.constData() + 24);
    const auto frame = qFromLittleEndian<quint16>(header.constData() + 32);
    if (rate == 0 || frame == 0)
        throw std::runtime_error("the WAV header is broken");
    return static_cast<double>((wav.size() - 44) / frame) / rate;
}

} // namespace

SpeechStyle jdStyle(const QString &tim, double sp) {
    return style(kJdVoices.value(tim, {"f1", 0}), static_cast<int>(kNormalRate * sp), 50, 24000);
}

SpeechStyle baiduStyle(const QString &per, int spd, int pit) {
    return style(kBaiduVoices.value(per, {"f1", 0}),
                 static_cast<int>(kNormalRate * (0.5 + spd * 0.1)), 50 + (pit - 5) * 8, 16000);
}

Speech makeSpeechMp3(const QString &text, const SpeechStyle &style) {
    static SpeechCache made;
    const QString key =
        QStringList{style.voice, QString::number(style.rate), QString::number(style.pitch),
                    QString::number(style.sampleRate), text}
            .join('\x1f');
    if (std::optional<Speech> speech = made.find(key))
        return *speech;
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("no temporary folder");
    QFile textFile(dir.filePath("text.txt"));
    if (!textFile.open(QIODevice::WriteOnly) || textFile.write(text.toUtf8()) < 0)
        throw std::runtime_error("cannot write the text file");
    textFile.close();
    run("espeak-ng",
        {"-v", style.voice, "-s", QString::number(style.rate), "-p", QString::number(style.pitch),
         "-f", textFile.fileName(), "-w", dir.filePath("speech.wav")});
    const double seconds = wavSeconds(dir.filePath("speech.wav"));
    run("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-i", dir.filePath("speech.wav"), "-ar",
                   QString::number(style.sampleRate), "-ac", "1", "-c:a", "libmp3lame", "-b:a",
                   "48k", "-compression_level", "9", dir.filePath("speech.mp3")});
    QFile mp3(dir.filePath("speech.mp3"));
    if (!mp3.open(QIODevice::ReadOnly))
        throw std::runtime_error("no MP3 was made");
    const Speech speech{mp3.readAll(), seconds};
    made.insert(key, speech);
    return speech;
}
