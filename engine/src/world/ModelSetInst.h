// An instance of a model set: what the world and the scripts set on its
// render animations (by number; -1 addresses all of them) and the option
// passed to every part's render instance. The instance keeps each render
// animation's state; the draw code reads it from here.
#pragma once
#include <cstdint>

#include "anim/ModelAnimQueue.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"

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

 private:
  // Calls f on animation anim, or on every one for kAllAnims.
  template <class F>
  void ForAnims(int32_t anim, F f);

  Array<RenderAnim> anims_{kCategory};
  bool partsOption_ = false;
};

}  // namespace vrk
