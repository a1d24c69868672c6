#include "hall/fillfacts.h"

#include <stdexcept>

#include "hall/canon.h"

namespace hall {

Filled fillfacts(Store& store, Verifier& verifier) {
    Filled done;
    for (;;) {
        const std::vector<Unfilled> batch = store.unfilled(50);
        if (batch.empty()) return done;
        for (const Unfilled& u : batch) {
            const Verdict v = verifier.verify(u.replay, canonical(u.replay).endframe);
            if (v.kind == Verdict::busy || v.kind == Verdict::broken)
                throw std::runtime_error("entry " + std::to_string(u.id) +
                                         " could not be run again: " + v.why);
            // A replay the simulator no longer plays keeps its entry and its
            // score; its start is unknown ("") and holds no key.
            store.fill(u.id, v.kind == Verdict::ok ? v.facts : Facts{});
            ++(v.kind == Verdict::ok ? done.entries : done.unrun);
        }
    }
}

}  // namespace hall
