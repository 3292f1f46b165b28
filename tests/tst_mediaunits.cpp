// The media runner, the size-based wait, playing times and the work-folder
// operations, without a window and without real waiting where it can be helped.
#include "core/jobfailure.h"
#include "core/workfolders.h"
#include "core/worklayout.h"
#include "media/breaktimes.h"
#include "media/ffmpegpcm.h"
#include "media/lentime.h"
#include "media/loudnessmeter.h"
#include "media/mediarunner.h"
#include "media/resample.h"
#include "media/speechactivity.h"
#include "media/truepeak.h"
#include "media/waitstable.h"
#include "support/jobharness.h"
#include "support/mediameasure.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <cmath>
#include <csignal>
#include <ebur128.h>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;
using namespace talvorin::testsupport;

namespace {

// A sleep that records its intervals and runs a scripted action per call.
struct ScriptedSleep {
    QList<double> intervals;
    std::function<void(int)> onSleep;
    Sleeper sleeper() {
        return [this](double s) {
            intervals << s;
            if (onSleep)
                onSleep(intervals.size());
        };
    }
};

FfmpegRun startProgram(const QString &program, const QStringList &args) {
    return ChildProcess::start(program, args);
}

// Everything FfmpegPcm gives, read in odd-sized blocks, up to `most` frames.
QVector<float> readAll(FfmpegPcm &pcm, int channels, size_t most = 1u << 24) {
    QVector<float> all;
    std::vector<float> block(1000 * static_cast<size_t>(channels));
    for (size_t got; static_cast<size_t>(all.size()) / channels < most &&
                     (got = pcm.read(block.data(), 1000)) > 0;)
        all += QVector<float>(block.begin(), block.begin() + static_cast<long>(got * channels));
    return all;
}

} // namespace

class MediaUnitsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { work_.reset(new WorkDir); }
    void cleanup() { work_.reset(); }
    void waitStableEndsWithItsRun_data();
    void waitStableEndsWithItsRun();
    void waitStableFailsWithItsWriter_data();
    void waitStableFailsWithItsWriter();
    void waitStableGivesUpOnAStuckRun();
    void killffmpegEndsOnlyItsOwnRuns();
    void childrenGetOnlyTheStandardStreams();
    void childrenDieWithTheProgram();
    void runffmpegWithoutFfmpegOnPathFails();
    void playingTimeOfThePauseClips_data();
    void playingTimeOfThePauseClips();
    void playingTimeOfWhatIsNoMp3();
    void workPathTurnsBackslashesIntoDoubleSlashes();
    void removeImgAndRemovevd();
    void resetFolderEmptiesIt();
    void loudnessMeterAgreesWithFfmpeg_data();
    void loudnessMeterAgreesWithFfmpeg();
    void truePeakNearLoudSamplesIsTheWholeStreams_data();
    void truePeakNearLoudSamplesIsTheWholeStreams();
    void resamplingInBlocksIsResamplingAtOnce_data();
    void resamplingInBlocksIsResamplingAtOnce();
    void voicedSpansJoinShortPauses();
    void breaksFallOnPauses_data();
    void breaksFallOnPauses();
    void ffmpegInTheProcessDecodesAsTheProgram_data();
    void ffmpegInTheProcessDecodesAsTheProgram();
    void ffmpegInTheProcessLoopsAndStops();
    void ffmpegInTheProcessFailsOnWhatIsNoSound_data();
    void ffmpegInTheProcessFailsOnWhatIsNoSound();

private:
    std::unique_ptr<WorkDir> work_;
};

void MediaUnitsTest::waitStableEndsWithItsRun_data() {
    QTest::addColumn<QString>("seconds"); // how long the writer runs
    QTest::addColumn<int>("growFor");     // size polls before which the output grows
    QTest::addColumn<int>("steps");
    // The bytes there at the end count as growth once.
    QTest::newRow("run already over") << "0" << 0 << 1;
    QTest::newRow("output grows while it runs") << "1.2" << 3 << 3;
}

