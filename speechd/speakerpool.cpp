#include "speechd/speakerpool.h"

#include "speechd/pipeframes.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <csignal>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace talvorin::speechd {

namespace {

int msLeft(const std::chrono::steady_clock::time_point &deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    return int(std::max<std::chrono::milliseconds::rep>(0, left));
}

} // namespace

SpeakerPool::SpeakerPool(int size, int answerMs, const QString &program)
    // Started from this very program, even when its file has been replaced;
    // named as it is.
    : program_(program.isEmpty() ? std::string("/proc/self/exe")
                                 : QFile::encodeName(program).toStdString()),
      name_(QFile::encodeName(program.isEmpty() ? QCoreApplication::applicationFilePath() : program)
                .toStdString()),
      size_(std::max(1, size)), answerMs_(std::max(1, answerMs)) {
    // Started now, so that the first request does not wait for espeak-ng;
    // one that cannot be is started again by the first request.
    std::lock_guard<std::mutex> lock(parentMutex_);
    startParent();
}

SpeakerPool::~SpeakerPool() {
    std::lock_guard<std::mutex> lock(parentMutex_);
    endParent();
}

void SpeakerPool::startParent() {
    int ends[2];
    // Datagrams: each order arrives whole, with the socket that rides along
    // it, however many threads tell the parent at once.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    // A parent that stopped reading without dying holds a send no longer than
    // a speaker may take to answer; the send then fails and it is replaced.
    const timeval bound{answerMs_ / 1000, (answerMs_ % 1000) * 1000};
    ::setsockopt(ends[0], SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    std::string name = name_;
    char mode[] = "--speaker-parent";
    char *argv[] = {name.data(), mode, nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only what is safe between fork and exec in a threaded process. The
        // parent keeps no connection of the service open: a client waiting
        // for a closed connection would wait on it.
        ::dup2(ends[1], STDIN_FILENO);
        ::close_range(3, ~0U, 0);
        ::execv(program_.c_str(), argv);
        ::_exit(127);
    }
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        return;
    }
    parent_ = pid;
    orders_ = ends[0];
    ++parents_;
}

void SpeakerPool::endParent() {
    if (parent_ < 0)
        return;
    ::close(orders_);
    // Only the pool reaps the parent, so its pid is still its own. Its
    // speakers die with it.
    ::kill(parent_, SIGKILL);
    ::waitpid(parent_, nullptr, 0);
    parent_ = -1;
    orders_ = -1;
}

bool SpeakerPool::tell(const ParentOrder &order, int carried) {
    // A parent that has died fails the send (its end of the socket is
    // closed): it is reaped, and a new one started and told, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (parent_ < 0)
            startParent();
        if (parent_ >= 0 && sendWithDescriptor(orders_, &order, sizeof order, carried))
            return true;
        endParent();
    }
    return false;
}

SpeakerPool::Speaker SpeakerPool::start(bool hangs) {
    int ends[2];
    // A socket of the speaker's own carries its order and its samples: its
    // end closes when the speaker ends or dies with its parent (or the parent
    // dies before forking it), which ends the wait for an answer at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw std::runtime_error("no socket for a speaker");
    Speaker speaker;
    bool told = false;
    {
        std::lock_guard<std::mutex> lock(parentMutex_);
        speaker.number = ++numbered_;
        told = tell({hangs ? ParentOrder::SpeakHung : ParentOrder::Speak, speaker.number}, ends[1]);
        speaker.parent = parents_;
    }
    // The order carries a copy: the speaker's end is the speaker's alone.
    ::close(ends[1]);
    if (!told) {
        ::close(ends[0]);
        throw std::runtime_error("the speakers' parent could not be started");
    }
    speaker.link = ends[0];
    return speaker;
}

void SpeakerPool::retire(const Speaker &speaker) {
    ::close(speaker.link);
    // The parent kills and reaps it; a parent that has died took it along.
    // Told before the speaker's place is given back, so the parent has
    // retired it before it forks the next.
    std::lock_guard<std::mutex> lock(parentMutex_);
    tell({ParentOrder::Retire, speaker.number});
}

void SpeakerPool::take() {
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [this] { return running_ < size_; });
    ++running_;
}

void SpeakerPool::forget() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
    }
    freed_.notify_one();
}

SpeakerPool::Answer SpeakerPool::ask(const SpeakOrder &order, const Deadline &deadline) {
    const Speaker speaker = start(order.hangs);
    Answer answer;
    if (writeFrame(speaker.link, encodeOrder(order))) {
        answer.taken = readFrameWithin(speaker.link, msLeft(deadline), &answer.late).has_value();
        if (answer.taken)
            answer.bytes = readFrameWithin(speaker.link, msLeft(deadline), &answer.late);
    }
    // A hung speaker is retired like any other: its place goes to the next.
    retire(speaker);
    if (!answer.taken && !answer.late) {
        // Its parent died before it took the order, yet after it was told
        // (espeak-ng's thread keeps a killed parent's sockets open a moment
        // after its speakers have died with it): it is reaped, so that the
        // next order starts another.
        std::lock_guard<std::mutex> lock(parentMutex_);
        if (speaker.parent == parents_)
            endParent();
    }
    return answer;
}

SpokenSamples SpeakerPool::speak(const SpeakOrder &order) {
    take();
    const Deadline deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(answerMs_);
    Answer answer;
    try {
        answer = ask(order, deadline);
        // Never taken: the order goes to the new parent, once.
        if (!answer.taken && !answer.late)
            answer = ask(order, deadline);
    } catch (...) {
        forget();
        throw;
    }
    forget();
    if (answer.late)
        throw SpeakerHung();
    if (!answer.bytes)
        throw std::runtime_error("a speaker ended before it answered");
    SpokenSamples spoken = decodeSamples(*answer.bytes);
    if (!spoken.error.isEmpty())
        throw std::runtime_error(spoken.error.toStdString());
    return spoken;
}

} // namespace talvorin::speechd
