#include "platform/mathx.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vx {

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// The game's sine and cosine. A trace holds floats, and the C library's double
// sin and cos, rounded to float, decide where every bee flies; another C
// library's last bits could move a rounding to float. So the game reduces the
// argument and sums the series itself, in plain doubles where the float is
// clear, in double-doubles (about 106 bits) where it is not, and rounds to
// double and then to float as the C library's result would be.

// hi + lo, |lo| at most half an ulp of hi. Contraction to fused multiply-adds is
// off in every build, so these are exact error-free steps everywhere.
struct DD {
    double hi, lo;
};

DD twosum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}
DD quicksum(double a, double b) {  // |a| >= |b|
    const double s = a + b;
    return {s, b - (s - a)};
}
DD twoprod(double a, double b) {
    constexpr double kSplit = 134217729.0;  // 2^27 + 1
    const double ca = kSplit * a, cb = kSplit * b;
    const double ah = ca - (ca - a), al = a - ah;
    const double bh = cb - (cb - b), bl = b - bh;
    const double p = a * b;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}
DD add(DD a, double b) {
    const DD s = twosum(a.hi, b);
    return quicksum(s.hi, s.lo + a.lo);
}
DD add(DD a, DD b) {
    const DD s = twosum(a.hi, b.hi);
    return quicksum(s.hi, s.lo + (a.lo + b.lo));
}
DD mul(DD a, DD b) {
    const DD p = twoprod(a.hi, b.hi);
    return quicksum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}
DD div(DD a, double b) {
    const double q = a.hi / b;
    const DD p = twoprod(q, b);
    return quicksum(q, (((a.hi - p.hi) - p.lo) + a.lo) / b);
}

