// The web build's standard library has no floating-point to_chars, so its
// traces write floats with shortestfloat: it must give to_chars' text exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "platform/floattext.h"

namespace {

// Hand-picked values where shortest digits are hardest: signed zero, the smallest denormal, the
// smallest normal, the largest finite float, and powers of ten from 1e-5 to 1e21.
TEST(FloatText, EdgeValuesMatchToChars) {
    const float table[] = {0.0f,
                           -0.0f,
                           1.0f,
                           0.1f,
                           0.5f,
                           1e-4f,
                           1e-5f,
                           0.001f,
                           100.0f,
                           1e10f,
                           1.5e-7f,
                           123456.0f,
                           1234567.0f,
                           1.0000001f,
                           12345678.0f,
                           240823472.0f,
                           3.4028235e38f,
                           1e-45f,
                           1.17549435e-38f,
                           -271614176.0f,
                           0.3f,
                           2.5f,
                           1e21f};
    for (float f : table) EXPECT_EQ(vx::shortestfloat(f), vx::floattext(f)) << f;
    // Non-finite values are checked against fixed strings rather than floattext, so these exact
    // spellings are what shortestfloat must give.
    EXPECT_EQ(vx::shortestfloat(std::numeric_limits<float>::infinity()), "Infinity");
    EXPECT_EQ(vx::shortestfloat(-std::numeric_limits<float>::infinity()), "-Infinity");
    EXPECT_EQ(vx::shortestfloat(std::numeric_limits<float>::quiet_NaN()), "NaN");
}

TEST(FloatText, RandomBitPatternsMatchToChars) {
    // A fixed seed makes every run test the same patterns, so a failure repeats and its printed
    // hex bits name the case.
    std::mt19937 gen(20261211);
    for (int i = 0; i < 200000; ++i) {
        const uint32_t bits = gen();
        float f;
        // memcpy turns the random word into a float without breaking aliasing rules, so NaNs,
        // infinities and denormals come up alongside ordinary values.
        std::memcpy(&f, &bits, sizeof f);
        // ASSERT stops at the first mismatch rather than flooding the log with repeats.
        ASSERT_EQ(vx::shortestfloat(f), vx::floattext(f)) << std::hex << bits;
    }
}

}  // namespace
