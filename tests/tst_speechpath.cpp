// The speech path's own parts without a service: pieces joined without
// encoding them again, the two-decoder check, the true-peak limiter and the
// levelling, the music's gain, the speech cache, and requests that stay put
// when a sentence is edited.
#include "core/jobfailure.h"
#include "jobs/cuttext.h"
#include "jobs/synthesis.h"
#include "media/lentime.h"
#include "media/levelspeech.h"
#include "media/loudnessmeter.h"
#include "media/mp3encoder.h"
#include "media/mp3join.h"
#include "media/musicbed.h"
#include "media/peaklimiter.h"
#include "media/publishcheck.h"
#include "support/jobharness.h"
#include "support/mediameasure.h"
#include "support/sentenceedits.h"
#include "tts/servicetext.h"
#include "tts/speechcache.h"

#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QtTest>
#include <cmath>
#include <random>
#include <vector>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;
using namespace talvorin::testsupport;

namespace {

const double kPi = 3.14159265358979323846;

std::vector<float> silence(double seconds, long rate) {
    return std::vector<float>(static_cast<size_t>(seconds * rate), 0.0f);
}

std::vector<float> tone(double hz, double seconds, double amplitude, long rate) {
    std::vector<float> samples(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(amplitude * std::sin(2 * kPi * hz * i / rate));
    return samples;
}

// Seeded noise in bursts of 0.3 s with quiet between, about `peak` at its
// peaks, with next to nothing near the top of the band, as speech at the
// speech rate.
std::vector<float> bursts(double seconds, double peak, long rate, unsigned seed = 1) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1, 1);
    std::vector<float> samples(static_cast<size_t>(seconds * rate));
    float once = 0, twice = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const bool sounding = std::fmod(static_cast<double>(i) / rate, 0.5) < 0.3;
        once += 0.3f * (uniform(random) - once);
        twice += 0.3f * (once - twice);
        samples[i] = static_cast<float>((sounding ? peak : peak / 100) * 3 * twice);
    }
    return samples;
}

std::vector<float> operator+(std::vector<float> a, const std::vector<float> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Mp3Piece encodePiece(const std::vector<float> &samples, long rate, const QString &path) {
    Mp3Encoder encoder(1, rate, path);
    encoder.encode(samples.data(), samples.size());
    return {path, encoder.finish()};
}

// An MP3 of the samples, one piece under its Xing/LAME frame.
QString mp3Of(const std::vector<float> &samples, long rate, const QString &path) {
    joinMp3Pieces({encodePiece(samples, rate, path + ".frames")}, lameTagTemplate(1, rate), path);
    return path;
}

std::vector<float> decoded(const QString &mp3) {
    return decodeMp3Mono(mp3, [](double) {}).samples;
}

QString ffprobeTag(const QString &path, const QString &tag) {
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "stream_tags=" + tag, "-of",
                            "default=nw=1:nk=1", path});
    probe.waitForFinished(30000);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

// The first sample at or after `from` louder than `level`; -1 for none.
qint64 firstSound(const std::vector<float> &samples, qint64 from, float level) {
    for (size_t i = static_cast<size_t>(std::max<qint64>(0, from)); i < samples.size(); ++i) {
        if (std::abs(samples[i]) > level)
            return static_cast<qint64>(i);
    }
    return -1;
}

} // namespace

class SpeechPathTest : public QObject {
    Q_OBJECT
private slots:
    void init() { work_.reset(new WorkDir); }
    void cleanup() { work_.reset(); }
    void joinedPiecesPlayOneAfterAnother();
    void checkFindsWhatFfmpegMisreads_data();
    void checkFindsWhatFfmpegMisreads();
    void checkHoldsTheTarget_data();
    void checkHoldsTheTarget();
    void videoSoundFollowsTheSpeech_data();
    void videoSoundFollowsTheSpeech();
    void limiterHoldsTruePeaks_data();
    void limiterHoldsTruePeaks();
    void levellingReachesTheTarget_data();
    void levellingReachesTheTarget();
    void musicGainFollowsAnyNumberOfPauses();
    void cacheServesOnlyWholeEntries_data();
    void cacheServesOnlyWholeEntries();
    void cacheGivesUpWhatCostsNothingFirst();
    void editSendsOnlyItsOwnRequest_data();
    void editSendsOnlyItsOwnRequest();

private:
    MediaContext media() {
        MediaContext ctx;
        ctx.work = WorkLayout(work_->path());
        ctx.runner = &runner_;
        ctx.sleep = [](double) {};
        return ctx;
    }
    std::unique_ptr<WorkDir> work_;
    MediaRunner runner_{true};
};

