// Angles in degrees and the game's one random generator.
#pragma once

#include <cstdint>

namespace vx {

// The sine and cosine of an angle in degrees, computed by the game itself so
// that no C library's rounding reaches a trace: each is the C library's
// double sin/cos of degrees·π/180 as glibc computes it, rounded to float
// (vexaloid-trigcheck --all compares every float).
float sindeg(float degrees);
float cosdeg(float degrees);

// The slow, exact way sindeg and cosdeg take when the quick one is too close
// to call between two floats; open for the tests.
float sindeg_exact(float degrees);
float cosdeg_exact(float degrees);

// A small seedable generator of uniform reals with a fixed starting state, so
// everything drawn before the game seeds it is the same on every run.
class Rng {
  public:
    Rng() { seed(0x5eed); }
    void seed(uint64_t s);
    // Uniform real in [a, b) (or [b, a) when b < a), rounded to single precision.
    float rnd(float a, float b);
    uint64_t state() const { return state_; }

  private:
    uint64_t next();
    uint64_t state_ = 0;
};

}  // namespace vx