void MediaUnitsTest::waitStableEndsWithItsRun() {
    QFETCH(QString, seconds);
    QFETCH(int, growFor);
    QFETCH(int, steps);
    const QString path = work_->path("out.mp3");
    writeFile(path, QByteArray(100, 'x'));
    const FfmpegRun writer = startProgram("sleep", {seconds});
    const int exitPollsPerSizePoll =
        static_cast<int>(std::lround(kSizePollSeconds / kExitPollSeconds));
    int sleeps = 0;
    int stepsMade = 0;
    QElapsedTimer clock;
    clock.start();
    waitStable(path, writer, [&] { ++stepsMade; },
               {[&](double s) {
                    // Appends before each of the first growFor size polls.
                    if (++sleeps % exitPollsPerSizePoll == exitPollsPerSizePoll - 1 &&
                        sleeps / exitPollsPerSizePoll < growFor)
                        writeFile(path, QByteArray(7, 'x'), true);
                    QThread::msleep(static_cast<unsigned long>(s * 1000));
                },
                0});
    QCOMPARE(writer->state(), RunState::Succeeded);
    // Over within a poll of the run's end, never a whole old-style interval.
    QVERIFY2(clock.elapsed() < seconds.toDouble() * 1000 + 400,
             qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(stepsMade, steps);
}

void MediaUnitsTest::waitStableFailsWithItsWriter_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("bytes"); // -1: no output file
    QTest::newRow("writer failed") << "false" << 10;
    QTest::newRow("writer ended without the file") << "true" << -1;
    QTest::newRow("writer ended with an empty file") << "true" << 0;
}

void MediaUnitsTest::waitStableFailsWithItsWriter() {
    QFETCH(QString, program);
    QFETCH(int, bytes);
    const QString path = work_->path("out.ass");
    if (bytes >= 0)
        writeFile(path, QByteArray(bytes, 'x'));
    const FfmpegRun writer = startProgram(program, {});
    QCOMPARE(writer->wait(), program == "true" ? RunState::Succeeded : RunState::Failed);
    ScriptedSleep sleep;
    try {
        waitStable(path, writer, nullptr, {sleep.sleeper(), 100});
        QFAIL("the wait accepted what its writer left");
    } catch (const JobFailure &e) {
        QCOMPARE(e.kind(), FailureKind::MediaFailed);
    }
    QVERIFY(sleep.intervals.isEmpty());
    // What a failed writer wrote does not stay to pass for its output.
    if (program == "false")
        QVERIFY(!QFile::exists(path));
}

void MediaUnitsTest::waitStableGivesUpOnAStuckRun() {
    // The writer runs on without writing more: the bound ends the wait,
    // counted in the job's own (here scripted, instant) sleeps; the stuck run
    // is ended and what it had written is not left to pass for a result.
    const QString output = work_->path("half.mp3");
    writeFile(output, QByteArray(1000, 'x'));
    const FfmpegRun writer = startProgram("sleep", {"30"});
    ScriptedSleep sleep;
    QVERIFY_EXCEPTION_THROWN(waitStable(output, writer, nullptr, {sleep.sleeper(), 5}), JobFailure);
    double slept = 0;
    for (double s : sleep.intervals)
        slept += s;
    QVERIFY2(slept >= 5 && slept < 5.5, qPrintable(QString::number(slept)));
    QCOMPARE(writer->state(), RunState::Failed);
    QVERIFY(!QFile::exists(output));
}

void MediaUnitsTest::killffmpegEndsOnlyItsOwnRuns() {
    MediaRunner runner;
    runner.killffmpeg(); // an empty record: nothing to do
    const QStringList longRun{"-nostdin", "-loglevel", "error", "-re", "-f",   "lavfi", "-i",
                              "anullsrc", "-t",        "30",    "-f",  "null", "-"};
    const FfmpegRun ours = runner.runffmpeg(longRun);
    const FfmpegRun theirs = startProgram("ffmpeg", longRun);
    const FfmpegRun endedAlready = runner.runffmpeg({"-loglevel", "quiet", "-version"});
    QCOMPARE(endedAlready->wait(), RunState::Succeeded);
    QCOMPARE(ours->state(), RunState::Running);
    runner.killffmpeg();
    QVERIFY(ours->state() != RunState::Running);
    QCOMPARE(theirs->state(), RunState::Running);
    theirs->terminateAndWait();
}

// A descriptor this process left open to children (as libcurl leaves its
// kept connections) is closed in the child; the standard streams are not.
void MediaUnitsTest::childrenGetOnlyTheStandardStreams() {
    const int inheritable = ::open("/dev/null", O_RDONLY);
    QVERIFY(inheritable > 2);
    const auto isOpenInChild = [](int fd) {
        return ChildProcess::start("test", {"-e", "/proc/self/fd/" + QString::number(fd)})
                   ->wait() == RunState::Succeeded;
    };
    QVERIFY(isOpenInChild(2));
    QVERIFY(!isOpenInChild(inheritable));
    ::close(inheritable);
}

