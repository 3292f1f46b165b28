#pragma once

#include "tts/retries.h"
#include "tts/servicesettings.h"
#include "tts/voicecatalog.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace talvorin::core {
class CancelFlag;
}

namespace talvorin::tts {

// How fast one service is sent requests, shared by every job of a front end
// (the command line's batch included; see ServicePaces): at most `allowed` in flight, halved
// when the service refuses a burst as over the rate (but never under what the
// spaced starts below need at the service's answering time), one more after
// every 20 answered in a row, up to kMostInFlight. Starts are spaced to the
// account's limit where it is known; else, once the service has refused a
// request as over the rate, to a little under what it took in the second
// before that request (the starts of that second it did not refuse), a tenth
// more after every 20 answered in a row. A service that answers at once takes
// far more requests a second than it has in flight: the cap alone would never
// slow it.
class ServicePace {
public:
    static constexpr int kMostInFlight = 10;
    static constexpr int kAnsweredToGrow = 20;

    // The account's limit in requests a second; 0 for none.
    void setRequestsPerSecond(double rate);
    int allowed() const;
    // The requests a second starts are spaced to; 0 while none is known.
    double requestsPerSecond() const;

    using Clock = std::chrono::steady_clock;

    // Holds a place for one request: waits while `allowed` are in flight and
    // until its start is due; throws JobFailure Cancelled when the flag is
    // set meanwhile.
    class Place {
    public:
        Place(ServicePace &pace, const core::CancelFlag *cancel);
        ~Place();
        Place(const Place &) = delete;
        Place &operator=(const Place &) = delete;
        // When the request was let go: what a refusal of it names.
        Clock::time_point started() const { return started_; }

    private:
        ServicePace &pace_;
        Clock::time_point started_;
    };

    // The request started at `sent` was answered.
    void answered(Clock::time_point sent);
    // The request started at `sent` was refused as over the rate. The
    // requests of one burst are one refusal: those sent before the last
    // halving do not halve again.
    void refusedOverRate(Clock::time_point sent);

private:
    // Gives back one place in flight.
    void release();
    // The account's limit where known, else the learned rate (under the lock).
    double spacedRate() const;
    // Notes a start (under the lock) and forgets those too old to count.
    void noteStart(Clock::time_point at);
    // The starts the service took in the second before the refused one
    // reached it: those of that second (and of the same moment) it has not
    // refused, those not yet answered included, so each refusal of a burst
    // corrects the figure.
    int tookBefore(Clock::time_point refused) const;
    // The most the service took before any refusal of the last two seconds,
    // each counted with all that is known now. A service busy on other work
    // takes a request late, and one refusal alone may then seem to follow a
    // second it took nothing in.
    int tookLately(Clock::time_point now) const;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    int allowed_ = kMostInFlight;
    int inFlight_ = 0;
    int answeredInARow_ = 0;
    double rate_ = 0;
    Clock::time_point nextStart_ = Clock::now();
    Clock::time_point lastHalving_ = Clock::time_point::min();
    struct Start {
        Clock::time_point at;
        bool refused;
    };
    // The starts of the last few seconds, oldest first.
    std::deque<Start> starts_;
    double learnedRate_ = 0;
    // How long the service takes to answer, lately (seconds).
    double answerSeconds_ = 0;
};

// The paces of both services, owned by a front end and shared by every job
// it runs: an account's limit holds across its jobs, and what one job learned
// of a service's rate the next starts from.
class ServicePaces {
public:
    ServicePace &of(Provider provider) { return provider == Provider::Jd ? jd_ : baidu_; }
    // The accounts' known limits (the settings' requests a second; none for 0).
    void setLimits(const ServiceSettings &settings);

private:
    ServicePace jd_;
    ServicePace baidu_;
};

// A request not sent because another of the job has failed for good: the
// job fails with that one, and pays for nothing more.
class RequestSkipped : public core::JobFailure {
public:
    RequestSkipped()
        : core::JobFailure(core::FailureKind::ServiceError,
                           "not sent: another request failed for good") {}
};

// What a request reaches besides its own fields: the job's cancel flag and
// sleep, where its failed attempts are told (log, and retrying for the user),
// and how long it may keep trying.
struct RequestHooks {
    // The service's pace, shared with the front end's other requests; none
    // paces the request alone.
    ServicePace *pace = nullptr;
    const core::CancelFlag *cancel = nullptr;
    // The real sleep (cut short by cancel) when empty.
    core::Sleeper sleep;
    std::function<void(const std::string &line)> log;
    // As a request waits to be sent again (attempt 2, 3, …), and with 0 once
    // such a request has been answered.
    std::function<void(int attempt, core::FailureKind cause)> retrying;
    // Asked before every attempt after the first; false throws RequestSkipped.
    std::function<bool()> stillWanted;
    RetryPolicy policy;
};

// Sends one request at the hooks' pace, with retries:
// attempt(secondsLeft) makes one exchange, bounded by what is left of the
// request's budget once it has its place (RequestClock). Throws the last
// failure.
void sendToService(const RequestHooks &hooks, const std::string &what,
                   const std::function<void(double secondsLeft)> &attempt);

} // namespace talvorin::tts
