#include "world/creatures/CreatureComponents.h"

#include <cmath>

#include "anim/AnimationInst.h"
#include "foundation/Alloc.h"
#include "render/models/SceneLight.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroup.h"  // cell light animations
#include "world/cells/CellGroupManager.h"  // cell light animations

namespace vrk {

namespace {

// Below this alpha (or value) a track with the hide flag takes its
// creature out of the world.
constexpr float kTransparent = 0.001f;

// 2 / sqrt(pi): the ambient irradiance of a unit colour.
constexpr float kUnitAmbient = 1.1283791f;

uint16_t g_lightingSlot = 0;
uint16_t g_nextLightingSlot = 0;

uint16_t NextSlot(uint16_t slot) { return slot + 1u > 2u ? 0 : static_cast<uint16_t>(slot + 1u); }

Vector4 Lerp(const Vector4& a, const Vector4& b, float t) {
  return Vector4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
}
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

// ---------------------------------------------------------------------------
// Keys

template <class V>
TimedKeys<V>::TimedKeys(const float* durations, const V* values, int32_t count, const V& initial, int32_t mode)
    : mode_(mode), start_(initial), current_(initial) {
  if (durations == nullptr || values == nullptr || count <= 0) return;
  if (!keys_.Reserve(count)) return;  // no memory: a track without keys
  for (int32_t i = 0; i < count; ++i) keys_.Add(Key{durations[i], values[i]});
}

template <class V>
void TimedKeys<V>::Advance(float step) {
  elapsed_ += step;
  const auto count = static_cast<uint32_t>(keys_.GetCount());
  // A key is passed only once the elapsed time exceeds its duration.
  while (keyIndex_ < count && keys_[keyIndex_].duration < elapsed_) {
    elapsed_ -= keys_[keyIndex_].duration;
    current_ = start_ = keys_[keyIndex_].value;
    ++keyIndex_;
  }
  if (keyIndex_ == count) {
    if (mode_ == kTrackStopAtEnd) running_ = false;
    else if (mode_ == kTrackLoop) keyIndex_ = 0;
    return;
  }
  const Key& key = keys_[keyIndex_];
  // A key of zero (or negative) duration with no time left in it: the
  // segment has not started.
  const float t = key.duration > 0.0f ? elapsed_ / key.duration : 0.0f;
  current_ = Lerp(start_, key.value, t);
}

template class TimedKeys<Vector4>;
template class TimedKeys<float>;

// ---------------------------------------------------------------------------
// Path track

TimedPathTrack::TimedPathTrack(Creature* creature, const float* durations, const Vector4* values, int32_t count,
                               const Vector4& initial, bool hideWhenTransparent, int32_t mode, int32_t part,
                               int32_t renderAnim)
    : TimedTrack(kPathTrackId),
      creature_(creature),
      keys_(durations, values, count, initial, mode),
      hideWhenTransparent_(hideWhenTransparent),
      part_(part),
      renderAnim_(renderAnim) {
  if (creature_ != nullptr) creature_->SetFlagWordBits(uint64_t{Creature::kTrackDriven} << 32);
}

TimedPathTrack::~TimedPathTrack() {
  if (creature_ != nullptr) creature_->ClearFlagWordBits(uint64_t{Creature::kTrackDriven} << 32);
}

void TimedPathTrack::Update(float step) {
  keys_.Advance(step);
  if (creature_ == nullptr) return;
  const Vector4& value = keys_.GetValue();
  creature_->SetRenderAnimColor(renderAnim_, value, 0, part_);
  if (bothChannels_) creature_->SetRenderAnimColor(renderAnim_, value, 1, part_);
  creature_->SetOutOfWorld(hideWhenTransparent_ && part_ == -1 && value.w < kTransparent);
}

bool AttachPathTrack(Creature* creature, const PathTrackPayload& payload) {
  if (creature == nullptr) return false;
  // Keys are pairs: a sender whose arrays differ in length gives the keys
  // both arrays hold.
  const int32_t count = payload.durations.GetCount() < payload.values.GetCount() ? payload.durations.GetCount()
                                                                                  : payload.values.GetCount();
  if (count <= 0) return false;
  const Vector4 initial = creature->IsOutOfWorld() ? Vector4(1.0f, 1.0f, 1.0f, 0.0f) : kDefaultTrackValue;
  auto* track = new TimedPathTrack(creature, payload.durations.begin(), payload.values.begin(), count, initial,
                                   payload.hideWhenTransparent != 0, payload.mode, payload.part, payload.renderAnim);
  track->Update(0.01f);
  creature->AddTimedTrack(track, false);
  return true;
}

// ---------------------------------------------------------------------------
// Value track

TimedValueTrack::TimedValueTrack(Creature* creature, const float* durations, const float* values, int32_t count,
                                 bool hideWhenTransparent, int32_t mode, int32_t part, float initial)
    : TimedTrack(kValueTrackId),
      creature_(creature),
      keys_(durations, values, count, initial, mode),
      hideWhenTransparent_(hideWhenTransparent),
      part_(part) {}

void TimedValueTrack::Update(float step) {
  keys_.Advance(step);
  if (creature_ == nullptr) return;
  const float value = keys_.GetValue();
  creature_->SetPartsFloat(part_, value);
  creature_->SetOutOfWorld(hideWhenTransparent_ && part_ == -1 && value < kTransparent);
}

// ---------------------------------------------------------------------------
// Lighting

CreatureLighting::CreatureLighting() : slot_(static_cast<uint8_t>(g_nextLightingSlot)) {
  g_nextLightingSlot = NextSlot(g_nextLightingSlot);
}

bool CreatureLighting::IsDue(const Vector4& position) {
  if (slot_ != g_lightingSlot && (modeBits_ & kEveryFrame) == 0 && force_ == 0) return false;
  const float dx = position.x - lastLit_.x, dy = position.y - lastLit_.y, dz = position.z - lastLit_.z;
  const float d2 = dx * dx + dy * dy + dz * dz;
  if (!(d2 > 1.0f) && (modeBits_ & kEvenWhenStill) == 0) return false;
  lastLit_ = position;
  return true;
}

Vector3 CreatureLighting::GetSamplePoint(const Creature& creature, uint8_t sampleNode) {
  if (sampleNode != kNoSampleNode) return creature.GetNodePosition(sampleNode, nullptr);
  Vector3 centre;
  float radius = 0.0f;
  creature.GetBounds(centre, radius);
  Vector3 world;
  Matrix::TransformPoint(world, creature.GetMatrixOrDefault(), centre);
  return world;
}

void CreatureLighting::Recompute(const Vector3& samplePoint, const Cell* const* cells, int32_t cellCount) {
  dominant_ = nullptr;
  force_ = 0;
  if (cellCount <= 0) {
    for (auto& v : vectors_) {
      v[0] = v[1] = v[2] = 0.0f;
      v[3] = 1.0f;
    }
    vectors_[0][0] += kUnitAmbient;
    vectors_[0][2] += kUnitAmbient;
    return;
  }
  LightSet working(kMemCell, Vector4(0.3f, 0.3f, 0.3f, 1.0f));
  Vector4 ambientSum(0.0f, 0.0f, 0.0f, 0.0f);
  int32_t contributors = 0;
  for (int32_t i = 0; i < cellCount; ++i) {
    if (cells[i] == nullptr) continue;
    const LightSet& set = cells[i]->GetLightSet();
    if (set.GetLights().GetCount() == 0) continue;  // no lights: not even its ambient counts
    const Vector4& ambient = set.GetColour();
    if (contributors == 0) {
      working.SetColour(ambient);
      ambientSum = ambient;
    } else {
      ambientSum = Vector4(ambientSum.x + ambient.x, ambientSum.y + ambient.y, ambientSum.z + ambient.z,
                           ambientSum.w + ambient.w);
    }
    for (const RefPtr<SceneLight>& light : set.GetLights()) working.Add(light.Get());
    ++contributors;
  }
  if (contributors >= 2) {
    const float n = static_cast<float>(contributors);
    working.SetAmbient(Vector4(ambientSum.x / n, ambientSum.y / n, ambientSum.z / n, ambientSum.w / n));
  }
  working.LightPoint(samplePoint, vectors_, &dominant_);
}

void CreatureLighting::Update(const Vector4& position, const Creature& creature, const Cell* const* cells,
                              int32_t cellCount, ShCoefficients out) {
  bool sampled = false;
  Vector3 samplePoint;
  if (IsDue(position)) {
    samplePoint = GetSamplePoint(creature, sampleNode_);
    sampled = true;
    Recompute(samplePoint, cells, cellCount);
  }
  const LightSet* overrides = nullptr;
  for (int32_t i = 0; i < cellCount && overrides == nullptr; ++i) {
    if (cells[i] != nullptr && cells[i]->GetOverrideLightSet().GetLights().GetCount() > 0)
      overrides = &cells[i]->GetOverrideLightSet();
  }
  if (overrides == nullptr) {
    for (int i = 0; i < kShCoefficients; ++i)
      for (int c = 0; c < 4; ++c) out[i][c] = vectors_[i][c];
    return;
  }
  if (!sampled) samplePoint = GetSamplePoint(creature, sampleNode_);
  ShCoefficients extra;
  overrides->LightPoint(samplePoint, extra, nullptr);
  for (int i = 0; i < kShCoefficients; ++i) {
    for (int c = 0; c < 3; ++c) out[i][c] = extra[i][c] + vectors_[i][c];
    out[i][3] = extra[i][3];
  }
}

// ---------------------------------------------------------------------------
// Render component

void* CreatureRenderComponent::SetEntry::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kMemCreature);
}