// Three pieces encoded apart and joined under one Xing/LAME frame: both
// decoders give the same samples, as many as the pieces add up to, each
// piece's sound where its frames start, and ffmpeg takes the frame (its CRC)
// for LAME's.
void SpeechPathTest::joinedPiecesPlayOneAfterAnother() {
    const long rate = kSpeechRate;
    QList<Mp3Piece> pieces;
    for (int k = 0; k < 3; ++k)
        pieces << encodePiece(silence(0.2, rate) + tone(300 * (k + 1), 0.5, 0.5, rate) +
                                  silence(0.1, rate),
                              rate, work_->path(QString("piece-%1.frames").arg(k)));
    const QString joined = work_->path("joined.mp3");
    joinMp3Pieces(pieces, lameTagTemplate(1, rate), joined);
    double worst = 0;
    QVERIFY2(decodersAgree(joined, &worst), qPrintable(QString::number(worst)));
    QCOMPARE(ffprobeTag(joined, "encoder"), QString("LAME3.100"));
    const std::vector<float> samples = decoded(joined);
    QCOMPARE(static_cast<qint64>(samples.size()), joinedSamples(pieces));
    qint64 offset = 0;
    for (int k = 0; k < 3; ++k) {
        const qint64 onset = firstSound(samples, offset, 0.1f);
        const qint64 expected = offset + static_cast<qint64>(0.2 * rate);
        QVERIFY2(
            qAbs(onset - expected) <= rate / 500,
            qPrintable(QString("piece %1 sounds at %2, not %3").arg(k).arg(onset).arg(expected)));
        offset += pieces[k].encoded.decodedSamples();
    }
}

void SpeechPathTest::checkFindsWhatFfmpegMisreads_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("agree");
    // A tone in the band that Debian's ffmpeg scales with its neighbour's
    // factor at 24 kHz (about 6.9 kHz): bursts in ffmpeg, none in libmpg123.
    QTest::newRow("24 kHz, as JD sends") << 24000 << false;
    QTest::newRow("22.05 kHz, as the program publishes") << 22050 << true;
}

// The check decodes with both and compares the samples: it refuses what
// ffmpeg misreads, and passes what both read alike.
void SpeechPathTest::checkFindsWhatFfmpegMisreads() {
    QFETCH(int, rate);
    QFETCH(bool, agree);
    const QString mp3 = mp3Of(tone(6900, 4, 0.15, rate), rate, work_->path("tone.mp3"));
    LoudnessTarget off;
    off.enabled = false;
    try {
        const CheckedSound checked = checkMp3(media(), mp3);
        QVERIFY2(agree, "the decoders' disagreement went unseen");
        QCOMPARE(checked.rate, static_cast<long>(rate));
    } catch (const JobFailure &e) {
        QVERIFY2(!agree, e.what());
        QCOMPARE(e.kind(), FailureKind::SoundCheckFailed);
        QCOMPARE(e.subject(), QString(soundcheck::kDecodingsDiffer));
    }
}

void SpeechPathTest::checkHoldsTheTarget_data() {
    QTest::addColumn<double>("gainDb");   // on speech-like sound levelled to the target
    QTest::addColumn<QString>("failure"); // "" for none
    QTest::newRow("at the target") << 0.0 << "";
    QTest::newRow("too quiet") << -3.0 << soundcheck::kLoudnessOff;
    QTest::newRow("peaks over the ceiling") << 4.0 << soundcheck::kLoudnessOff;
}

void SpeechPathTest::checkHoldsTheTarget() {
    QFETCH(double, gainDb);
    QFETCH(QString, failure);
    const LoudnessTarget target;
    std::vector<float> sound = bursts(6, 0.3, kSpeechRate);
    levelSpeech(&sound, kSpeechRate, target, [](double) {});
    applyGain(&sound, gainDb);
    const QString mp3 = mp3Of(sound, kSpeechRate, work_->path("sound.mp3"));
    const CheckedSound checked = checkMp3(media(), mp3);
    try {
        requireTarget(checked, target, mp3);
        QVERIFY2(failure.isEmpty(), "a sound off the target passed");
    } catch (const JobFailure &e) {
        QCOMPARE(e.subject(), failure);
    }
}