// A program killed outright (kill -9) takes its children with it: no
// ffmpeg goes on working for nobody.
void MediaUnitsTest::childrenDieWithTheProgram() {
    int report[2];
    QVERIFY(::pipe(report) == 0);
    const pid_t program = ::fork();
    if (program == 0) {
        const pid_t child = ChildProcess::start("sleep", {"30"})->pid();
        (void)!::write(report[1], &child, sizeof child);
        ::pause();
        ::_exit(0);
    }
    pid_t child = 0;
    QCOMPARE(::read(report[0], &child, sizeof child), ssize_t(sizeof child));
    ::close(report[0]);
    ::close(report[1]);
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    // Gone, or a zombie waiting for whoever adopted it to reap it.
    const auto running = [child] {
        QFile stat(QString("/proc/%1/stat").arg(child));
        return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z");
    };
    QTRY_VERIFY_WITH_TIMEOUT(!running(), 2000);
}

void MediaUnitsTest::runffmpegWithoutFfmpegOnPathFails() {
    const ScopedEnv path("PATH", work_->path().toLocal8Bit());
    MediaRunner runner;
    try {
        (void)runner.runffmpeg({"-version"});
        QFAIL("ffmpeg started without being on PATH");
    } catch (const JobFailure &e) {
        QCOMPARE(e.kind(), FailureKind::FfmpegMissing);
    }
}

void MediaUnitsTest::playingTimeOfThePauseClips_data() {
    QTest::addColumn<QString>("clip");
    QTest::addColumn<double>("seconds");
    QTest::newRow("1s") << "system/1s.mp3" << 1.0;
    QTest::newRow("2s") << "system/2s.mp3" << 2.0;
    QTest::newRow("3s") << "system/3s.mp3" << 3.0;
}

void MediaUnitsTest::playingTimeOfThePauseClips() {
    QFETCH(QString, clip);
    QFETCH(double, seconds);
    const double t = getLenTime(work_->path(clip));
    QVERIFY2(qAbs(t - seconds) <= 0.030, qPrintable(QString::number(t)));
}

