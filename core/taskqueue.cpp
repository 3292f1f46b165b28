/*
 * A fixed set of threads takes tasks from one queue under one mutex. work() releases the mutex
 * while a task runs, so tasks can overlap and may post more. Workers and callers of wait() sleep
 * on the same condition variable, hence notify_all.
 */
#include "core/taskqueue.h"

#include <algorithm>

namespace talvorin::core {

// threads_ is the last member, so the mutex and the queue exist before the first thread starts.
TaskQueue::TaskQueue(int threads) {
    for (int t = 0; t < std::max(1, threads); ++t)
        threads_.emplace_back([this] { work(); });
}

TaskQueue::~TaskQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        tasks_.clear();
    }
    changed_.notify_all();
    for (std::thread &thread : threads_)
        thread.join();
}

void TaskQueue::post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The failure is never cleared: later tasks are dropped and later waits rethrow it.
        if (failure_)
            return;
        tasks_.push_back(std::move(task));
    }
    changed_.notify_all();
}

// Not to be called from a task: running_ counts that task, so the wait would not end.
void TaskQueue::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
    if (failure_)
        std::rethrow_exception(failure_);
}

void TaskQueue::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty())
            return;
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        ++running_;
        lock.unlock();
        std::exception_ptr failed;
        try {
            task();
        } catch (...) {
            failed = std::current_exception();
        }
        lock.lock();
        --running_;
        if (failed && !failure_) {
            failure_ = failed;
            tasks_.clear();
        }
        changed_.notify_all();
    }
}

int coreCount() {
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

} // namespace talvorin::core
