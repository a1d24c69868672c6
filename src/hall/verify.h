// Verification: the server's own run of the game over a submitted replay, in
// a child process (vexaloid-sim --replay) fenced by CPU-time, memory and
// wall-clock limits, with at most as many runs at once as there are slots.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "hall/store.h"

namespace hall {

struct Verdict {
    enum Kind {
        ok,       // the run reached the replay's end: score, wave, frames are the run's
        refused,  // the replay does not verify (422); why says how
        busy,     // every slot stayed taken while the request waited (503)
        broken,   // the simulator could not be run (503)
    };
    Kind kind = broken;
    int64_t score = 0, frames = 0;
    int32_t wave = 0;
    std::string why;  // one line
    Facts facts;      // with ok: how the game was played, as the run saw it
};

// A sanitizer's shadow memory is larger than any address-space bound, and its
// runs are slower: such a build's simulator gets no memory bound and five
// times the time.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedRuns = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedRuns = true;
#else
inline constexpr bool kSanitizedRuns = false;
#endif
#else
inline constexpr bool kSanitizedRuns = false;
#endif

struct VerifyLimits {
    int slots = 2;                                            // runs at once (the machine's cores)
    std::chrono::milliseconds queuewait{5000};                // how long a request waits for a slot
    int64_t maxframes = 216000;                               // the longest game taken: an hour
    int64_t framespersecond = kSanitizedRuns ? 4000 : 20000;  // the slowest pace a run may keep
    int64_t memorybytes = kSanitizedRuns ? 0 : int64_t(512) << 20;  // address space, 0: unbounded
};

class Verifier {
  public:
    // sim: the simulator's path; workdir: a private folder for the runs' files.
    Verifier(std::string sim, std::string workdir, VerifyLimits limits);
    // Runs the replay (text as submitted) whose canonical end frame is endframe.
    Verdict verify(const std::string& replay, int64_t endframe);
    const VerifyLimits& limits() const { return limits_; }

  private:
    Verdict run(const std::string& replay, int64_t endframe);

    std::string sim_, workdir_;
    VerifyLimits limits_;
    std::mutex mu_;
    std::condition_variable freed_;
    int running_ = 0;
    uint64_t serial_ = 0;
};

}  // namespace hall
