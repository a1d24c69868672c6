/*
 * Gathers frame figures only when VEXALOID_STATS begins with '1'. Each present calls presented()
 * with its draw calls; it records the interval since the previous present, draw-call totals and
 * the heap allocations made since the last call. print() sums these into one stderr line.
 */
#include "platform/sdl/frame_stats.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/sdl/alloc_count.h"
#include "platform/sdl/clock.h"

namespace vx {

FrameStats::FrameStats() {
    const char* e = std::getenv("VEXALOID_STATS");
    enabled_ = e && e[0] == '1';
    start_ = nowms();
    // Reserving up front keeps push_back from allocating mid-run, which the allocation count would
    // see; once full, intervals stop being stored.
    if (enabled_) intervals_.reserve(1 << 20);
}

void FrameStats::presented(int drawcalls, bool skipallocs) {
    if (!enabled_) return;
    double t = nowms();
    // The first present has no predecessor, so it records the time since process start instead.
    if (first_ < 0)
        first_ = sinceprocessstart();
    else if (intervals_.size() < intervals_.capacity())
        intervals_.push_back(t - last_);
    last_ = t;
    ++frames_;
    drawsum_ += drawcalls;
    drawmax_ = std::max(drawmax_, drawcalls);
    uint64_t a = heapallocations();
    // Allocations count from the second second on.
    if (frames_ > 60 && !skipallocs) {
        long long n = static_cast<long long>(a - lastallocs_);
        ++allocframes_;
        allocsum_ += n;
        allocmax_ = std::max(allocmax_, n);
    }
    lastallocs_ = heapallocations();
}

void FrameStats::print() const {
    if (!enabled_) return;
    std::vector<double> iv = intervals_;
    double p99 = 0, sum = 0, longest = 0;
    for (double v : iv) sum += v, longest = std::max(longest, v);
    if (!iv.empty()) {
        // With 200 intervals, k = 198.
        size_t k = std::min(iv.size() - 1, static_cast<size_t>(iv.size() * 0.99));
        std::nth_element(iv.begin(), iv.begin() + k, iv.end());
        p99 = iv[k];
    }
    // 120 intervals totalling 2000 ms give 60.
    double fps = sum > 0 ? iv.size() * 1000.0 / sum : 0;
    std::fprintf(
        stderr,
        "stats: frames=%lld fps=%.2f p99_ms=%.2f draws_mean=%.2f draws_max=%d allocs_mean=%.3f "
        "allocs_max=%lld first_frame_ms=%.1f max_ms=%.2f\n",
        frames_, fps, p99, frames_ ? static_cast<double>(drawsum_) / frames_ : 0.0, drawmax_,
        allocframes_ ? static_cast<double>(allocsum_) / allocframes_ : 0.0, allocmax_, first_,
        longest);
}

}  // namespace vx