void SpeechPathTest::videoSoundFollowsTheSpeech_data() {
    QTest::addColumn<double>("burstAt"); // seconds; none when negative
    QTest::addColumn<double>("lateBy");  // seconds the video's sound starts late
    QTest::addColumn<bool>("passes");
    // Noise is what AAC gives back least like itself (noise substitution).
    QTest::newRow("the speech as AAC") << -1.0 << 0.0 << true;
    QTest::newRow("a burst of 40 ms") << 2.1 << 0.0 << false;
    QTest::newRow("late by 0.1 s") << -1.0 << 0.1 << false;
}

// A merged video's sound, encoded with the merge's own AAC arguments, is
// held against the speech it was made from: AAC's changes pass, a burst or
// a shift does not.
void SpeechPathTest::videoSoundFollowsTheSpeech() {
    QFETCH(double, burstAt);
    QFETCH(double, lateBy);
    QFETCH(bool, passes);
    const LoudnessTarget target;
    std::vector<float> sound = bursts(5, 0.3, kSpeechRate, 7);
    levelSpeech(&sound, kSpeechRate, target, [](double) {});
    const QString speech = mp3Of(sound, kSpeechRate, work_->path("speech.mp3"));
    std::vector<float> video = silence(lateBy, kSpeechRate) + decoded(speech);
    video.resize(decoded(speech).size());
    if (burstAt >= 0)
        for (size_t i = 0; i < static_cast<size_t>(0.04 * kSpeechRate); ++i)
            video[static_cast<size_t>(burstAt * kSpeechRate) + i] *= 6;
    QFile raw(work_->path("video.f32"));
    QVERIFY(raw.open(QIODevice::WriteOnly));
    raw.write(reinterpret_cast<const char *>(video.data()),
              static_cast<qint64>(video.size() * sizeof(float)));
    raw.close();
    QCOMPARE(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "f32le", "-ar",
                                          QString::number(kSpeechRate), "-ac", "1", "-i",
                                          raw.fileName(), "-c:a", "aac", "-strict", "experimental",
                                          work_->path("video.mp4")}),
             0);
    try {
        checkVideoSound(media(), work_->path("video.mp4"), speech);
        QVERIFY2(passes, "a video whose sound strays from the speech passed");
    } catch (const JobFailure &e) {
        QVERIFY2(!passes, e.what());
        QCOMPARE(e.subject(), QString(soundcheck::kDecodingsDiffer));
    }
}

void SpeechPathTest::limiterHoldsTruePeaks_data() {
    QTest::addColumn<QString>("sound");
    // Peaks between the samples well above the samples themselves.
    QTest::newRow("a tone near the top of the band") << "tone";
    QTest::newRow("speech-like bursts twice full scale") << "bursts";
}

// Held under -3 dBTP as libebur128 measures it; frame for frame with the
// input, and what lies far from any peak passes untouched.
void SpeechPathTest::limiterHoldsTruePeaks() {
    QFETCH(QString, sound);
    const long rate = kSpeechRate;
    const std::vector<float> loud =
        sound == "tone" ? tone(10000, 1, 1.4, rate) : bursts(2, 2.0, rate);
    const std::vector<float> quiet = tone(200, 1, 0.1, rate);
    const std::vector<float> in = loud + silence(1, rate) + quiet;
    PeakLimiter limiter(1, rate, -3);
    std::vector<float> out;
    limiter.process(in.data(), in.size() / 2, &out);
    limiter.process(in.data() + in.size() / 2, in.size() - in.size() / 2, &out, true);
    QCOMPARE(out.size(), in.size());
    const Loudness measured = measureSound(out.data(), out.size(), rate, true);
    QVERIFY2(measured.truePeak <= -3 + 0.2, qPrintable(QString::number(measured.truePeak)));
    const size_t quietFrom = loud.size() + static_cast<size_t>(rate);
    QVERIFY(std::equal(in.begin() + static_cast<long>(quietFrom), in.end(),
                       out.begin() + static_cast<long>(quietFrom)));
}

