#include "game/support/DistanceEffectManager.h"

#include "foundation/DebugOutput.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureLists.h"

DistanceEffect::DistanceEffect(vrk::Creature* owner, int32_t bandCount, const Band* bands) : owner_(owner) {
  if (bandCount < 0 || (bandCount > 0 && bands == nullptr)) {
    vrk::ReportError("distance effect: %d bands refused\n", bandCount);
    return;
  }
  if (!bands_.Reserve(bandCount)) return;
  for (int32_t i = 0; i < bandCount; ++i) bands_.Add(bands[i]);
}

DistanceEffect::~DistanceEffect() { StopEffect(); }

void DistanceEffect::StopEffect() {
  if (effect_) effect_->Stop();
  effect_ = nullptr;
}

int32_t DistanceEffect::BandAt(float d2) const {
  const int32_t count = bands_.GetCount();
  if (count == 0) return -1;
  for (int32_t i = 0; i < count - 1; ++i) {
    if (d2 < bands_[i].distance * bands_[i].distance) return i;
  }
  return count - 1;
}

void DistanceEffect::Update(float timeStep) {
  timer_ += timeStep;
  if (!(timer_ > 1.0f)) return;
  timer_ -= 1.0f;
  Evaluate(vrk::GetActiveCameraCreature());
}

void DistanceEffect::Evaluate(const vrk::Creature* viewer) {
  if (viewer == nullptr || owner_ == nullptr) return;
  const vrk::Vector4& v = viewer->GetPosition();
  const vrk::Vector4& o = owner_->GetPosition();
  const float dx = v.x - o.x, dy = v.y - o.y, dz = v.z - o.z;
  const int32_t band = BandAt(dx * dx + dy * dy + dz * dz);
  if (band < 0) {
    StopEffect();
    return;
  }
  if (band == currentBand_) return;
  StopEffect();
  currentBand_ = band;
  const vrk::Symbol& type = bands_[band].effect;
  if (type.IsEmpty()) return;
  const vrk::Vector4& angles = owner_->GetOrientation();
  effect_ = vrk::StartEffectWithParams(type, vrk::Vector3(o.x, o.y, o.z), vrk::Vector3(angles.x, angles.y, angles.z),
                                       owner_->GetCell());
}

void DistanceEffect::SetTransform(const vrk::Matrix& matrix) {
  if (effect_) effect_->SetTransform(matrix, 0);
}

void DistanceEffectManager::Remove(const vrk::Creature* owner) {
  for (auto it = effects_.begin(); it != effects_.end(); ++it) {
    if ((*it)->GetOwner() == owner) {
      effects_.erase(it);
      return;
    }
  }
}

void DistanceEffectManager::Update(float timeStep) {
  for (DistanceEffect* effect : effects_) effect->Update(timeStep);
}
