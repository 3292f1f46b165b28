#include "servicepace.h"

#include "cancelflag.h"
#include "refusals.h"

#include <algorithm>
#include <thread>

namespace {
// How often a waiting request looks at its job's cancel flag.
const auto kCancelPoll = std::chrono::milliseconds(50);
} // namespace

ServicePace &ServicePace::of(Provider provider) {
    static ServicePace jd, baidu;
    return provider == Provider::Jd ? jd : baidu;
}

void ServicePace::setRequestsPerSecond(double rate) {
    std::lock_guard<std::mutex> lock(mutex_);
    rate_ = rate > 0 ? rate : 0;
}

void ServicePace::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    allowed_ = kMostInFlight;
    answeredInARow_ = 0;
    lastHalving_ = Clock::time_point::min();
    answeredLately_.clear();
    learnedRate_ = 0;
    rate_ = 0;
    nextStart_ = Clock::now();
}

int ServicePace::allowed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return allowed_;
}

ServicePace::Place::Place(ServicePace &pace, const CancelFlag *cancel) : pace_(pace) {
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
        const double rate = pace_.rate_ > 0 ? pace_.rate_ : pace_.learnedRate_;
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

void ServicePace::answered() {
    std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point now = Clock::now();
    answeredLately_.push_back(now);
    while (now - answeredLately_.front() > std::chrono::seconds(1))
        answeredLately_.pop_front();
    if (++answeredInARow_ >= kAnsweredToGrow) {
        answeredInARow_ = 0;
        allowed_ = std::min(kMostInFlight, allowed_ + 1);
        learnedRate_ *= 1.25;
    }
}

void ServicePace::refusedOverRate(Clock::time_point sent) {
    std::lock_guard<std::mutex> lock(mutex_);
    answeredInARow_ = 0;
    if (sent < lastHalving_)
        return;
    lastHalving_ = Clock::now();
    allowed_ = std::max(1, allowed_ / 2);
    while (!answeredLately_.empty() &&
           lastHalving_ - answeredLately_.front() > std::chrono::seconds(1))
        answeredLately_.pop_front();
    // What the service answered in the second before it refused is its pace.
    learnedRate_ = std::max<double>(1, answeredLately_.size());
}

void sendToService(Provider provider, const RequestHooks &hooks, const std::string &what,
                   const std::function<void(double secondsLeft)> &attempt) {
    ServicePace &pace = ServicePace::of(provider);
    RetryHooks retry;
    const CancelFlag *cancel = hooks.cancel;
    retry.sleep = hooks.sleep ? hooks.sleep : Sleeper([cancel](double seconds) {
        if (cancel)
            cancel->sleep(seconds);
        else
            sleepSeconds(seconds);
    });
    retry.retrying = hooks.retrying;
    int attempts = 0;
    ServicePace::Clock::time_point sent;
    retry.refused = [&](const JobFailure &failure) {
        if (classify(failure).overRate)
            pace.refusedOverRate(sent);
        if (hooks.log)
            hooks.log(what + " attempt " + std::to_string(attempts) + " failed: " + failure.what());
    };
    sendWithRetries(
        [&](double secondsLeft) {
            if (++attempts > 1 && hooks.stillWanted && !hooks.stillWanted())
                throw RequestSkipped();
            const ServicePace::Place place(pace, hooks.cancel);
            sent = ServicePace::Clock::now();
            attempt(secondsLeft);
            pace.answered();
            // The wait is over: the user is no longer told of it.
            if (attempts > 1 && hooks.retrying)
                hooks.retrying(0, FailureKind::ServiceError);
        },
        retry, hooks.policy);
}
