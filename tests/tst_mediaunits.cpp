// The media runner, the size-based wait, playing times and the work-folder
// operations, without a window and without real waiting where it can be helped.
#include "concatchunks.h"
#include "jobfailure.h"
#include "jobharness.h"
#include "lentime.h"
#include "mediarunner.h"
#include "waitstable.h"
#include "workfolders.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <functional>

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

} // namespace

class MediaUnitsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { work_.reset(new WorkDir); }
    void cleanup() { work_.reset(); }
    void waitStableFollowsTheSize_data();
    void waitStableFollowsTheSize();
    void waitStableGivesUpOnAFileThatNeverComes();
    void waitStableWaitsForTheWriterToEnd();
    void waitStableFailsWithItsWriter_data();
    void waitStableFailsWithItsWriter();
    void killffmpegEndsOnlyItsOwnRuns();
    void runffmpegWithoutFfmpegOnPathFails();
    void playingTimeOfThePauseClips_data();
    void playingTimeOfThePauseClips();
    void playingTimeOfWhatIsNoMp3();
    void waitLenTimeRereads_data();
    void waitLenTimeRereads();
    void workPathTurnsBackslashesIntoDoubleSlashes();
    void removeImgAndRemovevd();
    void resetFolderEmptiesIt();
    void concatArgumentList_data();
    void concatArgumentList();
    void countMp3ComparesTheSuffixExactly();

private:
    std::unique_ptr<WorkDir> work_;
};

void MediaUnitsTest::waitStableFollowsTheSize_data() {
    QTest::addColumn<int>("initialBytes"); // -1: no file at first
    QTest::addColumn<int>("growFor");      // sleeps that append bytes
    QTest::addColumn<int>("appearAfter");  // the file is created at this sleep (0: never late)
    QTest::addColumn<double>("interval");
    QTest::addColumn<int>("sleeps");
    QTest::addColumn<int>("steps");
    QTest::newRow("zero bytes at the first poll") << 0 << 0 << 0 << 1.0 << 0 << 0;
    QTest::newRow("complete file") << 500 << 0 << 0 << 2.5 << 1 << 1;
    QTest::newRow("growing file") << 10 << 3 << 0 << 1.0 << 4 << 4;
    QTest::newRow("file after three polls") << -1 << 0 << 3 << 3.0 << 4 << 1;
}

void MediaUnitsTest::waitStableFollowsTheSize() {
    QFETCH(int, initialBytes);
    QFETCH(int, growFor);
    QFETCH(int, appearAfter);
    QFETCH(double, interval);
    QFETCH(int, sleeps);
    QFETCH(int, steps);
    const QString path = work_->path("out.mp3");
    if (initialBytes >= 0)
        writeFile(path, QByteArray(initialBytes, 'x'));
    ScriptedSleep sleep;
    sleep.onSleep = [&](int n) {
        if (n <= growFor)
            writeFile(path, QByteArray(7, 'x'), true);
        if (n == appearAfter)
            writeFile(path, QByteArray(300, 'x'));
    };
    int stepCount = 0;
    waitStable(path, interval, [&] { ++stepCount; }, {sleep.sleeper(), nullptr, 0});
    QCOMPARE(sleep.intervals.size(), sleeps);
    for (double s : sleep.intervals)
        QCOMPARE(s, interval);
    QCOMPARE(stepCount, steps);
}

void MediaUnitsTest::waitStableGivesUpOnAFileThatNeverComes() {
    ScriptedSleep sleep;
    QVERIFY_EXCEPTION_THROWN(
        waitStable(work_->path("never.ass"), 1, nullptr, {sleep.sleeper(), nullptr, 5}),
        std::runtime_error);
    QCOMPARE(sleep.intervals.size(), 5);
}

