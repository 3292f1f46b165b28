#pragma once

#include "speaker.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/types.h>

// Up to `size` speaker processes at once (this program run with --speaker),
// so the service answers as many requests at once as the real ones do. Each
// speaks one request and ends: espeak-ng speaks a text a little differently
// after others, and a speaker of its own makes a text sound the same every
// time it is asked for.
class SpeakerPool {
public:
    explicit SpeakerPool(int size);
    SpeakerPool(const SpeakerPool &) = delete;
    SpeakerPool &operator=(const SpeakerPool &) = delete;

    // Waits for a place, starts a speaker and has it speak. Throws
    // std::runtime_error when the speaker fails or ends before it answers.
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
    std::mutex mutex_;
    std::condition_variable freed_;
    int running_ = 0;
};
