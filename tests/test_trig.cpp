// The game's own sine and cosine of degrees give, rounded to float, what the C
// library's double sin and cos gave every recorded game (vexaloid-trigcheck
// --all compares every float; this is the quick part of it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/mathx.h"

namespace {

float frombits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
uint32_t tobits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

enum Fn { kSin, kCos };

// glibc's results, so these hold whatever C library builds the tests. The
// first seven are close calls: the double lies on a float's rounding midpoint
// (a tie, kept by rounding to even) or within a few ulps of it, where any
// other last bit would round to the other float; the quick way must hand them
// to the exact one.
TEST(TrigDegrees, CloseCallsAndSpecialAnglesRoundAsRecorded) {
    const struct {
        Fn fn;
        uint32_t degrees, want;
    } table[] = {
        {kSin, 0x43890dbc, 0xbf7f57ae},  // 274.1073: a tie
        {kCos, 0x432fe488, 0xbf7f57ae},  // 175.8927: a tie
        {kCos, 0x40b437cd, 0x3f7ec3aa},  // 5.63181162: a tie
        {kSin, 0x43def244, 0x3f7f57ae},  // 445.8927: an ulp below a tie
        {kCos, 0x71b12965, 0x3f526cce},  // 1.75452447e+30, far: an ulp above a tie
        {kSin, 0x7751a2c3, 0x3f7fe387},  // 4.25191892e+33, far
        {kSin, 0x1ad85141, 0x17f1a0fd},  // 8.94667789e-23, tiny
        {kCos, 0x42b40000, 0x248d3132},  // 90: not 0, the double nearest π/2 is short of it
        {kSin, 0x43340000, 0x250d3132},  // 180
        {kSin, 0x41f00000, 0x3f000000},  // 30
        {kCos, 0x42700000, 0x3f000000},  // 60
        {kSin, 0x42b40000, 0x3f800000},  // 90
        {kSin, 0x7f7fffff, 0x3f788eb2},  // the largest float
        {kCos, 0x00000001, 0x3f800000},  // the smallest
        {kSin, 0x00000001, 0x00000000},  // rounds to 0
        {kSin, 0x80000000, 0x80000000},  // -0 keeps its sign
        {kCos, 0x80000000, 0x3f800000},
    };
    for (const auto& row : table) {
        const float d = frombits(row.degrees);
        const float quick = row.fn == kSin ? vx::sindeg(d) : vx::cosdeg(d);
        const float exact = row.fn == kSin ? vx::sindeg_exact(d) : vx::cosdeg_exact(d);
        EXPECT_EQ(tobits(quick), row.want) << (row.fn == kSin ? "sin " : "cos ") << d;
        EXPECT_EQ(tobits(exact), row.want) << (row.fn == kSin ? "exact sin " : "exact cos ") << d;
    }
    const float inf = std::numeric_limits<float>::infinity();
    for (float d : {inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(vx::sindeg(d))) << d;
        EXPECT_TRUE(std::isnan(vx::cosdeg(d))) << d;
    }
}

#ifdef __GLIBC__
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Samples of the floats, each compared with the C library at run time.
std::vector<float> samples() {
    std::vector<float> out;
    // Every sixteenth of a degree the game turns through, four turns each way.
    for (int i = -4 * 360 * 16; i <= 4 * 360 * 16; ++i)
        out.push_back(static_cast<float>(i) / 16.0f);
    // A bee shot's spin: 15 degrees a frame, added in float, for half an hour.
    float spin = 0.0f;
    for (int i = 0; i < 108000; ++i) out.push_back(spin += 15.0f);
    // Every 4099th bit pattern: tiny, ordinary and far arguments of both signs.
    for (uint64_t b = 0; b < (uint64_t{1} << 32); b += 4099) out.push_back(frombits(uint32_t(b)));
    return out;
}

bool same(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || tobits(a) == tobits(b);
}

TEST(TrigDegrees, SampleMatchesTheCLibrary) {
    int differ = 0;
    auto expect = [&](const char* what, float d, float got, float want) {
        if (same(got, want)) return;
        if (++differ <= 10) ADD_FAILURE() << what << " of 0x" << std::hex << tobits(d);
    };
    size_t i = 0;
    for (float d : samples()) {
        const float s = static_cast<float>(std::sin(d * kDegToRad));
        const float c = static_cast<float>(std::cos(d * kDegToRad));
        expect("sindeg", d, vx::sindeg(d), s);
        expect("cosdeg", d, vx::cosdeg(d), c);
        // The exact way, which the quick one seldom needs, on every 16th.
        if (i++ % 16 == 0) {
            expect("sindeg_exact", d, vx::sindeg_exact(d), s);
            expect("cosdeg_exact", d, vx::cosdeg_exact(d), c);
        }
    }
    EXPECT_EQ(differ, 0);
}
#endif

}  // namespace