void CreatureRenderComponent::SetEntry::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

CreatureRenderComponent::~CreatureRenderComponent() { Clear(); }

void CreatureRenderComponent::AddModelSet(const ModelSet* set, const float* lodValues, int32_t lodCount) {
  const ModelSetModel* first = set != nullptr ? set->GetModel(0) : nullptr;
  if (first == nullptr || first->GetPartCount() == 0 || first->parts[0].Get() == nullptr) return;
  auto* entry = new SetEntry;
  if (entry == nullptr) return;
  entry->set = const_cast<ModelSet*>(set);
  const bool hasLod = lodValues != nullptr && lodCount > 0;
  for (int32_t i = 0; hasLod && i < lodCount && i < ModelSetInst::kMaxParts; ++i) entry->lod[i] = lodValues[i];
  for (int32_t m = 0; m < SetEntry::kMaxModels; ++m) entry->tables[m] = hasLod ? entry->lod : nullptr;
  const int32_t count = sets_.GetCount();
  sets_.Add(console::Ptr32<SetEntry>(entry));
  if (sets_.GetCount() == count) delete entry;
}

void CreatureRenderComponent::Build(const Creature& creature) {
  Vector3 centre;
  float radius = 0.0f;
  creature.GetBounds(centre, radius);
  const Matrix& transform = creature.GetMatrixOrDefault();
  for (const console::Ptr32<SetEntry>& entry : sets_) {
    auto* instance = new ModelSetInst;
    if (instance == nullptr) continue;
    instance->Init(transform, entry.get()->set.Get(), nullptr, entry.get()->tables, nullptr);
    instance->SetPartsOption(true);
    const int32_t count = instances_.GetCount();
    instances_.Add(console::Ptr32<ModelSetInst>(instance));
    if (instances_.GetCount() == count) delete instance;
  }
  enabled_.Clear();
  for (int32_t i = 0; i < instances_.GetCount(); ++i) enabled_.Add(1);
  SetBoundsFromSphere(centre, radius);
}

