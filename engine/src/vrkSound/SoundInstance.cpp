#include "vrkSound/SoundInstance.h"

#include "foundation/Alloc.h"
#include "vrkSound/SoundManager.h"

namespace vrk {

void* SoundInstAllocated::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kMemSoundInst);
}

void SoundInstAllocated::operator delete(void* p) noexcept {
  if (p) Alloc::s_defAllocator->Free(p);
}

// ---- SoundEnvelope ----

SoundEnvelope::SoundEnvelope(SoundInst* owner, float attackTime, float attackLevel, float decayTime,
                             float releaseTime)
    : owner_(owner),
      attackTime_(attackTime),
      attackLevel_(attackLevel),
      decayTime_(decayTime),
      releaseTime_(releaseTime) {
  if (attackTime == 0.0f) {
    level_ = 1.0f;
    state_ = decayTime > 0.0f ? kDecay : kSustain;
  }
}

void SoundEnvelope::Step(float dt) {
  if (!owner_->IsPlaying() || owner_->IsPaused()) return;
  switch (state_) {
    case kAttack:
      if (attackTime_ > 0.0f && elapsed_ <= attackTime_) {
        level_ = attackLevel_ * elapsed_ / attackTime_;
        owner_->RefreshVolume();
        elapsed_ += dt;
        return;
      }
      elapsed_ = 0.0f;
      state_ = kDecay;
      [[fallthrough]];
    case kDecay:
      if (decayTime_ > 0.0f && elapsed_ <= decayTime_) {
        const float t = elapsed_ / decayTime_;
        level_ = attackLevel_ * (1.0f - t) + t;
      } else {
        level_ = 1.0f;
        state_ = kSustain;
      }
      owner_->RefreshVolume();
      elapsed_ += dt;
      return;
    case kRelease:
      if (releaseTime_ > 0.0f && elapsed_ <= releaseTime_) {
        level_ = 1.0f - elapsed_ / releaseTime_;
        owner_->RefreshVolume();
        elapsed_ += dt;
        return;
      }
      level_ = 0.0f;
      owner_->RefreshVolume();
      // Stopping may delete this envelope: touch nothing afterwards.
      owner_->StopNow();
      return;
    default:
      elapsed_ += dt;
      return;
  }
}

void SoundEnvelope::Release() {
  if (state_ == kRelease) return;
  elapsed_ = 0.0f;
  state_ = kRelease;
  if (releaseTime_ == 0.0f) owner_->StopNow();
}

// ---- SoundRamp ----

SoundRamp::SoundRamp(SoundInst* owner, float a0, float a1, float b0, float b1, float duration)
    : owner_(owner), a_(a0), b_(b0), a0_(a0), a1_(a1), b0_(b0), b1_(b1), duration_(duration) {}

void SoundRamp::Restart(float a0, float a1, float b0, float b1) {
  elapsed_ = 0.0f;
  a0_ = a0;
  a1_ = a1;
  b0_ = b0;
  b1_ = b1;
  a_ = a0;
  b_ = b0;
}

void SoundRamp::Step(float dt) {
  if (!owner_->IsPlaying() || owner_->IsPaused()) return;
  elapsed_ += dt;
  // A ramp without a duration is at its end at once (no division by 0).
  if (elapsed_ > duration_ || !(duration_ > 0.0f)) {
    a_ = a1_;
    b_ = b1_;
  } else {
    const float t = elapsed_ / duration_;
    a_ = a0_ * (1.0f - t) + a1_ * t;
    b_ = b0_ * (1.0f - t) + b1_ * t;
  }
  owner_->RefreshVolume();
}

// ---- SoundInst ----

SoundInst* SoundInst::s_first = nullptr;
uint32_t SoundInst::s_count = 0;
SoundInst* SoundInst::s_next = nullptr;
SoundInst* SoundInst::s_updating = nullptr;

SoundInst::SoundInst() : lastUpdate_(SoundManager::s_time) {}

SoundInst::~SoundInst() {
  if (s_updating == this) s_updating = nullptr;
  if (IsLinked()) Unlink();
  DeleteEnvelope();
}

void SoundInst::Link() {
  previous_ = nullptr;
  next_ = s_first;
  if (s_first) s_first->previous_ = this;
  s_first = this;
  ++s_count;
}

ActiveWalk* ActiveWalk::s_innermost = nullptr;

ActiveWalk::ActiveWalk() : saved_(SoundInst::s_next), outer_(s_innermost) {
  s_innermost = this;
  SoundInst::s_next = nullptr;
}

ActiveWalk::~ActiveWalk() {
  SoundInst::s_next = saved_;
  s_innermost = outer_;
}

void SoundInst::Unlink() {
  if (s_next == this) s_next = next_;
  for (ActiveWalk* walk = ActiveWalk::s_innermost; walk != nullptr; walk = walk->outer_) {
    if (walk->saved_ == this) walk->saved_ = next_;
  }
  if (previous_) previous_->next_ = next_;
  else s_first = next_;
  if (next_) next_->previous_ = previous_;
  next_ = nullptr;
  previous_ = nullptr;
  --s_count;
}

void SoundInst::Play() {
  if (!IsPlaying()) {
    Release();
    return;
  }
  if (activeFlags_ == 0) Link();
  activeFlags_ |= kPlaying;
}

void SoundInst::Pause(bool paused) {
  if (paused_ != 0 && !paused) lastUpdate_ = SoundManager::s_time;
  paused_ = paused ? 1 : 0;
}

void SoundInst::SetUpdating(bool on) {
  if (on) {
    if (activeFlags_ == 0) Link();
    activeFlags_ |= kWantsUpdate;
    lastUpdate_ = SoundManager::s_time;
    return;
  }
  if ((activeFlags_ & kPlaying) == 0 && IsLinked()) Unlink();
  activeFlags_ &= static_cast<uint8_t>(~kWantsUpdate);
}

void SoundInst::ClearPlaying() {
  if ((activeFlags_ & kPlaying) == 0) return;
  activeFlags_ &= static_cast<uint8_t>(~kPlaying);
  if (activeFlags_ == 0 && IsLinked()) Unlink();
}

void SoundInst::CreateEnvelope(float attackTime, float attackLevel, float decayTime, float releaseTime) {
  DeleteEnvelope();
  envelope_ = new SoundEnvelope(this, attackTime, attackLevel, decayTime, releaseTime);
}

void SoundInst::ReleaseEnvelope() {
  if (envelope_) envelope_->Release();
}

void SoundInst::DeleteEnvelope() {
  SoundEnvelope* envelope = envelope_;
  envelope_ = nullptr;
  delete envelope;
}

float SoundInst::GetEnvelopeLevel() const { return envelope_ ? envelope_->GetLevel() : 1.0f; }

}  // namespace vrk
