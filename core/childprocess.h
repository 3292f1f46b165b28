#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <sys/types.h>

enum class RunState { Running, Succeeded, Failed };

// A child program started directly with an argument list (looked up on PATH,
// no shell), in the given working directory (the caller's when empty),
// inheriting standard output and error. Its standard input is empty, so no
// child can ever sit waiting on a question.
class ChildProcess {
public:
    // Throws std::system_error (with the errno of the failed start) when the
    // program cannot be started.
    // With discardOutput its standard output and error go to /dev/null.
    static std::shared_ptr<ChildProcess> start(const QString &program, const QStringList &args,
                                               const QString &workingDirectory = QString(),
                                               bool discardOutput = false);
    // A child that still runs is not stopped; it is reaped in the background
    // when it ends, so it never lingers as a zombie.
    ~ChildProcess();

    RunState state();
    // Blocks until the child has ended; returns its final state.
    [[nodiscard]] RunState wait();
    // Ends a child that still runs (SIGKILL) and waits for it.
    void terminateAndWait();

private:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    // Collects the child's status if it has ended (or, with 0, once it ends);
    // the caller holds mutex_.
    RunState settleLocked(int waitOptions);

    const pid_t pid_;
    std::mutex mutex_;
    bool reaped_ = false;
    bool succeeded_ = false;
};
