#include "retries.h"

#include "refusals.h"

#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <cmath>

void sendWithRetries(const std::function<void(double secondsLeft)> &attempt,
                     const RetryHooks &hooks, const RetryPolicy &policy) {
    const auto start = std::chrono::steady_clock::now();
    const auto secondsLeft = [&] {
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        return policy.budgetSeconds - spent.count();
    };
    for (int n = 1;; ++n) {
        try {
            attempt(secondsLeft());
            return;
        } catch (const JobFailure &failure) {
            if (failure.kind() == FailureKind::Cancelled)
                throw;
            if (hooks.refused)
                hooks.refused(failure);
            if (!classify(failure).transient || n >= policy.attempts)
                throw;
            const double ceiling =
                std::min(policy.longestWait, policy.firstWait * std::pow(2.0, n - 1));
            const double draw = QRandomGenerator::global()->generateDouble();
            const double wait = failure.retryAfter() > 0 ? failure.retryAfter() : draw * ceiling;
            // A wait that would leave nothing for the next attempt ends here.
            if (wait >= secondsLeft() - 1)
                throw;
            if (hooks.retrying)
                hooks.retrying(n + 1, failure.kind());
            hooks.sleep(wait);
        }
    }
}
