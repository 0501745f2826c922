// Procedural disturbance of bones while a clip plays: value noise, or a sine
// or cosine of time, scaled, offset and clamped per axis, added to a bone's
// Euler rotation (or setting its scale) on top of what the clip's reel gives.
// The generators here also serve other users of random and noise vectors.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

namespace vrk {

struct AnimNoiseRecord;
struct BoneTransform;

// Per component clamp((2u - 1) * A + B, C, D), u uniform in [0, 1) from the
// engine generator; time plays no part. The clamp takes a value below C up
// to C and then a value above D down to D, so D wins when C > D.
class RandomVectorGenerator {
 public:
  RandomVectorGenerator() = default;
  RandomVectorGenerator(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d)
      : amplitude(a), offset(b), minimum(c), maximum(d) {}
  virtual ~RandomVectorGenerator() = default;
  virtual void Evaluate(float time, Vector3& out) const;

  Vector3 amplitude, offset, minimum, maximum;
};

// Per component the 1-D gradient noise of that component's five numbers.
class NoiseGenerator : public RandomVectorGenerator {
 public:
  static constexpr int32_t kGradientCount = 256;

  NoiseGenerator() = default;
  explicit NoiseGenerator(const AnimNoiseRecord& record);
  void Evaluate(float time, Vector3& out) const override;

  // 0 for a = 0; otherwise clamp(n(t * f) * a + b, c, d) with the clamp of
  // RandomVectorGenerator.
  static float ComponentValue(float a, float b, float c, float d, float f, float t);
  // n(x): gradient noise over the gradient table.
  static float Noise(float x);
  // The table of gradients, each -1 + 2u from the engine generator, filled
  // on first use.
  static const float* GetGradients();

  Vector3 frequency;
};

// Disturbs t by the record at noise time: component word 0 adds the whole
// generator vector to the rotation; otherwise per axis (4 bits each, x
// lowest) mode 0 adds the axis's noise value, 1 adds A sin(tF) + B, 2 adds
// A cos(tF) + B, each sum clamped to at most D and then at least C (C wins
// when C > D); mode 3 sets the axis's scale to A. An axis whose amplitude
// is 0 is left alone, as is any other mode.
void ApplyBoneNoise(const AnimNoiseRecord& record, BoneTransform& t, float time);

}  // namespace vrk
