#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <sys/types.h>

enum class RunState { Running, Succeeded, Failed };

// A child program started directly with an argument list (looked up on PATH,
// no shell), inheriting the working directory and the standard streams.
class ChildProcess {
public:
    // Throws std::runtime_error when the program cannot be started.
    static std::shared_ptr<ChildProcess> start(const QString &program, const QStringList &args);
    ~ChildProcess();

    RunState state();
    // Blocks until the child has ended; returns its final state.
    RunState wait();
    // Ends a child that still runs (SIGKILL) and waits for it.
    void terminateAndWait();

private:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    RunState settle(int waitOptions);

    const pid_t pid_;
    std::mutex mutex_;
    bool reaped_ = false;
    bool succeeded_ = false;
};
