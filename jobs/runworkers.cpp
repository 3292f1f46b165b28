#include "runworkers.h"

#include "jobfailure.h"

#include <algorithm>
#include <iostream>
#include <thread>
#include <vector>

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

void runWorkers(int chunkCount, int divisor, const std::function<void(int, int)> &worker) {
    std::vector<std::thread> threads;
    for (const auto &run : workerRuns(chunkCount, divisor)) {
        threads.emplace_back([&worker, run] {
            try {
                worker(run.first, run.second);
            } catch (const std::exception &e) {
                // A stopped job's workers end as asked; the job says so once.
                const auto *failure = dynamic_cast<const JobFailure *>(&e);
                if (!failure || failure->kind() != FailureKind::Cancelled)
                    std::cerr << "synthesis worker for chunks " << run.first + 1 << " to "
                              << run.second << " stopped: " << e.what() << std::endl;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
}
