/*
 * Starts a child program and tells whether it runs, succeeded or failed. State queries, waits and
 * the destructor all pass through settle, which holds the mutex around waitpid. The first call
 * that reaps the child stores the outcome, and later calls answer from it.
 */
#include "childprocess.h"

#include <cerrno>
#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <vector>

extern char **environ;

std::shared_ptr<ChildProcess> ChildProcess::start(const QString &program, const QStringList &args) {
    std::vector<QByteArray> storage;
    storage.push_back(program.toLocal8Bit());
    for (const QString &a : args)
        storage.push_back(a.toLocal8Bit());
    // These pointers lead into storage, which must stay unchanged until posix_spawnp returns.
    std::vector<char *> argv;
    for (QByteArray &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0)
        throw std::runtime_error("cannot start " + program.toStdString() + ": " +
                                 std::strerror(rc));
    return std::shared_ptr<ChildProcess>(new ChildProcess(pid));
}

ChildProcess::~ChildProcess() {
    // A child still running is left alone; one that has ended is reaped so it
    // does not linger as a zombie.
    settle(WNOHANG);
}

RunState ChildProcess::settle(int waitOptions) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!reaped_) {
        int status = 0;
        pid_t r;
        do {
            r = waitpid(pid_, &status, waitOptions);
        } while (r < 0 && errno == EINTR);
        if (r == 0)
            return RunState::Running;
        // Once reaped, the pid may belong to another process, so waitpid must not be asked about
        // it again.
        reaped_ = true;
        // An exit code other than 0, an end by a signal and a waitpid error all count as failure.
        succeeded_ = r == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return succeeded_ ? RunState::Succeeded : RunState::Failed;
}

RunState ChildProcess::state() {
    return settle(WNOHANG);
}

RunState ChildProcess::wait() {
    return settle(0);
}

void ChildProcess::terminateAndWait() {
    if (state() != RunState::Running)
        return;
    kill(pid_, SIGKILL);
    wait();
}
