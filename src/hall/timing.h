// Games on a hall seed timed by the hall: a game cannot arrive before the
// seed's moment plus its own length at 60 frames a second, and one played at
// full speed arrives within an allowance of it.
#pragma once

#include <cstdint>

namespace hall {

struct Allowance {
    // The page and the network: the seed's answer (the page waits 2 s at
    // most) and the replay's way back (1 MiB at most, sent at the game's end).
    int64_t fixedms = 5000;
    // The pictures: a display at 59.94 Hz, frames a busy machine drops.
    double share = 0.02;
};

struct Timing {
    int64_t earlyms = 0;  // above 0: arrived this long before it could have been played
    bool timed = false;   // arrived in its own time
};

// A game of `frames` pictures (the pause's included) from a seed issued at
// issued_ms, arriving at arrived_ms (unix milliseconds).
Timing judgetiming(int64_t issued_ms, int64_t arrived_ms, int64_t frames, const Allowance& a);

}  // namespace hall