void MediaUnitsTest::playingTimeOfWhatIsNoMp3() {
    QVERIFY_EXCEPTION_THROWN(getLenTime(work_->path("missing.mp3")), std::runtime_error);
    writeFile(work_->path("empty.mp3"), QByteArray(0, 'x'));
    QVERIFY_EXCEPTION_THROWN(getLenTime(work_->path("empty.mp3")), std::runtime_error);
    QFile text(work_->path("text.mp3"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("这不是声音文件，只是一些文字。\n");
    text.close();
    QVERIFY_EXCEPTION_THROWN(getLenTime(work_->path("text.mp3")), std::runtime_error);
}

void MediaUnitsTest::workPathTurnsBackslashesIntoDoubleSlashes() {
    QCOMPARE(workPathFrom("C:\\a\\b"), QString("C://a//b"));
    QCOMPARE(workPathFrom("C:\\tools\\tts") + "/语音", QString("C://tools//tts/语音"));
    QCOMPARE(WorkLayout("C://tools//tts").speech(), QString("C://tools//tts/语音"));
}

void MediaUnitsTest::removeImgAndRemovevd() {
    removeImg(work_->path("no-such-folder"));
    QVERIFY(!QFile::exists(work_->path("no-such-folder")));
    QVERIFY(QDir().mkpath(work_->path("tree/inner")));
    writeFile(work_->path("tree/inner/a.mp3"), QByteArray(5, 'x'));
    removeImg(work_->path("tree"));
    QVERIFY(!QFile::exists(work_->path("tree")));

    writeFile(work_->path("a.mp3"), QByteArray(5, 'x'));
    CapturedOutput output;
    removevd(work_->path("a.mp3"));
    removevd(work_->path("gone.mp3"));
    const QByteArray printed = output.finish();
    QVERIFY(!QFile::exists(work_->path("a.mp3")));
    QCOMPARE(printed, "not found" + work_->path("gone.mp3").toUtf8() + "\n");
}

void MediaUnitsTest::resetFolderEmptiesIt() {
    QVERIFY(QDir().mkpath(work_->path("cache")));
    writeFile(work_->path("cache/1.mp3"), QByteArray(5, 'x'));
    resetFolder(work_->path("cache"));
    QVERIFY(QDir(work_->path("cache")).isEmpty());
    resetFolder(work_->path("cache2"));
    QVERIFY(QDir(work_->path("cache2")).exists());
}

void MediaUnitsTest::loudnessMeterAgreesWithFfmpeg_data() {
    QTest::addColumn<QString>("source"); // an ffmpeg lavfi source
    QTest::addColumn<QString>("format"); // -ar and -ac
    QTest::newRow("a 1 kHz tone, mono at 8 kHz") << "sine=frequency=1000:duration=6"
                                                 << "8000 1";
    // Peaks between samples far above the samples themselves.
    QTest::newRow("a tone near the top of 8 kHz") << "sine=frequency=3700:duration=6"
                                                  << "8000 1";
    // Seeded: unseeded noise differs from run to run, and one run in many
    // holds a lone peak that the two meters' interpolators read 0.7 dB apart.
    QTest::newRow("speech-like bursts and silences, stereo at 24 kHz")
        << "anoisesrc=color=pink:duration=8:amplitude=0.3:seed=1,"
           "volume='if(lt(mod(t,2),1),1,0.001)':eval=frame"
        << "24000 2";
    QTest::newRow("a low tone at 44.1 kHz") << "sine=frequency=100:duration=6"
                                            << "44100 2";
}

// The meter (libebur128 over libmpg123's decoding) measures what ffmpeg's
// ebur128 measures: the integrated loudness within 0.3 LU and the true peak
// within 0.5 dB.
void MediaUnitsTest::loudnessMeterAgreesWithFfmpeg() {
    QFETCH(QString, source);
    QFETCH(QString, format);
    const QString mp3 = work_->path("sound.mp3");
    QVERIFY(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                         "-i", source, "-ar", format.section(' ', 0, 0), "-ac",
                                         format.section(' ', 1, 1), "-q:a", "2", mp3}) == 0);
    const Loudness ours = meterMp3(mp3, [](double) {});
    const R128 ffmpeg = measureR128(mp3);
    const QString figures = QString("ours %1 LUFS %2 dBTP, ffmpeg %3 LUFS %4 dBTP")
                                .arg(ours.integrated)
                                .arg(ours.truePeak)
                                .arg(ffmpeg.integrated)
                                .arg(ffmpeg.truePeak);
    QVERIFY2(qAbs(ours.integrated - ffmpeg.integrated) <= 0.3, qPrintable(figures));
    QVERIFY2(qAbs(ours.truePeak - ffmpeg.truePeak) <= 0.5, qPrintable(figures));
}

namespace {

// A sound made in the test: interleaved samples, channels and rate.
struct Sound {
    std::vector<float> samples;
    int channels = 1;
    long rate = 24000;
};

// Quiet noise (seeded), channel by channel.
Sound quietNoise(int channels, long rate, double seconds, float amplitude) {
    Sound sound{{}, channels, rate};
    quint32 seed = 12345;
    for (long i = 0; i < static_cast<long>(seconds * rate) * channels; ++i) {
        seed = seed * 1664525u + 1013904223u;
        sound.samples.push_back(amplitude * (static_cast<float>(seed >> 8) / (1 << 24) - 0.5f));
    }
    return sound;
}

} // namespace

void MediaUnitsTest::truePeakNearLoudSamplesIsTheWholeStreams_data() {
    QTest::addColumn<QString>("sound");
    QTest::addColumn<int>("block"); // frames given at a time; 0 for all at once
    for (const QString sound :
         {"speech", "a lone click in quiet noise", "louder and louder",
          "loudest in the last frames", "stereo, loud on the right",
          "a peak its quiet neighbours build", "a burst near the top across a block's edge"}) {
        for (const int block : {7, 1152, 0})
            QTest::newRow(qPrintable(QString("%1, blocks of %2").arg(sound).arg(block)))
                << sound << block;
    }
}

