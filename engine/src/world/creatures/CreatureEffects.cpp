#include "world/creatures/CreatureEffects.h"

#include "render/effects/EffectFactory.h"
#include "render/effects/EffectInstance.h"
#include "render/effects/EffectManager.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundInstance.h"
#include "world/cells/Cell.h"
#include "world/creatures/Creature.h"
#include "world/models/Model.h"
#include "world/regions/Region.h"

namespace vrk {

namespace {

constexpr float kQuarterTurn = 1.5707964f;
const Vector3 kZero(0.0f, 0.0f, 0.0f);

Vector3 Xyz(const Vector4& v) { return Vector3(v.x, v.y, v.z); }

// The effect manager files effects by cell address; 0 is no cell.
uint32_t CellKey(Cell* cell) { return cell != nullptr ? console::ToAddr(cell) : 0; }

Cell* CellOf(const Creature* creature) { return creature != nullptr ? creature->GetCell() : nullptr; }

// The Euler angles of the turn by `first` followed by the matrix's rotation.
Vector3 TurnThen(const Vector3& first, const Matrix& then) {
  Matrix turn, combined;
  Matrix::FromEuler(turn, first);
  Matrix::Multiply(combined, then, turn);
  Vector3 angles;
  Matrix::GetEulerAngles(angles, combined);
  return angles;
}

Vector3 Or(const Vector3* v) { return v != nullptr ? *v : kZero; }

}  // namespace

// ---------------------------------------------------------------------------
// Plain starts

EffectInstance* StartEffect(const Symbol& name, Cell* cell) {
  return StartEffectWithParams(name, kZero, kZero, cell);
}

EffectInstance* StartEffectWithParams(const Symbol& name, const Vector3& position, const Vector3& angles, Cell* cell) {
  EffectInstance* effect = EffectManager::StartEffect(name, position, angles, CellKey(cell), false);
  EffectManager::SetFireAndForget(effect);
  return effect;
}

EffectInstance* StartEffectChecked(const Symbol& name, const Vector3& position, const Vector3& angles, Cell* cell) {
  if (name.IsEmpty()) return nullptr;
  const RefPtr<EffectFactory> factory = EffectManager::FindFactory(name);
  if (!factory || !factory->IsFinite()) return nullptr;
  return EffectManager::StartEffect(name, position, angles, CellKey(cell), true);
}

// StartEffectAt with angles: the starts that compute angles keep them.
static EffectInstance* StartEffectPlaced(const Symbol& name, const Vector3& position, const Vector3& angles,
                                  Creature* creature) {
  EffectInstance* effect = StartEffectChecked(name, position, angles, CellOf(creature));
  if (effect != nullptr && creature != nullptr) {
    if (Region* region = creature->GetPlacementRegion()) region->AdoptEffect(effect);
  }
  return effect;
}

EffectInstance* StartEffectAt(const Symbol& name, const Vector3& position, Creature* creature) {
  return StartEffectPlaced(name, position, kZero, creature);
}

EffectInstance* StartEffectWithMatrix(const Symbol& name, const Matrix& matrix, Creature* creature) {
  if (name.IsEmpty()) return nullptr;
  Vector3 angles;
  Matrix::GetEulerAngles(angles, matrix);
  return StartEffectPlaced(name, Vector3(matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]), angles, creature);
}

EffectInstance* StartEffectRelative(const Symbol& name, const Vector3& position, const Vector3& angles,
                                    Creature* creature, bool relative) {
  if (!relative || creature == nullptr) return StartEffectPlaced(name, position, angles, creature);
  const Vector3 orientation = Xyz(creature->GetOrientation());
  Matrix yaw, roll, turn;
  Matrix::FromEuler(yaw, Vector3(0.0f, orientation.y, 0.0f));
  Matrix::FromEuler(roll, Vector3(0.0f, 0.0f, orientation.z));
  Matrix::Multiply(turn, roll, yaw);  // the y angle first, then the z angle
  Vector3 turned;
  Matrix::RotateVector(turned, turn, position);
  const Vector4& at = creature->GetPosition();
  Matrix frame;
  Matrix::FromEuler(frame, orientation);
  return StartEffectPlaced(name, Vector3(at.x + turned.x, at.y + turned.y, at.z + turned.z), TurnThen(angles, frame),
                           creature);
}

EffectInstance* StartEffectInCreatureFrame(const Symbol& name, const Vector3& offset, const Vector3& angles,
                                           Creature* creature) {
  if (creature == nullptr) return StartEffectPlaced(name, offset, angles, nullptr);
  Vector3 position;
  Matrix::TransformPoint(position, creature->GetMatrixOrDefault(), offset);
  const Vector4& o = creature->GetOrientation();
  return StartEffectPlaced(name, position, Vector3(o.x + angles.x, o.y + angles.y, o.z + angles.z), creature);
}

