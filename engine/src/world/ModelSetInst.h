// An instance of a model set: what the world and the scripts set on its
// render animations (by number; -1 addresses all of them) and the option
// passed to every part's render instance. The instance keeps each render
// animation's state; the draw code reads it from here.
#pragma once
#include <cstdint>

#include "anim/ModelAnimQueue.h"
#include "foundation/Array.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Vector.h"

namespace vrk {

class ModelSetInst : public RenderAnimTarget {
 public:
  static constexpr MemCategory kCategory = kMemRenderInst;
  static constexpr int32_t kAllAnims = -1;

  struct RenderAnim {
    int32_t length = 0;  // frames
    int32_t frame = -1;  // shown frame, -1 before the first play
    int32_t channel = 0;
    int32_t blendChannel = 0;
    float blendA = 0.0f, blendB = 0.0f;
    float time = 0.0f;
    int32_t timeMode = 0;
    bool paramA = false, paramB = false;
    bool mode = false;
  };

  // A marker of the first part's model: a point with Euler angles in the
  // model's frame, found by its 16-bit id.
  struct Marker {
    Vector3 position;
    Vector3 rotation;
    uint16_t id = 0;
    uint16_t bone = 0;
  };

  ModelSetInst() = default;
  ModelSetInst(const ModelSetInst&) = delete;
  ModelSetInst& operator=(const ModelSetInst&) = delete;

  // Adds a render animation of length frames; gives its number.
  int32_t AddRenderAnim(int32_t length);
  int32_t GetRenderAnimCount() const { return anims_.GetCount(); }
  // Null for a number the set does not have.
  const RenderAnim* GetRenderAnim(int32_t anim) const;

  int32_t GetRenderAnimLength(int32_t anim) const override;
  // Shows frame (clamped to the animation) on channel.
  void PlayRenderAnim(int32_t anim, int32_t frame, int32_t channel) override;
  void PlayRenderAnimBlend(int32_t anim, int32_t channel, float a, float b);
  void SetRenderAnimTime(int32_t anim, float time, int32_t mode);
  void SetRenderAnimParams(int32_t anim, bool a, bool b);
  void SetRenderAnimMode(int32_t anim, bool mode);
  // Passes flag to every part's render instance.
  void SetPartsOption(bool flag) { partsOption_ = flag; }
  bool GetPartsOption() const { return partsOption_; }

  // Where the instance stands; an instance never placed has no transform.
  void SetTransform(const Matrix& matrix);
  const Matrix* GetTransform() const { return hasTransform_ ? &transform_ : nullptr; }
  // Adds a marker (one of the same id is replaced).
  void AddMarker(const Marker& marker);
  // The marker of that id placed in the world: its record with the world
  // position and world Euler angles. False without such a marker or without
  // a transform.
  bool GetMarkerTransform(int32_t id, Marker& out) const;

 private:
  // Calls f on animation anim, or on every one for kAllAnims.
  template <class F>
  void ForAnims(int32_t anim, F f);

  Array<RenderAnim> anims_{kCategory};
  bool partsOption_ = false;
  Array<Marker> markers_{kCategory};
  Matrix transform_;
  bool hasTransform_ = false;
};

}  // namespace vrk
