#include "anim/ClipNoise.h"

#include <cmath>

#include "anim/AnimClass.h"
#include "anim/AnimFilter.h"
#include "foundation/Random.h"

namespace vrk {

namespace {

float& Axis(Vector3& v, int32_t i) { return (&v.x)[i]; }
float Axis(const Vector3& v, int32_t i) { return (&v.x)[i]; }

// Below lo becomes lo, then above hi becomes hi.
float ClampMaxWins(float v, float lo, float hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

float g_gradients[NoiseGenerator::kGradientCount];
bool g_gradientsFilled = false;

}  // namespace

void RandomVectorGenerator::Evaluate(float, Vector3& out) const {
  for (int32_t i = 0; i < 3; ++i) {
    const float u = RandomFloat(0.0f, 1.0f);
    Axis(out, i) = ClampMaxWins((2.0f * u - 1.0f) * Axis(amplitude, i) + Axis(offset, i), Axis(minimum, i),
                                Axis(maximum, i));
  }
}

NoiseGenerator::NoiseGenerator(const AnimNoiseRecord& record)
    : RandomVectorGenerator(record.amplitude, record.offset, record.minimum, record.maximum),
      frequency(record.frequency) {}

const float* NoiseGenerator::GetGradients() {
  if (!g_gradientsFilled) {
    for (float& g : g_gradients) g = -1.0f + 2.0f * RandomFloat(0.0f, 1.0f);
    g_gradientsFilled = true;
  }
  return g_gradients;
}

float NoiseGenerator::Noise(float x) {
  // Times or frequencies from data may be anything: no noise without a
  // finite position.
  if (!std::isfinite(x)) return 0.0f;
  const float* table = GetGradients();
  const float floor = std::floor(x);
  // The table index of floor, taken modulo 256 exactly, for any magnitude.
  const int32_t i = static_cast<int32_t>(std::fmod(floor, 256.0f));
  const float f = x - floor;
  const float l = f * table[i & 255];
  const float ease = f * f * (3.0f - 2.0f * f);
  return l + ease * ((f - 1.0f) * table[(i + 1) & 255] - l);
}

float NoiseGenerator::ComponentValue(float a, float b, float c, float d, float f, float t) {
  if (a == 0.0f) return 0.0f;
  return ClampMaxWins(Noise(t * f) * a + b, c, d);
}

void NoiseGenerator::Evaluate(float time, Vector3& out) const {
  for (int32_t i = 0; i < 3; ++i) {
    Axis(out, i) = ComponentValue(Axis(amplitude, i), Axis(offset, i), Axis(minimum, i), Axis(maximum, i),
                                  Axis(frequency, i), time);
  }
}

void ApplyBoneNoise(const AnimNoiseRecord& record, BoneTransform& t, float time) {
  if (record.component == 0) {
    Vector3 v;
    NoiseGenerator(record).Evaluate(time, v);
    t.rotation.x += v.x;
    t.rotation.y += v.y;
    t.rotation.z += v.z;
    return;
  }
  for (int32_t axis = 0; axis < 3; ++axis) {
    const float a = Axis(record.amplitude, axis);
    const uint32_t mode = (record.component >> (4 * axis)) & 15u;
    if (a == 0.0f || mode > 3) continue;
    if (mode == 3) {
      Axis(t.scale, axis) = a;
      continue;
    }
    const float b = Axis(record.offset, axis);
    const float lo = Axis(record.minimum, axis);
    const float hi = Axis(record.maximum, axis);
    const float x = time * Axis(record.frequency, axis);
    float w;
    if (mode == 0) {
      w = NoiseGenerator::ComponentValue(a, b, lo, hi, Axis(record.frequency, axis), time);
    } else {
      w = a * (mode == 1 ? std::sin(x) : std::cos(x)) + b;
    }
    // The bounds limit the bone's angle: the maximum first, the minimum last.
    float r = Axis(t.rotation, axis) + w;
    if (hi < r) r = hi;
    if (r < lo) r = lo;
    Axis(t.rotation, axis) = r;
  }
}

}  // namespace vrk
