#include "core/childprocess.h"

#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace talvorin::core {

namespace {

// Everything the child needs, prepared before the fork: between fork and
// exec a threaded program may only make async-signal-safe calls.
struct Launch {
    std::vector<QByteArray> storage;
    std::vector<char *> argv;
    QByteArray executable;
    QByteArray directory;
    QByteArray outputFile;
    bool discardOutput = false;
    pid_t parent = 0;
};

// The child tells the parent why it could not exec, and ends.
[[noreturn]] void failInChild(int reportFd) {
    const int error = errno;
    (void)!write(reportFd, &error, sizeof error);
    _exit(127);
}

// Runs in the child: sets up its streams, directory and death signal, then
// execs. Any failure is written as an errno to the report pipe.
[[noreturn]] void becomeChild(const Launch &launch, int reportFd) {
    const auto fail = [reportFd] { failInChild(reportFd); };
    // The parent's death kills the child; a parent already gone before this
    // line would never send it, so that case is looked at once more.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        fail();
    if (getppid() != launch.parent)
        _exit(127);
    const int nullIn = open("/dev/null", O_RDONLY);
    if (nullIn < 0 || dup2(nullIn, 0) < 0)
        fail();
    if (!launch.outputFile.isEmpty()) {
        const int out = open(launch.outputFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, 1) < 0)
            fail();
    }
    const bool outputTaken = !launch.outputFile.isEmpty();
    if (launch.discardOutput) {
        const int nullOut = open("/dev/null", O_WRONLY);
        if (nullOut < 0 || (!outputTaken && dup2(nullOut, 1) < 0) || dup2(nullOut, 2) < 0)
            fail();
    }
    // Every other descriptor goes, but the report pipe, which closes on exec.
    for (int fd = 3; fd < reportFd; ++fd)
        close(fd);
    if (syscall(SYS_close_range, reportFd + 1, ~0U, 0) != 0) {
        const long most = sysconf(_SC_OPEN_MAX);
        for (int fd = reportFd + 1; fd < most; ++fd)
            close(fd);
    }
    if (!launch.directory.isEmpty() && chdir(launch.directory.constData()) != 0)
        fail();
    execve(launch.executable.constData(), launch.argv.data(), environ);
    failInChild(reportFd);
}

} // namespace

std::shared_ptr<ChildProcess> ChildProcess::start(const QString &program, const QStringList &args,
                                                  const ChildOptions &options) {
    const QString found = program.contains('/') ? program : QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        throw std::system_error(ENOENT, std::generic_category(),
                                "cannot start " + program.toStdString());
    Launch launch;
    launch.executable = QFile::encodeName(found);
    launch.storage.push_back(QFile::encodeName(program));
    for (const QString &a : args)
        launch.storage.push_back(a.toLocal8Bit());
    for (QByteArray &s : launch.storage)
        launch.argv.push_back(s.data());
    launch.argv.push_back(nullptr);
    launch.directory = QFile::encodeName(options.workingDirectory);
    launch.outputFile = QFile::encodeName(options.outputFile);
    launch.discardOutput = options.discardOutput;
    launch.parent = getpid();

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(),
                                "cannot start " + program.toStdString());
    const pid_t pid = fork();
    if (pid == 0)
        becomeChild(launch, report[1]);
    const int forkError = errno;
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        throw std::system_error(forkError, std::generic_category(),
                                "cannot start " + program.toStdString());
    }
    // The pipe closes on a successful exec; an errno in it means no exec.
    int childError = 0;
    ssize_t got;
    do {
        got = read(report[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    auto child = std::shared_ptr<ChildProcess>(new ChildProcess(pid));
    if (got == sizeof childError) {
        (void)child->wait();
        throw std::system_error(childError, std::generic_category(),
                                "cannot start " + program.toStdString());
    }
    return child;
}

ChildProcess::~ChildProcess() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (settleLocked(WNOHANG) == RunState::Running) {
        const pid_t pid = pid_;
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
}

RunState ChildProcess::settleLocked(int waitOptions) {
    if (!reaped_) {
        int status = 0;
        pid_t r;
        do {
            r = waitpid(pid_, &status, waitOptions);
        } while (r < 0 && errno == EINTR);
        if (r == 0)
            return RunState::Running;
        reaped_ = true;
        succeeded_ = r == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return succeeded_ ? RunState::Succeeded : RunState::Failed;
}

RunState ChildProcess::state() {
    std::lock_guard<std::mutex> lock(mutex_);
    return settleLocked(WNOHANG);
}

RunState ChildProcess::wait() {
    std::lock_guard<std::mutex> lock(mutex_);
    return settleLocked(0);
}

void ChildProcess::terminateAndWait() {
    // Checked and signalled under one lock: once reaped, the process id may
    // belong to somebody else, and it is never signalled again.
    std::lock_guard<std::mutex> lock(mutex_);
    if (settleLocked(WNOHANG) != RunState::Running)
        return;
    kill(pid_, SIGKILL);
    settleLocked(0);
}

} // namespace talvorin::core
