#include "render/effects/CompositeEffect.h"

#include "render/effects/EffectFactory.h"
#include "render/effects/EffectManager.h"

namespace vrk {

namespace {

float Distance2(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

MultiEffect::~MultiEffect() { DeleteChildren(); }

template <class F>
void MultiEffect::ForEachLive(F&& f) {
  for (int i = 0; i < children_.GetCount(); ++i)
    if (EffectInstance* child = children_[i].child.Get<EffectInstance>()) f(*child);
}

void MultiEffect::DeleteChildren() {
  // A child already marked for deletion is the manager's to delete.
  for (int i = 0; i < children_.GetCount(); ++i) {
    EffectInstance* child = children_[i].child.Get<EffectInstance>();
    children_[i].child.Reset();
    if (child && !child->IsMarkedForDeletion()) child->Delete();
  }
  children_.Clear();
}

void MultiEffect::ReleaseChildren() { children_.Clear(); }

void MultiEffect::GetSizes(uint32_t& perParticle, uint32_t& fixed) const {
  perParticle = 0;
  fixed = static_cast<uint32_t>(sizeof(MultiEffect) + static_cast<size_t>(subEffects_) * sizeof(Child));
}

bool MultiEffect::AllocateParticles(bool reallocate) {
  if (reallocate) DeleteChildren();
  children_.Clear();
  syncedPosition_ = position_;
  syncedAngles_ = angles_;
  const EffectFactory& f = *factory_;
  const EffectManager* manager = EffectManager::Get();
  const Vector4 camera = manager ? manager->GetCameraPosition() : Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  const float d2 = Distance2(Vector3(camera.x, camera.y, camera.z), position_);
  for (int i = 0; i < f.subEffects.GetCount(); ++i) {
    const EffectFactory::SubEffect& sub = f.subEffects[i];
    const float s = sub.switchDistance;
    const EffectFactory* chosen = (s == 0.0f || d2 < s * s) ? sub.nearFactory.Get() : sub.farFactory.Get();
    if (!chosen || chosen->GetName().IsEmpty()) continue;
    Child entry;
    entry.name = chosen->GetName();
    entry.delay = sub.delay;
    entry.offset = sub.offset;
    entry.angles = sub.angles;
    children_.Add(entry);
  }
  for (int i = 0; i < children_.GetCount(); ++i)
    if (children_[i].delay == 0.0f) Start(children_[i]);
  return true;
}

Matrix MultiEffect::ChildMatrix(const Child& entry) const {
  Matrix local;
  Matrix::FromEuler(local, entry.angles);
  local.m[3][0] = entry.offset.x;
  local.m[3][1] = entry.offset.y;
  local.m[3][2] = entry.offset.z;
  local.m[3][3] = 1.0f;
  Matrix world;
  GetPlacementMatrix(world);
  Matrix::Multiply(world, world, local);
  return world;
}

void MultiEffect::Start(Child& entry) {
  if (!entry.name.IsEmpty()) {
    if (EffectInstance* old = entry.child.Get<EffectInstance>()) {
      entry.child.Reset();
      if (!old->IsMarkedForDeletion()) old->Delete();
    }
    const Matrix world = ChildMatrix(entry);
    Vector3 angles;
    Matrix::GetEulerAngles(angles, world);
    const uint32_t key = GetPlacementCount() > 0 ? GetPlacementKey(0) : 0;
    EffectInstance* child = EffectManager::StartEffect(
        entry.name, Vector3(world.m[3][0], world.m[3][1], world.m[3][2], 1.0f), angles, key, false);
    if (child) {
      entry.child = WeakRef(child);
      EffectManager::HoldInstance(child);
    }
  }
  entry.state = kStarted;
}

void MultiEffect::Synchronise() {
  const float da = Distance2(angles_, syncedAngles_);
  if (!(Distance2(position_, syncedPosition_) > kSyncDistance2) && !(da > kSyncAngle2)) return;
  for (int i = 0; i < children_.GetCount(); ++i) {
    EffectInstance* child = children_[i].child.Get<EffectInstance>();
    if (child) child->SetTransform(ChildMatrix(children_[i]), 0);
  }
  syncedPosition_ = position_;
  syncedAngles_ = angles_;
}

void MultiEffect::Simulate() {
  if (emissionFinished_) return;
  const float t = pendingTime_;
  for (int i = 0; i < children_.GetCount(); ++i) {
    Child& entry = children_[i];
    if (entry.delay == 0.0f) continue;
    entry.delay -= t;
    if (entry.delay <= 0.0f) {
      entry.delay = 0.0f;
      Start(entry);
    }
  }
  Synchronise();
  bool all = true;
  for (int i = 0; i < children_.GetCount(); ++i) all = all && children_[i].state == kStarted;
  if (all) emissionFinished_ = true;
}

void MultiEffect::Draw(PS2RenderDevice*, bool) {
  if (dead_) return;
  int alive = 0;
  ForEachLive([&](EffectInstance& child) { alive += child.IsDead() ? 0 : 1; });
  EndIfEmpty(alive > 0);
}

void MultiEffect::Stop() {
  held_ = false;
  if (!factory_ || !factory_->IsFinite()) {
    // Looping children never end the composite: they are let go to end on
    // their own, and the composite ends now.
    ForEachLive([](EffectInstance& child) { child.Stop(); });
    children_.Clear();
    dead_ = true;
    deleteMe_ = true;
  } else if (updating_ && dead_) {
    deleteMe_ = true;
  } else if (updating_) {
    ForEachLive([](EffectInstance& child) { child.Stop(); });
  } else {
    dead_ = true;
    deleteMe_ = true;
  }
}

void MultiEffect::SetTransform(const Matrix& m, uint32_t key) {
  EffectInstance::SetTransform(m, key);
  Synchronise();
}

void MultiEffect::SetPosition(const Vector3& p, uint32_t key) {
  EffectInstance::SetPosition(p, key);
  Synchronise();
}

void MultiEffect::SetAngles(float x, float y, float z) {
  EffectInstance::SetAngles(x, y, z);
  Synchronise();
}

void MultiEffect::SetEndPoint(const Vector3& point) {
  ForEachLive([&](EffectInstance& child) { child.SetEndPoint(point); });
}

void MultiEffect::SetTarget(const Vector3& point) {
  ForEachLive([&](EffectInstance& child) { child.SetTarget(point); });
}

void MultiEffect::SetTargetStrength(float value) {
  ForEachLive([&](EffectInstance& child) { child.SetTargetStrength(value); });
}

void MultiEffect::SetHeld(bool held) {
  held_ = held_ && held;
  ForEachLive([&](EffectInstance& child) { child.SetHeld(held_); });
  ReleaseChildren();
}

}  // namespace vrk