void CreatureRenderComponent::Clear() {
  for (const console::Ptr32<ModelSetInst>& instance : instances_) delete instance.get();
  for (const console::Ptr32<SetEntry>& entry : sets_) delete entry.get();
  instances_.Clear();
  sets_.Clear();
  enabled_.Clear();
}

void CreatureRenderComponent::SetBoundsFromSphere(const Vector3& centre, float radius) {
  SetBoundsFromBox(Vector3(centre.x - radius, centre.y - radius, centre.z - radius),
                   Vector3(centre.x + radius, centre.y + radius, centre.z + radius));
}

void CreatureRenderComponent::SetBoundsFromBox(const Vector3& min, const Vector3& max) {
  const Vector3 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f);
  const float dx = max.x - min.x, dy = max.y - min.y, dz = max.z - min.z;
  const float radius = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5f;
  for (const console::Ptr32<ModelSetInst>& instance : instances_) {
    for (int32_t part = 0; part < instance.get()->GetPartCount(); ++part) {
      RenderInstance* render = instance.get()->GetRenderInstance(part);
      if (render == nullptr) continue;
      render->SetBounds(&min, &max);
      render->SetSphere(&centre, radius);
    }
  }
}

int32_t CreatureRenderComponent::Draw(ModelSetInst& entity) {
  AnimationInst* skeleton = entity.GetSkeletonInstance();
  Matrix* bones = nullptr;
  int32_t boneCount = 0;
  if (skeleton != nullptr && skeleton->GetDefinition() != nullptr) {
    skeleton->PrepareFrame(nullptr);
    skeleton->EvaluateAllBones();
    bones = skeleton->GetMatrices();
    boneCount = skeleton->GetDefinition()->GetBoneCount();
  }
  const Matrix* transform = entity.GetTransform();
  int32_t drawn = 0;
  for (int32_t i = 0; i < instances_.GetCount(); ++i) {
    ModelSetInst* instance = instances_[i].get();
    if (enabled_[i] == 0 || instance == nullptr) continue;
    instance->SetBoneMatrices(bones, boneCount, false);
    if (transform != nullptr) instance->SetTransform(*transform);
    const int32_t parts = instance->GetPartCount();
    instance->SetFixedLod(true, entity.GetLod() < parts ? entity.GetLod() : parts - 1);
    if (instance->Update()) ++drawn;
  }
  return drawn;
}

