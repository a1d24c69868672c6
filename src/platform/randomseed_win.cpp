// The generator's seed on Windows: rand_s asks the system's random source
// (RtlGenRandom), with no library beyond the C runtime.
#define _CRT_RAND_S
#include <stdlib.h>

#include <chrono>

#include "platform/randomseed.h"

namespace vx {

uint64_t randomseed() {
    unsigned int high = 0, low = 0;
    if (rand_s(&high) == 0 && rand_s(&low) == 0) return (uint64_t{high} << 32) | low;
    // A machine without the source still plays: from the clock's nanoseconds.
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
           0x9E3779B97F4A7C15ull;
}

}  // namespace vx
