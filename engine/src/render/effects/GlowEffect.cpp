#include "render/effects/GlowEffect.h"

#include <cmath>

#include "foundation/Alloc.h"
#include "foundation/Allocator.h"
#include "render/effects/EffectManager.h"

namespace vrk {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

int32_t GroupOf(int32_t type) { return (type & GlowEffect::kGroupBit) != 0 ? 1 : 0; }
bool PassOf(int32_t type) { return (type & GlowEffect::kPassBit) != 0; }

}  // namespace

void* GlowEffect::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void GlowEffect::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

GlowEffect::GlowEffect(GlowTarget* target, const Vector4& defaultColour)
    : target_(target),
      defaultColour_(defaultColour),
      colour_(defaultColour),
      pulseColour_(defaultColour),
      shown_(defaultColour) {}

GlowEffect::~GlowEffect() {
  EffectManager::RemoveGlow(this);
  Restore();
  delete target_;
}

void GlowEffect::SetColour(const Vector4& rgba, int32_t anim, int32_t type) {
  colour_ = rgba;
  anim_ = anim;
  type_ = type;
  Apply();
}

void GlowEffect::SetDefaultColour() {
  colour_ = defaultColour_;
  Apply();
}

void GlowEffect::SetParameters(const Vector4& colour, const Vector4& pulseColour, int32_t type, int32_t anim,
                               float rate, float depth) {
  colour_ = colour;
  pulseColour_ = pulseColour;
  type_ = type;
  anim_ = anim;
  rate_ = rate;
  depth_ = depth;
  phase_ = 0.0f;
  Apply();
}

void GlowEffect::Advance(float dt) {
  if (rate_ == 0.0f || dt <= 0.0f) return;
  phase_ += rate_ * dt;
  phase_ -= std::floor(phase_);
  Apply();
}

Vector4 GlowEffect::PulsedColour() const {
  // A held pulse sits at its depth; a running one swings from the colour
  // to the depth and back once per cycle.
  float m = depth_;
  if (rate_ != 0.0f) m *= 0.5f - 0.5f * std::cos(kTwoPi * phase_);
  if (m == 0.0f) return colour_;
  return Vector4(colour_.x + (pulseColour_.x - colour_.x) * m, colour_.y + (pulseColour_.y - colour_.y) * m,
                 colour_.z + (pulseColour_.z - colour_.z) * m, colour_.w + (pulseColour_.w - colour_.w) * m);
}

void GlowEffect::Apply() {
  if (applied_ && (appliedAnim_ != anim_ || appliedType_ != type_)) Restore();
  shown_ = PulsedColour();
  if (target_ == nullptr) return;
  target_->SetGlowColour(anim_, GroupOf(type_), shown_);
  target_->SetGlowPass(anim_, GroupOf(type_), PassOf(type_));
  applied_ = true;
  appliedAnim_ = anim_;
  appliedType_ = type_;
}

void GlowEffect::Restore() {
  if (!applied_ || target_ == nullptr) return;
  target_->SetGlowColour(appliedAnim_, GroupOf(appliedType_), defaultColour_);
  if (PassOf(appliedType_)) target_->SetGlowPass(appliedAnim_, GroupOf(appliedType_), false);
  applied_ = false;
}

}  // namespace vrk
