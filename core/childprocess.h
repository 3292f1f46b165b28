#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <sys/types.h>

namespace talvorin::core {

enum class RunState { Running, Succeeded, Failed };

// Where a child runs and where its output goes.
struct ChildOptions {
    // The caller's when empty.
    QString workingDirectory;
    // Standard output and error go to /dev/null.
    bool discardOutput = false;
    // Standard output goes to this file (created or emptied); standard error
    // as discardOutput says. Empty: as discardOutput says.
    QString outputFile;
};

// A child program started directly with an argument list (looked up on PATH,
// no shell), inheriting standard output and error unless told otherwise.
// Its standard input is empty, so no child can ever sit waiting on a
// question; it gets no other open file of ours (the speech services' kept
// connections are not its business); and it is killed when the thread that
// started it ends, even when this process is killed outright, so no ffmpeg
// outlives the program that wanted its output.
class ChildProcess {
public:
    // Throws std::system_error (with the errno of the failed start) when the
    // program cannot be found or started.
    static std::shared_ptr<ChildProcess> start(const QString &program, const QStringList &args,
                                               const ChildOptions &options = {});
    // A child that still runs is not stopped; it is reaped in the background
    // when it ends, so it never lingers as a zombie.
    ~ChildProcess();

    pid_t pid() const { return pid_; }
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

} // namespace talvorin::core