void SpeechPathTest::levellingReachesTheTarget_data() {
    QTest::addColumn<QString>("sound");
    QTest::addColumn<double>("peak");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("limited");
    QTest::newRow("quiet speech") << "bursts" << 0.01 << 8.0 << true;
    QTest::newRow("loud speech, peaks far over the ceiling") << "bursts" << 1.0 << 8.0 << true;
    // Shorter than a measuring block: measured as it sounds repeated.
    QTest::newRow("a word of a quarter second") << "bursts" << 0.1 << 0.25 << false;
    // At the target its peaks lie 1.5 dB under the ceiling: close enough
    // for a rule of thumb on the sample peak to call for the limiter, which
    // would change nothing.
    QTest::newRow("blips peaking under the ceiling") << "blips" << 0.5 << 8.0 << false;
}

void SpeechPathTest::levellingReachesTheTarget() {
    QFETCH(QString, sound);
    QFETCH(double, peak);
    QFETCH(double, seconds);
    QFETCH(bool, limited);
    const LoudnessTarget target;
    std::vector<float> levelled = bursts(seconds, peak, kSpeechRate, 7);
    if (sound == "blips") {
        // 50 ms of 1 kHz every half second.
        levelled = tone(1000, seconds, peak, kSpeechRate);
        for (size_t i = 0; i < levelled.size(); ++i)
            if (std::fmod(static_cast<double>(i) / kSpeechRate, 0.5) >= 0.05)
                levelled[i] = 0;
    }
    const std::vector<float> given = levelled;
    const Levelling done = levelSpeech(&levelled, kSpeechRate, target, [](double) {});
    QCOMPARE(done.limited, limited);
    QCOMPARE(levelled.size(), given.size());
    const Loudness after = measureSound(levelled.data(), levelled.size(), kSpeechRate, true);
    QVERIFY2(qAbs(after.integrated - target.lufs) <= 0.2,
             qPrintable(QString::number(after.integrated)));
    QVERIFY2(after.truePeak <= target.truePeakDb - kEncodingHeadroomDb + 0.2,
             qPrintable(QString::number(after.truePeak)));
    if (!limited) {
        std::vector<float> gained = given;
        applyGain(&gained, done.gainDb);
        QVERIFY(gained == levelled);
    }
}

// 500 spoken spans, 2 s of pause between each: down by the ducking while
// each is spoken, back up in every pause, however many there are; silent at
// the end of the fade.
void SpeechPathTest::musicGainFollowsAnyNumberOfPauses() {
    const long rate = 100;
    QList<TimeSpan> voiced;
    for (int k = 0; k < 500; ++k)
        voiced << TimeSpan{3.0 * k + 1, 3.0 * k + 2};
    const double seconds = 1500;
    MusicGain gain({18, 8, 0, 3}, 0, voiced, seconds, rate);
    int ducked = 0, up = 0;
    float last = 1;
    for (qint64 i = 0; i < static_cast<qint64>(seconds * rate); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double db = 20 * std::log10(std::max(1e-9f, last = gain.next()));
        const double inCycle = std::fmod(t, 3.0);
        if (t < seconds - 3 && std::abs(inCycle - 1.5) < 1e-9)
            ducked += std::abs(db + 8) < 0.01;
        if (t < seconds - 3 && std::abs(inCycle - 2.8) < 1e-9)
            up += std::abs(db) < 0.01;
    }
    QCOMPARE(ducked, 499);
    QCOMPARE(up, 499);
    QVERIFY(last < 0.01f);
}

void SpeechPathTest::cacheServesOnlyWholeEntries_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("served");
    QTest::newRow("whole") << "" << true;
    QTest::newRow("cut short") << "truncate" << false;
    QTest::newRow("a byte changed") << "flip" << false;
    // Nothing to check the bytes against: they may be cut too.
    QTest::newRow("its note gone") << "no note" << false;
    QTest::newRow("its note garbled") << "garbled note" << false;
}

