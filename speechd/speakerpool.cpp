#include "speechd/speakerpool.h"

#include "speechd/pipeframes.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace talvorin::speechd {

SpeakerPool::SpeakerPool(int size, int answerMs)
    : program_(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString()),
      size_(std::max(1, size)), answerMs_(std::max(1, answerMs)) {}

SpeakerPool::Speaker SpeakerPool::spawn() const {
    int orders[2], answers[2];
    if (::pipe2(orders, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe for a speaker");
    if (::pipe2(answers, O_CLOEXEC) != 0) {
        ::close(orders[0]);
        ::close(orders[1]);
        throw std::runtime_error("no pipe for a speaker");
    }
    // Started from this very program, even when its file has been replaced;
    // named as it is, so that a process list tells the speakers apart.
    char self[] = "/proc/self/exe";
    char mode[] = "--speaker";
    std::string name = program_;
    char *argv[] = {name.data(), mode, nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only what is safe between fork and exec in a threaded process. The
        // speaker keeps no connection of the service open: a client waiting
        // for a closed connection would wait on it.
        ::dup2(orders[0], STDIN_FILENO);
        ::dup2(answers[1], STDOUT_FILENO);
        ::close_range(3, ~0U, 0);
        ::execv(self, argv);
        ::_exit(127);
    }
    ::close(orders[0]);
    ::close(answers[1]);
    if (pid < 0) {
        ::close(orders[1]);
        ::close(answers[0]);
        throw std::runtime_error("a speaker could not be started");
    }
    return {pid, orders[1], answers[0]};
}

void SpeakerPool::retire(const Speaker &speaker) {
    ::close(speaker.orders);
    ::close(speaker.answers);
    ::kill(speaker.pid, SIGKILL);
    ::waitpid(speaker.pid, nullptr, 0);
}

SpeakerPool::Speaker SpeakerPool::take() {
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [this] { return running_ < size_; });
    ++running_;
    lock.unlock();
    try {
        return spawn();
    } catch (...) {
        forget();
        throw;
    }
}

void SpeakerPool::forget() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
    }
    freed_.notify_one();
}

SpokenSamples SpeakerPool::speak(const SpeakOrder &order) {
    const Speaker speaker = take();
    if (order.hangs)
        ::kill(speaker.pid, SIGSTOP);
    std::optional<QByteArray> answer;
    bool late = false;
    if (writeFrame(speaker.orders, encodeOrder(order)))
        answer = readFrameWithin(speaker.answers, answerMs_, &late);
    // A hung speaker is killed like any other: its place goes to the next.
    retire(speaker);
    forget();
    if (late)
        throw SpeakerHung();
    if (!answer)
        throw std::runtime_error("a speaker ended before it answered");
    SpokenSamples spoken = decodeSamples(*answer);
    if (!spoken.error.isEmpty())
        throw std::runtime_error(spoken.error.toStdString());
    return spoken;
}

} // namespace talvorin::speechd
