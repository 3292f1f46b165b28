#include "tts/servicepace.h"

#include "core/cancelflag.h"
#include "tts/refusals.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace talvorin::tts {

namespace {
// How often a waiting request looks at its job's cancel flag.
const auto kCancelPoll = std::chrono::milliseconds(50);
// The service counts its requests over a sliding second.
const auto kRateWindow = std::chrono::seconds(1);
// A refusal's figure is checked against those of the refusals this recent.
const auto kRefusalsRecalled = std::chrono::seconds(2);
// Starts kept: the windows before the refusals recalled.
const auto kStartsKept = std::chrono::seconds(4);
// Starts this close reach the service in any order (a new connection takes
// its handshake first): those of a burst after a refused one may have been
// taken before it, and one a second earlier may still count at the service.
const auto kSameMoment = std::chrono::milliseconds(50);
// Starts spaced exactly to the service's rate meet it now and then as the
// network shifts them: a tenth under it, they seldom do.
const double kUnderTheRate = 0.9;
// How much faster the learned pace tries after 20 answers in a row.
const double kRateGrowth = 1.1;
// How much the last answer weighs in the service's answering time.
const double kAnswerWeight = 0.2;
} // namespace

void ServicePaces::setLimits(const ServiceSettings &settings) {
    jd_.setRequestsPerSecond(settings.jdRequestsPerSecond);
    baidu_.setRequestsPerSecond(settings.baiduRequestsPerSecond);
}

void ServicePace::setRequestsPerSecond(double rate) {
    std::lock_guard<std::mutex> lock(mutex_);
    rate_ = rate > 0 ? rate : 0;
}

int ServicePace::allowed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return allowed_;
}

double ServicePace::requestsPerSecond() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return spacedRate();
}

double ServicePace::spacedRate() const {
    return rate_ > 0 ? rate_ : learnedRate_;
}

void ServicePace::noteStart(Clock::time_point at) {
    starts_.push_back({at, false});
    while (at - starts_.front().at > kStartsKept)
        starts_.pop_front();
}

ServicePace::Place::Place(ServicePace &pace, const core::CancelFlag *cancel) : pace_(pace) {
    Clock::time_point due;
    {
        std::unique_lock<std::mutex> lock(pace_.mutex_);
        while (pace_.inFlight_ >= pace_.allowed_) {
            pace_.freed_.wait_for(lock, kCancelPoll);
            if (cancel)
                cancel->throwIfCancelled();
        }
        ++pace_.inFlight_;
        due = std::max(Clock::now(), pace_.nextStart_);
        const double rate = pace_.spacedRate();
        if (rate > 0)
            pace_.nextStart_ = due + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(1.0 / rate));
    }
    while (Clock::now() < due) {
        if (cancel && cancel->cancelled()) {
            pace_.release();
            cancel->throwIfCancelled();
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(kCancelPoll, due - Clock::now()));
    }
    std::lock_guard<std::mutex> lock(pace_.mutex_);
    started_ = Clock::now();
    pace_.noteStart(started_);
}

ServicePace::Place::~Place() {
    pace_.release();
}

void ServicePace::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --inFlight_;
    }
    freed_.notify_all();
}

void ServicePace::answered(Clock::time_point sent) {
    std::lock_guard<std::mutex> lock(mutex_);
    const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    answerSeconds_ = answerSeconds_ > 0
                         ? (1 - kAnswerWeight) * answerSeconds_ + kAnswerWeight * seconds
                         : seconds;
    if (++answeredInARow_ >= kAnsweredToGrow) {
        answeredInARow_ = 0;
        allowed_ = std::min(kMostInFlight, allowed_ + 1);
        learnedRate_ *= kRateGrowth;
    }
}

int ServicePace::tookBefore(Clock::time_point refused) const {
    int taken = 0;
    for (const Start &start : starts_) {
        if (!start.refused && start.at >= refused - kRateWindow - kSameMoment &&
            start.at <= refused + kSameMoment)
            ++taken;
    }
    return taken;
}

int ServicePace::tookLately(Clock::time_point now) const {
    int most = 0;
    for (const Start &start : starts_) {
        if (start.refused && start.at >= now - kRefusalsRecalled)
            most = std::max(most, tookBefore(start.at));
    }
    return most;
}

void ServicePace::refusedOverRate(Clock::time_point sent) {
    std::lock_guard<std::mutex> lock(mutex_);
    answeredInARow_ = 0;
    for (Start &start : starts_) {
        if (start.at == sent)
            start.refused = true;
    }
    learnedRate_ = kUnderTheRate * std::max(1, tookLately(sent));
    if (sent < lastHalving_)
        return;
    lastHalving_ = Clock::now();
    // Fewer in flight than the spaced starts need would slow the requests
    // under the rate the service takes.
    const int needed = static_cast<int>(std::ceil(spacedRate() * answerSeconds_));
    allowed_ = std::max({1, allowed_ / 2, std::min(needed, kMostInFlight)});
}

void sendToService(const RequestHooks &hooks, const std::string &what,
                   const std::function<void(double secondsLeft)> &attempt) {
    ServicePace alone;
    ServicePace &pace = hooks.pace ? *hooks.pace : alone;
    RetryHooks retry;
    const core::CancelFlag *cancel = hooks.cancel;
    retry.sleep = hooks.sleep ? hooks.sleep : core::Sleeper([cancel](double seconds) {
        if (cancel)
            cancel->sleep(seconds);
        else
            core::sleepSeconds(seconds);
    });
    retry.retrying = hooks.retrying;
    int attempts = 0;
    ServicePace::Clock::time_point sent;
    retry.refused = [&](const core::JobFailure &failure) {
        if (classify(failure).overRate)
            pace.refusedOverRate(sent);
        if (hooks.log)
            hooks.log(what + " attempt " + std::to_string(attempts) + " failed: " + failure.what());
    };
    sendWithRetries(
        [&](RequestClock &clock) {
            if (++attempts > 1 && hooks.stillWanted && !hooks.stillWanted())
                throw RequestSkipped();
            const ServicePace::Place place(pace, hooks.cancel);
            // Its budget starts (or goes on) once it has its place.
            clock.sending();
            sent = place.started();
            attempt(clock.secondsLeft());
            pace.answered(sent);
            // The wait is over: the user is no longer told of it.
            if (attempts > 1 && hooks.retrying)
                hooks.retrying(0, core::FailureKind::ServiceError);
        },
        retry, hooks.policy);
}

} // namespace talvorin::tts