// libebur128 fed only around the samples that could lift a point between
// samples to the peak found so far measures what it measures over the whole
// stream, however the stream comes in.
void MediaUnitsTest::truePeakNearLoudSamplesIsTheWholeStreams() {
    QFETCH(QString, sound);
    QFETCH(int, block);
    Sound made;
    if (sound == "speech") {
        decodeMp3(
            QString(TALVORIN_SOURCE_DIR) + "/tests/data/aac-overshoot.mp3",
            [&](const float *samples, size_t frames, int channels, long rate) {
                made.channels = channels;
                made.rate = rate;
                made.samples.insert(made.samples.end(), samples, samples + frames * channels);
            },
            [](double) {});
    } else if (sound == "stereo, loud on the right") {
        made = quietNoise(2, 44100, 3, 0.02f);
        for (size_t frame = 50000; frame < 50400; ++frame)
            made.samples[2 * frame + 1] = 0.7f * std::sin(0.9f * static_cast<float>(frame));
    } else {
        made = quietNoise(1, 24000, 4, 0.02f);
        std::vector<float> &s = made.samples;
        if (sound == "a lone click in quiet noise") {
            s[50001] = 0.9f;
            s[50002] = -0.9f;
        } else if (sound == "louder and louder") {
            for (size_t i = 0; i < s.size(); ++i)
                s[i] = static_cast<float>(i) / s.size() * 0.9f * std::sin(0.3f * i);
        } else if (sound == "a peak its quiet neighbours build") {
            // A burst sets the peak found. Later, between two louder
            // samples, a point rises over it, helped by samples either side
            // each too quiet to reach it alone: their signs alternate as the
            // interpolator's taps do, so that a dozen frames away they still
            // add to it.
            for (size_t i = 5000; i < 5100; ++i)
                s[i] = 0.5f * std::sin(0.2f * i);
            for (size_t i = 60000; i < 60042; ++i)
                s[i] = (i < 60020) == (i % 2 == 1) ? -0.13f : 0.13f;
            s[60020] = s[60021] = 0.4f;
        } else if (sound == "loudest in the last frames") {
            s[s.size() - 3] = 0.8f;
            s[s.size() - 2] = -0.8f;
            s[s.size() - 1] = 0.8f;
        } else {
            for (size_t i = 1152 * 20 - 50; i < 1152 * 20 + 50; ++i)
                s[i] = 0.5f * std::sin(3.1f * i);
        }
    }
    const size_t frames = made.samples.size() / made.channels;

    ebur128_state *whole = ebur128_init(made.channels, made.rate, EBUR128_MODE_TRUE_PEAK);
    QVERIFY(whole);
    QCOMPARE(ebur128_add_frames_float(whole, made.samples.data(), frames), int(EBUR128_SUCCESS));
    double expected = 0;
    for (int c = 0; c < made.channels; ++c) {
        double peak = 0;
        ebur128_true_peak(whole, c, &peak);
        expected = std::max(expected, peak);
    }
    ebur128_destroy(&whole);
    for (float sample : made.samples)
        expected = std::max(expected, static_cast<double>(std::abs(sample)));

    TruePeak near(made.channels, made.rate);
    const size_t step = block > 0 ? block : frames;
    for (size_t at = 0; at < frames; at += step)
        near.add(made.samples.data() + at * made.channels, std::min(step, frames - at));
    QVERIFY2(
        qAbs(near.peak() - expected) <= 1e-6 * expected,
        qPrintable(QString("%1 against %2").arg(near.peak(), 0, 'g', 9).arg(expected, 0, 'g', 9)));
}

void MediaUnitsTest::resamplingInBlocksIsResamplingAtOnce_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("channels");
    QTest::newRow("JD's 24 kHz to the speech rate") << 24000 << 22050 << 1;
    QTest::newRow("8 kHz up to the speech rate") << 8000 << 22050 << 1;
    QTest::newRow("stereo music to the mix rate") << 48000 << 44100 << 2;
}

