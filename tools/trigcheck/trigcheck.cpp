// Compares the game's sindeg and cosdeg with the C library's double sin and
// cos of degrees·π/180 rounded to float, the way the game computed them before
// it had its own, for every float (--all) or every Nth one (--stride N).
// Meaningful where the C library is glibc: its results are the ones every
// recorded game was played with.
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/mathx.h"

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

float clibsin(float d) {
    return static_cast<float>(std::sin(d * kDegToRad));
}
float clibcos(float d) {
    return static_cast<float>(std::cos(d * kDegToRad));
}

bool same(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Tally {
    uint64_t checked = 0, sindiffer = 0, cosdiffer = 0;
};

std::mutex printlock;

void report(const char* name, uint32_t bits, float d, float ours, float theirs) {
    std::lock_guard<std::mutex> hold(printlock);
    std::printf("%s differs at 0x%08" PRIx32 " (%.9g degrees): game %a, C library %a\n", name, bits,
                static_cast<double>(d), static_cast<double>(ours), static_cast<double>(theirs));
}

// Bit patterns start, start + stride, ... below 2^32.
Tally check(uint64_t start, uint64_t stride) {
    Tally t;
    for (uint64_t b = start; b < (uint64_t{1} << 32); b += stride) {
        const uint32_t bits = static_cast<uint32_t>(b);
        float d;
        std::memcpy(&d, &bits, sizeof d);
        ++t.checked;
        const float s = vx::sindeg(d), cs = clibsin(d);
        if (!same(s, cs) && ++t.sindiffer <= 10) report("sindeg", bits, d, s, cs);
        const float c = vx::cosdeg(d), cc = clibcos(d);
        if (!same(c, cc) && ++t.cosdiffer <= 10) report("cosdeg", bits, d, c, cc);
    }
    return t;
}

int usage(FILE* to, int status) {
    std::fprintf(to,
                 "usage: vexaloid-trigcheck (--all | --stride N) [--jobs N]\n"
                 "  --all        every float, 2^32 of them (minutes on one core)\n"
                 "  --stride N   every Nth float\n"
                 "  --jobs N     threads (default: all cores)\n"
                 "Prints the arguments where sindeg or cosdeg differ from the C library's\n"
                 "sin or cos rounded to float; status 0 when none do, 1 otherwise.\n");
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t stride = 0;
    unsigned jobs = std::thread::hardware_concurrency();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        char* end = nullptr;
        if (a == "--all") {
            stride = 1;
        } else if (a == "--stride" && i + 1 < argc) {
            stride = std::strtoull(argv[++i], &end, 10);
            if (*end || stride == 0) return usage(stderr, 2);
        } else if (a == "--jobs" && i + 1 < argc) {
            jobs = static_cast<unsigned>(std::strtoul(argv[++i], &end, 10));
            if (*end || jobs == 0 || jobs > 256) return usage(stderr, 2);
        } else if (a == "--help" || a == "-h") {
            return usage(stdout, 0);
        } else {
            return usage(stderr, 2);
        }
    }
    if (stride == 0) return usage(stderr, 2);
    if (jobs == 0) jobs = 1;
    // Thread i takes the patterns i·stride, (i + jobs)·stride, ...
    std::vector<Tally> tallies(jobs);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < jobs; ++i)
        threads.emplace_back([&, i] { tallies[i] = check(i * stride, stride * jobs); });
    Tally all;
    for (unsigned i = 0; i < jobs; ++i) {
        threads[i].join();
        all.checked += tallies[i].checked;
        all.sindiffer += tallies[i].sindiffer;
        all.cosdiffer += tallies[i].cosdiffer;
    }
    std::printf("%" PRIu64 " floats: sindeg differs at %" PRIu64 ", cosdeg at %" PRIu64 "\n",
                all.checked, all.sindiffer, all.cosdiffer);
    return all.sindiffer || all.cosdiffer ? 1 : 0;
}
