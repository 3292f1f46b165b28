/*
 * Shares a stop request between threads through a flag, with a condition variable to cut sleeps
 * short.
 */
#include "core/cancelflag.h"

#include "core/jobfailure.h"

#include <chrono>

namespace talvorin::core {

void CancelFlag::cancel() {
    {
        // Without the lock, a sleeper that had just checked the flag could miss the wake.
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
    }
    wake_.notify_all();
}

void CancelFlag::throwIfCancelled() const {
    if (cancelled())
        throw JobFailure(FailureKind::Cancelled, "the job was stopped");
}

void CancelFlag::sleep(double seconds) const {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return cancelled(); });
    lock.unlock();
    throwIfCancelled();
}

} // namespace talvorin::core
