#pragma once

#include "core/cancelflag.h"
#include "core/progresschannel.h"
#include "jobs/jobcontext.h"
#include "jobs/jobinputs.h"
#include "jobs/mergejob.h"
#include "jobs/previewjob.h"
#include "jobs/savejob.h"
#include "media/mediarunner.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace talvorin::testsupport {

// End-to-end jobs run their pauses and polls at this fraction of real time:
// the same code paths, without the waiting.
constexpr double kTestPauseScale = 0.05;

// Sets an environment variable (or unsets it, with a null value) and puts
// the earlier value back when it goes, also when a check failed first.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value);
    ~ScopedEnv();

private:
    QByteArray name_;
    QByteArray previous_;
    bool wasSet_;
};

// A fresh working directory holding a copy of system/, made current for the
// life of the object, with the user's own folders inside it. Ends the test program at once when the
// copy fails, as every later check would fail for that reason alone.
class WorkDir {
public:
    WorkDir();
    ~WorkDir();
    QString path(const QString &relative = QString()) const;

private:
    QTemporaryDir dir_;
    QString previous_;
    // The user's cache folder (the speech cache) and configuration folder (the
    // pronunciation dictionary) lie inside it while it lives.
    ScopedEnv cache_;
    ScopedEnv config_;
};

// Records what a job sends to the window.
class JobHarness {
public:
    // pauseScale: how long the job's pauses and polls last against real time.
    // quietFfmpeg: ffmpeg's own output is discarded (benchmarks print figures only).
    explicit JobHarness(const tts::ServiceSettings &settings, double pauseScale = kTestPauseScale,
                        bool quietFfmpeg = false);
    // A job's context whose work root is the current working directory.
    jobs::JobContext context();
    // The window's inputs as the window turns them into a save's or a
    // preview's request, with the harness's mix, loudness and dictionary.
    jobs::SaveRequest saveRequest(const jobs::JobInputs &inputs) const;
    jobs::PreviewRequest previewRequest(const jobs::JobInputs &inputs) const;
    // mainx and langdu in context() on those requests.
    jobs::SaveResult save(const jobs::JobInputs &inputs);
    jobs::PreviewResult preview(const jobs::JobInputs &inputs);
    // A merge of the newest speech in the work root's 语音 (as the window
    // takes it) onto the video or, with no video there, the background, with
    // the harness's subtitle style, fit and loudness. Throws JobFailure as
    // pickMergeSources does.
    jobs::MergeRequest mergeRequest(const QString &video,
                                    const jobs::BackgroundChoice &background = {}) const;
    // The job's sleep: scaled, and cut short by the cancel flag.
    core::Sleeper sleeper();
    QStringList statusTexts() const;
    QList<int> progressValues() const;
    // Milliseconds from the harness's creation to each progress value.
    QList<qint64> progressTimes() const;
    QStringList lengthTexts() const;
    QStringList played() const;
    // The stages the job said it was in, in order.
    QStringList stageTexts() const;
    // Every sleep the job asked for (seconds, before scaling), in order.
    QList<double> sleeps() const;
    media::MediaRunner runner;
    core::CancelFlag cancel;
    // What the requests take as their music levels and subtitle style.
    media::MixLevels mix;
    media::SubtitleStyle subtitles;
    // What the requests take as the loudness of what they make.
    media::LoudnessTarget loudness;
    // What the save and preview requests take as the user's dictionary.
    core::Pronunciations pronunciations;
    // How mergeRequest's footage shorter than the speech lasts as long.
    media::VideoFit videoFit = media::VideoFit::Loop;
    // Called (from the job's thread) with each stage the job enters, after
    // it is noted: a test can act at a given stage (stop the job there).
    std::function<void(const QString &)> onStage;
    // What context() hands the jobs as their speech cache; none unless a test
    // sets one or shares the program's.
    tts::SpeechCache *speechCache = sharedCache_;
    // The services' paces of the harness's jobs, as a front end keeps them.
    tts::ServicePaces paces;

    // Every harness made from now on hands its jobs one speech cache kept for
    // the whole test program: for tests whose saves only set the scene (a
    // merge's speech, a mix's voice), so that the same text is synthesised,
    // levelled and encoded once, not once per test. Tests that count
    // requests keep their own cache or none.
    static void shareOneSpeechCache();

private:
    static tts::SpeechCache *sharedCache_;
    double pauseScale_;
    mutable QMutex mutex_;
    QList<int> progress_;
    QList<qint64> progressTimes_;
    QElapsedTimer clock_;
    QStringList lengths_;
    QStringList played_;
    QStringList stages_;
    QList<double> sleeps_;
    QStringList statusTexts_;
    tts::ServiceSettings settings_;
    core::ProgressChannel channel_;
};

// Sends this process's standard output and error to a file while it lives.
class CapturedOutput {
public:
    CapturedOutput();
    ~CapturedOutput();
    // Restores the streams (if not yet) and returns what was written.
    QByteArray finish();

private:
    QTemporaryDir dir_;
    int savedOut_ = -1;
    int savedErr_ = -1;
    QByteArray text_;
};

// The whole file as UTF-8 text; empty when it cannot be read.
QString readText(const QString &path);
// Creates or replaces the file with these bytes (or appends them).
void writeFile(const QString &path, const QByteArray &bytes, bool append = false);

// Files of the folder whose names end with suffix, sorted.
QStringList filesIn(const QString &folder, const QString &suffix);

} // namespace talvorin::testsupport