// A damaged entry is never served: it is removed, and the caller asks again.
void SpeechPathTest::cacheServesOnlyWholeEntries() {
    QFETCH(QString, damage);
    QFETCH(bool, served);
    SpeechCache cache(work_->path("speech_cache"), 1 << 20);
    const QString key = SpeechCache::keyOf({"jd", "一句话。"});
    const QByteArray audio = QByteArray(28368, 'a') + "end";
    writeFile(work_->path("sent.mp3"), audio);
    cache.store(key, work_->path("sent.mp3"), CacheKind::Request, {{"say", "hello"}});
    const QString data = work_->path("speech_cache/" + key + ".mp3");
    if (damage == "truncate")
        QVERIFY(QFile::resize(data, 12000));
    if (damage == "flip") {
        QByteArray bytes = audio;
        bytes[100] = 'b';
        writeFile(data, bytes);
    }
    if (damage == "no note")
        QVERIFY(QFile::remove(work_->path("speech_cache/" + key + ".json")));
    if (damage == "garbled note")
        writeFile(work_->path("speech_cache/" + key + ".json"), "{garbage");
    SpeechCache later(work_->path("speech_cache"), 1 << 20);
    const auto note = later.fetch(key, work_->path("again.mp3"));
    QCOMPARE(bool(note), served);
    QCOMPARE(QFile::exists(work_->path("again.mp3")), served);
    QCOMPARE(QFile::exists(data), served);
    if (served) {
        QCOMPARE(readText(work_->path("again.mp3")).toUtf8(), audio);
        QCOMPARE(later.fetch(key, work_->path("third.mp3")).has_value(), true);
    }
    if (damage.isEmpty())
        QCOMPARE(note->value("say").toString(), QString("hello"));
}

// Over its bound the cache gives up what a save made of requests before the
// requests it paid for, the least recently used first in each.
void SpeechPathTest::cacheGivesUpWhatCostsNothingFirst() {
    SpeechCache cache(work_->path("speech_cache"), 3500);
    writeFile(work_->path("file"), QByteArray(1000, 'x'));
    const QStringList order{"request 1", "derived 1", "request 2",
                            "derived 2", "request 3", "request 4"};
    for (const QString &name : order) {
        cache.store(SpeechCache::keyOf({name}), work_->path("file"),
                    name.startsWith("derived") ? CacheKind::Derived : CacheKind::Request);
        QTest::qWait(5);
    }
    QStringList kept;
    for (const QString &name : order) {
        if (cache.contains(SpeechCache::keyOf({name})))
            kept << name;
    }
    QCOMPARE(kept, (QStringList{"request 2", "request 3", "request 4"}));
}

void SpeechPathTest::editSendsOnlyItsOwnRequest_data() {
    QTest::addColumn<int>("sentence"); // of the narration's first 3,000 characters
    QTest::addColumn<QString>("edit");
    for (const int sentence : {3, 17, 40, 71})
        for (const char *edit : {"longer", "shorter", "same length"})
            QTest::newRow(qPrintable(QString("sentence %1 %2").arg(sentence).arg(edit)))
                << sentence << QString(edit);
    // A line after the last cut: a chunk more, and requests sized for it.
    QTest::newRow("a last line added") << -1 << "last line";
}

// A save of the narration, then of it edited once, with the first save's
// requests kept: the edit sends one request, in its own chunk, whatever it
// does to its sentence's length or to the number of chunks.
void SpeechPathTest::editSendsOnlyItsOwnRequest() {
    QFETCH(int, sentence);
    QFETCH(QString, edit);
    const auto chunksOfText = [](const QString &text) { return chunksOf(text, kSaveChunkRule); };
    // Up to the line break of a cut: a line after it makes a chunk more.
    QString narration = readText(TALVORIN_SOURCE_DIR "/tests/data/narration.txt").left(3000);
    narration = narration.left(chunkStarts(chunksOfText(narration)).last());
    QSet<QString> kept;
    for (const QStringList &chunk : saveRequestsOf(narration, {}))
        for (const QString &request : chunk)
            kept << request;
    QString edited = narration;
    QString added;
    if (edit == "last line") {
        added = "新加的最后一句话。";
        edited += "\n" + added + "\n";
        QCOMPARE(chunksOfText(edited).size(), chunksOfText(narration).size() + 1);
    } else {
        const TextSpan span = sentenceSpans(narration)[sentence];
        const QString text = editedSentence(narration.mid(span.from, span.length), edit);
        edited.replace(span.from, span.length, text);
        added = text;
    }
    QStringList unknown;
    const QList<QStringList> after =
        saveRequestsOf(edited, [&](const QString &sent) { return kept.contains(sent); });
    for (const QStringList &chunk : after)
        for (const QString &request : chunk)
            if (!kept.contains(request))
                unknown << request;
    QCOMPARE(unknown.size(), 1);
    QVERIFY2(unknown.first().contains(added.trimmed().left(8)), qPrintable(unknown.first()));
}

QTEST_GUILESS_MAIN(SpeechPathTest)
#include "tst_speechpath.moc"
