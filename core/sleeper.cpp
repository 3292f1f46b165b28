/*
 * Blocks the calling thread for a number of seconds, fractions included.
 */
#include "core/sleeper.h"

#include <chrono>
#include <thread>

namespace talvorin::core {

void sleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace talvorin::core
