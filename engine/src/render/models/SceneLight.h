// Scene lights: the lights placed in the world (point, spot, directional;
// named apart from the render device's light records of render/Light.h),
// and the light sets that hold them with an ambient colour. Cell groups
// create them from their light records; the game makes short-lived ones.
//
// A positional light may fade in over a near ramp and out over a far ramp
// of distances; it keeps the box it can reach, computed on demand. An
// animation (its first one) drives a light's colour, position and, for a
// spot light, direction through channels of name 0: group 12 components
// 9-11 colour, group 1 components 0-2 position, group 0 components 0-2 the
// offset of the spot's angles.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "render/models/Light.h"

namespace vrk {

class AnimationRef;

class SceneLight : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemVrkRender;
  enum Kind : int32_t { kDirectional = 0, kPoint = 1, kSpot = 2 };
  // Set by the constructor and kept.
  static constexpr uint32_t kConstructed = 0x200;
  // Set while the light is shown in one of the renderer's point-light slots.
  static constexpr uint32_t kInLightSlot = 0x400;
  // Reach limited to the light's own position when lights are handed to
  // cells.
  static constexpr uint32_t kPointLimited = 0x1000;
  // The cached box of a positional light is up to date.
  static constexpr uint32_t kBoundsValid = 0x2000;
  // The far ramp (positional lights): fades out between far start and end.
  static constexpr uint32_t kFarFade = 0x4000;
  // The near ramp: fades in between near start and end.
  static constexpr uint32_t kNearFade = 0x8000;
  static constexpr float kDefaultRange = 12000.0f;
  // What Shade gives a point the light does not reach.
  static constexpr float kUnlit = 1000.0f;

  SceneLight() = default;
  ~SceneLight() override;

  virtual Kind GetKind() const = 0;
  virtual bool IsPositional() const { return false; }
  // Whether the light reaches the point; when it does, the contribution
  // there (colour times strength, and the unit direction the light travels
  // at the point) and the distance from the light.
  virtual bool Illuminate(const Vector3& point, DirectionalLight& out, float& distance) const = 0;
  // A weight for ranking lights at a point (lower is stronger): -1 for a
  // directional light, kUnlit where the light does not reach, else 1 minus
  // the factor received (0 above full). direction and colour as Illuminate,
  // but the colour keeps all four components.
  virtual float Shade(const Vector3& point, Vector3& direction, Vector4& colour) const = 0;
  // False when the box does not meet the light's box; else the box becomes
  // the overlap (touching boxes meet).
  virtual bool ClipToBounds(Vector3& min, Vector3& max) const = 0;
  // The box the light can reach, brought up to date first.
  virtual void GetBounds(Vector3& min, Vector3& max) const = 0;
  // Recomputes the box (positional lights).
  virtual void RefreshBounds() {}
  // An integer the world may attach; a directional light ignores it.
  virtual void SetTag(int32_t tag) = 0;
  // Advances the first animation by dt seconds and applies its channels.
  virtual void Animate(float dt);

  const Symbol& GetName() const { return name_; }
  void SetName(const Symbol& name) { name_ = name; }
  const Vector4& GetColour() const { return colour_; }
  void SetColour(const Vector4& colour) { colour_ = colour; }
  float GetIntensity() const { return intensity_; }
  void SetIntensity(float intensity) { intensity_ = intensity; }
  int32_t GetTag() const { return tag_; }
  uint32_t GetFlags() const { return flags_; }
  void AddFlags(uint32_t flags) { flags_ = static_cast<uint16_t>(flags_ | flags); }
  void RemoveFlags(uint32_t flags) { flags_ = static_cast<uint16_t>(flags_ & ~flags); }
  // A local light's position, a directional light's direction.
  const Vector3& GetVector() const { return vector_; }
  // Whether the light can change anything it reaches: some intensity and
  // some colour.
  bool AffectsAnything() const {
    return intensity_ != 0.0f && (colour_.x != 0.0f || colour_.y != 0.0f || colour_.z != 0.0f);
  }

  // An empty list drops the light's animations; otherwise the light keeps
  // its own copy (references counted).
  void SetAnimations(const Array<RefPtr<AnimationRef>>& animations);
  const Array<RefPtr<AnimationRef>>& GetAnimations() const { return animations_; }
  float GetAnimationTime() const { return animationTime_; }

 protected:
  // The value of channel (0, group, component) of the animation at the
  // light's time; false (value unchanged) when the animation lacks it.
  bool SampleChannel(uint8_t group, uint8_t component, float& value) const;
  bool HasAnimation() const { return animations_.GetCount() > 0; }
  void StoreTag(int32_t tag) { tag_ = tag; }
  // For the bounds cache of const queries.
  void MarkFlags(uint32_t flags) const { flags_ = static_cast<uint16_t>(flags_ | flags); }

  Vector3 vector_;

 private:
  mutable uint16_t flags_ = kConstructed;
  Symbol name_;
  int32_t tag_ = 0;
  float intensity_ = 0.0f;
  Vector4 colour_;
  Array<RefPtr<AnimationRef>> animations_{kMemStlArray};
  float animationTime_ = 0.0f;
};

// A light with a position, near and far ramps and a box of reach.
class ScenePositionalLight : public SceneLight {
 public:
  ScenePositionalLight() = default;

  bool IsPositional() const override { return true; }
  bool ClipToBounds(Vector3& min, Vector3& max) const override;
  void GetBounds(Vector3& min, Vector3& max) const override;
  void RefreshBounds() override { UpdateBounds(); }
  void SetTag(int32_t tag) override { StoreTag(tag); }
  float Shade(const Vector3& point, Vector3& direction, Vector4& colour) const override;
  // Colour, then position from its channels.
  void Animate(float dt) override;

