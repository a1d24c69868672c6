// The entries made before the hall kept how each game was played: their
// stored replays are run again, as any submission is, for their start key and
// their facts.
#pragma once

#include <cstdint>

#include "hall/store.h"
#include "hall/verify.h"

namespace hall {

struct Filled {
    int64_t entries = 0;  // given their facts
    int64_t unrun = 0;    // whose replay no longer runs: kept, facts unknown
};

// Runs until every entry has its facts; a run the simulator could not make
// (busy, broken) stops it with StoreUnavailable's kind of message.
Filled fillfacts(Store& store, Verifier& verifier);

}  // namespace hall
