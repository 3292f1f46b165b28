#include "core/requestgate.h"

#include "core/cancelflag.h"

#include <chrono>

namespace talvorin::core {

RequestGate::Place::Place(RequestGate *gate, const CancelFlag *cancel) : gate_(gate) {
    if (!gate_)
        return;
    std::unique_lock<std::mutex> lock(gate_->mutex_);
    // Woken by a freed place; looks at the cancel flag every tenth of a second.
    while (gate_->free_ == 0) {
        gate_->freed_.wait_for(lock, std::chrono::milliseconds(100));
        if (cancel)
            cancel->throwIfCancelled();
    }
    --gate_->free_;
}

RequestGate::Place::~Place() {
    if (!gate_)
        return;
    {
        std::lock_guard<std::mutex> lock(gate_->mutex_);
        ++gate_->free_;
    }
    gate_->freed_.notify_one();
}

} // namespace talvorin::core
