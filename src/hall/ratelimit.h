// The submissions an address may make: a bucket per address that holds burst
// tokens and refills at a steady rate; a request takes one.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace hall {

class RateLimit {
  public:
    RateLimit(double perminute, double burst) : perminute_(perminute), burst_(burst) {}
    // 0 when the address may go on, else the whole seconds until it may.
    int take(const std::string& address);

  private:
    using Clock = std::chrono::steady_clock;
    struct Bucket {
        double tokens;
        Clock::time_point at;
    };
    double perminute_, burst_;
    std::mutex mu_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace hall
