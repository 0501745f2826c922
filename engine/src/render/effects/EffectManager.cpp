#include "render/effects/EffectManager.h"

#include <cmath>

#include "foundation/DebugOutput.h"
#include "render/effects/CompositeEffect.h"
#include "render/effects/EffectFactory.h"
#include "render/effects/EffectInstance.h"
#include "render/effects/GlowEffect.h"
#include "render/effects/HeightMap.h"

namespace vrk {

namespace {

constexpr float kPlacementRadius = 100.0f;

bool IsCellKey(uint32_t key) { return key >= EffectManager::kFirstCellKey; }

Vector3 RotatedCorner(const Vector3& corner, const Matrix& rotation) {
  Vector3 out;
  Matrix::RotateVector(out, rotation, corner);
  return out;
}

}  // namespace

EffectManager::EffectManager() : ::ResourceType("newfx") { ResetWorldState(); }

EffectManager::~EffectManager() {
  bool filed = false;
  for (const auto& [key, list] : tiers_) filed = filed || !list.empty();
  if (filed) KillAllInstances();
  if (!factories_.empty()) {
    ReportError("EffectManager::Destroy() is called but %d factories still exist\n",
                static_cast<int>(factories_.size()));
    for (const auto& [name, factory] : factories_) ReportError("\t EffectFactory=%s\n", name.GetText());
  }
}

// ---------------------------------------------------------------------------
// Effect types

RefObject* EffectManager::Read(ResourceInput& input, const Symbol& name) { return ReadFactory(input, name); }

RefObject* EffectManager::Find(const Symbol& name) {
  const auto it = factories_.find(name);
  return it == factories_.end() ? nullptr : it->second;
}

EffectFactory* EffectManager::ReadFactory(ResourceInput& input, const Symbol& name) {
  const auto it = factories_.find(name);
  if (it != factories_.end()) return it->second;
  EffectFactory* factory = EffectFactory::Read(input, name);
  if (factory) factories_[name] = factory;
  return factory;
}

RefPtr<EffectFactory> EffectManager::FindFactory(const Symbol& name) {
  EffectManager* manager = Get();
  if (!manager || name.IsEmpty()) return nullptr;
  const auto it = manager->factories_.find(name);
  return it == manager->factories_.end() ? nullptr : it->second;
}

void EffectManager::RemoveFactory(const Symbol& name) {
  if (EffectManager* manager = Get()) manager->factories_.erase(name);
}

// ---------------------------------------------------------------------------
// Instances

EffectInstance* EffectManager::StartEffect(const Symbol& name, const Vector3& position, const Vector3& angles,
                                           uint32_t key, bool ephemeral) {
  RefPtr<EffectFactory> factory = name.IsEmpty() ? nullptr : FindFactory(name);
  if (!factory) return nullptr;
  EffectInstance* instance = CreateInstance(factory.Get(), position, angles, key, ephemeral);
  EffectManager* manager = Get();
  if (instance && manager && (factory->flags & EffectFactory::kLit)) {
    const uint32_t cell = key != 0 ? key : manager->defaultCell_;
    Vector4 colour;
    if (IsCellKey(cell) && manager->hooks_.cellLightAt &&
        manager->hooks_.cellLightAt(cell, instance->GetPosition(), colour))
      instance->lightColour_ = Vector4{colour.x, colour.y, colour.z, 1.0f};
  }
  return instance;
}

EffectInstance* EffectManager::CreateInstance(EffectFactory* factory, const Vector3& position,
                                              const Vector3& angles, uint32_t key, bool ephemeral) {
  EffectManager* manager = Get();
  if (!manager || !factory) return nullptr;
  const uint32_t kind = factory->GetKind();
  // Kinds 8 to 15 create nothing.
  if (kind > 7) return nullptr;
  EffectInstance* instance = nullptr;
  if (kind == 7)
    instance = new (kCategory) MultiEffect(factory->subEffects.GetCount());
  else if (kind == 6)
    instance = new (kCategory) BeamEmitter;
  else
    instance = new (kCategory) ParticleEmitter(kind);
  if (!instance) return nullptr;
  // The charge is checked before the particles are allocated, so that an
  // effect beyond the budget never takes its ring.
  uint32_t perParticle = 0, fixed = 0;
  instance->GetSizes(perParticle, fixed);
  const int64_t charge = static_cast<int64_t>(perParticle) * factory->maxParticles + fixed;
  if (manager->particleBytes_ + charge > kParticleBudget) {
    instance->Delete();
    return nullptr;
  }
  if (!instance->Init(factory, position, angles) || !PlaceInstance(instance, true, key, ephemeral)) {
    instance->Delete();
    return nullptr;
  }
  instance->charge_ = static_cast<uint32_t>(charge);
  manager->particleBytes_ += static_cast<int32_t>(charge);
  ++manager->counts_[kind];
  return instance;
}

int EffectManager::ChooseKeys(EffectInstance* instance, uint32_t key, uint32_t* keys) const {
  const EffectFactory& f = *instance->GetFactory();
  if (f.GetTier() != 0) {
    keys[0] = f.GetTier() == 1 ? kCloseUpKey : kGlobalKey;
    return 1;
  }
  if (key != 0) {
    keys[0] = key;
    return 1;
  }
  if (f.IsFinite()) {
    keys[0] = kGlobalKey;
    return 1;
  }
  const Vector3& p = instance->GetPosition();
  int n = 0;
  if (!f.hasBounds) {
    if (hooks_.cellsInSphere) n = hooks_.cellsInSphere(p, kPlacementRadius, keys, kMaxKeys);
  } else if (hooks_.cellsInBox) {
    Matrix rotation;
    Matrix::FromEuler(rotation, instance->GetAngles());
    const Vector3 a = RotatedCorner(f.boundsMin, rotation);
    const Vector3 b = RotatedCorner(f.boundsMax, rotation);
    const Vector3 lo(p.x + std::fmin(a.x, b.x), p.y + std::fmin(a.y, b.y), p.z + std::fmin(a.z, b.z));
    const Vector3 hi(p.x + std::fmax(a.x, b.x), p.y + std::fmax(a.y, b.y), p.z + std::fmax(a.z, b.z));
    n = hooks_.cellsInBox(lo, hi, keys, kMaxKeys);
  }
  if (n <= 0) {
    keys[0] = kNoCellKey;
    return 1;
  }
  return n > kMaxKeys ? kMaxKeys : n;
}

bool EffectManager::CellDrawnSince(uint32_t key, uint32_t frame) const {
  return hooks_.cellLastDrawnFrame != nullptr && hooks_.cellLastDrawnFrame(key) >= frame;
}

void EffectManager::Unfile(EffectInstance* instance) {
  for (int i = 0; i < instance->placements_.GetCount(); ++i) {
    const auto it = tiers_.find(instance->placements_[i].key);
    if (it == tiers_.end()) continue;
    for (EffectInstance*& entry : it->second)
      if (entry == instance) entry = nullptr;
  }
  instance->placements_.Clear();
}

bool EffectManager::PlaceInstance(EffectInstance* instance, bool first, uint32_t key, bool ephemeral,
                                  int* reason) {
  EffectManager* manager = Get();
  if (!manager || !instance || !instance->GetFactory()) return false;
  uint32_t keys[kMaxKeys];
  const int n = manager->ChooseKeys(instance, key, keys);
  instance->lastPlacedPosition_ = instance->GetPosition();
  if (!first) manager->Unfile(instance);
  if (first && ephemeral) {
    const uint32_t frame = manager->hooks_.updateFrame ? manager->hooks_.updateFrame() : manager->ownFrame_;
    bool seen = false;
    for (int i = 0; i < n && !seen; ++i) seen = !IsCellKey(keys[i]) || manager->CellDrawnSince(keys[i], frame);
    if (!seen) {
      if (reason) *reason = kUndrawnCell;
      return false;
    }
  }
  for (int i = 0; i < n; ++i) {
    manager->tiers_[keys[i]].push_back(instance);
    instance->placements_.Add(EffectInstance::Placement{keys[i]});
    if (reason) *reason = kFiled;
  }
  return n > 0;
}

bool EffectManager::UpdatePlacement(EffectInstance* instance, uint32_t key) {
  if (!instance) return false;
  const Vector3& p = instance->GetPosition();
  const Vector3& q = instance->lastPlacedPosition_;
  const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
  if (dx * dx + dy * dy + dz * dz < kReplaceDistance2) return false;
  return PlaceInstance(instance, false, key, false);
}

void EffectManager::RemoveInstance(EffectInstance* instance) {
  EffectManager* manager = Get();
  if (!manager || !instance) return;
  if (instance->charge_ != 0) {
    manager->particleBytes_ -= static_cast<int32_t>(instance->charge_);
    instance->charge_ = 0;
    if (EffectFactory* factory = instance->GetFactory())
      if (factory->GetKind() < kKindCount) --manager->counts_[factory->GetKind()];
  }
  manager->Unfile(instance);
  manager->hits_.erase(instance);
}

void EffectManager::HoldInstance(EffectInstance* instance) {
  if (instance) instance->held_ = true;
}

void EffectManager::SetFireAndForget(EffectInstance* instance) {
  if (instance) instance->SetHeld(false);
}

// ---------------------------------------------------------------------------
// The frame

void EffectManager::Simulate(float dt) {
  ++updateSerial_;
  for (auto& [key, list] : tiers_) {
    for (EffectInstance* instance : list) {
      if (!instance || instance->metInUpdate_ == updateSerial_) continue;
      instance->metInUpdate_ = updateSerial_;
      if (instance->dead_) continue;
      instance->pendingTime_ += dt * instance->GetFactory()->timeScale;
      if (instance->updating_ && !instance->advanced_) {
        instance->Simulate();
        instance->advanced_ = true;
      }
    }
  }
}

void EffectManager::DeleteFinished() {
  Array<EffectInstance*> queue(kMemEffect);
  for (auto& [key, list] : tiers_) {
    for (auto it = list.begin(); it != list.end();) {
      EffectInstance* instance = *it;
      if (!instance) {
        it = list.erase(it);
        continue;
      }
      if (instance->deleteMe_ && !instance->queued_) {
        instance->queued_ = true;
        queue.Add(instance);
      }
      ++it;
    }
  }
  for (int i = queue.GetCount() - 1; i >= 0; --i) queue[i]->Delete();
}

void EffectManager::Update(float dt) {
  EffectManager* manager = Get();
  if (!manager) return;
  manager->timeStep_ = dt;
  manager->hits_.clear();
  manager->Simulate(dt);
  manager->DeleteFinished();
  for (GlowEffect* glow : manager->glows_) glow->Advance(dt);
}

GlowEffect* EffectManager::CreateGlow(GlowTarget* target) {
  EffectManager* manager = Get();
  GlowEffect* glow = manager && target ? new GlowEffect(target, GetGlowStartColour()) : nullptr;
  if (!glow) {
    delete target;
    return nullptr;
  }
  const int before = manager->glows_.GetCount();
  if (manager->glows_.Add(glow) == before) {
    delete glow;
    return nullptr;
  }
  return glow;
}

void EffectManager::RemoveGlow(GlowEffect* glow) {
  EffectManager* manager = Get();
  if (!manager) return;
  for (GlowEffect*& entry : manager->glows_)
    if (entry == glow) {
      manager->glows_.Erase(&entry);
      return;
    }
}

void EffectManager::Draw(PS2RenderDevice* device, bool noAdvance, int selector) {
  EffectManager* manager = Get();
  if (!manager) return;
  // Without the world's frame numbers every world pass is a frame of its own.
  if (selector == 0 && !manager->hooks_.renderFrame) ++manager->ownFrame_;
  const uint32_t frame = manager->hooks_.renderFrame ? manager->hooks_.renderFrame() : manager->ownFrame_;
  for (auto& [key, list] : manager->tiers_) {
    // The world pass draws all but the close-up and reserved tiers; the
    // close-up pass only the close-up tier; other selectors nothing.
    const bool selected = selector == 0 ? !(key >= kCloseUpKey && key < kFirstCellKey)
                                        : selector == 1 && key == kCloseUpKey;
    if (!selected) continue;
    const bool visible = !IsCellKey(key) || manager->CellDrawnSince(key, frame);
    for (EffectInstance* instance : list) {
      if (!instance) continue;
      if (!visible && !(instance->pendingTime_ > kCatchUpTime)) continue;
      if (instance->lastDrawnFrame_ == frame) continue;
      instance->lastDrawnFrame_ = frame;
      instance->Draw(device, noAdvance);
      instance->pendingTime_ = 0.0f;
      instance->advanced_ = false;
    }
  }
}

int EffectManager::KillAll() {
  EffectManager* manager = Get();
  return manager ? manager->KillAllInstances() : 0;
}

int EffectManager::KillAllInstances() {
  EffectManager* manager = this;
  Array<EffectInstance*> all(kMemEffect);
  for (auto& [key, list] : manager->tiers_)
    for (EffectInstance* instance : list)
      if (instance && instance->metInUpdate_ != ~0u) {
        instance->metInUpdate_ = ~0u;  // collected once, however many lists hold it
        all.Add(instance);
      }
  // Composites let go of their children first, so that every child is
  // judged by the held flag its composite leaves it.
  for (int i = 0; i < all.GetCount(); ++i) all[i]->SetHeld(all[i]->IsHeld());
  int held = 0;
  for (int i = 0; i < all.GetCount(); ++i) {
    EffectInstance* instance = all[i];
    instance->metInUpdate_ = 0;
    if (instance->IsHeld()) {
      manager->Unfile(instance);
      ++held;
    } else {
      instance->Delete();
    }
  }
  manager->tiers_.clear();
  manager->ResetWorldState();
  return held;
}

// ---------------------------------------------------------------------------
// World state

void EffectManager::ResetWorldState() {
  wind_ = Wind();
  for (Vector4& slot : wind_.ring) slot = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  cameraPosition_ = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  currentHeightMap_ = nullptr;
  cameraMatrix_ = Matrix::kIdentity;
  defaultCell_ = 0;
}

void EffectManager::SetWind(float strength, const Vector3& direction) {
  EffectManager* manager = Get();
  if (!manager) return;
  Wind& w = manager->wind_;
  w.strength = strength;
  w.wind = Vector4{direction.x, direction.y, direction.z, 1.0f};
  Vector4& slot = w.ring[w.ringIndex];
  slot.x = direction.x * strength;
  slot.y = direction.y * strength;
  slot.z = direction.z * strength;
  w.ringIndex = w.ringIndex == 0 ? kWindRing - 1 : w.ringIndex - 1;
}

Vector3 EffectManager::SampleWind(const Vector3& point) {
  EffectManager* manager = Get();
  if (!manager) return Vector3();
  const Wind& w = manager->wind_;
  const float dx = point.x - w.origin.x, dy = point.y - w.origin.y, dz = point.z - w.origin.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz) * w.inverseSpacing;
  // Beyond the ring every sample wraps; the index is taken modulo 64 in
  // 64-bit arithmetic so that far points and NaN stay in range.
  const double whole = std::isfinite(d) ? std::floor(static_cast<double>(d)) : 0.0;
  const float f = std::isfinite(d) ? d - static_cast<float>(whole) : 0.0f;
  const uint64_t i = static_cast<uint64_t>(std::fmod(whole, 64.0)) + w.ringIndex;
  const Vector4& a = w.ring[i % kWindRing];
  const Vector4& b = w.ring[(i + 1) % kWindRing];
  return Vector3(a.x * (1.0f - f) + b.x * f, a.y * (1.0f - f) + b.y * f, a.z * (1.0f - f) + b.z * f);
}

