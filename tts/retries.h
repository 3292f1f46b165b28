#pragma once

#include "jobfailure.h"
#include "sleeper.h"

#include <functional>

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
    Sleeper sleep;
    // As the wait before attempt n (2, 3, …) after a transient failure (of
    // kind cause) begins.
    std::function<void(int attempt, FailureKind cause)> retrying;
    // Each refusal, transient or final (the pace of the service learns from it).
    std::function<void(const JobFailure &failure)> refused;
};

// Sends a request through attempt(secondsLeft), where secondsLeft bounds that
// one attempt, until it succeeds. A transient failure is sent again after a
// wait drawn from [0, min(longestWait, firstWait * 2^(n-1))) (full jitter),
// or after the service's Retry-After when it gave one; a final failure, the
// last attempt's failure, or one whose wait would pass the budget is thrown.
void sendWithRetries(const std::function<void(double secondsLeft)> &attempt,
                     const RetryHooks &hooks, const RetryPolicy &policy = {});
