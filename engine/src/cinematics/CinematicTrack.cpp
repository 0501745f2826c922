#include "cinematics/CinematicTrack.h"

#include "cinematics/CinematicCommands.h"

#include <cmath>
#include <utility>

#include "cinematics/Cinematic.h"
#include "foundation/DebugOutput.h"
#include "foundation/ResourceInput.h"
#include "vrkSound/SoundInstance.h"
#include "anim/AnimClass.h"
#include "anim/AnimController.h"
#include "anim/AnimManager.h"
#include "anim/ModelAnimQueue.h"
#include "anim/AnimReel.h"
#include "anim/AnimStateMachine.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureFactoryType.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureEffects.h"

namespace vrk {
namespace {

// 2^-128: a segment no longer than this has its keys at one time.
constexpr float kMinSegment = 2.938735877e-39f;

// The bytes a stored record needs at least: path key (two vectors, time and
// an empty list's count), scalar key, event (time and count).
constexpr uint32_t kPathKeyMin = 32;
constexpr uint32_t kScalarKeyMin = 12;
constexpr uint32_t kEventMin = 8;
// Takes a creature out of the world (payload u8 1) or puts it back (0).
constexpr uint32_t kMsgHide = 0x30012;

template <class Key>
int32_t FindSegmentOf(const Key* keys, int32_t count, float x) {
  if (count < 3) return 0;
  for (int32_t i = 1; i < count; ++i) {
    if (x < keys[i].time) return i - 1;
  }
  return count - 2;
}

// The Bezier coefficients of control points b0..b3 at s: value and d/ds.
float Bezier(float b0, float b1, float b2, float b3, float s, float& slope) {
  const float a1 = 3.0f * (b1 - b0);
  const float a2 = 3.0f * (b2 - b1) - a1;
  const float a3 = b3 - b0 - a1 - a2;
  slope = a1 + 2.0f * a2 * s + 3.0f * a3 * s * s;
  return b0 + a1 * s + a2 * s * s + a3 * s * s * s;
}

bool ReadCount(ResourceInput& input, uint16_t& count, uint32_t minSize, const char* what) {
  if (!cinread::U16(input, count)) {
    ReportError("cinematic data: the %s count is cut short\n", what);
    return false;
  }
  if (!cinread::Fits(input, count, minSize)) {
    ReportError("cinematic data: %u %s claimed, more than the data holds\n", count, what);
    return false;
  }
  return true;
}

// Times must not go down: the window runs rely on the order.
bool CheckOrder(float previous, float time, const char* what) {
  if (time >= previous) return true;
  ReportError("cinematic data: %s times out of order (%g after %g)\n", what, static_cast<double>(time),
              static_cast<double>(previous));
  return false;
}

template <class T>
bool Append(Array<T>& array, T&& value) {
  const int32_t before = array.GetCount();
  if (array.Add(std::move(value)) != before) return true;
  ReportError("cinematic data: no memory for a key or event\n");
  return false;
}

bool ReadEvents(ResourceInput& input, Array<CinematicEvent>& events) {
  uint16_t count = 0;
  if (!ReadCount(input, count, kEventMin, "events")) return false;
  float previous = -3.402823466e38f;
  for (uint16_t i = 0; i < count; ++i) {
    CinematicEvent event;
    if (!cinread::F32(input, event.time)) {
      ReportError("cinematic data: an event's time is cut short\n");
      return false;
    }
    if (!CheckOrder(previous, event.time, "event")) return false;
    previous = event.time;
    if (!event.commands.Read(input)) return false;
    if (!Append(events, std::move(event))) return false;
  }
  return true;
}

bool ReadPathKeys(ResourceInput& input, Array<CinematicPathKey>& keys, const char* what) {
  uint16_t count = 0;
  if (!ReadCount(input, count, kPathKeyMin, what)) return false;
  float previous = -3.402823466e38f;
  for (uint16_t i = 0; i < count; ++i) {
    CinematicPathKey key;
    if (!cinread::Vec3(input, key.position) || !cinread::Vec3(input, key.handle) || !cinread::F32(input, key.time)) {
      ReportError("cinematic data: a %s record is cut short\n", what);
      return false;
    }
    if (!CheckOrder(previous, key.time, what)) return false;
    previous = key.time;
    if (!key.commands.Read(input)) return false;
    if (!Append(keys, std::move(key))) return false;
  }
  return true;
}

bool ReadScalarKeys(ResourceInput& input, Array<CinematicScalarKey>& keys, const char* what) {
  uint16_t count = 0;
  if (!ReadCount(input, count, kScalarKeyMin, what)) return false;
  float previous = -3.402823466e38f;
  for (uint16_t i = 0; i < count; ++i) {
    CinematicScalarKey key;
    if (!cinread::F32(input, key.value) || !cinread::F32(input, key.slope) || !cinread::F32(input, key.time)) {
      ReportError("cinematic data: a %s record is cut short\n", what);
      return false;
    }
    if (!CheckOrder(previous, key.time, what)) return false;
    previous = key.time;
    if (!Append(keys, std::move(key))) return false;
  }
  return true;
}

void ReleaseSound(SoundInst*& slot) {
  if (slot != nullptr) slot->Release();
  slot = nullptr;
}

}  // namespace

namespace CinematicKey {

int32_t FindSegment(const CinematicPathKey* keys, int32_t count, float x) { return FindSegmentOf(keys, count, x); }
int32_t FindSegment(const CinematicScalarKey* keys, int32_t count, float x) { return FindSegmentOf(keys, count, x); }
int32_t FindSegment(const CinematicTimedList* lists, int32_t count, float x) { return FindSegmentOf(lists, count, x); }

void Interpolate(const CinematicPathKey& a, const CinematicPathKey& b, float x, Vector3& position,
                 Vector3& derivative) {
  const float h = b.time - a.time;
  const bool spans = h > kMinSegment;
  const float s = spans ? (x - a.time) / h : 0.0f;
  const float* p0 = &a.position.x;
  const float* p1 = &b.position.x;
  const float* h0 = &a.handle.x;
  const float* h1 = &b.handle.x;
  float* out = &position.x;
  float* d = &derivative.x;
  for (int c = 0; c < 3; ++c) {
    const float m0 = h0[c] - p0[c];
    const float m1 = h1[c] - p1[c];
    float slope = 0.0f;
    out[c] = Bezier(p0[c], p0[c] + m0 * h, p1[c] - m1 * h, p1[c], s, slope);
    d[c] = spans ? slope / h : 0.0f;
  }
}

void Hermite(const CinematicScalarKey& a, const CinematicScalarKey& b, float x, float& value, float& derivative) {
  const float h = b.time - a.time;
  const bool spans = h > kMinSegment;
  const float s = spans ? (x - a.time) / h : 0.0f;
  float slope = 0.0f;
  value = Bezier(a.value, a.value + a.slope * h, b.value - b.slope * h, b.value, s, slope);
  derivative = spans ? slope / h : 0.0f;
}

}  // namespace CinematicKey

void RunCommandWindow(CinematicTrack& track, const CinematicTimedList* lists, int32_t count,
                      const CinematicCommandArgs& args, float from, float to) {
  const bool atStart = from == 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const float t = lists[i].time;
    if (t > to) break;
    if (!(t > from || (atStart && t == from && to > from))) continue;
    CinematicCommandArgs run = args;
    run.time = t;
    lists[i].commands->Execute(track, run);
  }
}