bool EffectManager::GetWind(Vector3& direction, float& strength) {
  EffectManager* manager = Get();
  if (!manager || !manager->wind_.enabled) return false;
  const Wind& w = manager->wind_;
  direction = Vector3(w.wind.x, w.wind.y, w.wind.z);
  strength = w.strength;
  return true;
}

void EffectManager::AddHeightMapHit(const Vector3& point, EffectInstance* instance) {
  EffectManager* manager = Get();
  if (manager && instance) manager->hits_[instance].Add(point);
}

void EffectManager::GetHeightMapHits(EffectInstance* instance, Array<Vector3>& out) {
  EffectManager* manager = Get();
  if (!manager || !instance) return;
  const auto it = manager->hits_.find(instance);
  if (it == manager->hits_.end()) return;
  for (int i = 0; i < it->second.GetCount(); ++i) out.Add(it->second[i]);
}

void EffectManager::SetCamera(const Vector3& position, const Matrix& matrix, uint32_t defaultCell) {
  cameraPosition_ = Vector4{position.x, position.y, position.z, 1.0f};
  cameraMatrix_ = matrix;
  defaultCell_ = defaultCell;
}

void EffectManager::FollowCamera(const Matrix& camera, uint32_t defaultCell) {
  const Vector3 position(camera.m[3][0], camera.m[3][1], camera.m[3][2], 1.0f);
  SetCamera(position, camera, defaultCell);
  HeightMapType* type = HeightMapType::Get();
  if (!type) {
    currentHeightMap_ = nullptr;
    return;
  }
  Vector3 lo(position.x, position.y, position.z), hi = lo;
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3 c((corner & 1) ? kCameraCube : 0.0f, (corner & 2) ? kCameraCube : 0.0f,
                    (corner & 4) ? kCameraCube : 0.0f);
    Vector3 p;
    Matrix::TransformPoint(p, camera, c);
    lo = Vector3(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
    hi = Vector3(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
  }
  currentHeightMap_ = type->FindBest(lo, hi);
}

void EffectManager::PlaceCameraEffect(EffectInstance* instance, const Vector3& point, uint32_t key) {
  EffectManager* manager = Get();
  if (!instance) return;
  instance->SetPosition(point, key);
  const HeightMap* map = manager ? manager->currentHeightMap_ : nullptr;
  float height = 0.0f;
  uint8_t flag = 1;
  instance->SetUpdating(map != nullptr && !HeightMap::Test(*map, point, height, flag));
}

bool EffectManager::ProbeFloor(const Vector3& from, uint32_t mask, float& height) {
  EffectManager* manager = Get();
  return manager && manager->hooks_.probeFloor && manager->hooks_.probeFloor(from, mask, height);
}

RenderModel* EffectManager::RenderModelOf(RefObject* model) {
  EffectManager* manager = Get();
  return manager && model && manager->hooks_.renderModelOf ? manager->hooks_.renderModelOf(model) : nullptr;
}

int EffectManager::GetFiledCount(uint32_t key) const {
  const auto it = tiers_.find(key);
  if (it == tiers_.end()) return 0;
  int n = 0;
  for (const EffectInstance* instance : it->second) n += instance ? 1 : 0;
  return n;
}

}  // namespace vrk
