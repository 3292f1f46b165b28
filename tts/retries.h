#pragma once

#include "core/jobfailure.h"
#include "core/sleeper.h"

#include <chrono>
#include <functional>
#include <optional>

namespace talvorin::tts {

// How long a request may keep trying: attempts, the backoff between them and
// the time it may take in all, waits, stalls and time-outs included.
struct RetryPolicy {
    int attempts = 6;
    double firstWait = 0.5;
    double longestWait = 8;
    double budgetSeconds = 60;
};

// What the loop reports and how it waits.
struct RetryHooks {
    // The job's sleep: cut short (throwing) by a stop.
    core::Sleeper sleep;
    // As the wait before attempt n (2, 3, …) after a transient failure (of
    // kind cause) begins.
    std::function<void(int attempt, core::FailureKind cause)> retrying;
    // Each refusal, transient or final (the pace of the service learns from it).
    std::function<void(const core::JobFailure &failure)> refused;
};

// The time a request may still take. Its budget counts from its first
// send: a request waiting for its first turn (the service's pace) has used
// none of it, and the waits after that (backoff, the pace again) count.
class RequestClock {
public:
    explicit RequestClock(double budgetSeconds) : budget_(budgetSeconds) {}
    // An attempt goes out now (the first starts the budget). Throws
    // BudgetSpent when a later one would have less than a second left.
    void sending();
    // Seconds left of the budget; all of it before the first send.
    double secondsLeft() const;

private:
    double budget_;
    bool started_ = false;
    std::chrono::steady_clock::time_point start_;
};

// Thrown by RequestClock::sending: the wait for a place used what was left.
struct BudgetSpent {};

// Sends a request through attempt(clock) until it succeeds; the attempt calls
// clock.sending() as it goes out and bounds its exchange by
// clock.secondsLeft(). A transient failure is sent again after a wait drawn
// from [0, min(longestWait, firstWait * 2^(n-1))) (full jitter), or after the
// service's Retry-After when it gave one; a final failure, the last
// attempt's failure, or one whose wait (or the wait for its next send) would
// pass the budget is thrown.
void sendWithRetries(const std::function<void(RequestClock &clock)> &attempt,
                     const RetryHooks &hooks, const RetryPolicy &policy = {});

} // namespace talvorin::tts
