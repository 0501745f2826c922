#include "game/weapons/RailBeamEffect.h"

#include <cmath>
#include <cstring>

#include "console/core/Address.h"
#include "foundation/Random.h"
#include "foundation/Symbol.h"
#include "render/effects/EffectInstance.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/regions/LevelRecordChecks.h"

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

namespace {

// The beam words after the rail record's floats, read only where the list
// holds them; an effect word that is no text inside the list names nothing
// (quietly: a rail record of three floats is followed by other data).
struct BeamWords {
  float phaseSpeed = 0.0f;
  const char* effect = nullptr;
};
BeamWords ReadBeamWords(const WeaponRecordView& rail) {
  BeamWords words;
  const vrk::RecordExtent extent(rail.List());
  const uint32_t at = console::ToAddr(rail.Bytes());
  if (!extent.Holds(at, WeaponSubRecordSize::kRailWithBeam)) return words;
  const WeaponRecordView beam(rail.Bytes(), WeaponSubRecordSize::kRailWithBeam, rail.List());
  words.phaseSpeed = beam.F(RailBeamOffset::kPhaseSpeed);
  const uint32_t name = static_cast<uint32_t>(beam.I(RailBeamOffset::kEffect));
  if (name == 0) return words;
  const uint32_t room = extent.RoomFrom(name);
  const char* text = room > 0 ? console::FromAddr<const char>(name) : nullptr;
  if (text != nullptr && std::memchr(text, '\0', room) != nullptr) words.effect = text;
  return words;
}

}  // namespace

void RailBeamEffect::Fire(const WeaponRecordView& rail, vrk::Creature* source, int32_t node, const vrk::Vector3& end) {
  if (!rail || source == nullptr) return;
  source_ = source->GetWeakRef();
  node_ = node;
  const vrk::Vector3 start = source->GetNodePosition(node, nullptr);
  delete segment_;
  const BeamWords words = ReadBeamWords(rail);
  segment_ = new BeamSegment(words.phaseSpeed, words.effect, start, end);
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