void StartEffectsFromTable(const EffectRecord* table, int32_t count, Creature* creature) {
  for (int32_t i = 0; table != nullptr && i < count; ++i) {
    const EffectRecord& record = table[i];
    if (record.name.get() == nullptr || !(record.delay <= 0.0f)) continue;
    StartEffectInCreatureFrame(Symbol(record.name.get()), record.GetOffset(), record.GetAngles(), creature);
  }
}

// ---------------------------------------------------------------------------
// Attached starts

void StartCreatureEffect(const Symbol& name, Creature* creature, int32_t node, const Vector3* offset,
                         const Vector3* angles, const Vector3* extra) {
  if (creature == nullptr) return;
  EffectInstance* effect = StartEffectChecked(name, Xyz(creature->GetPosition()), kZero, creature->GetCell());
  if (effect == nullptr) return;
  EffectManager::SetFireAndForget(effect);
  AttachEffectToNode(AttachmentList::Get(), creature, effect, node, Or(offset), Or(angles), extra);
}

WeakRef StartCreatureEffectHandle(const Symbol& name, Creature* creature, int32_t node, const Vector3* offset,
                                  const Vector3* angles) {
  if (creature == nullptr) return WeakRef();
  EffectInstance* effect = StartEffect(name, creature->GetCell());
  if (effect == nullptr) return WeakRef();
  WeakRef handle(effect);
  AttachEffectToNode(AttachmentList::Get(), creature, effect, node, Or(offset), Or(angles));
  return handle;
}

void StartEffectAtMarker(const Symbol& name, Creature* creature, int32_t marker, const Vector3* extra) {
  if (creature == nullptr) return;
  Vector3 position = Xyz(creature->GetPosition());
  ModelSetInst::Marker placed;
  if (creature->GetMarkerTransform(marker, placed)) position = placed.position;
  EffectInstance* effect = StartEffectChecked(name, position, kZero, creature->GetCell());
  if (effect == nullptr) return;
  EffectManager::SetFireAndForget(effect);
  AttachEffectToMarker(AttachmentList::Get(), creature, effect, marker, extra);
}

WeakRef StartMarkerEffectHandle(const Symbol& name, Creature* creature, int32_t marker) {
  if (creature == nullptr) return WeakRef();
  EffectInstance* effect = StartEffect(name, creature->GetCell());
  if (effect == nullptr) return WeakRef();
  WeakRef handle(effect);
  AttachEffectToMarker(AttachmentList::Get(), creature, effect, marker);
  return handle;
}

void StartCreatureEffectsFromTable(const EffectRecord* table, int32_t count, Creature* creature,
                                   const Vector3* extra) {
  for (int32_t i = 0; table != nullptr && i < count; ++i) {
    const EffectRecord& record = table[i];
    if (record.name.get() == nullptr) continue;
    const Vector3 offset = record.GetOffset();
    const Vector3 angles = record.GetAngles();
    StartCreatureEffect(Symbol(record.name.get()), creature, record.node, &offset, &angles, extra);
  }
}

namespace {

// Starts and attaches; false when no effect was made. tracker receives the
// tracker's handle.
bool PlayAttached(Creature* creature, EffectFactory* factory, int32_t node, const Vector3& angles,
                  const Vector3& offset, int32_t marker, WeakRef& tracker) {
  if (creature == nullptr || factory == nullptr) return false;
  EffectInstance* effect = EffectManager::CreateInstance(factory, Xyz(creature->GetPosition()),
                                                         Xyz(creature->GetOrientation()), 0, true);
  if (effect == nullptr) return false;
  tracker = marker >= 0 ? AttachEffectToMarker(AttachmentList::Get(), creature, effect, marker)
                        : AttachEffectToNode(AttachmentList::Get(), creature, effect, node, offset, angles);
  return true;
}

}  // namespace

int32_t PlayAttachedEffect(Creature* creature, EffectFactory* factory, int32_t node, const Vector3& angles,
                           const Vector3& offset, int32_t marker) {
  WeakRef tracker;
  return PlayAttached(creature, factory, node, angles, offset, marker, tracker) ? 1 : 0;
}

AttachmentTracker* PlayAttachedEffectTracker(Creature* creature, EffectFactory* factory, int32_t node,
                                             const Vector3& angles, const Vector3& offset, int32_t marker) {
  WeakRef tracker;
  PlayAttached(creature, factory, node, angles, offset, marker, tracker);
  return tracker.Get<AttachmentTracker>();
}

// ---------------------------------------------------------------------------
// Node and marker frames


