#include "game/vehicles/VehicleMotionEffects.h"

#include <cmath>

#include "foundation/Symbol.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "render/effects/EffectInstance.h"
#include "vrkSound/SoundInstance.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureSound.h"
#include "world/models/ModelSetInst.h"

namespace game {

namespace {

const char* Name(const TunePtr<char>& name) { return name.raw() != 0 ? name.get() : nullptr; }

vrk::Vector3 Position3(const vrk::Creature* c) {
  const vrk::Vector4& p = c->GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}

struct Placement {
  vrk::Vector3 position;
  vrk::Vector3 angles;
};

Placement PlacementOf(vrk::Creature* owner, int32_t marker) {
  const vrk::Vector4& o = owner->GetOrientation();
  Placement p{Position3(owner), vrk::Vector3(o.x, o.y, o.z)};
  vrk::ModelSetInst* models = vrk::GetModelSetInst(owner);
  vrk::ModelSetInst::Marker m;
  if (marker >= 0 && models != nullptr && models->GetMarkerTransform(marker, m)) p = Placement{m.position, m.rotation};
  return p;
}

}  // namespace

VehicleMotionEffects::VehicleMotionEffects(vrk::Creature* owner, const MotionEffectsRecord* record)
    : owner_(owner), record_(record) {
  if (record_ != nullptr) {
    effects_.resize(static_cast<size_t>(record_->effectCount));
    sounds_.resize(static_cast<size_t>(record_->soundCount));
  }
  if (owner_ != nullptr) lastPosition_ = Position3(owner_);
}

VehicleMotionEffects::~VehicleMotionEffects() {
  for (EffectState& s : effects_) vrk::EffectHandle::Destroy(&s.effect);
  for (SoundState& s : sounds_) vrk::ReleaseSoundHandle(&s.sound);
}

void VehicleMotionEffects::Update(float dt) {
  if (owner_ == nullptr || record_ == nullptr) return;
  const vrk::Vector3 at = Position3(owner_);
  const float dx = at.x - lastPosition_.x, dy = at.y - lastPosition_.y, dz = at.z - lastPosition_.z;
  const float moved = std::sqrt(dx * dx + dy * dy + dz * dz);
  // No time step measures no speed: the smoothed speed keeps its value.
  if (dt > 0.0f) speed_ = 0.9f * speed_ + 0.1f * (moved / dt);
  noiseTimer_ += dt;
  lastPosition_ = at;
  for (int32_t i = 0; i < record_->effectCount; ++i) UpdateEffect(record_->effects.get()[i], effects_[i]);
  for (int32_t i = 0; i < record_->soundCount; ++i) UpdateSound(record_->sounds.get()[i], sounds_[i]);
  UpdateNoise();
}

void VehicleMotionEffects::UpdateEffect(const MotionEffectEntry& e, EffectState& state) {
  const Placement p = PlacementOf(owner_, e.marker);
  if (speed_ > e.onSpeed && state.active == 0) {
    if (const char* start = Name(e.startEffect)) vrk::StartEffectAt(vrk::Symbol(start), p.position, owner_);
    if (const char* loop = Name(e.loopEffect))
      state.effect = vrk::StartEffectWithParams(vrk::Symbol(loop), p.position, p.angles, nullptr);
    state.active = 1;
  } else if (speed_ < kOffFraction * e.onSpeed && state.active != 0) {
    if (const char* stop = Name(e.stopEffect)) vrk::StartEffectAt(vrk::Symbol(stop), p.position, owner_);
    vrk::EffectHandle::Stop(&state.effect);
    state.active = 0;
  }
  if (state.effect != nullptr) {
    state.effect->SetPosition(p.position, 0);
    state.effect->SetAngles(p.angles.x, p.angles.y, p.angles.z);
  }
}

float VehicleMotionEffects::Blend(const MotionSoundEntry& e, float speed, float low, float high) {
  const float span = e.fullSpeed - e.onSpeed;
  // A sound whose full speed is not above its on speed is at full at once.
  const float t = span > 0.0f ? (std::fmin(speed, e.fullSpeed) - e.onSpeed) / span : 1.0f;
  return low + t * (high - low);
}

void VehicleMotionEffects::UpdateSound(const MotionSoundEntry& e, SoundState& state) {
  const vrk::Vector4& at = owner_->GetPosition();
  if (speed_ > e.onSpeed && state.active == 0) {
    if (const char* start = Name(e.startSound)) vrk::PlaySound(start, &at);
    if (const char* loop = Name(e.loopSound)) vrk::PlaySoundWithHandle(loop, &state.sound, &at);
    state.active = 1;
  } else if (speed_ < kOffFraction * e.onSpeed && state.active != 0) {
    if (const char* stop = Name(e.stopSound)) vrk::PlaySound(stop, &at);
    vrk::StopSoundHandle(&state.sound);
    state.active = 0;
  }
  if (state.sound == nullptr) return;
  state.sound->SetVolume(Blend(e, speed_, e.volumeLow, e.volumeHigh));
  state.sound->SetPitch(Blend(e, speed_, e.pitchLow, e.pitchHigh));
  state.sound->SetPosition(at);
}

void VehicleMotionEffects::UpdateNoise() {
  if (record_->noiseBandCount <= 0 || noiseTimer_ <= kNoiseInterval) return;
  int32_t level = 0;
  for (int32_t i = 0; i < record_->noiseBandCount; ++i) {
    const MotionNoiseBand& b = record_->noiseBands.get()[i];
    if (b.speed < speed_ && b.level > level) level = b.level;
  }
  if (level <= 0) return;
  GameEvent noise(owner_, kNoiseSourceKind, level == 1 ? kQuietNoise : kLoudNoise);
  BroadcastGroups::SendToGroup4(vrk::CreatureMessage(GameEvent::kId, GameEvent::kMode, &noise), owner_);
  noiseTimer_ = 0.0f;
}

}  // namespace game
