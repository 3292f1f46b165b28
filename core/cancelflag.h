#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace talvorin::core {

// Asks a running job to stop: its sleeps wake at once and throw, its requests
// abort, and the job ends through its ordinary failure path.
class CancelFlag {
public:
    // Sets the flag and wakes every sleeper.
    void cancel();
    bool cancelled() const { return cancelled_.load(); }
    // Throws JobFailure (Cancelled) once the flag is set.
    void throwIfCancelled() const;
    // Sleeps the given seconds unless cancelled first; throws when cancelled.
    void sleep(double seconds) const;

private:
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
};

} // namespace talvorin::core
