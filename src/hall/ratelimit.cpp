#include "hall/ratelimit.h"

#include <cmath>

namespace hall {

int RateLimit::take(const std::string& address) {
    if (perminute_ <= 0) return 0;
    const Clock::time_point now = Clock::now();
    const double persecond = perminute_ / 60;
    std::lock_guard lock(mu_);
    // Full buckets say nothing an absent one would not: the map stays as large
    // as the addresses seen in the last refill time.
    if (buckets_.size() > 50000)
        std::erase_if(buckets_, [&](const auto& kv) {
            const double idle = std::chrono::duration<double>(now - kv.second.at).count();
            return kv.second.tokens + idle * persecond >= burst_;
        });
    auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
        const double idle = std::chrono::duration<double>(now - b.at).count();
        b.tokens = std::min(burst_, b.tokens + idle * persecond);
        b.at = now;
    }
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return 0;
    }
    return static_cast<int>(std::ceil((1 - b.tokens) / persecond));
}

}  // namespace hall
