#include "platform/randomseed.h"

#include <cerrno>
#include <chrono>

#ifdef __EMSCRIPTEN__
#include <unistd.h>
#else
#include <sys/random.h>
#endif

namespace vx {

uint64_t randomseed() {
    uint64_t seed = 0;
#ifdef __EMSCRIPTEN__
    if (getentropy(&seed, sizeof seed) == 0) return seed;
#else
    for (;;) {
        const ssize_t got = getrandom(&seed, sizeof seed, 0);
        if (got == static_cast<ssize_t>(sizeof seed)) return seed;
        if (got < 0 && errno != EINTR) break;
    }
#endif
    // A machine without the source still plays: from the clock's nanoseconds.
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
           0x9E3779B97F4A7C15ull;
}

}  // namespace vx