  const Vector3& GetPosition() const { return vector_; }
  // The box is recomputed when it is next asked for.
  virtual void SetPosition(const Vector3& position);
  // Computes the box and marks it valid.
  void UpdateBounds() const;

  void SetFarFade(bool on);
  void SetFarFadeStart(float d);
  void SetFarFadeEnd(float d);
  void SetNearFade(bool on);
  void SetNearFadeStart(float d);
  void SetNearFadeEnd(float d);
  bool GetFarFade() const { return (GetFlags() & kFarFade) != 0; }
  bool GetNearFade() const { return (GetFlags() & kNearFade) != 0; }
  float GetFarFadeStart() const { return farStart_; }
  float GetFarFadeEnd() const { return farEnd_; }
  float GetNearFadeStart() const { return nearStart_; }
  float GetNearFadeEnd() const { return nearEnd_; }
  // The far end with the far ramp on, else kDefaultRange.
  float GetRange() const { return GetFarFade() ? farEnd_ : kDefaultRange; }
  // Scales value by the ramps' factor at distance d; false (value
  // unchanged) where the ramps cut the light off. Where both ramps cover d
  // the far one's factor counts.
  bool Attenuate(float d, float& value) const;

 protected:
  // The box of the light's reach (flag kBoundsValid not touched).
  virtual void ComputeBounds(Vector3& min, Vector3& max) const = 0;
  // Whether point lies in the light's box.
  bool Contains(const Vector3& point) const;
  void InvalidateBounds() { RemoveFlags(kBoundsValid); }
  static void SetUnbounded(Vector3& min, Vector3& max);

 private:
  // The cache behind kBoundsValid.
  mutable Vector3 boundsMin_{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
  mutable Vector3 boundsMax_{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  float farStart_ = 0.0f;
  float farEnd_ = 0.0f;
  float nearStart_ = 0.0f;
  float nearEnd_ = 0.0f;
};

class ScenePointLight : public ScenePositionalLight {
 public:
  Kind GetKind() const override { return kPoint; }
  bool Illuminate(const Vector3& point, DirectionalLight& out, float& distance) const override;

 protected:
  // The cube of the far end around the position; everywhere without the far
  // ramp.
  void ComputeBounds(Vector3& min, Vector3& max) const override;
};

// A positional light limited to a cone about its axis, fading from the inner
// to the outer half-angle (on their cosines).
class SceneSpotLight : public ScenePositionalLight {
 public:
  Kind GetKind() const override { return kSpot; }
  bool Illuminate(const Vector3& point, DirectionalLight& out, float& distance) const override;
  float Shade(const Vector3& point, Vector3& direction, Vector4& colour) const override;
  // Colour and position, then the angles: the set angles plus the offset of
  // the rotation channels.
  void Animate(float dt) override;

  // Stores the angles (roll, pitch, yaw) as set and present, and the axis.
  void SetDirection(const Vector3& angles);
  // The full cone angle in degrees.
  void SetInnerAngle(float degrees);
  void SetOuterAngle(float degrees);

  const Vector3& GetAngles() const { return angles_; }
  const Vector3& GetBaseAngles() const { return baseAngles_; }
  // The beam's unit direction: minus the third row of the angles' rotation.
  const Vector3& GetAxis() const { return axis_; }
  float GetInnerHalfAngle() const { return innerHalf_; }
  float GetOuterHalfAngle() const { return outerHalf_; }
  float GetInnerCosine() const { return innerCos_; }
  float GetOuterCosine() const { return outerCos_; }

 protected:
  // Without the far ramp everywhere; else per axis the reach of the cone's
  // outer half-angle about the axis out to the far end.
  void ComputeBounds(Vector3& min, Vector3& max) const override;

 private:
  void SetAngles(const Vector3& angles);
  // f scaled by where the cosine c lies between the outer and inner cosines;
  // false outside the outer cone.
  bool Cone(float c, float& f) const;

  Vector3 angles_;
  Vector3 baseAngles_;
  Vector3 axis_;
  float innerHalf_ = 0.0f;
  float outerHalf_ = 0.0f;
  float innerCos_ = 0.0f;
  float outerCos_ = 0.0f;
};

// A light from one direction that reaches everywhere.
class SceneDirectionalLight : public SceneLight {
 public:
  static constexpr float kFarAway = 999999.0f;
  // The box a directional light reports.
  static constexpr float kWorldExtent = 10000.0f;

  Kind GetKind() const override { return kDirectional; }
  bool Illuminate(const Vector3& point, DirectionalLight& out, float& distance) const override;
  // Always -1, with the stored colour (not scaled by intensity).
  float Shade(const Vector3& point, Vector3& direction, Vector4& colour) const override;
  bool ClipToBounds(Vector3&, Vector3&) const override { return true; }
  void GetBounds(Vector3& min, Vector3& max) const override;
  void SetTag(int32_t) override {}

  // Stores the direction scaled to unit length; a zero vector is kept as it
  // is (the light then gives colour without a direction).
  void SetDirection(const Vector3& direction);
  const Vector3& GetDirection() const { return vector_; }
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
  // The first light whose handle is id; none for id 0 (lights without a
  // handle have no id).
  SceneLight* FindLight(uint16_t id) const;
  // Animates every light by dt, in order.
  void Update(float dt);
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
