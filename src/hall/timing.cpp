/*
 * Compares a game's arrival with its seed's issue time plus its length at 60 frames a second.
 */
#include "hall/timing.h"

namespace hall {

Timing judgetiming(int64_t issued_ms, int64_t arrived_ms, int64_t frames, const Allowance& a) {
    // Integer division truncates: 90 frames give 1500 ms.
    const int64_t lengthms = frames * 1000 / 60;
    const int64_t soonest = issued_ms + lengthms;
    Timing t;
    if (arrived_ms < soonest) {
        t.earlyms = soonest - arrived_ms;
        return t;
    }
    t.timed = arrived_ms <=
              soonest + a.fixedms + static_cast<int64_t>(a.share * static_cast<double>(lengthms));
    return t;
}

}  // namespace hall