// ---- base and event tracks ----

const Symbol& CinematicTrack::GetCreatureClass() const {
  static const Symbol kNone;
  return kNone;
}

void CinematicTrack::Update(const CinematicCommandArgs&, float, float) {}

void CinematicTrack::Prepare(ResourceRefArray&) {}

Array<CinematicTimedList> CinematicEventTrack::Collect() const {
  Array<CinematicTimedList> lists(kMemCinematic);
  lists.Reserve(events_.GetCount());
  for (const CinematicEvent& event : events_) lists.Add({event.time, &event.commands});
  return lists;
}

void CinematicEventTrack::Update(const CinematicCommandArgs& args, float from, float to) {
  Array<CinematicTimedList> lists = Collect();
  RunCommandWindow(*this, lists.Data(), lists.GetCount(), args, from, to);
}

void CinematicEventTrack::Prepare(ResourceRefArray& resources) {
  for (CinematicEvent& event : events_) event.commands.Prepare(*this, resources);
}

bool CinematicEventTrack::ReadBody(ResourceInput& input) { return ReadEvents(input, events_); }

CinematicDirectorTrack::CinematicDirectorTrack() { SetName(Symbol("Director")); }

CinematicFovTrack::CinematicFovTrack() { SetName(Symbol("FOV")); }