void ComputeNodeFrame(const Creature& creature, int32_t node, const Vector3& offset, const Vector3& angles,
                      Vector3& position, Vector3& outAngles) {
  const Model* part0 = creature.ModelSetInst::GetPart(0);
  const Skeleton* skeleton = part0 != nullptr ? part0->GetSkeleton() : nullptr;
  if (skeleton == nullptr || skeleton->GetBone(static_cast<uint16_t>(node)) == nullptr) {
    position = Xyz(creature.GetPosition());
    outAngles = Xyz(creature.GetOrientation());
    return;
  }
  Matrix frame;
  creature.GetNodeMatrix(frame, node);
  Matrix::TransformPoint(position, frame, offset);
  outAngles = TurnThen(angles, frame);
}

void ComputeMarkerFrame(const Creature& creature, int32_t marker, Vector3& position, Vector3& outAngles) {
  ModelSetInst::Marker placed;
  if (!creature.GetMarkerTransform(marker, placed)) {
    position = Xyz(creature.GetPosition());
    outAngles = Xyz(creature.GetOrientation());
    return;
  }
  position = placed.position;
  Matrix rotation;
  Matrix::FromEuler(rotation, placed.rotation);
  outAngles = TurnThen(Vector3(0.0f, kQuarterTurn, 0.0f), rotation);
}

// ---------------------------------------------------------------------------
// Trackers

AttachmentTracker::AttachmentTracker(Creature* creature)
    : creature_(creature != nullptr ? creature->GetWeakRef() : WeakRef()) {}

Creature* AttachmentTracker::GetCreature() const { return creature_.Get<Creature>(); }

bool AttachmentTracker::ReplaceSound(Sound*) { return false; }

void AttachmentTracker::Begin() {
  if (GetCreature() == nullptr || !HasTarget()) return;
  started_ = true;
  OnBegin();
  Update();
}

EffectTracker::EffectTracker(Creature* creature, EffectInstance* effect, const Vector3* extra)
    : AttachmentTracker(creature), effect_(effect), hasExtra_(extra != nullptr), extra_(Or(extra)) {}

EffectTracker::~EffectTracker() {
  RefObject::Delete(effect_.Get<RefObject>());
}

EffectInstance* EffectTracker::GetEffect() const { return effect_.Get<EffectInstance>(); }

bool EffectTracker::HasTarget() const { return GetEffect() != nullptr; }

void EffectTracker::OnBegin() { EffectManager::SetFireAndForget(GetEffect()); }

void EffectTracker::Update() {
  EffectInstance* effect = GetEffect();
  const Creature* creature = GetCreature();
  if (effect == nullptr || creature == nullptr) return;
  Vector3 position, angles;
  ComputeFrame(*creature, position, angles);
  effect->SetPosition(position, 0);
  effect->SetAngles(angles.x, angles.y, angles.z);
  if (hasExtra_) effect->SetEndPoint(extra_);
}

bool EffectTracker::IsFinished() {
  const EffectInstance* effect = GetEffect();
  return effect == nullptr || effect->IsDead();
}

EffectNodeTracker::EffectNodeTracker(Creature* creature, EffectInstance* effect, int32_t node, const Vector3& offset,
                                     const Vector3& angles, const Vector3* extra)
    : EffectTracker(creature, effect, extra), node_(node), offset_(offset), angles_(angles) {}

void EffectNodeTracker::ComputeFrame(const Creature& creature, Vector3& position, Vector3& angles) const {
  ComputeNodeFrame(creature, node_, offset_, angles_, position, angles);
}

EffectMarkerTracker::EffectMarkerTracker(Creature* creature, EffectInstance* effect, int32_t marker,
                                         const Vector3* extra)
    : EffectTracker(creature, effect, extra), marker_(marker) {}

void EffectMarkerTracker::ComputeFrame(const Creature& creature, Vector3& position, Vector3& angles) const {
  ComputeMarkerFrame(creature, marker_, position, angles);
}

SoundNodeTracker::SoundNodeTracker(Creature* creature, SoundInst* sound, int32_t node)
    : AttachmentTracker(creature),
      sound_(sound != nullptr ? WeakRef::To(sound, sound->HandleField()) : WeakRef()),
      node_(node) {}

SoundNodeTracker::~SoundNodeTracker() { EndSound(); }

SoundInst* SoundNodeTracker::GetSound() const { return sound_.Get<SoundInst>(); }

bool SoundNodeTracker::HasTarget() const { return GetSound() != nullptr; }

void SoundNodeTracker::EndSound() {
  if (SoundInst* sound = GetSound()) {
    sound_.Reset();
    sound->Stop();
    sound->Release();
  }
  sound_.Reset();
}

void SoundNodeTracker::Update() {
  SoundInst* sound = GetSound();
  const Creature* creature = GetCreature();
  if (sound == nullptr || creature == nullptr) return;
  Vector3 position, angles;
  ComputeNodeFrame(*creature, node_, kZero, kZero, position, angles);
  sound->SetPosition(Vector4(position.x, position.y, position.z, 1.0f));
}

