#pragma once

#include "speechd/speaker.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>

namespace talvorin::speechd {

// A speaker that did not answer within its bound: the request fails as a
// busy service's would.
struct SpeakerHung : std::runtime_error {
    SpeakerHung() : std::runtime_error("a speaker did not answer in time") {}
};

// Up to `size` speakers at once, so the service answers as many requests at
// once as the real ones do. Each speaks one request and ends: espeak-ng
// speaks a text a little differently after others, and a speaker of its own
// makes a text sound the same every time it is asked for. The speakers are
// forked by one parent process (this program run with --speaker-parent,
// started once), which has espeak-ng loaded and initialised: a request pays
// for a fork, not for starting espeak-ng. A parent that has died is replaced
// by the next request.
class SpeakerPool {
public:
    // answerMs: how long a speaker may take to answer before it is taken
    // for hung, killed, and its place given to the next. program: the
    // talvorin-speechd whose --speaker-parent forks the speakers; empty:
    // this very program.
    SpeakerPool(int size, int answerMs, const QString &program = {});
    ~SpeakerPool();
    SpeakerPool(const SpeakerPool &) = delete;
    SpeakerPool &operator=(const SpeakerPool &) = delete;

    // Waits for a place, has the parent fork a speaker and has it speak.
    // Throws SpeakerHung when it does not answer in time, std::runtime_error
    // when it fails or ends before it answers.
    SpokenSamples speak(const SpeakOrder &order);

private:
    using Deadline = std::chrono::steady_clock::time_point;
    struct Speaker {
        quint64 number = 0;
        // Which of the pool's parents was told to fork it.
        quint64 parent = 0;
        // The pool's end of the socket the speaker reads its order from and
        // writes its samples to.
        int link = -1;
    };
    // What came back of one speaker.
    struct Answer {
        std::optional<QByteArray> bytes;
        // The parent said it took the order; without that word the
        // speaker never was.
        bool taken = false;
        bool late = false;
    };
    Answer ask(const SpeakOrder &order, const Deadline &deadline);
    Speaker start(bool hangs);
    void retire(const Speaker &speaker);
    // A place, once fewer than size_ are taken.
    void take();
    void forget();

    // The parent: started, told and ended with parentMutex_ held.
    bool tell(const ParentOrder &order, int carried = -1);
    void startParent();
    void endParent();

    // What the parent is started from, and under which name: this program's
    // path by default, so that a process list tells the speakers apart.
    const std::string program_;
    const std::string name_;
    const int size_;
    const int answerMs_;
    std::mutex mutex_;
    std::condition_variable freed_;
    int running_ = 0;

    std::mutex parentMutex_;
    pid_t parent_ = -1;
    // The pool's end of the socket the parent reads its orders from.
    int orders_ = -1;
    // How many parents have been started, the running one's number.
    quint64 parents_ = 0;
    quint64 numbered_ = 0;
};

} // namespace talvorin::speechd
