/*
 * Gives tests a private working directory and environment, runs jobs in it, and records what they
 * report. JobHarness hands each job a context whose callbacks append to lists under mutex_, and
 * the getters copy those lists under the same lock, so they can be read while a job runs. The
 * context points back into the harness, which must outlive the job. Directory, environment and
 * output descriptors belong to the whole process; WorkDir, ScopedEnv and CapturedOutput change
 * them and put them back when destroyed.
 */
#include "support/jobharness.h"

#include "app/windowtext.h"
#include "core/workfolders.h"
#include "jobs/speechfolder.h"
#include "tts/speechcache.h"
#include "tts/synthworkers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace talvorin::testsupport {

// The old directory is noted before the change. The two variables send the user's cache and
// configuration into the temporary directory, so a test neither reads nor alters the real ones.
WorkDir::WorkDir()
    : previous_(QDir::currentPath()),
      cache_("XDG_CACHE_HOME", dir_.filePath("user-cache").toLocal8Bit()),
      config_("XDG_CONFIG_HOME", dir_.filePath("user-config").toLocal8Bit()) {
    if (!dir_.isValid() ||
        QProcess::execute(
            "cp", {"-r", QStringLiteral(TALVORIN_SOURCE_DIR "/system"), dir_.path()}) != 0 ||
        !QDir::setCurrent(dir_.path()))
        qFatal("cannot prepare a working directory with a copy of system/");
}

// This body runs before the members are destroyed, so the process has left the directory by the
// time dir_ goes.
WorkDir::~WorkDir() {
    QDir::setCurrent(previous_);
}

QString WorkDir::path(const QString &relative) const {
    return relative.isEmpty() ? dir_.path() : dir_.filePath(relative);
}

