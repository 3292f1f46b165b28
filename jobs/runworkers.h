#pragma once

#include <QList>
#include <QPair>
#include <functional>
#include <string>

namespace talvorin::jobs {

// Run length for n chunks and a divisor: floor((n + 1) / d), at least 1.
int runLength(int chunkCount, int divisor);
// The half-open runs [start, end) that the worker threads get, in order.
QList<QPair<int, int>> workerRuns(int chunkCount, int divisor);

// Starts one thread per run at once and joins them in order. A worker that
// throws ends alone: its thread tells log why (a stop goes untold).
void runWorkers(int chunkCount, int divisor, const std::function<void(int, int)> &worker,
                const std::function<void(const std::string &)> &log = {});

} // namespace talvorin::jobs
