// The model glow, effect kind 93: an effect that lives on a model rather
// than in the world. It colours a selection of the model's materials (the
// materials of one render animation, or all of them, in one material group)
// and can add them to the glow pass; with a second colour and a rate it
// pulses between the two. Weapons and biomods show their lights on the
// first-person model with it.
//
// The glow reaches the model through a GlowTarget, which the owner of the
// model supplies (the world gives one for a creature), so the effect holds
// no pointer to a model that may go away.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/Vector.h"

namespace vrk {

// What a glow colours.
class GlowTarget {
 public:
  virtual ~GlowTarget() = default;
  // Colours the materials of render animation anim (-1: every one) of the
  // material group.
  virtual void SetGlowColour(int32_t anim, int32_t group, const Vector4& rgba) = 0;
  // Adds those materials to the glow pass, or takes them out.
  virtual void SetGlowPass(int32_t anim, int32_t group, bool on) = 0;
};

class GlowEffect {
 public:
  static constexpr MemCategory kCategory = kMemGlowEffect;
  static constexpr uint32_t kKind = 93;
  // Type bits: bit 0 chooses material group 1, bit 1 adds the glow pass.
  static constexpr int32_t kGroupBit = 1;
  static constexpr int32_t kPassBit = 2;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Takes the target (owned; deleted with the glow). The glow starts at the
  // default colour on every material of group 0 and is not shown until a
  // colour is set.
  GlowEffect(GlowTarget* target, const Vector4& defaultColour);
  // Gives the coloured materials the default colour back and takes them
  // out of the glow pass.
  ~GlowEffect();
  GlowEffect(const GlowEffect&) = delete;
  GlowEffect& operator=(const GlowEffect&) = delete;

  // The colour of the materials of render animation anim; type as above.
  void SetColour(const Vector4& rgba, int32_t anim, int32_t type);
  // Back to the default colour (selection and pulse kept).
  void SetDefaultColour();
  // The whole look: colour, pulse colour, type, render animation, the
  // pulse rate (cycles per second; 0 holds) and how far towards the pulse
  // colour the pulse reaches (0 to 1).
  void SetParameters(const Vector4& colour, const Vector4& pulseColour, int32_t type, int32_t anim, float rate,
                     float depth);
  // Advances the pulse (the effect manager's update).
  void Advance(float dt);

  const Vector4& GetColour() const { return colour_; }
  const Vector4& GetPulseColour() const { return pulseColour_; }
  const Vector4& GetDefaultColour() const { return defaultColour_; }
  // The colour last handed to the target.
  const Vector4& GetShownColour() const { return shown_; }
  int32_t GetType() const { return type_; }
  int32_t GetAnim() const { return anim_; }
  float GetRate() const { return rate_; }
  float GetDepth() const { return depth_; }

 private:
  Vector4 PulsedColour() const;
  // Hands the current colour to the target; a changed selection first
  // gives the old one the default colour back.
  void Apply();
  void Restore();

  GlowTarget* target_;
  Vector4 defaultColour_;
  Vector4 colour_;
  Vector4 pulseColour_;
  Vector4 shown_;
  int32_t type_ = 0;
  int32_t anim_ = -1;
  float rate_ = 0.0f;
  float depth_ = 0.0f;
  float phase_ = 0.0f;
  // The selection the target last coloured.
  bool applied_ = false;
  int32_t appliedType_ = 0;
  int32_t appliedAnim_ = -1;
};

}  // namespace vrk