// A stream fed in uneven blocks comes out sample for sample as the whole
// does, as long as the input lasted, its level kept: nothing is lost or
// repeated where blocks meet or where the resampler's output fills.
void MediaUnitsTest::resamplingInBlocksIsResamplingAtOnce() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, channels);
    const size_t frames = static_cast<size_t>(from) * 3;
    std::vector<float> tone(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * static_cast<float>(
                             std::sin(2 * M_PI * 440 * static_cast<double>(i / channels) / from));
    std::vector<float> whole;
    Resampler(channels, from, to).process(tone.data(), frames, &whole, true);
    std::vector<float> blocks;
    Resampler resampler(channels, from, to);
    size_t at = 0;
    for (size_t step = 7; at < frames; step = step * 3 + 1) {
        const size_t count = std::min(step, frames - at);
        resampler.process(tone.data() + at * channels, count, &blocks, at + count == frames);
        at += count;
    }
    QCOMPARE(blocks.size(), whole.size());
    QVERIFY(blocks == whole);
    const double expected = static_cast<double>(frames) * to / from;
    QVERIFY2(
        std::abs(static_cast<double>(whole.size() / channels) - expected) <= 1,
        qPrintable(QString("%1 frames, %2 expected").arg(whole.size() / channels).arg(expected)));
    double sum = 0;
    for (size_t i = whole.size() / 3; i < whole.size() * 2 / 3; ++i)
        sum += static_cast<double>(whole[i]) * whole[i];
    const double rms = std::sqrt(sum / static_cast<double>(whole.size() / 3));
    QVERIFY2(std::abs(rms - 0.5 / std::sqrt(2)) < 0.005, qPrintable(QString::number(rms)));
}

void MediaUnitsTest::voicedSpansJoinShortPauses() {
    // 10 ms windows: 0.2 s of sound, a 0.3 s pause, 0.5 s of sound, a 1 s
    // pause, 0.1 s of sound; one quiet window stands for noise under the floor.
    QVector<float> levels;
    const auto add = [&levels](int windows, float db) {
        levels.insert(levels.size(), windows, db);
    };
    add(20, -20);
    add(30, -90);
    add(50, -25);
    add(100, -90);
    add(1, -62);
    add(10, -22);
    const QList<TimeSpan> spans = voicedSpans(levels, 0.01, 0.6);
    QCOMPARE(spans.size(), 2);
    QVERIFY(qAbs(spans[0].from - 0.0) < 1e-9 && qAbs(spans[0].to - 1.0) < 1e-9);
    QVERIFY(qAbs(spans[1].from - 2.01) < 1e-9 && qAbs(spans[1].to - 2.11) < 1e-9);
    QVERIFY(voicedSpans(QVector<float>(100, -200), 0.01, 0.6).isEmpty());
}

void MediaUnitsTest::breaksFallOnPauses_data() {
    QTest::addColumn<QString>("voiced"); // seconds of tone "from-to", silence elsewhere
    QTest::addColumn<QList<double>>("shares");
    QTest::addColumn<QList<double>>("ends"); // seconds
    // 9.2 s in all; a share s is expected at 0.1 + s * 8.9 s (the sound's
    // first onset and last offset are 0.1 s and 9.0 s).
    QTest::newRow("two ends on two clear pauses, the shares 0.3 s off")
        << "0.1-3.0 3.4-5.9 6.3-9.0" << QList<double>{0.315, 0.708} << QList<double>{3.2, 6.1};
    QTest::newRow("a pause missing: that end shared between its neighbours")
        << "0.1-3.0 3.4-9.0" << QList<double>{0.30, 0.65} << QList<double>{3.2, 6.1};
    QTest::newRow("a short pause nearer the share loses to the sentence's long one")
        << "0.1-2.4 2.5-3.0 3.6-9.0" << QList<double>{0.303} << QList<double>{3.3};
    QTest::newRow("a long pause inside a sentence, far from every end")
        << "0.1-3.0 3.4-5.0 6.0-9.0" << QList<double>{0.33} << QList<double>{3.2};
    QTest::newRow("two ends near one pause: the nearer takes it, the other stays before")
        << "0.1-4.0 4.4-9.0" << QList<double>{0.45, 0.47} << QList<double>{4.03, 4.2};
    QTest::newRow("no pause at all: the character share of the sound")
        << "0.1-9.0" << QList<double>{0.25, 0.5} << QList<double>{2.325, 4.55};
}

// Where a request's breaks (here its sentence ends) fall in its own audio:
// tones for speech, silence for pauses, encoded and decoded as a service's
// MP3 is.
void MediaUnitsTest::breaksFallOnPauses() {
    QFETCH(QString, voiced);
    QFETCH(QList<double>, shares);
    QFETCH(QList<double>, ends);
    QStringList stretches;
    for (const QString &stretch : voiced.split(' '))
        stretches << QString("between(t\\,%1\\,%2)")
                         .arg(stretch.section('-', 0, 0), stretch.section('-', 1, 1));
    const QString mp3 = work_->path("request.mp3");
    QVERIFY(
        QProcess::execute(
            "ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       "aevalsrc=0.4*sin(2*PI*220*t)*(" + stretches.join('+') + "):s=16000:d=9.2",
                       "-b:a", "48k", mp3}) == 0);
    const QList<double> found = breakTimes(mp3, shares, [](double) {});
    QCOMPARE(found.size(), ends.size());
    for (int k = 0; k < ends.size(); ++k)
        QVERIFY2(
            qAbs(found[k] - ends[k]) <= 0.06,
            qPrintable(QString("end %1 at %2 s, wanted %3 s").arg(k).arg(found[k]).arg(ends[k])));
}

