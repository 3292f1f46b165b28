/*
 * Repeats one request until it succeeds, fails for good or runs out of attempts or time. One clock
 * lives through all the attempts: they mark their sends on it, and the loop reads it to judge
 * whether another wait fits. Running out at a send surfaces as the previous attempt's failure.
 */
#include "tts/retries.h"

#include "tts/refusals.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace talvorin::tts {

void RequestClock::sending() {
    if (!started_) {
        started_ = true;
        start_ = std::chrono::steady_clock::now();
    } else if (secondsLeft() < 1) {
        throw BudgetSpent();
    }
}

double RequestClock::secondsLeft() const {
    if (!started_)
        return budget_;
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start_;
    return budget_ - spent.count();
}

void sendWithRetries(const std::function<void(RequestClock &clock)> &attempt,
                     const RetryHooks &hooks, const RetryPolicy &policy) {
    RequestClock clock(policy.budgetSeconds);
    std::optional<core::JobFailure> last;
    for (int n = 1;; ++n) {
        try {
            attempt(clock);
            return;
        } catch (const BudgetSpent &) {
            // Only a later attempt throws it, so there is a failure to tell.
            throw *last;
        } catch (const core::JobFailure &failure) {
            // A stop is no refusal, so it leaves before either hook hears of it.
            if (failure.kind() == core::FailureKind::Cancelled)
                throw;
            if (hooks.refused)
                hooks.refused(failure);
            if (!classify(failure).transient || n >= policy.attempts)
                throw;
            // With the default policy the ceilings after attempts 1 to 5 are 0.5, 1, 2, 4 and 8
            // seconds.
            const double ceiling =
                std::min(policy.longestWait, policy.firstWait * std::pow(2.0, n - 1));
            const double draw = QRandomGenerator::global()->generateDouble();
            // Retry-After is not capped by longestWait; only the budget limits it.
            const double wait = failure.retryAfter() > 0 ? failure.retryAfter() : draw * ceiling;
            // A wait that would leave nothing for the next attempt ends here.
            if (wait >= clock.secondsLeft() - 1)
                throw;
            last = failure;
            if (hooks.retrying)
                hooks.retrying(n + 1, failure.kind());
            // Called unchecked, unlike the other hooks, so it must be set; whatever it throws ends
            // the loop.
            hooks.sleep(wait);
        }
    }
}

} // namespace talvorin::tts
