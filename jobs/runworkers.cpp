#include "jobs/runworkers.h"

#include "core/jobfailure.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace talvorin::jobs {

int runLength(int chunkCount, int divisor) {
    return std::max(1, (chunkCount + 1) / divisor);
}

QList<QPair<int, int>> workerRuns(int chunkCount, int divisor) {
    const int length = runLength(chunkCount, divisor);
    QList<QPair<int, int>> runs;
    for (int start = 0; start < chunkCount; start += length)
        runs.append({start, std::min(start + length, chunkCount)});
    return runs;
}

void runWorkers(int chunkCount, int divisor, const std::function<void(int, int)> &worker,
                const std::function<void(const std::string &)> &log) {
    std::vector<std::thread> threads;
    for (const auto &run : workerRuns(chunkCount, divisor)) {
        threads.emplace_back([&worker, &log, run] {
            try {
                worker(run.first, run.second);
            } catch (const std::exception &e) {
                // A stopped job's workers end as asked; the job says so once.
                const auto *failure = dynamic_cast<const core::JobFailure *>(&e);
                if (log && (!failure || failure->kind() != core::FailureKind::Cancelled))
                    log("synthesis worker for chunks " + std::to_string(run.first + 1) + " to " +
                        std::to_string(run.second) + " stopped: " + e.what());
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
}

} // namespace talvorin::jobs
