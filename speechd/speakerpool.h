#pragma once

#include "speechd/speaker.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/types.h>

namespace talvorin::speechd {

// A speaker that did not answer within its bound: the request fails as a
// busy service's would.
struct SpeakerHung : std::runtime_error {
    SpeakerHung() : std::runtime_error("a speaker did not answer in time") {}
};

// Up to `size` speaker processes at once (this program run with --speaker),
// so the service answers as many requests at once as the real ones do. Each
// speaks one request and ends: espeak-ng speaks a text a little differently
// after others, and a speaker of its own makes a text sound the same every
// time it is asked for.
class SpeakerPool {
public:
    // answerMs: how long a speaker may take to answer before it is taken
    // for hung, killed, and its place given to the next.
    SpeakerPool(int size, int answerMs);
    SpeakerPool(const SpeakerPool &) = delete;
    SpeakerPool &operator=(const SpeakerPool &) = delete;

    // Waits for a place, starts a speaker and has it speak. Throws
    // SpeakerHung when it does not answer in time, std::runtime_error when
    // it fails or ends before it answers.
    SpokenSamples speak(const SpeakOrder &order);

private:
    struct Speaker {
        pid_t pid = -1;
        int orders = -1;
        int answers = -1;
    };
    Speaker spawn() const;
    static void retire(const Speaker &speaker);
    // A new speaker, once fewer than size_ are running.
    Speaker take();
    void forget();

    // This program's path, as the speakers' name.
    const std::string program_;
    const int size_;
    const int answerMs_;
    std::mutex mutex_;
    std::condition_variable freed_;
    int running_ = 0;
};

} // namespace talvorin::speechd