bool CinematicFovTrack::ReadBody(ResourceInput& input) { return ReadScalarKeys(input, keys_, "field-of-view key"); }

// ---- actor track ----

namespace {

// A modulation that holds from at from: what an actor starts with and what
// End and Reset leave.
TimedRamp HeldModulation(const Vector4& from, const Vector4& to, float seconds) {
  TimedRamp ramp;
  ramp.mode = TimedRamp::kOnceAndHold;
  ramp.renderAnim = -1;  // every render animation of the model
  ramp.from = from;
  ramp.to = to;
  ramp.value = from;
  ramp.rise = seconds;
  ramp.active = 1;
  return ramp;
}

const Vector4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

CinematicActorTrack::CinematicActorTrack() : modulation(HeldModulation(kWhite, kWhite, 0.0f)) { ResetSounds(); }

CinematicActorTrack::~CinematicActorTrack() {
  for (SoundInst*& slot : soundSlots) ReleaseSound(slot);
  delete textureQueue_;
}

// ---- model state of the own creature ----

void CinematicActorTrack::Modulate(const Vector4& target, float seconds) {
  modulation = HeldModulation(modulation.value, target, seconds);
  modulationChanged = 1;
}

ModelAnimQueue* CinematicActorTrack::GetTextureQueue() {
  if (ownCreature_ == nullptr) return nullptr;
  // The queue drives the render animations of the creature's own model set.
  if (textureQueue_ == nullptr) textureQueue_ = new ModelAnimQueue(static_cast<ModelSetInst*>(ownCreature_));
  return textureQueue_;
}

void CinematicActorTrack::StepModels(float dt) {
  if (ownCreature_ == nullptr) return;
  if (modulationChanged) modulation.Update(ownCreature_, dt);
  if (textureQueue_ != nullptr) textureQueue_->Update(dt);
}

void CinematicActorTrack::ClearModels() {
  if (modulationChanged) {
    modulationChanged = 0;
    modulation = HeldModulation(kWhite, kWhite, 0.0f);
    if (ownCreature_ != nullptr) modulation.Update(ownCreature_, 0.0f);
  }
  DropModelLinks();
}

void CinematicActorTrack::DropModelLinks() {
  delete textureQueue_;
  textureQueue_ = nullptr;
  if (boneConstrained) {
    boneConstrained = 0;
    if (AnimationInst* skeleton = ownCreature_ ? ownCreature_->GetSkeletonInstance() : nullptr) {
      skeleton->ClearBoneConstraint();
    }
  }
}

void CinematicActorTrack::SetOwnCreature(Creature* creature) {
  if (creature == ownCreature_) return;
  // The queue and the constraint belong to the model of the creature that goes.
  DropModelLinks();
  ownCreature_ = creature;
}

// ---- end of the model state ----

void CinematicActorTrack::ResetSounds() {
  for (int32_t i = 0; i < kCinematicSlots; ++i) {
    ReleaseSound(soundSlots[i]);
    volumeRamps[i] = LinearRamp{1.0f, 1.0f, 0.0f, 0.0f, 1, 0};
    pitchRamps[i] = LinearRamp{0.0f, 0.0f, 0.0f, 0.0f, 1, 0};
  }
}

void CinematicActorTrack::Update(const CinematicCommandArgs& args, float from, float to) {
  Array<CinematicTimedList> lists(kMemCinematic);
  int32_t k = 0;
  int32_t e = 0;
  const int32_t keys = pathKeys_.GetCount();
  const int32_t events = events_.GetCount();
  while (k < keys && pathKeys_.Data()[k].time < from) ++k;
  while (e < events && events_.Data()[e].time < from) ++e;
  for (;;) {
    const CinematicPathKey* key = k < keys ? &pathKeys_.Data()[k] : nullptr;
    const CinematicEvent* event = e < events ? &events_.Data()[e] : nullptr;
    if (key == nullptr && event == nullptr) break;
    // On equal times the event's list comes first.
    const bool takeEvent = event != nullptr && (key == nullptr || event->time <= key->time);
    const float t = takeEvent ? event->time : key->time;
    if (t > to) break;
    lists.Add({t, takeEvent ? &event->commands : &key->commands});
    takeEvent ? ++e : ++k;
  }
  RunCommandWindow(*this, lists.Data(), lists.GetCount(), args, from, to);
}

void CinematicActorTrack::Prepare(ResourceRefArray& resources) {
  for (CinematicPathKey& key : pathKeys_) key.commands.Prepare(*this, resources);
  for (CinematicEvent& event : events_) event.commands.Prepare(*this, resources);
}

bool CinematicActorTrack::ReadBody(ResourceInput& input) {
  Symbol name;
  if (!cinread::Name(input, name)) {
    ReportError("cinematic data: an actor track's name is cut short\n");
    return false;
  }
  SetName(name);
  if (!ReadPathKeys(input, pathKeys_, "path key") || !ReadScalarKeys(input, rollKeys_, "roll key") ||
      !ReadPathKeys(input, scaleKeys_, "scale key") || !ReadEvents(input, events_)) {
    return false;
  }
  float value = 0.0f;
  const bool ok = cinread::Name(input, target_) && cinread::Colour(input, extra_) &&
                  cinread::Name(input, creatureClass_) && cinread::Name(input, doubleName_) &&
                  cinread::U8(input, double_) && cinread::U8(input, startAtDouble_) && cinread::F32(input, value);
  if (!ok) {
    ReportError("cinematic data: actor track \"%s\" is cut short\n", name.GetText());
    return false;
  }
  SetValue(value);
  return true;
}

void CinematicActorTrack::CopyFrom(const CinematicActorTrack& other) {
  if (&other == this) return;
  SetName(other.GetName());
  pathKeys_ = other.pathKeys_;
  rollKeys_ = other.rollKeys_;
  scaleKeys_ = other.scaleKeys_;
  events_ = other.events_;
  target_ = other.target_;
  extra_ = other.extra_;
  creatureClass_ = other.creatureClass_;
  SetHidden(other.IsHidden());
  playingAnimation = other.playingAnimation;
  looping = other.looping;
  floor = other.floor;
  // Sound instances have one owner: the copy starts with empty slots
  // rather than sharing (and later releasing twice) the other's.
  for (WeakRef& effect : effectSlots) effect.Reset();
  Creature* old = ownCreature_;
  SetOwnCreature(nullptr);
  delete old;
  if (other.ownCreature_ != nullptr) CreateCreature();
}

Creature* CinematicActorTrack::GetCreature() const {
  if (ownCreature_ != nullptr) return ownCreature_;
  return linked_.Get<Creature>();
}

void CinematicActorTrack::SetLinkedCreature(Creature* creature) {
  linked_ = creature != nullptr ? creature->GetWeakRef() : WeakRef();
}

void CinematicActorTrack::CreateCreature() {
  Creature* old = ownCreature_;
  SetOwnCreature(nullptr);
  delete old;
  CreatureFactoryType* factories = CreatureFactoryType::Get();
  CreatureFactory* factory = factories && !creatureClass_.IsEmpty() ? factories->FindFactory(creatureClass_) : nullptr;
  if (factory == nullptr) return;
  BirthParams params;
  params.factory = factory;
  params.name = String("cinematic ") + creatureClass_.GetText();
  ownCreature_ = BirthCreature(params);
  if (ownCreature_ != nullptr) ownCreature_->ForceProcess();
}

RefPtr<AnimationRef> CinematicSourceAnimation(int32_t kind, const Symbol& animation, const Symbol& source,
                                              const Symbol& creatureClass) {
  AnimManager* anims = AnimManager::Get();
  CreatureFactoryType* factories = CreatureFactoryType::Get();
  if (anims == nullptr || factories == nullptr) return nullptr;
  if (kind == CinematicAnimCommand::kSourceReel) {
    CreatureFactory* factory = creatureClass.IsEmpty() ? nullptr : factories->FindFactory(creatureClass);
    if (factory == nullptr || factory->GetAnimClass() == nullptr || source.IsEmpty()) return nullptr;
    String path(source);
    path.ReplaceChar('.', '/');
    RefPtr<AnimReel> reel = anims->FindAnimReel(Symbol(path));
    return reel ? anims->CreateReelAnimation(reel.Get(), nullptr, 0.0f) : nullptr;
  }
  if (kind == CinematicAnimCommand::kSourceFactory) {
    CreatureFactory* factory = source.IsEmpty() ? nullptr : factories->FindFactory(source);
    AnimClass* set = factory ? factory->GetAnimClass() : nullptr;
    return set ? anims->CreateAnimation(set, animation, nullptr) : nullptr;
  }
  return nullptr;
}

void CinematicActorTrack::PlayAnimation(int32_t sourceKind, const Symbol& animation, const Symbol& source, bool loop,
                                        bool moving) {
  Creature* creature = GetCreature();
  AnimController* controller = creature ? creature->GetAnimationInstance() : nullptr;
  if (controller == nullptr) return;
  creature->ClearSecondFlagBits(Creature::kAnimBoundsA | Creature::kAnimBoundsB);
  RefPtr<AnimationRef> ref;
  if (sourceKind == CinematicAnimCommand::kSourceReel || sourceKind == CinematicAnimCommand::kSourceFactory) {
    ref = CinematicSourceAnimation(sourceKind, animation, source, creatureClass_);
    if (ref) controller->PlayAnimationRef(ref.Get(), creature, 0);
  } else {
    controller->PlayAnimation(animation, creature, 0);
    AnimManager* anims = moving ? AnimManager::Get() : nullptr;
    if (anims != nullptr) ref = anims->CreateAnimation(controller->GetClass(), animation, nullptr);
  }
  playingAnimation = 1;
  looping = loop;
  move = moving;
  if (moving) moveSpeed = CinematicMoveSpeed(ref.Get());
}

float CinematicMoveSpeed(const AnimationRef* animation) {
  if (animation == nullptr) return 0.0f;
  BoneTransform motion;
  const float length = GetAnimationMotion(*animation, motion);
  const Vector3& d = motion.translation;
  return length > 0.0f ? std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / length : 0.0f;
}

int32_t CinematicActorTrack::StepAnimation(float dt) {
  Creature* creature = GetCreature();
  AnimController* controller = creature ? creature->GetAnimationInstance() : nullptr;
  if (controller == nullptr) return 0;
  auto advance = [](void* context, float* remaining) { return static_cast<AnimController*>(context)->Update(remaining); };
  return StepAnimation(dt, advance, controller);
}

int32_t CinematicActorTrack::StepAnimation(float dt, AnimationAdvance advance, void* context) {
  float remaining = dt;
  int32_t started = 0;
  for (int32_t step = 0; step < kMaxAnimationSteps && remaining > 0.0f; ++step) {
    if ((advance(context, &remaining) & AnimController::kEventEnded) == 0) break;
    if (!playingAnimation || looping) continue;
    if (!pending) {
      playingAnimation = 0;
      continue;
    }
    pending = 0;
    PlayAnimation(pendingLooping ? 0 : pendingSourceKind, pendingAnimation, pendingSource, pendingLooping != 0,
                  pendingMove != 0);
    ++started;
  }
  return started;
}

Vector3 CinematicActorTrack::GetPathPosition(float x, const Cinematic* cinematic) const {
  Vector3 position;
  const int32_t count = pathKeys_.GetCount();
  const CinematicPathKey* keys = pathKeys_.Data();
  if (count == 1) position = keys[0].position;
  if (count >= 2) {
    const int32_t i = CinematicKey::FindSegment(keys, count, x);
    Vector3 derivative;
    CinematicKey::Interpolate(keys[i], keys[i + 1], x, position, derivative);
  }
  if (cinematic == nullptr) return position;
  Vector3 placed;
  Matrix::TransformPoint(placed, cinematic->origin, position);
  return placed;
}

bool CinematicActorTrack::InsertPathKey(int32_t at, const CinematicPathKey& key) {
  const int32_t before = pathKeys_.GetCount();
  if (pathKeys_.Add(key) == before) return false;
  // Rotate the appended key back to its place.
  CinematicPathKey* keys = pathKeys_.Data();
  for (int32_t i = before; i > at; --i) std::swap(keys[i], keys[i - 1]);
  return true;
}

void CinematicActorTrack::InsertKey(int32_t segment, const CinematicPathKey& key) {
  const int32_t at = segment + 1;
  if (at < 0 || at > pathKeys_.GetCount()) return;
  if (!InsertPathKey(at, key)) return;
  inserted_.Add(key);
}

void CinematicActorTrack::Begin() {
  if (!double_) return;
  doubleCreature_.Reset();
  CinematicDoubleQuery query;
  for (Creature* creature : SnapshotAllCreatures()) {
    if (creature->GetName() != doubleName_ || doubleName_.IsEmpty()) continue;
    creature->SendMessage(CreatureMessage(kMsgActorQuery, CreatureMessage::kModeTargeted, &query));
  }
  if (query.reply == nullptr) return;
  doubleCreature_ = query.reply->GetWeakRef();
  for (Creature* creature : query.creatures) {
    if (creature == nullptr) continue;
    creature->SetOutOfWorld(true);
    suspended_.Add(creature->GetWeakRef());
  }
  uint8_t hide = 1;
  query.reply->SendMessage(CreatureMessage(kMsgHide, CreatureMessage::kModeTargeted, &hide));
  if (!startAtDouble_) return;
  const Vector4& at = query.reply->GetPosition();
  CinematicPathKey start;
  start.position = Vector3(at.x, at.y, at.z);
  start.handle = start.position;
  if (!InsertPathKey(0, start)) return;
  startKeyInserted_ = 1;
  if (ownCreature_ != nullptr) {
    ownCreature_->SetPositionOrientation(at, query.reply->GetOrientation());
    ownCreature_->UpdateTransform();
  }
}

void CinematicActorTrack::End() {
  if (double_) {
    for (const WeakRef& handle : suspended_) {
      if (Creature* creature = handle.Get<Creature>()) creature->SetOutOfWorld(false);
    }
    suspended_.Clear();
    if (startKeyInserted_ && !pathKeys_.IsEmpty()) pathKeys_.Erase(pathKeys_.begin());
    startKeyInserted_ = 0;
    if (Creature* stand = doubleCreature_.Get<Creature>()) {
      uint8_t hide = 0;
      stand->SendMessage(CreatureMessage(kMsgHide, CreatureMessage::kModeTargeted, &hide));
    }
    doubleCreature_.Reset();
  }
  for (const CinematicPathKey& added : inserted_) {
    for (CinematicPathKey* k = pathKeys_.begin(); k != pathKeys_.end(); ++k) {
      if (k->position.x == added.position.x && k->position.y == added.position.y &&
          k->position.z == added.position.z && k->time == added.time) {
        pathKeys_.Erase(k);
        break;
      }
    }
  }
  inserted_.Clear();
  ClearModels();
}

void CinematicActorTrack::Reset() {
  playingAnimation = 0;
  looping = 0;
  floor = 0;
  if (ownCreature_ != nullptr) {
    // Back into the world unless it starts out of it, then the actor's
    // controls reset (first 0, second 1, value 3).
    if ((ownCreature_->GetStateWord() & Creature::kStartsOutOfWorld) == 0) ownCreature_->SetOutOfWorld(false);
    AugsPayload controls{0, 1, 3, 0};
    ownCreature_->SendMessage(CreatureMessage(kMsgAugs, CreatureMessage::kModeTargeted, &controls));
  }
  for (WeakRef& effect : effectSlots) EffectHandle::Release(&effect);
  ResetSounds();
  ClearModels();
}

}  // namespace vrk