void MediaUnitsTest::waitStableWaitsForTheWriterToEnd() {
    // The file is complete at once, but its writer goes on for a while: a
    // slow encoder can leave its output unchanged for longer than one poll.
    const QString path = work_->path("out.mp3");
    writeFile(path, QByteArray(1000, 'x'));
    const FfmpegRun writer = startProgram("sleep", {"0.6"});
    int sleeps = 0;
    waitStable(path, 0.05, nullptr,
               {[&](double s) {
                    ++sleeps;
                    QThread::msleep(static_cast<unsigned long>(s * 1000));
                },
                writer, 0});
    QCOMPARE(writer->state(), RunState::Succeeded);
    QVERIFY(sleeps > 2);
}

void MediaUnitsTest::waitStableFailsWithItsWriter_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("fileThere");
    QTest::newRow("writer failed") << "false" << true;
    QTest::newRow("writer ended without the file") << "true" << false;
}

void MediaUnitsTest::waitStableFailsWithItsWriter() {
    QFETCH(QString, program);
    QFETCH(bool, fileThere);
    const QString path = work_->path("out.ass");
    if (fileThere)
        writeFile(path, QByteArray(10, 'x'));
    const FfmpegRun writer = startProgram(program, {});
    QCOMPARE(writer->wait(), program == "true" ? RunState::Succeeded : RunState::Failed);
    ScriptedSleep sleep;
    QVERIFY_EXCEPTION_THROWN(waitStable(path, 1, nullptr, {sleep.sleeper(), writer, 100}),
                             std::runtime_error);
    QVERIFY(sleep.intervals.size() <= 1);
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

void MediaUnitsTest::waitLenTimeRereads_data() {
    QTest::addColumn<QList<double>>("reads");
    QTest::addColumn<double>("result");
    QTest::addColumn<int>("calls");
    QTest::newRow("always zero") << QList<double>{0.0} << 0.0 << 21;
    QTest::newRow("short then long") << QList<double>{0.4, 7.2} << 7.2 << 2;
    QTest::newRow("exactly one second") << QList<double>{1.0} << 1.0 << 1;
}

void MediaUnitsTest::waitLenTimeRereads() {
    QFETCH(QList<double>, reads);
    QFETCH(double, result);
    QFETCH(int, calls);
    int made = 0;
    const double t = waitLenTime("x.mp3", [&](const QString &) {
        return reads.at(std::min(made++, static_cast<int>(reads.size()) - 1));
    });
    QCOMPARE(t, result);
    QCOMPARE(made, calls);
}

void MediaUnitsTest::workPathTurnsBackslashesIntoDoubleSlashes() {
    QCOMPARE(workPathFrom("C:\\a\\b"), QString("C://a//b"));
    QCOMPARE(workPathFrom("C:\\tools\\tts") + "/语音", QString("C://tools//tts/语音"));
    QCOMPARE(workFolder("语音"), QDir::currentPath() + "/语音");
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

void MediaUnitsTest::concatArgumentList_data() {
    QTest::addColumn<int>("inputs");
    QTest::addColumn<QString>("graph");
    QTest::newRow("two") << 2 << "[0:0][1:0] concat=n=2:v=0:a=1 [a]";
    QTest::newRow("three") << 3 << "[0:0][1:0][2:0] concat=n=3:v=0:a=1 [a]";
}

void MediaUnitsTest::concatArgumentList() {
    QFETCH(int, inputs);
    QFETCH(QString, graph);
    QStringList paths;
    QStringList expected;
    for (int i = 1; i <= inputs; ++i) {
        paths << QString("/w d/ca\"che/%1.mp3").arg(i);
        expected << "-i" << paths.last();
    }
    expected << "-filter_complex" << graph << "-map"
             << "[a]"
             << "/w d/语音/1.mp3";
    QCOMPARE(concatArguments(paths, "/w d/语音/1.mp3"), expected);
}

void MediaUnitsTest::countMp3ComparesTheSuffixExactly() {
    for (const char *name : {"1.mp3", "2.mp3", "3.MP3", "4.mp3.part", "notes.txt"})
        writeFile(work_->path(name), QByteArray(1, 'x'));
    QCOMPARE(countMp3(work_->path()), 2);
}

QTEST_GUILESS_MAIN(MediaUnitsTest)
#include "tst_mediaunits.moc"
