#pragma once

#include <functional>

namespace talvorin::core {

// How a job waits: the real sleep outside tests, a cancellable or scaled one
// where a caller needs it. Every pause and poll of a job goes through one.
using Sleeper = std::function<void(double seconds)>;

// The plain real sleep.
void sleepSeconds(double seconds);

} // namespace talvorin::core