template <class F>
void CreatureRenderComponent::ForInstances(int32_t index, F f) {
  if (index >= instances_.GetCount()) return;
  for (int32_t i = 0; i < instances_.GetCount(); ++i) {
    if (index < 0 || index == i) f(*instances_[i].get());
  }
}

void CreatureRenderComponent::SetRenderAnimColor(int32_t index, int32_t anim, const Vector4& rgba, int32_t mode) {
  ForInstances(index, [&](ModelSetInst& m) { m.SetRenderAnimColor(anim, rgba, mode); });
}

void CreatureRenderComponent::SetRenderAnimParams(int32_t index, int32_t anim, bool a, bool b) {
  ForInstances(index, [&](ModelSetInst& m) { m.SetRenderAnimParams(anim, a, b); });
}

void CreatureRenderComponent::SetPartsFloat(int32_t index, float value) {
  ForInstances(index, [&](ModelSetInst& m) { m.SetPartsFloat(value); });
}

int32_t CreatureRenderComponent::FindInstanceByPartName(const Symbol& name) const {
  for (int32_t i = 0; i < instances_.GetCount(); ++i) {
    const ModelSetInst* instance = instances_[i].get();
    for (int32_t part = 0; part < instance->GetPartCount(); ++part) {
      const Model* model = instance->GetPart(part);
      if (model != nullptr && model->GetName() == name) return i;
    }
  }
  return -1;
}

void CreatureRenderComponent::SetInstanceHidden(int32_t index, bool hidden) {
  const uint8_t shown = hidden ? 0 : 1;
  if (index < 0) {
    for (uint8_t& flag : enabled_) flag = shown;
  } else if (index < enabled_.GetCount()) {
    enabled_[index] = shown;
  }
}