// A null value removes the variable, while an empty one sets it to nothing. wasSet_ keeps the same
// difference for the old value, which qgetenv alone does not show.
ScopedEnv::ScopedEnv(const char *name, const QByteArray &value)
    : name_(name), previous_(qgetenv(name)), wasSet_(qEnvironmentVariableIsSet(name)) {
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

ScopedEnv::~ScopedEnv() {
    if (wasSet_)
        qputenv(name_.constData(), previous_);
    else
        qunsetenv(name_.constData());
}

tts::SpeechCache *JobHarness::sharedCache_ = nullptr;

// The statics are made on the first call and shared by later ones. The folder is declared first,
// so at exit it is destroyed after the cache that uses it.
void JobHarness::shareOneSpeechCache() {
    static QTemporaryDir folder;
    static tts::SpeechCache cache(folder.path(), 512 * 1024 * 1024);
    sharedCache_ = &cache;
}

// Each progress value and its time are added under one lock, so equal indexes in the two lists
// belong together. Times are in milliseconds from the end of construction.
JobHarness::JobHarness(const tts::ServiceSettings &settings, double pauseScale, bool quietFfmpeg)
    : runner(quietFfmpeg), pauseScale_(pauseScale), settings_(settings),
      channel_([this](int value) {
          QMutexLocker lock(&mutex_);
          progress_ << value;
          progressTimes_ << clock_.elapsed();
      }) {
    clock_.start();
}

// Notes the pause asked for but waits the scaled one: 2 s at a scale of 0.01 is listed as 2 and
// lasts 0.02 s. The lock is let go before waiting, so other threads can go on recording.
core::Sleeper JobHarness::sleeper() {
    return [this](double seconds) {
        {
            QMutexLocker lock(&mutex_);
            sleeps_ << seconds;
        }
        cancel.sleep(seconds * pauseScale_);
    };
}

// Built anew for each job; changes to the harness's settings count from the next call.
jobs::JobContext JobHarness::context() {
    // Makes a callback that appends to the given list, which must be a member of this harness.
    const auto note = [this](QStringList *texts) {
        return [this, texts](const QString &text) {
            QMutexLocker lock(&mutex_);
            *texts << text;
        };
    };
    // As a front end does with the settings it runs its jobs by.
    paces.setLimits(settings_);
    jobs::JobContext ctx;
    ctx.settings = settings_;
    ctx.media.work = core::WorkLayout(core::workPath());
    ctx.media.runner = &runner;
    ctx.media.progress = &channel_;
    ctx.media.sleep = sleeper();
    // Noted in the window's words, which the tests compare.
    ctx.media.showLength = [note, this](const QString &length) {
        note (&lengths_)(app::windowSuggestedLengthText(length));
    };
    // The text is recorded before onStage runs, and the lock is free by then, so the hook may call
    // stageTexts() and find the new stage in it.
    ctx.media.showStage = [this, note](const core::StageReport &stage) {
        const QString text = app::windowText(stage);
        note (&stages_)(text);
        if (onStage)
            onStage(text);
    };
    ctx.play = note(&played_);
    ctx.showStatus = [note, this](const jobs::DoneNotice &notice) {
        note (&statusTexts_)(app::windowText(notice));
    };
    ctx.cancel = &cancel;
    ctx.speechCache = speechCache;
    ctx.paces = &paces;
    // As the window: diagnostics on standard output, worker lines on standard error.
    ctx.diagnostic = [](const QString &line) { std::printf("%s\n", qPrintable(line)); };
    ctx.log = [](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    return ctx;
}

// Copies mix, pronunciations and loudness as they are now; a test sets them before the call.
jobs::SaveRequest JobHarness::saveRequest(const jobs::JobInputs &inputs) const {
    jobs::SaveRequest request = jobs::saveRequestOf(inputs);
    request.mix = mix;
    request.making = {pronunciations, loudness};
    return request;
}

jobs::PreviewRequest JobHarness::previewRequest(const jobs::JobInputs &inputs) const {
    jobs::PreviewRequest request = jobs::previewRequestOf(inputs);
    request.making = {pronunciations, loudness};
    return request;
}

jobs::SaveResult JobHarness::save(const jobs::JobInputs &inputs) {
    return jobs::mainx(context(), saveRequest(inputs));
}

jobs::PreviewResult JobHarness::preview(const jobs::JobInputs &inputs) {
    return jobs::langdu(context(), previewRequest(inputs));
}

// Looks in the speech folder of the current work path at the moment of the call, so the speech to
// merge has to be there already.
jobs::MergeRequest JobHarness::mergeRequest(const QString &video,
                                            const jobs::BackgroundChoice &background) const {
    const jobs::MergeSources sources =
        jobs::pickMergeSources(core::WorkLayout(core::workPath()).speech());
    jobs::MergeRequest request;
    request.speech = sources.speech;
    request.subtitles = sources.subtitles;
    request.videoPath = video;
    request.background = background;
    request.fit = videoFit;
    request.style = subtitles;
    request.loudness = loudness;
    return request;
}

QStringList JobHarness::statusTexts() const {
    QMutexLocker lock(&mutex_);
    return statusTexts_;
}

QList<int> JobHarness::progressValues() const {
    QMutexLocker lock(&mutex_);
    return progress_;
}

// Entry i is the time of entry i of progressValues().
QList<qint64> JobHarness::progressTimes() const {
    QMutexLocker lock(&mutex_);
    return progressTimes_;
}

QStringList JobHarness::lengthTexts() const {
    QMutexLocker lock(&mutex_);
    return lengths_;
}

QStringList JobHarness::stageTexts() const {
    QMutexLocker lock(&mutex_);
    return stages_;
}

QList<double> JobHarness::sleeps() const {
    QMutexLocker lock(&mutex_);
    return sleeps_;
}

QStringList JobHarness::played() const {
    QMutexLocker lock(&mutex_);
    return played_;
}

// Works on descriptors 1 and 2, so output of child processes that inherit them is caught too. The
// flushes send text already buffered to its old target instead of the file.
CapturedOutput::CapturedOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    const QByteArray file = dir_.filePath("output.txt").toLocal8Bit();
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Copies of the old targets, kept so that finish() can restore them.
    savedOut_ = ::dup(1);
    savedErr_ = ::dup(2);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::close(fd);
}

// Restores the output even when a test leaves early without calling finish().
CapturedOutput::~CapturedOutput() {
    finish();
}

// Safe to repeat: once savedOut_ is -1, a call just returns the text already read.
QByteArray CapturedOutput::finish() {
    if (savedOut_ < 0)
        return text_;
    // Flushed while the descriptors still lead to the file; after the switch, the last buffered
    // lines would miss it.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut_, 1);
    ::dup2(savedErr_, 2);
    ::close(savedOut_);
    ::close(savedErr_);
    savedOut_ = savedErr_ = -1;
    QFile file(dir_.filePath("output.txt"));
    if (file.open(QIODevice::ReadOnly))
        text_ = file.readAll();
    // Show the captured lines too, so a failing run can be read in the log.
    std::fwrite(text_.constData(), 1, static_cast<size_t>(text_.size()), stderr);
    return text_;
}

// Bare names in name order, without the folder; an empty suffix matches every file.
QStringList filesIn(const QString &folder, const QString &suffix) {
    QStringList names;
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        if (name.endsWith(suffix))
            names << name;
    }
    return names;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
QString readText(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Replaces the contents unless append is set. A failed or short write ends the test program, so no
// test goes on with a partial file.
void writeFile(const QString &path, const QByteArray &bytes, bool append) {
    QFile f(path);
    if (!f.open(append ? QIODevice::Append : QIODevice::WriteOnly) ||
        f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace talvorin::testsupport
