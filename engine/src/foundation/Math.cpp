#include "foundation/Math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/DebugOutput.h"
#include "foundation/Random.h"
#include "foundation/ValueType.h"

namespace vrk {

namespace {

// ---- The engine's sine polynomial --------------------------------------

constexpr float kInvTwoPi = 0.15915494f;
constexpr float kSin3 = -0.16666657f;
constexpr float kSin5 = 0.008333025f;
constexpr float kSin7 = -0.00019807414f;
constexpr float kSin9 = 2.601887e-06f;

// The angle as a fraction of a turn, truncated towards zero into (-1, 1).
// From 2^23 turns on every float is whole (infinity and NaN give NaN). The
// integer round trip is the quick form of trunc; adding 0 turns the -0 that
// it leaves for an angle of -0 into +0, as trunc would.
float TurnFraction(float angle) {
  float turns = angle * kInvTwoPi;
  if (std::fabs(turns) < 8388608.0f) {
    return (turns - static_cast<float>(static_cast<int32_t>(turns))) + 0.0f;
  }
  return turns - turns;
}

// Sine of a fraction of a turn in [-3/4, 3/4]: back to radians, folded into
// [-pi/2, pi/2] (sin v = sin(pi - v) = sin(-pi - v)), then the polynomial.
float SinOfTurns(float turns) {
  float v = kTwoPi * turns;
  v = std::max(std::min(v, kPi - v), -kPi - v);
  float v2 = v * v;
  float p = v * v2;
  float r = v + kSin3 * p;
  p = p * v2;
  r = r + kSin5 * p;
  p = p * v2;
  r = r + kSin7 * p;
  p = p * v2;
  r = r + kSin9 * p;
  return r;
}

// The fold reaches [-pi/2, pi/2] only for fractions up to three quarters of
// a turn; beyond that the polynomial would be evaluated near +-pi, where it
// is off by up to 3e-3. A fraction past three quarters is the same angle one
// turn the other way (exact in float), which lands in (-1/4, 1/4).
float SineFraction(float f) {
  if (f > 0.75f) {
    f -= 1.0f;
  } else if (f < -0.75f) {
    f += 1.0f;
  }
  return f;
}

// Cosine as the sine of a quarter turn minus |f|, which lies in (-3/4, 1/4].
float CosineFraction(float f) { return 0.25f - std::fabs(f); }

// A float whose biased exponent is below 114 (magnitude below 2^-13).
bool NearZero(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return ((bits >> 23) & 0xFFu) < 114u;
}

// ---- Machine-independent C library functions ----------------------------
// Plain double arithmetic (no contraction into fused multiply-add) and one
// rounding to float at the end.

constexpr double kPiD = 3.14159265358979311600e+00;
constexpr double kHalfPiD = 1.57079632679489655800e+00;
constexpr double kTwoPiD = 6.28318530717958623200e+00;
constexpr double kInvHalfPiD = 6.36619772367581382433e-01;
// pi/2 in three parts; the first two hold 33 bits each, so their products
// with a quadrant count below 2^20 are exact.
constexpr double kHalfPi1 = 1.57079632673412561417e+00;
constexpr double kHalfPi2 = 6.07710050630396597660e-11;
constexpr double kHalfPi3 = 2.02226624879595063154e-21;

// x = quadrant * pi/2 + r with |r| <= about pi/4. Beyond 2^19 quarter turns
// the angle is first taken modulo 2 pi, which loses accuracy but stays
// deterministic (fmod is exact).
double ReduceQuarterTurns(double x, int& quadrant) {
  if (std::fabs(x) > 823549.0) x = std::fmod(x, kTwoPiD);
  double n = std::nearbyint(x * kInvHalfPiD);
  double r = ((x - n * kHalfPi1) - n * kHalfPi2) - n * kHalfPi3;
  quadrant = static_cast<int>(static_cast<int64_t>(n) & 3);
  return r;
}

// Taylor series on |r| <= pi/4; the first omitted term is below 1e-17.
double SinKernel(double r) {
  double z = r * r;
  double p = 1.0 / 355687428096000.0;  // 1/17!
  p = p * z - 1.0 / 1307674368000.0;   // 1/15!
  p = p * z + 1.0 / 6227020800.0;      // 1/13!
  p = p * z - 1.0 / 39916800.0;        // 1/11!
  p = p * z + 1.0 / 362880.0;
  p = p * z - 1.0 / 5040.0;
  p = p * z + 1.0 / 120.0;
  p = p * z - 1.0 / 6.0;
  return r + r * z * p;
}

double CosKernel(double r) {
  double z = r * r;
  double p = 1.0 / 20922789888000.0;  // 1/16!
  p = p * z - 1.0 / 87178291200.0;    // 1/14!
  p = p * z + 1.0 / 479001600.0;      // 1/12!
  p = p * z - 1.0 / 3628800.0;        // 1/10!
  p = p * z + 1.0 / 40320.0;
  p = p * z - 1.0 / 720.0;
  p = p * z + 1.0 / 24.0;
  p = p * z - 0.5;
  return 1.0 + z * p;
}

void SinCosD(double x, double& s, double& c) {
  int q;
  double r = ReduceQuarterTurns(x, q);
  double sr = SinKernel(r);
  double cr = CosKernel(r);
  switch (q) {
    case 0: s = sr; c = cr; break;
    case 1: s = cr; c = -sr; break;
    case 2: s = -sr; c = -cr; break;
    default: s = -cr; c = sr; break;
  }
}

// atan(t) for 0 <= t <= 1. Two half-angle steps, atan t = 2 atan(t / (1 +
// sqrt(1 + t^2))), bring t below tan(pi/16) ~ 0.199, where the alternating
// series converges to double precision within 13 terms.
double AtanUnit(double t) {
  t = t / (1.0 + std::sqrt(1.0 + t * t));
  t = t / (1.0 + std::sqrt(1.0 + t * t));
  double z = t * t;
  double p = 1.0 / 27.0;
  for (int k = 25; k >= 1; k -= 2) {
    p = 1.0 / k - z * p;
  }
  return 4.0 * t * p;
}

double Atan2D(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
  double ax = std::fabs(x);
  double ay = std::fabs(y);
  bool west = std::signbit(x);
  double a;
  if (ax == 0.0 && ay == 0.0) {
    a = west ? kPiD : 0.0;
  } else if (std::isinf(ax) && std::isinf(ay)) {
    a = west ? 3.0 * kPiD / 4.0 : kPiD / 4.0;
  } else if (std::isinf(ax)) {
    a = west ? kPiD : 0.0;
  } else if (std::isinf(ay)) {
    a = kHalfPiD;
  } else {
    a = ay <= ax ? AtanUnit(ay / ax) : kHalfPiD - AtanUnit(ax / ay);
    if (west) a = kPiD - a;
  }
  return std::copysign(a, y);
}

alignas(16) float s_vu0Data[256][4];

// Runs InitEngineConstants before main.
const bool s_engineConstantsBuilt = (InitEngineConstants(), true);

}  // namespace

float Sin(float angle) { return SinOfTurns(SineFraction(TurnFraction(angle))); }

float Cos(float angle) { return SinOfTurns(CosineFraction(TurnFraction(angle))); }

void SinCos(float angle, float& s, float& c) {
  float f = TurnFraction(angle);
  s = SinOfTurns(SineFraction(f));
  c = SinOfTurns(CosineFraction(f));
}

float Atan2(float y, float x) {
  if (NearZero(x)) {
    if (y > 1e-4f) return kHalfPi;
    if (y < -1e-4f) return -kHalfPi;
    return 0.0f;
  }
  if (NearZero(y)) {
    if (!(x < 0.0f)) return 0.0f;
    return std::signbit(y) ? -kPi : kPi;
  }
  // The octant gives an offset and an argument t in [-1, 1].
  float offset;
  float t;
  if (x >= 0.0f) {
    if (std::fabs(y) <= x) {
      offset = 0.0f;
      t = y / x;
    } else {
      offset = y > x ? kHalfPi : -kHalfPi;
      t = -x / y;
    }
  } else if (y >= 0.0f) {
    if (y <= -x) {
      offset = kPi;
      t = y / x;
    } else {
      offset = kHalfPi;
      t = -x / y;
    }
  } else {
    if (-y <= -x) {
      offset = -kPi;
      t = y / x;
    } else {
      offset = -kHalfPi;
      t = -x / y;
    }
  }
  float z = t * t;
  float p = kAtanCoefficients[7];
  for (int i = 6; i >= 0; --i) p = p * z + kAtanCoefficients[i];
  return offset + t * p;
}

float CSin(float x) {
  double s, c;
  SinCosD(x, s, c);
  return static_cast<float>(s);
}

float CCos(float x) {
  double s, c;
  SinCosD(x, s, c);
  return static_cast<float>(c);
}

float CTan(float x) {
  double s, c;
  SinCosD(x, s, c);
  return static_cast<float>(s / c);
}

float CAcos(float x) {
  double d = x;
  if (!(d >= -1.0 && d <= 1.0)) return std::numeric_limits<float>::quiet_NaN();
  return static_cast<float>(Atan2D(std::sqrt((1.0 - d) * (1.0 + d)), d));
}

float CAtan2(float y, float x) { return static_cast<float>(Atan2D(y, x)); }

float (*Vu0DataMemory())[4] { return s_vu0Data; }

void InitVu0Constants() {
  const float rows[5][4] = {
      {1e-4f, 1e-4f, 1e-4f, 1e-4f},
      {kPi, kPi, kPi, kPi},
      {kHalfPi, kHalfPi, kHalfPi, kHalfPi},
      {kAtanCoefficients[0], kAtanCoefficients[1], kAtanCoefficients[2], kAtanCoefficients[3]},
      {kAtanCoefficients[4], kAtanCoefficients[5], kAtanCoefficients[6], kAtanCoefficients[7]},
  };
  std::memcpy(s_vu0Data, rows, sizeof rows);
}

void InitEngineConstants() {
  static bool built = false;
  if (built) return;
  built = true;
  InitDebugOutput();
  BoolValueType::Get();
  IntValueType::Get();
  UIntValueType::Get();
  FloatValueType::Get();
  StringValueType::Get();
  GetRandom();
}

int32_t FloatToInt32(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

}  // namespace vrk
