// Scene lights: the lights placed in the world (point, spot, directional;
// named apart from the render device's light records of render/Light.h),
// and the light sets that hold them with an ambient colour. Cell groups
// create them from their light records.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "render/Light.h"

namespace vrk {

class SceneLight : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemVrkRender;
  enum Kind : int32_t { kDirectional = 0, kPoint = 1, kSpot = 2 };
  // Reach limited to the light's own position when lights are handed to
  // cells.
  static constexpr uint32_t kPointLimited = 0x1000;
  // Set while the light is shown in one of the renderer's point-light slots.
  static constexpr uint32_t kInLightSlot = 0x400;
  // The light's own range is set (else dynamic lights reach kDefaultRange).
  static constexpr uint32_t kHasRange = 0x4000;
  static constexpr float kDefaultRange = 12000.0f;

  virtual Kind GetKind() const = 0;
  virtual bool IsPositional() const { return false; }
  // The box the light may reach; everywhere unless the light says less.
  virtual void GetBounds(Vector3& min, Vector3& max) const {
    min = Vector3(-kEverywhere, -kEverywhere, -kEverywhere);
    max = Vector3(kEverywhere, kEverywhere, kEverywhere);
  }

  const Symbol& GetName() const { return name_; }
  void SetName(const Symbol& name) { name_ = name; }
  const Vector4& GetColour() const { return colour_; }
  void SetColour(const Vector4& colour) { colour_ = colour; }
  float GetIntensity() const { return intensity_; }
  void SetIntensity(float intensity) { intensity_ = intensity; }
  uint32_t GetFlags() const { return flags_; }
  void AddFlags(uint32_t flags) { flags_ |= flags; }
  void RemoveFlags(uint32_t flags) { flags_ &= ~flags; }
  // The range when kHasRange is set, else kDefaultRange.
  float GetRange() const { return (flags_ & kHasRange) != 0 ? range_ : kDefaultRange; }
  void SetRange(float range) {
    range_ = range;
    flags_ |= kHasRange;
  }
  // Whether the light can change anything it reaches: some intensity and
  // some colour.
  bool AffectsAnything() const {
    return intensity_ != 0.0f && (colour_.x != 0.0f || colour_.y != 0.0f || colour_.z != 0.0f);
  }
  // What the light gives a point: false when it does not reach it; else its
  // contribution (colour times intensity and fall-off, and the unit
  // direction the light travels there) and its distance from the point.
  virtual bool Reach(const Vector3& point, DirectionalLight& out, float& distance) const = 0;

 protected:
  static constexpr float kEverywhere = 1.0e30f;

 private:
  Symbol name_;
  Vector4 colour_;
  float intensity_ = 0.0f;
  float range_ = 0.0f;
  uint32_t flags_ = 0;
};

// A light with a position, four reach parameters and two switches.
class ScenePositionalLight : public SceneLight {
 public:
  bool IsPositional() const override { return true; }
  // Reaches points nearer than its range, fading linearly to 0 there.
  bool Reach(const Vector3& point, DirectionalLight& out, float& distance) const override;
  // The cube of the range around the position.
  void GetBounds(Vector3& min, Vector3& max) const override {
    const float r = GetRange();
    min = Vector3(position_.x - r, position_.y - r, position_.z - r);
    max = Vector3(position_.x + r, position_.y + r, position_.z + r);
  }
  const Vector3& GetPosition() const { return position_; }
  void SetPosition(const Vector3& position) { position_ = position; }
  // Parameters 0 to 3; others are ignored (and read as 0).
  float GetParameter(int i) const { return i >= 0 && i < 4 ? parameters_[i] : 0.0f; }
  void SetParameter(int i, float value) {
    if (i >= 0 && i < 4) parameters_[i] = value;
  }
  bool GetSwitch(int i) const { return i >= 0 && i < 2 && switches_[i]; }
  void SetSwitch(int i, bool on) {
    if (i >= 0 && i < 2) switches_[i] = on;
  }

 private:
  Vector3 position_;
  float parameters_[4] = {};
  bool switches_[2] = {};
};

class ScenePointLight : public ScenePositionalLight {
 public:
  Kind GetKind() const override { return kPoint; }
};

// A point light with a direction (Euler angles) and two cone angles.
class SceneSpotLight : public ScenePositionalLight {
 public:
  Kind GetKind() const override { return kSpot; }
  // A point light limited to its cone (half-angles in radians about its x
  // axis), fading from the inner to the outer angle.
  bool Reach(const Vector3& point, DirectionalLight& out, float& distance) const override;
  const Vector3& GetAngles() const { return angles_; }
  void SetAngles(const Vector3& angles) { angles_ = angles; }
  float GetCone(int i) const { return i == 0 ? cone_[0] : (i == 1 ? cone_[1] : 0.0f); }
  void SetCones(float inner, float outer) {
    cone_[0] = inner;
    cone_[1] = outer;
  }

 private:
  Vector3 angles_;
  float cone_[2] = {};
};

// A light from one direction that reaches everywhere.
class SceneDirectionalLight : public SceneLight {
 public:
  Kind GetKind() const override { return kDirectional; }
  // Reaches every point from far away (distance kFarAway).
  bool Reach(const Vector3& point, DirectionalLight& out, float& distance) const override;
  static constexpr float kFarAway = 9999998.0f;
  const Vector3& GetDirection() const { return direction_; }
  void SetDirection(const Vector3& direction) { direction_ = direction; }

 private:
  Vector3 direction_;
};

// Lights (counted) and an ambient colour.
class LightSet {
 public:
  explicit LightSet(MemCategory category, const Vector4& colour = Vector4())
      : lights_(category), colour_(colour) {}
  bool Reserve(int n) { return lights_.Reserve(n); }
  // A light already held is not added again.
  void Add(SceneLight* light) {
    if (light != nullptr && !Contains(light)) lights_.Add(RefPtr<SceneLight>(light));
  }
  void Remove(const SceneLight* light) {
    for (int i = 0; i < lights_.GetCount(); ++i) {
      if (lights_[i].Get() != light) continue;
      lights_.Erase(lights_.begin() + i);
      return;
    }
  }
  bool Contains(const SceneLight* light) const {
    for (const RefPtr<SceneLight>& held : lights_)
      if (held.Get() == light) return true;
    return false;
  }
  const Array<RefPtr<SceneLight>>& GetLights() const { return lights_; }
  const Vector4& GetColour() const { return colour_; }
  void SetColour(const Vector4& colour) { colour_ = colour; }
  // The ambient colour with its fourth value forced to 1.
  void SetAmbient(const Vector4& colour) { colour_ = Vector4(colour.x, colour.y, colour.z, 1.0f); }

  // The lighting of a point: the ambient colour and what every light that
  // reaches the point gives it, as irradiance coefficients (fourth values
  // 1). With dominant, the light that matters most there (the nearest, or
  // one clearly stronger than the best so far) or null.
  void LightPoint(const Vector3& point, ShCoefficients target, SceneLight** dominant) const;

 private:
  Array<RefPtr<SceneLight>> lights_;
  Vector4 colour_;
};

}  // namespace vrk
