#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace talvorin::core {

// Runs tasks on a few threads of its own as they are posted, in the order
// posted. After a task throws, the tasks not yet started are dropped, and
// wait() rethrows the first failure.
class TaskQueue {
public:
    explicit TaskQueue(int threads);
    // Drops what has not started and waits for what has.
    ~TaskQueue();
    TaskQueue(const TaskQueue &) = delete;
    TaskQueue &operator=(const TaskQueue &) = delete;

    // Queues a task (from any thread).
    void post(std::function<void()> task);
    // Waits until every task posted so far has run; rethrows the first failure.
    void wait();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    int running_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

// As many threads as the machine has cores.
int coreCount();

} // namespace talvorin::core