// π/2 in three parts of 33 bits, whose products with n < 2^20 are exact, and
// the rest; π/2 as a double-double; 2/π.
constexpr double kPio2a = 0x1.921fb544p+0;
constexpr double kPio2b = 0x1.0b4611a6p-34;
constexpr double kPio2c = 0x1.3198a2ep-69;
constexpr double kPio2d = 0x1.b839a252049c1p-104;
constexpr DD kPio2{0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kPio4 = 0x1.921fb54442d18p-1;

// 2/π in binary, 32 bits a word, from the first bit after the point: enough
// for arguments far past a float's degrees (under 2^123 radians).
constexpr uint32_t kTwoOverPiBits[] = {0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0,
                                       0xdb629599, 0x3c439041, 0xfe5163ab, 0xdebbc561,
                                       0xb7246e3a, 0x424dd2e0, 0x06492eea, 0x09d1921c};

// Bits k .. k+31 of 2/π; bit 1 is the first after the point, bits before it 0.
uint32_t twooverpibits(int k) {
    const int j = (k + 63) / 32 - 2;  // the word holding bit k, for k > -63
    const int off = (k + 63) % 32;
    const uint64_t a = j >= 0 ? kTwoOverPiBits[j] : 0;
    const uint64_t b = j >= -1 ? kTwoOverPiBits[j + 1] : 0;
    return static_cast<uint32_t>(((a << 32 | b) << off) >> 32);
}

// x = quadrant·π/2 + r (modulo 2π), |r| at most a little over π/4.
struct Reduced {
    unsigned quadrant;
    DD r;
};

// Far arguments: x·2/π modulo 4 from the 192 bits of 2/π that matter to x's
// 53, in integers (earlier bits only add multiples of 4).
Reduced reducefar(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int e = static_cast<int>(bits >> 52) - 1075;  // x = m·2^e
    const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    uint32_t w[6];  // least significant word first
    for (int i = 0; i < 6; ++i) w[i] = twooverpibits(e - 1 + 32 * (5 - i));
    uint32_t p[8] = {};
    const uint64_t mw[2] = {m & 0xffffffffu, m >> 32};
    for (int j = 0; j < 2; ++j) {
        uint64_t carry = 0;
        for (int i = 0; i < 6; ++i) {
            const uint64_t t = mw[j] * w[i] + p[i + j] + carry;
            p[i + j] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        p[6 + j] = static_cast<uint32_t>(carry);
    }
    // x·2/π = p·2^-190 modulo 4: the quadrant in bits 190 and 191, the fraction below.
    unsigned quadrant = p[5] >> 30;
    p[5] &= 0x3fffffffu;
    const bool past = (p[5] >> 29) != 0;  // at least half way: measure from the next quadrant
    if (past) {
        ++quadrant;
        uint64_t carry = 1;
        for (int i = 0; i < 6; ++i) {
            const uint64_t t = uint64_t{static_cast<uint32_t>(~p[i])} + carry;
            p[i] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        p[5] &= 0x3fffffffu;
    }
    DD f{0.0, 0.0};
    for (int i = 5; i >= 0; --i) f = add(f, std::ldexp(static_cast<double>(p[i]), 32 * i - 190));
    DD r = mul(f, kPio2);
    if (past) r = {-r.hi, -r.lo};
    return {quadrant & 3u, r};
}

Reduced reduce(double x) {  // x >= 0
    if (x <= kPio4) return {0, {x, 0.0}};
    if (x < 0x1p19) {
        // n < 2^19, so n·kPio2a is exact and within a factor of two of x.
        const double n = std::floor(x * kTwoOverPi + 0.5);
        const double t = x - n * kPio2a;
        const DD s = twosum(t, -n * kPio2b);
        const DD u = twosum(s.hi, -n * kPio2c);
        const DD r = twosum(u.hi, (u.lo + s.lo) - n * kPio2d);
        return {static_cast<unsigned>(static_cast<uint32_t>(n)) & 3u, r};
    }
    return reducefar(x);
}

// Taylor series for |y| < 0.8: the terms left out are under 2^-60.
double sinseries(double y) {
    const double z = y * y;
    return y +
           y * z *
               (-1.0 / 6.0 +
                z * (1.0 / 120.0 +
                     z * (-1.0 / 5040.0 +
                          z * (1.0 / 362880.0 + z * (-1.0 / 39916800.0 +
                                                     z * (1.0 / 6227020800.0 +
                                                          z * (-1.0 / 1307674368000.0 +
                                                               z * (1.0 / 355687428096000.0))))))));
}
double cosseries(double y) {
    const double z = y * y;
    return 1.0 +
           z * (-1.0 / 2.0 +
                z * (1.0 / 24.0 +
                     z * (-1.0 / 720.0 +
                          z * (1.0 / 40320.0 + z * (-1.0 / 3628800.0 +
                                                    z * (1.0 / 479001600.0 +
                                                         z * (-1.0 / 87178291200.0 +
                                                              z * (1.0 / 20922789888000.0))))))));
}

// sin(quadrant·π/2 + r): the quadrant picks ±sin r or ±cos r.
double quick(const Reduced& q, unsigned quadrant) {
    const double y = q.r.hi, l = q.r.lo;
    const double v = (quadrant & 1) ? cosseries(y) - l * y : sinseries(y) + l;
    return (quadrant & 2) ? -v : v;
}

// The same to about 100 bits, rounded once to double.
double exact(const Reduced& q, unsigned quadrant) {
    const bool cosine = (quadrant & 1) != 0;
    const DD r2 = mul(q.r, q.r);
    DD term = cosine ? DD{1.0, 0.0} : q.r;
    DD sum = term;
    for (int k = 1; k <= 14; ++k) {
        const double a = cosine ? 2 * k - 1 : 2 * k + 1;
        term = div(mul(term, r2), -(2.0 * k) * a);
        sum = add(sum, term);
    }
    const double v = sum.hi + sum.lo;
    return (quadrant & 2) ? -v : v;
}

// sin (shift 0) or cos (shift 1, as cos x = sin(x + π/2)) of degrees·π/180.
float trig(float degrees, unsigned shift, bool always_exact) {
    double x = degrees * kDegToRad;
    if (!std::isfinite(x)) return std::numeric_limits<float>::quiet_NaN();
    if (x == 0.0) return shift ? 1.0f : static_cast<float>(x);
    const bool negate = x < 0.0 && shift == 0;  // sine is odd, cosine even
    x = std::fabs(x);
    const Reduced q = reduce(x);
    const unsigned quadrant = (q.quadrant + shift) & 3u;
    double v = always_exact ? exact(q, quadrant) : quick(q, quadrant);
    // The quick value is within about 2^-50 of the truth and the C library's
    // within an ulp of a double: when everything within 2^-40 of it rounds
    // to one float, that float is the answer; else the exact value decides.
    if (!always_exact &&
        static_cast<float>(v * (1.0 - 0x1p-40)) != static_cast<float>(v * (1.0 + 0x1p-40)))
        v = exact(q, quadrant);
    const float f = static_cast<float>(v);
    return negate ? -f : f;
}

}  // namespace

float sindeg(float degrees) {
    return trig(degrees, 0, false);
}
float cosdeg(float degrees) {
    return trig(degrees, 1, false);
}
float sindeg_exact(float degrees) {
    return trig(degrees, 0, true);
}
float cosdeg_exact(float degrees) {
    return trig(degrees, 1, true);
}

void Rng::seed(uint64_t s) {
    state_ = s;
}

// splitmix64: tiny, fast and identical on every compiler.
uint64_t Rng::next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float Rng::rnd(float a, float b) {
    if (b < a) {
        float t = a;
        a = b;
        b = t;
    }
    double u = static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);  // [0, 1)
    float r = static_cast<float>(a + (static_cast<double>(b) - a) * u);
    // Rounding to single precision may reach b; keep the range half-open.
    if (r >= b && b > a) r = std::nextafter(b, a);
    return r;
}

}  // namespace vx