CreatureRenderComponent* GetRenderComponent(const Creature& creature) {
  return dynamic_cast<CreatureRenderComponent*>(creature.GetComponent(kComponentRender));
}

// ---------------------------------------------------------------------------
// Animation event slots

int32_t AnimEventSlotTable::Find(int16_t key, int16_t kind) const {
  for (int32_t i = 0; i < entries_.GetCount(); ++i) {
    if (entries_[i].key == key && entries_[i].kind == kind) return i;
  }
  return -1;
}

AnimEventSlotTable::Entry* AnimEventSlotTable::GetSoundEntry(int16_t key) {
  const int32_t i = Find(key, kSound);
  return i < 0 ? nullptr : &entries_[i];
}

AnimEventSlotTable::Entry* AnimEventSlotTable::GetEffectEntry(int16_t key) {
  const int32_t i = Find(key, kEffect);
  return i < 0 ? nullptr : &entries_[i];
}

int32_t AnimEventSlotTable::Add(int16_t key, int16_t kind) {
  for (int32_t i = 0; i < entries_.GetCount(); ++i) {
    if (entries_[i].key == 0 && entries_[i].kind == kFree) return i;
  }
  const int32_t count = entries_.GetCount();
  Entry entry;
  entry.key = key;
  entry.kind = kind;
  entries_.Add(std::move(entry));
  return entries_.GetCount() > count ? count : -1;
}

void AnimEventSlotTable::Set(int16_t key, int16_t kind, RefObject* tracker) {
  int32_t i = Find(key, kind);
  if (i < 0) {
    i = Add(key, kind);
    if (i < 0) {
      delete tracker;  // nowhere to keep it: it would run on untracked
      return;
    }
  } else if (RefObject* old = entries_[i].tracker.Get<RefObject>(); old != nullptr && old != tracker) {
    entries_[i].tracker.Reset();
    delete old;
  }
  Entry& entry = entries_[i];
  entry.key = key;
  entry.kind = kind;
  entry.tracker = tracker != nullptr ? WeakRef(tracker) : WeakRef();
}

bool AnimEventSlotTable::Remove(int16_t key, int16_t kind) {
  const int32_t i = Find(key, kind);
  if (i >= 0) {
    Entry& entry = entries_[i];
    RefObject* tracker = entry.tracker.Get<RefObject>();
    entry.tracker.Reset();
    entry.key = 0;
    entry.kind = kFree;
    delete tracker;
  }
  return AllFree();
}

bool AnimEventSlotTable::AllFree() const {
  for (const Entry& entry : entries_) {
    if (entry.kind != kFree) return false;
  }
  return true;
}

AnimEventSlotTable* GetAnimEventSlots(Creature& creature, bool create) {
  CreatureComponent* existing = creature.GetComponent(kComponentAnimEventSlots);
  if (existing != nullptr || !create) return dynamic_cast<AnimEventSlotTable*>(existing);
  auto* table = new AnimEventSlotTable;
  if (table == nullptr) return nullptr;
  creature.SetComponent(kComponentAnimEventSlots, table);
  return dynamic_cast<AnimEventSlotTable*>(creature.GetComponent(kComponentAnimEventSlots));
}

void AdvanceLightingFrame(float step) {
  g_lightingSlot = NextSlot(g_lightingSlot);
  // ---- cell light animations ----
  // Every loaded cell group's lights move on by the frame's step.
  if (CellGroupManager* manager = CellGroupManager::Get())
    for (const auto& entry : manager->GetGroups())
      if (entry.second != nullptr) entry.second->ScaleLights(step);
  // ---- end of cell light animations ----
}

uint16_t GetLightingSlot() { return g_lightingSlot; }

void ResetLightingSlots() {
  g_lightingSlot = 0;
  g_nextLightingSlot = 0;
}

}  // namespace vrk
