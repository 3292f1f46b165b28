#include "childprocess.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <vector>

extern char **environ;

namespace {

// posix_spawn's helper objects, released however start() leaves.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    SpawnSetup() { posix_spawn_file_actions_init(&actions); }
    ~SpawnSetup() { posix_spawn_file_actions_destroy(&actions); }
};

} // namespace

std::shared_ptr<ChildProcess> ChildProcess::start(const QString &program, const QStringList &args,
                                                  const QString &workingDirectory,
                                                  bool discardOutput) {
    std::vector<QByteArray> storage;
    storage.push_back(program.toLocal8Bit());
    for (const QString &a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    int rc = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    for (int fd = 1; discardOutput && fd <= 2 && rc == 0; ++fd)
        rc = posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", O_WRONLY, 0);
    // Only the three standard streams go to the child: the speech services'
    // kept connections and other open files are not its business.
    if (rc == 0)
        rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    const QByteArray directory = QFile::encodeName(workingDirectory);
    if (rc == 0 && !directory.isEmpty())
        rc = posix_spawn_file_actions_addchdir_np(&setup.actions, directory.constData());
    pid_t pid = 0;
    if (rc == 0)
        rc = posix_spawnp(&pid, argv[0], &setup.actions, nullptr, argv.data(), environ);
    if (rc != 0)
        throw std::system_error(rc, std::generic_category(),
                                "cannot start " + program.toStdString());
    return std::shared_ptr<ChildProcess>(new ChildProcess(pid));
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
