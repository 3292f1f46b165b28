#pragma once

#include "speaker.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

// Up to `size` speaker processes (this program run with --speaker), started
// as requests need them: each speaks one request at a time, so the service
// answers as many at once as the real ones do.
class SpeakerPool {
public:
    explicit SpeakerPool(int size);
    // Ends every speaker: they see their input close.
    ~SpeakerPool();
    SpeakerPool(const SpeakerPool &) = delete;
    SpeakerPool &operator=(const SpeakerPool &) = delete;

    // Waits for a free speaker and has it speak. Throws std::runtime_error
    // when the speaker fails or ends (a new one takes its place next time).
    SpokenSamples speak(const SpeakOrder &order);

private:
    struct Speaker {
        pid_t pid = -1;
        int orders = -1;
        int answers = -1;
    };
    Speaker spawn() const;
    static void retire(const Speaker &speaker);
    // A waiting speaker, or a new one (fresh) while there are fewer than size_.
    Speaker take(bool *fresh);
    void giveBack(const Speaker &speaker);
    void forget();

    // This program's path, as the speakers' name.
    const std::string program_;
    const int size_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<Speaker> idle_;
    int running_ = 0;
};