bool SoundNodeTracker::IsFinished() {
  SoundInst* sound = GetSound();
  return sound == nullptr || !sound->IsPlaying();
}

bool SoundNodeTracker::ReplaceSound(Sound* sound) {
  if (SoundInst* current = GetSound(); current != nullptr && current->GetSound() == sound) return true;
  EndSound();
  if (sound == nullptr) return true;
  if (SoundInst* playing = sound->Play(nullptr, false, 1.0f)) sound_ = WeakRef::To(playing, playing->HandleField());
  return true;
}

// ---------------------------------------------------------------------------
// The attachment list

AttachmentList::~AttachmentList() { Clear(); }

WeakRef AttachmentList::Add(AttachmentTracker* tracker) {
  if (tracker == nullptr) return WeakRef();
  WeakRef entry(tracker);
  if (entry.IsNull()) return WeakRef();  // no handle free
  entries_.Add(entry);
  return entry;
}

void AttachmentList::Update() {
  for (int32_t i = 0; i < entries_.GetCount();) {
    AttachmentTracker* tracker = entries_[i].Get<AttachmentTracker>();
    if (tracker != nullptr && tracker->GetCreature() != nullptr && !tracker->IsFinished()) {
      tracker->Update();
      ++i;
      continue;
    }
    entries_.Erase(&entries_[i]);
    RefObject::Delete(tracker);
  }
}

void AttachmentList::UpdateCreature(const Creature* creature) {
  if (creature == nullptr) return;
  for (const WeakRef& entry : entries_) {
    AttachmentTracker* tracker = entry.Get<AttachmentTracker>();
    if (tracker != nullptr && tracker->GetCreature() == creature && !tracker->IsFinished()) tracker->Update();
  }
}

void AttachmentList::Clear() {
  // Taken out first: deleting a tracker deletes its effect, whose owners
  // may reach back into the list.
  Array<WeakRef> entries(std::move(entries_));
  entries_ = Array<WeakRef>(kCategory);
  for (const WeakRef& entry : entries) RefObject::Delete(entry.Get<RefObject>());
}

void UpdateAttachments() {
  if (AttachmentList* list = AttachmentList::Get()) list->Update();
}

namespace {

// Files a new tracker and starts it. Without a list or memory nothing may
// run untracked: the tracker (and with it what it tracks) is deleted.
WeakRef File(AttachmentList* list, AttachmentTracker* tracker) {
  if (tracker == nullptr) return WeakRef();
  WeakRef handle = list != nullptr ? list->Add(tracker) : WeakRef();
  if (handle.IsNull()) {
    RefObject::Delete(tracker);
    return WeakRef();
  }
  tracker->Begin();
  return handle;
}

}  // namespace

WeakRef AttachEffectToNode(AttachmentList* list, Creature* creature, EffectInstance* effect, int32_t node,
                           const Vector3& offset, const Vector3& angles, const Vector3* extra) {
  auto* tracker = new (AttachmentTracker::kCategory) EffectNodeTracker(creature, effect, node, offset, angles, extra);
  if (tracker == nullptr) RefObject::Delete(effect);
  return File(list, tracker);
}

WeakRef AttachEffectToMarker(AttachmentList* list, Creature* creature, EffectInstance* effect, int32_t marker,
                             const Vector3* extra) {
  auto* tracker = new (AttachmentTracker::kCategory) EffectMarkerTracker(creature, effect, marker, extra);
  if (tracker == nullptr) RefObject::Delete(effect);
  return File(list, tracker);
}

WeakRef AttachSoundToNode(AttachmentList* list, Creature* creature, SoundInst* sound, int32_t node) {
  auto* tracker = new (AttachmentTracker::kCategory) SoundNodeTracker(creature, sound, node);
  if (tracker == nullptr && sound != nullptr) {
    sound->Stop();
    sound->Release();
  }
  return File(list, tracker);
}

// ---------------------------------------------------------------------------
// Effect slots

void EffectHandle::Stop(EffectInstance** slot) {
  if (slot == nullptr || *slot == nullptr) return;
  (*slot)->Stop();  // also lets the manager delete it once it has ended
  *slot = nullptr;
}

void EffectHandle::Destroy(EffectInstance** slot) {
  if (slot == nullptr || *slot == nullptr) return;
  RefObject::Delete(*slot);
  *slot = nullptr;
}

void EffectHandle::Release(WeakRef* slot) {
  if (slot == nullptr) return;
  EffectInstance* effect = slot->Get<EffectInstance>();
  slot->Reset();
  Stop(&effect);
}

void EffectHandle::Reset(WeakRef* slot) {
  if (slot == nullptr) return;
  EffectInstance* effect = slot->Get<EffectInstance>();
  slot->Reset();
  Destroy(&effect);
}

}  // namespace vrk
