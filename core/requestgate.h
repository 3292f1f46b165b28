#pragma once

#include <condition_variable>
#include <mutex>

namespace talvorin::core {

class CancelFlag;

// Caps how many requests are in flight at once across everything that shares
// it (several saves of one batch): a request waits for a free place.
class RequestGate {
public:
    explicit RequestGate(int places) : free_(places) {}

    // Holds one place for its lifetime; waits for one, and gives up (throws
    // JobFailure Cancelled) when the flag is set while it waits.
    class Place {
    public:
        Place(RequestGate *gate, const CancelFlag *cancel);
        ~Place();
        Place(const Place &) = delete;
        Place &operator=(const Place &) = delete;

    private:
        RequestGate *gate_;
    };

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    int free_;
};

} // namespace talvorin::core
