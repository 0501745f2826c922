#include "game/weapons/RailBeamEffect.h"

#include <cmath>

#include "foundation/Random.h"
#include "foundation/Symbol.h"
#include "render/effects/EffectInstance.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"

namespace game {

namespace {

constexpr float kRateLow = 0.9f, kRateHigh = 1.1f;

}  // namespace

// ---- BeamSegment ----

BeamSegment::BeamSegment(float phaseSpeed, const char* effectType, const vrk::Vector3& start, const vrk::Vector3& end)
    : phaseSpeed_(std::isfinite(phaseSpeed) ? phaseSpeed : 0.0f),
      start_(start),
      end_(end),
      rate_(vrk::RandomFloat(kRateLow, kRateHigh)) {
  if (effectType != nullptr && effectType[0] != 0) {
    if (vrk::EffectInstance* beam = vrk::StartEffect(vrk::Symbol(effectType), nullptr)) effect_ = vrk::WeakRef(beam);
  }
  Place();
}

BeamSegment::~BeamSegment() { vrk::EffectHandle::Reset(&effect_); }

vrk::EffectInstance* BeamSegment::GetEffect() const { return effect_.Get<vrk::EffectInstance>(); }

void BeamSegment::SetPoints(const vrk::Vector3& start, const vrk::Vector3& end) {
  start_ = start;
  end_ = end;
  Place();
}

void BeamSegment::Advance(float dt) {
  const float step = phaseSpeed_ * dt * rate_;
  if (!std::isfinite(step)) return;
  phase_ += step;
  phase_ -= std::floor(phase_);
}

// The beam effect draws from its position to its end point.
void BeamSegment::Place() {
  if (vrk::EffectInstance* beam = GetEffect()) {
    beam->SetPosition(start_, 0);
    beam->SetEndPoint(end_);
  }
}

// ---- RailBeamEffect ----

void RailBeamEffect::Fire(const WeaponRecordView& rail, vrk::Creature* source, int32_t node, const vrk::Vector3& end) {
  if (!rail || source == nullptr) return;
  source_ = source->GetWeakRef();
  node_ = node;
  const vrk::Vector3 start = source->GetNodePosition(node, nullptr);
  delete segment_;
  segment_ = new BeamSegment(rail.F(RailBeamOffset::kPhaseSpeed), rail.Name(RailBeamOffset::kEffect), start, end);
  state_ = kRunning;
}

void RailBeamEffect::Stop() {
  delete segment_;
  segment_ = nullptr;
  source_.Reset();
  state_ = kStopped;
}

void RailBeamEffect::Update(float dt) {
  if (segment_ == nullptr) return;
  if (const vrk::Creature* source = source_.Get<vrk::Creature>())
    segment_->SetPoints(source->GetNodePosition(node_, nullptr), segment_->GetEnd());
  segment_->Advance(dt);
}

}  // namespace game