void MediaUnitsTest::ffmpegInTheProcessDecodesAsTheProgram_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("made");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    const QStringList sine{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "2"};
    QTest::newRow("an MP3 at its own rate")
        << "a.mp3" << sine + QStringList{"-ar", "22050"} << 1 << 22050;
    QTest::newRow("stereo music resampled")
        << "m.m4a" << sine + QStringList{"-ac", "2"} << 2 << 44100;
    QTest::newRow("mono up to stereo") << "m.wav" << sine << 2 << 44100;
    QTest::newRow("down to another rate") << "d.ogg" << sine << 1 << 22050;
    // A name FFmpeg would otherwise take for a protocol is a file's name.
    QTest::newRow("a name like a protocol") << "concat:a.mp3" << sine << 1 << 22050;
}

void MediaUnitsTest::ffmpegInTheProcessDecodesAsTheProgram() {
    QFETCH(QString, name);
    QFETCH(QStringList, made);
    QFETCH(int, channels);
    QFETCH(int, rate);
    const QString path = work_->path(name);
    QVERIFY(ffmpegFixture(path, made));
    const QVector<float> expected = decodeInterleaved("file:" + path, channels, rate);
    QVERIFY(expected.size() > rate);
    MediaContext ctx;
    FfmpegPcm pcm(ctx, {path}, channels, rate);
    const QVector<float> decoded = readAll(pcm, channels);
    QCOMPARE(decoded.size(), expected.size());
    float worst = 0;
    for (int i = 0; i < decoded.size(); ++i)
        worst = std::max(worst, std::abs(decoded[i] - expected[i]));
    QVERIFY2(worst < 1e-6f, qPrintable(QString::number(worst)));
}

void MediaUnitsTest::ffmpegInTheProcessLoopsAndStops() {
    const QString path = work_->path("m.wav");
    QVERIFY(ffmpegFixture(path, {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t",
                                 "0.5", "-af", "volume=enable='lt(t,0.1)':volume=0"}));
    MediaContext ctx;
    FfmpegPcm once(ctx, {path}, 1, 8000);
    const QVector<float> pass = readAll(once, 1);
    QCOMPARE(pass.size(), 4000);
    FfmpegPcm looped(ctx, {path, true}, 1, 8000);
    const QVector<float> three = readAll(looped, 1, 12000);
    QCOMPARE(three.mid(0, 4000), pass);
    QCOMPARE(three.mid(4000, 4000), pass);
    QCOMPARE(three.mid(8000, 4000), pass);
    FfmpegPcm first(ctx, {path, true, 0.7}, 1, 8000);
    QCOMPARE(readAll(first, 1).size(), 5600);
}

void MediaUnitsTest::ffmpegInTheProcessFailsOnWhatIsNoSound_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("no such file") << "gone.mp3" << QByteArray();
    QTest::newRow("a text") << "text.mp3" << QByteArray("这不是音乐。\n");
    QTest::newRow("a picture only") << "picture.mp4" << QByteArray();
}

void MediaUnitsTest::ffmpegInTheProcessFailsOnWhatIsNoSound() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString path = work_->path(name);
    if (!bytes.isEmpty())
        writeFile(path, bytes);
    if (name == "picture.mp4")
        QVERIFY(ffmpegFixture(path, {"-f", "lavfi", "-i", "testsrc=size=64x64:rate=5", "-t", "1",
                                     "-pix_fmt", "yuv420p"}));
    MediaContext ctx;
    FfmpegPcm pcm(ctx, {path, true}, 1, 8000);
    float sample = 0;
    try {
        (void)pcm.read(&sample, 1);
        QFAIL("read what is no sound");
    } catch (const JobFailure &e) {
        QCOMPARE(e.kind(), FailureKind::MediaFailed);
    }
}
QTEST_GUILESS_MAIN(MediaUnitsTest)
#include "tst_mediaunits.moc"
