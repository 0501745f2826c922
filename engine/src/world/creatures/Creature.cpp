#include "world/creatures/Creature.h"

#include "world/creatures/CreatureContacts.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "collision/CollisionRegistration.h"
#include "foundation/Alloc.h"
#include "foundation/GarbageCollector.h"
#include "foundation/Math.h"
#include "foundation/Quaternion.h"
#include "script/ScriptObject.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureContacts.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/LineOfSight.h"
#include "world/regions/MarkerInstance.h"
#include "world/models/MaterialAnim.h"
#include "world/regions/RegionKeeper.h"
#include "world/regions/Region.h"
#include "world/creatures/CreatureScriptNatives.h"
#include "world/scripts/ScriptObjects.h"
#include "world/creatures/StateStream.h"
// ---- vision mode and creature reflections ----
#include "world/creatures/CreatureReflection.h"
#include "world/environment/VisionMode.h"
// ---- end ----

namespace vrk {

namespace {

// A scale counts as unit within this of 1 on every axis.
constexpr float kUnitScaleTolerance = 0.001f;
// Below this (radians, on every axis) a relative rotation is taken as its
// Euler angles; above it through its axis and angle.
constexpr float kSmallRotation = 0.03f;

Vector3 Xyz(const Vector4& v) { return Vector3(v.x, v.y, v.z); }
Vector3 Translation(const Matrix& m) { return Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

Matrix MatrixFrom(const Vector4& orientation, const Vector4& position) {
  Matrix m;
  Matrix::FromEuler(m, Vector3(orientation.x, orientation.y, orientation.z));
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
  m.m[3][3] = 1.0f;
  return m;
}

const Symbol& ProcessHookName() {
  static const Symbol s("process_msg");
  return s;
}
const Symbol& EndOfTickHookName() {
  static const Symbol s("end_of_tick_process_msg");
  return s;
}
const Symbol& DrawHookName() {
  static const Symbol s("draw_msg");
  return s;
}
const Symbol& CreatureScriptBaseName() {
  static const Symbol s("basecreaturescript");
  return s;
}

// The reference transform component: a matrix built from the placement.
class ReferenceTransform : public CreatureComponent {
 public:
  Matrix matrix;
};

// The suspend record: where the creature stood when it was suspended.
class SuspendRecord : public CreatureComponent {
 public:
  explicit SuspendRecord(const Vector4& p) : position(p) {}
  Vector4 position;
};

}  // namespace

bool Creature::s_deferInitialisation = false;
bool Creature::s_deferProcessHook = false;

// ---------------------------------------------------------------------------
// Components

CreatureComponent::~CreatureComponent() = default;

void* CreatureComponent::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kMemCreature);
}

void CreatureComponent::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

CreatureComponent* Creature::GetComponent(int32_t key) const {
  const ComponentEntry* entries = components_.get();
  for (int i = 0; i < componentCount_; ++i) {
    if (entries[i].key == key) return entries[i].component.get();
  }
  return nullptr;
}

void Creature::SetComponent(int32_t key, CreatureComponent* component) {
  if (component == nullptr) {
    RemoveComponent(key);
    return;
  }
  ComponentEntry* entries = components_.get();
  for (int i = 0; i < componentCount_; ++i) {
    if (entries[i].key != key) continue;
    CreatureComponent* old = entries[i].component.get();
    if (old == component) return;
    entries[i].component = component;
    delete old;
    return;
  }
  // The table is tiny: it is reallocated on every insertion and removal.
  auto* grown = static_cast<ComponentEntry*>(
      Alloc::s_defAllocator->Alloc(sizeof(ComponentEntry) * (componentCount_ + 1u), kMemCreature));
  if (grown == nullptr) {
    delete component;
    return;
  }
  for (int i = 0; i < componentCount_; ++i) new (&grown[i]) ComponentEntry(entries[i]);
  new (&grown[componentCount_]) ComponentEntry{key, component};
  if (entries != nullptr) Alloc::s_defAllocator->Free(entries);
  components_ = grown;
  ++componentCount_;
  MirrorComponentBits();
}

void Creature::MirrorComponentBits() {
  if (GetComponent(kComponentController) != nullptr) state_ |= kHasController;
  else state_ &= ~kHasController;
  if (GetComponent(kComponentRender) != nullptr) flags2_ |= kHasAnimBinding;
  else flags2_ &= ~kHasAnimBinding;
}

CreatureComponent* Creature::AddComponent(int32_t key, CreatureComponent* component) {
  if (CreatureComponent* existing = GetComponent(key)) return existing;
  if (component == nullptr) return nullptr;
  SetComponent(key, component);
  return GetComponent(key);
}

void Creature::SetController(CreatureController* controller) { SetComponent(kComponentController, controller); }

CreatureController* Creature::GetController() const {
  return static_cast<CreatureController*>(GetComponent(kComponentController));
}

MotionParams* Creature::GetMotionParams() {
  if (CreatureComponent* existing = GetComponent(kComponentMotionParams)) return static_cast<MotionParams*>(existing);
  return static_cast<MotionParams*>(AddComponent(kComponentMotionParams, new MotionParams));
}

int32_t Creature::RemoveComponent(int32_t key) {
  ComponentEntry* entries = components_.get();
  int found = -1;
  for (int i = 0; i < componentCount_ && found < 0; ++i) {
    if (entries[i].key == key) found = i;
  }
  if (found < 0) return 1;
  CreatureComponent* old = entries[found].component.get();
  for (int i = found; i + 1 < componentCount_; ++i) entries[i] = entries[i + 1];
  if (--componentCount_ == 0) {
    Alloc::s_defAllocator->Free(entries);
    components_ = nullptr;
  }
  MirrorComponentBits();
  delete old;
  return 0;
}

void Creature::DeleteComponents() {
  ComponentEntry* entries = components_.get();
  const int count = componentCount_;
  components_ = nullptr;
  componentCount_ = 0;
  MirrorComponentBits();
  for (int i = 0; i < count; ++i) delete entries[i].component.get();
  if (entries != nullptr) Alloc::s_defAllocator->Free(entries);
}

// ---------------------------------------------------------------------------
// Construction and lifetime

void* Creature::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void Creature::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

Creature::Creature(const CreatureSetup& setup)
    : PhysAnimEntity(MatrixFrom(setup.orientation, setup.position), setup.collisionModel, setup.models),
      factory_(setup.factory),
      modelSet_(const_cast<ModelSet*>(setup.models.set)),
      mainFactory_(setup.mainBehavior),
      classData_(setup.classData),
      parameters_(setup.parameters),
      classDataExtent_(setup.classDataExtent),
      parametersExtent_(setup.parametersExtent),
      position_(setup.position),
      orientation_(setup.orientation),
      name_(setup.name),
      classFlags_(setup.classFlags) {
  SetScale(Xyz(setup.scale));
  if ((state_ & kScaled) != 0) UpdateTransform();
  if ((setup.birthFlags & CreatureSetup::kBirthAlternateBehavior) != 0) flags2_ |= kAlternateBehavior;
  if ((setup.birthFlags & CreatureSetup::kBirthNoCollision) == 0 && GetCollisionModel() != nullptr) {
    const bool dynamic =
        (classFlags_ & (CreatureSetup::kClassStaticCollisionA | CreatureSetup::kClassStaticCollisionB)) == 0;
    AddObjectCollision(this, GetCollisionModel(), dynamic, nullptr, 0);
  }
  GetActiveCreatures().push_back(this);
  region_ = setup.region;
  placementRegion_ = setup.placementRegion != nullptr ? setup.placementRegion : setup.region;
  if ((classFlags_ & CreatureSetup::kClassStartsOutOfWorld) != 0) state_ |= kStartsOutOfWorld;
  if ((classFlags_ & CreatureSetup::kClassStatic) != 0) state_ |= kStatic;
  if ((classFlags_ & CreatureSetup::kClassReflected) != 0) flags2_ |= kReflected;
  if ((state_ & kStartsOutOfWorld) == 0) UpdateLighting(true);
  else SetOutOfWorld(true);
  if (!s_deferProcessHook) EnableMessageHook(ProcessHookName());
  SetScriptClass(setup.scriptClass);
  // Without a skeleton the class's animations play on a controller of
  // their own, ready before the behaviours start them.
  if (GetSkeletonInstance() == nullptr) GiveAnimController(*this, setup.models.animation);
  if (!s_deferInitialisation) Initialise(StateReader::Empty());
}

Creature::~Creature() {
  Unbirth();
  // The render instances go before the model set they draw, which the
  // members release ahead of the entity base.
  ReleaseRenderInstances();
  // Unbirth clears the name; the rest goes with the members and bases.
  scriptClass_ = nullptr;
  HandleData::ObjectDied(HandleField());
}

BehaviorFactory Creature::GetMainBehaviorFactory() const {
  const CreatureFactory* factory = factory_.Get();
  if (factory == nullptr) return mainFactory_;
  return (flags2_ & kAlternateBehavior) != 0 ? factory->GetAlternateBehaviorFactory()
                                              : factory->GetBehaviorFactory();
}

const void* Creature::GetClassData() const {
  const CreatureFactory* factory = factory_.Get();
  return factory != nullptr ? CreatureClass::GetData(factory) : classData_;
}

RecordExtent Creature::GetClassDataExtent() const {
  const CreatureFactory* factory = factory_.Get();
  return factory != nullptr ? RecordExtent(factory->GetTuneRecord()) : classDataExtent_;
}

void Creature::UpdateLightingFromClass() {
  if ((classFlags_ & CreatureSetup::kClassLit) != 0) UpdateLighting(true);
  if ((classFlags_ & CreatureSetup::kClassUnlit) != 0) UpdateLighting(false);
}

int32_t Creature::Initialise(StateReader& reader) {
  if ((state_ & kInitialised) != 0) return 0;
  state_ |= kInitialised;
  if (reader.ReadBool(false)) state_ |= kRespawn;
  else state_ &= ~kRespawn;
  if (BehaviorFactory main = GetMainBehaviorFactory()) {
    AddBehavior(main, parameters_, GetClassData(), &reader, nullptr, parametersExtent_, GetClassDataExtent());
  }
  auto* script = dynamic_cast<CreatureScriptObject*>(scriptObject_.get());
  if (script != nullptr && script->GetClass() != nullptr && script->GetClass()->IsBound()) script->Initialise(reader);
  UpdateLightingFromClass();
  return 1;
}

void Creature::Unbirth() {
  if ((state_ & kUnbirthed) != 0) {
    GetUnbirthedCreatures().remove(this);
    return;
  }
  state_ |= kUnbirthed;
  DestroyBehaviors();
  if (Vector4* scale = scale_.get()) {
    scale_ = nullptr;
    state_ &= ~kScaled;  // no block left to hold a scale
    Alloc::s_defAllocator->Free(scale);
  }
  DeleteComponents();
  DeleteTimedTracks();
  uint8_t outOfWorld = 1;
  SendMessage(CreatureMessage(kMsgOutOfWorld, CreatureMessage::kModeTargeted, &outOfWorld));
  // Nothing binds the first part to wave animation any more.
  state_ &= ~kWaveBound;
  ForgetCreature(this);
  // Line of sight: no cached answer outlives the creature.
  ForgetCreatureSight(this);
  // ---- vision mode and creature reflections: nothing keeps the creature ----
  if (CreatureReflections* reflections = CreatureReflections::Get()) reflections->Remove(this);
  if (VisionMode* vision = VisionMode::Get()) vision->RemoveFromVisionScene(this);
  // ---- end of vision mode and creature reflections ----
  DeleteCellProxy();
  parameters_ = nullptr;
  parametersExtent_ = RecordExtent();
  Park();
  RemoveObjectCollision(this);
  ClearAnimation();
  if ((state_ & kRespawn) != 0) {
    if (Region* region = region_.get()) region->BirthCreature(name_);
  }
  name_ = Symbol();
  factory_ = nullptr;
}

void Creature::Park() {
  position_ = Vector4(0.0f, 0.0f, kParkedZ, position_.w);
  UpdateTransform();
}

void Creature::DestroyBehaviors() {
  ReleaseScriptObject();
  DestroyBehaviorChain(mainBehavior_);
}

// ---------------------------------------------------------------------------
// Flags and lists

void Creature::SetState(uint32_t after) {
  const uint32_t before = state_;
  state_ = after;
  UpdateProcessLists(before, after);
}

void Creature::ForceProcess() { SetState(state_ | kForceProcess); }
void Creature::ClearForceProcess() { SetState(state_ & ~kForceProcess); }
void Creature::ForceProcessFrameDt() { SetState(state_ | kForceProcess | kFrameStep); }
void Creature::ClearForceProcessFrameDt() { SetState(state_ & ~(kForceProcess | kFrameStep)); }

void Creature::DisableAllHooks() { SetState(state_ & ~(kProcessHook | kEndOfTickHook)); }

void Creature::SetOrderGroup(int32_t group) {
  group = std::clamp(group, 0, 15);
  SetState((state_ & ~kOrderGroupMask) | (static_cast<uint32_t>(group) << kOrderGroupShift));
}

void Creature::EnableMessageHook(const Symbol& hook) {
  if (hook == ProcessHookName()) {
    if ((state_ & kProcessHook) == 0) SetState(state_ | kProcessHook);
  } else if (hook == EndOfTickHookName()) {
    if ((state_ & kEndOfTickHook) == 0) SetState(state_ | kEndOfTickHook);
  } else if (hook == DrawHookName()) {
    state_ |= kDrawHook;
  }
}

void Creature::DisableMessageHook(const Symbol& hook) {
  if (hook == ProcessHookName()) {
    state_ |= kProcessHookDisabled;
    if ((state_ & kProcessHook) != 0) SetState(state_ & ~kProcessHook);
  } else if (hook == EndOfTickHookName()) {
    if ((state_ & kEndOfTickHook) != 0) SetState(state_ & ~kEndOfTickHook);
  } else if (hook == DrawHookName()) {
    state_ &= ~kDrawHook;
  }
}

void Creature::Suspend() {
  if ((state_ & kSuspended) != 0) return;
  SendMessage(CreatureMessage(kMsgSuspended, CreatureMessage::kModeTargeted));
  SetState(state_ | kSuspended);
  SetComponent(kComponentSuspendRecord, new SuspendRecord(position_));
  SetOutOfWorld(true);
  Park();
  DisableObjectCollision(this);
}

void Creature::Resume() {
  if ((state_ & kSuspended) == 0) return;
  SetState(state_ & ~kSuspended);
  if (auto* record = static_cast<SuspendRecord*>(GetComponent(kComponentSuspendRecord))) {
    position_ = record->position;
    RemoveComponent(kComponentSuspendRecord);
  }
  UpdateTransform();
  SetOutOfWorld(false);
  EnableObjectCollision(this);
  SendMessage(CreatureMessage(kMsgResumed, CreatureMessage::kModeTargeted));
}

void Creature::SetOutOfWorld(bool outOfWorld) {
  if ((state_ & kUnbirthed) != 0) return;
  // The cell proxy is what the cells draw: out of the world it goes, and it
  // comes back unless the creature is culled.
  if (outOfWorld) {
    DeleteCellProxy();
  } else if ((state_ & (kCulledByDistance | kCulledByVolume)) == 0) {
    CreateCellProxy();
  }
  if (outOfWorld) state_ |= kOutOfWorld;
  else state_ &= ~kOutOfWorld;
}

// ---------------------------------------------------------------------------
// The script object

void Creature::SetScriptClass(ScriptClass* cls) {
  scriptClass_ = cls;
  BindScriptObject();
}

void Creature::BindScriptObject() {
  ScriptClass* cls = scriptClass_.Get();
  if (cls == nullptr || !cls->DerivesFrom(CreatureScriptBaseName())) return;
  ScriptObject* object = cls->CreateObject();
  if (object == nullptr || object == scriptObject_.get()) return;
  ReleaseScriptObject();
  scriptObject_ = object;
  GarbageCollector::Pin(object);  // pinning also shades it while the collector marks
  if (auto* script = dynamic_cast<CreatureScriptObject*>(object)) script->SetOwner(this);
}

void Creature::ReleaseScriptObject() {
  ScriptObject* object = scriptObject_.get();
  if (object == nullptr) return;
  object->StopExec();
  auto* script = dynamic_cast<CreatureScriptObject*>(object);
  if (script != nullptr) {
    // The behaviours it started are this creature's: they end with it.
    script->DestroyStartedBehaviors();
    script->SetOwner(nullptr);
  }
  object->FreeData();
  scriptObject_ = nullptr;
  GarbageCollector::Unpin(object);
}

// ---------------------------------------------------------------------------
// Place

void Creature::SetPosition(const Vector4& position) {
  position_ = position;
  UpdateTransform();
}

void Creature::SetOrientation(const Vector4& orientation) {
  orientation_ = orientation;
  UpdateTransform();
}

void Creature::SetPositionOrientation(const Vector4& position, const Vector4& orientation) {
  position_ = position;
  orientation_ = orientation;
  UpdateTransform();
}

Vector3 Creature::GetScale() const {
  const Vector4* scale = scale_.get();
  return scale != nullptr ? Xyz(*scale) : Vector3(1.0f, 1.0f, 1.0f);
}

void Creature::SetScale(const Vector3& scale) {
  const bool nonUnit = std::fabs(scale.x - 1.0f) > kUnitScaleTolerance ||
                       std::fabs(scale.y - 1.0f) > kUnitScaleTolerance ||
                       std::fabs(scale.z - 1.0f) > kUnitScaleTolerance;
  if (nonUnit) {
    // Registered collision was built for the unscaled model.
    if (IsCollisionRegistered()) return;
    Vector4* block = scale_.get();
    if (block == nullptr) {
      block = static_cast<Vector4*>(Alloc::s_defAllocator->Alloc(sizeof(Vector4), kMemMisc));
      if (block == nullptr) return;
      scale_ = block;
    }
    *block = Vector4(scale.x, scale.y, scale.z, 1.0f);
    state_ |= kScaled;
  } else if ((state_ & kScaled) != 0) {
    if (Vector4* block = scale_.get()) *block = Vector4(1.0f, 1.0f, 1.0f, 1.0f);
    state_ &= ~kScaled;
  }
}

void Creature::PlaceEntity(const Matrix& matrix) {
  PhysAnimEntity::SetMatrix(matrix);
  TeleportObjectCollision(this);
}

Matrix Creature::TransformMatrix() const {
  if ((state_ & kScaled) == 0) return MatrixFrom(orientation_, position_);
  Matrix m;
  Matrix::Compose(GetScale(), Xyz(orientation_), Xyz(position_), m);
  return m;
}

void Creature::UpdateTransform() { PlaceEntity(TransformMatrix()); }

void Creature::SweepToPositionOrientation(const Vector4& position, const Vector4& orientation) {
  position_ = position;
  orientation_ = orientation;
  PhysAnimEntity::SetMatrix(TransformMatrix());
  TeleportStillObjectCollision(this);
}

void Creature::FollowProcessedMove() {
  if ((state_ & kAnswersNodeVelocity) == 0) {
    UpdateTransform();
    return;
  }
  PhysAnimEntity::SetMatrix(TransformMatrix());
  TeleportStillObjectCollision(this);
}

void Creature::SetMatrix(const Matrix& matrix) {
  Vector3 scale;
  Vector3 angles;
  Vector3 translation;
  Matrix::Decompose(matrix, scale, angles, translation);
  orientation_ = Vector4(angles.x, angles.y, angles.z, orientation_.w);
  position_ = Vector4(translation.x, translation.y, translation.z, position_.w);
  SetScale(scale);
  PlaceEntity(matrix);
}

void Creature::SetMatrixFromModel(const Matrix& matrix) {
  PlaceEntity(matrix);
  position_ = Vector4(matrix.m[3][0], matrix.m[3][1], matrix.m[3][2], position_.w);
  // Without a skeleton the model's angles are the creature's.
  Vector3 angles;
  Matrix::GetEulerAngles(angles, matrix);
  orientation_ = Vector4(angles.x, angles.y, angles.z, orientation_.w);
}

AnimController* Creature::GetAnimationInstance() const { return GetAnimController(this); }

void Creature::GetNodeMatrix(Matrix& out, int32_t node) const {
  // A node of the skeleton is its joint, posed as the skeleton now stands;
  // any other node is the entity itself.
  if (AnimationInst* skeleton = GetSkeletonInstance()) {
    const BoneRef bone = skeleton->GetBoneRef(static_cast<uint16_t>(node));
    if (bone.index >= 0) {
      skeleton->GetBoneJointMatrix(bone, out);
      return;
    }
  }
  if ((state_ & kUnbirthed) != 0 && GetAnimationInstance() == nullptr) {
    Matrix::SetIdentity(out);
    return;
  }
  out = GetMatrixOrDefault();
}

Vector3 Creature::GetNodeOrientation(int32_t node) const {
  Vector3 angles(0.0f, 0.0f, 0.0f);
  if (GetAnimationInstance() == nullptr) return angles;
  Matrix m;
  GetNodeMatrix(m, node);
  Matrix::GetEulerAngles(angles, m);
  return angles;
}

// Linear velocity: the move of the translation over the step. Angular: the
// rotation from the previous matrix to the current one over the step, as
// Euler angles while they are small, else as axis times angle.
void Creature::GetNodeVelocity(int32_t node, Vector3& linear, Vector3& angular, const Matrix& previous,
                               float step) const {
  linear = Vector3(0.0f, 0.0f, 0.0f);
  angular = Vector3(0.0f, 0.0f, 0.0f);
  if (!(step > 0.0f)) return;  // no time passed: no velocity (and no division by zero)
  Matrix current;
  if ((static_cast<uint32_t>(node) >> 16) != 0) GetNodeMatrix(current, node);
  else current = GetMatrixOrDefault();
  const Vector3 now = Translation(current);
  const Vector3 before = Translation(previous);
  linear = Vector3((now.x - before.x) / step, (now.y - before.y) / step, (now.z - before.z) / step);
  Matrix inverse;
  Matrix::Inverse(previous, inverse);
  // The previous pose, then the turn: the turn is in the world frame, as the
  // linear velocity is (a turned creature's pitch stays a pitch).
  Matrix relative;
  Matrix::Multiply(relative, current, inverse);
  Vector3 angles;
  Matrix::GetEulerAngles(angles, relative);
  if (std::fabs(angles.x) < kSmallRotation && std::fabs(angles.y) < kSmallRotation &&
      std::fabs(angles.z) < kSmallRotation) {
    angular = Vector3(angles.x / step, angles.y / step, angles.z / step);
    return;
  }
  Quaternion q;
  Quaternion::FromMatrix(q, relative);
  Vector3 axis;
  float angle = 0.0f;
  Quaternion::ToAxisAngle(q, axis, angle);
  // The quaternion's sign is free, so the angle comes out in 0 ... 2 pi: a
  // turn past half a circle is the shorter turn the other way.
  if (angle > kPi) angle -= kTwoPi;
  angular = Vector3(axis.x * angle / step, axis.y * angle / step, axis.z * angle / step);
}

uint32_t Creature::AdvanceAnimation(float* step) {
  AnimController* animation = GetAnimationInstance();
  if (animation == nullptr) return AdvanceSkeleton(step);
  if (step == nullptr) return kNoAnimationEvents;
  uint32_t events = 0;
  while (*step > 0.0f && (events & AnimController::kEventEnded) == 0) {
    const float before = *step;
    events |= animation->Update(step);
    if (!(*step < before)) break;  // nothing consumed: no further progress to make
  }
  return events & 0xFFu;
}

uint32_t Creature::AdvanceSkeleton(float* step) {
  AnimationInst* skeleton = GetSkeletonInstance();
  if (skeleton == nullptr || step == nullptr) return kNoAnimationEvents;
  uint32_t events = 0;
  while (*step > 0.0f && (events & AnimController::kEventEnded) == 0) {
    const float before = *step;
    skeleton->Update(*step, nullptr, this);
    // Layer 0's result bits: bit 2, the state finished (its animation
    // ended; a looping state enters itself again on the next step).
    events |= skeleton->GetLayerResult(0);
    if (!(*step < before)) break;
  }
  return events & 0xFFu;
}

// ---------------------------------------------------------------------------
// Node queries and posts

void Creature::GetPartMatrix(const int16_t* part, Matrix& out) {
  const auto word = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(part[0])) |
                                         (static_cast<uint32_t>(static_cast<uint16_t>(part[1])) << 16));
  QueryNodeMatrix(out, word);
}

void Creature::QueryNodeMatrix(Matrix& out, int32_t node) {
  if ((state_ & kAnswersNodeMatrix) != 0) {
    NodeMatrixQuery query{&out, node};
    SendMessage(CreatureMessage(kMsgNodeMatrix, CreatureMessage::kModeTargeted, &query));
    return;
  }
  GetNodeMatrix(out, node);
}

int32_t Creature::QueryNodeVelocity(int32_t node, Vector3& linear, Vector3& angular, const Matrix& previous,
                                    float step) {
  if (lastProcessedFrame_ != GetCreatureFrame() && (flags2_ & kVelocityAlways) == 0) return 0;
  if ((state_ & kAnswersNodeVelocity) != 0) {
    NodeVelocityQuery query{node, &linear, &angular, &previous, step};
    SendMessage(CreatureMessage(kMsgNodeVelocity, CreatureMessage::kModeTargeted, &query));
  } else {
    GetNodeVelocity(node, linear, angular, previous, step);
  }
  return 1;
}

bool Creature::GetPartMotion(const int16_t* part, Vector3& linear, Vector3& angular, const Matrix& previous,
                             float dt) {
  if ((state_ & kAnswersNodeVelocity) == 0) return false;
  if (lastProcessedFrame_ != GetCreatureFrame() && (flags2_ & kVelocityAlways) == 0) return false;
  const int32_t node = part != nullptr ? static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(part[0])) |
                                                              (static_cast<uint32_t>(static_cast<uint16_t>(part[1])) << 16))
                                       : 0;
  NodeVelocityQuery query{node, &linear, &angular, &previous, dt};
  return SendMessage(CreatureMessage(kMsgNodeVelocity, CreatureMessage::kModeTargeted, &query));
}

void Creature::ApplySimulatedMotion(const SimulatedMotion& motion) {
  ContactRecord records[ContactReport::kMaxContacts];
  ContactReport report;
  report.count = FillContactRecords(motion.impacts, motion.impactCount, records, ContactReport::kMaxContacts);
  report.contacts = records;
  report.pose = motion.root;
  SendMessage(CreatureMessage(kMsgSetMatrix, CreatureMessage::kModeTargeted, &report));
}

void Creature::SetMatrixMessage(const Matrix& matrix) {
  SendMessage(CreatureMessage(kMsgSetMatrix, CreatureMessage::kModeTargeted, const_cast<Matrix*>(&matrix)));
}

void Creature::PostValueMessage(void* value) {
  SendMessage(CreatureMessage(kMsgValuePost, CreatureMessage::kModeTargeted, value));
}

int32_t Creature::PostIntMessage(int32_t value, int32_t extra) {
  if ((state_ & kAcceptsIntPosts) == 0) return 0;
  IntPost post;
  post.value = value;
  post.extra = extra;
  return SendMessage(CreatureMessage(kMsgIntPost, CreatureMessage::kModeTargeted, &post)) ? 1 : 0;
}

bool Creature::OnImpact(const CollisionSummary& summary, Vector3& out) {
  if ((state_ & kAcceptsIntPosts) == 0) return false;
  IntPost post;
  post.summary = &summary;
  post.reaction = &out;
  return SendMessage(CreatureMessage(kMsgIntPost, CreatureMessage::kModeTargeted, &post));
}

Vector3 Creature::GetNodePosition(int32_t node, const Vector3* offset) const {
  Matrix m;
  GetNodeMatrix(m, node);
  Vector3 p(m.m[3][0], m.m[3][1], m.m[3][2]);
  if (offset != nullptr) {
    p.x += offset->x;
    p.y += offset->y;
    p.z += offset->z;
  }
  return p;
}

const Matrix& Creature::GetReferenceTransform() {
  auto* reference = static_cast<ReferenceTransform*>(GetComponent(kComponentReferenceTransform));
  if (reference == nullptr) {
    reference = new ReferenceTransform;
    if (reference == nullptr) return GetMatrixOrDefault();
    reference->matrix = MatrixFrom(orientation_, position_);
    SetComponent(kComponentReferenceTransform, reference);
    if (GetComponent(kComponentReferenceTransform) != reference) return GetMatrixOrDefault();
  }
  return reference->matrix;
}

void Creature::ApplyReferenceTransform() {
  const Matrix reference = GetReferenceTransform();
  Vector3 scale;
  Vector3 angles;
  Vector3 translation;
  Matrix::Decompose(reference, scale, angles, translation);
  orientation_ = Vector4(angles.x, angles.y, angles.z, orientation_.w);
  position_ = Vector4(translation.x, translation.y, translation.z, position_.w);
  SetScale(scale);
  UpdateTransform();
}

void Creature::SetRenderAnimParams(int32_t anim, bool a, bool b) {
  ModelSetInst::SetRenderAnimParams(anim, a, b);
  if (CreatureRenderComponent* render = GetRenderComponent(*this)) render->SetRenderAnimParams(-1, anim, a, b);
  else if (ModelSetInst* model = GetModelSetInst(this)) model->SetRenderAnimParams(anim, a, b);
}

// ---------------------------------------------------------------------------
// Lighting and distances

void Creature::UpdateViewDistance(float range) {
  // The draw-range scale of the region keeper; 10 without one, and for a
  // keeper whose scale is not a positive number (the distance would be
  // infinite or not a number).
  constexpr float kDefaultDrawRange = 10.0f;
  const float* keeperRange = GetRegionKeeperDrawRange();
  const float drawRange =
      keeperRange != nullptr && *keeperRange > 0.0f && std::isfinite(*keeperRange) ? *keeperRange : kDefaultDrawRange;
  boundingRadius_ = range;
  const float d = std::max(range * (20.0f / drawRange) * 40.0f, 200.0f);
  drawDistance_ = d * d;
}

// ---------------------------------------------------------------------------
// Marker models

namespace {

// Keeps a creature placed on a marker in step with the marker's model.
class CreatureMarkerObserver : public MarkerObserver {
 public:
  explicit CreatureMarkerObserver(const WeakRef& creature) : creature_(creature) {}

  void OnMarkerShown(MarkerInstance&) override {
    Creature* creature = creature_.Get<Creature>();
    if (creature == nullptr || (creature->GetStateWord() & Creature::kUnbirthed) != 0) return;
    creature->ResetModel();
    creature->UpdateCellProxy();
  }

  void OnMarkerGone(MarkerInstance&) override {
    Creature* creature = creature_.Get<Creature>();
    if (creature == nullptr) return;
    creature->UnbindWaveAnimation();
    creature->ReleaseRenderInstances();
  }

 private:
  WeakRef creature_;
};

}  // namespace

void Creature::CreateModelObserver(MarkerInstance* target) {
  if (target == nullptr) return;
  target->SetObserver(new CreatureMarkerObserver(GetWeakRef()));
}

void Creature::UnbindWaveAnimation() {
  if ((state_ & kWaveBound) == 0) return;
  if (RenderInstance* first = GetRenderInstance(0)) GetWaveAnimationManager().Remove(first);
  state_ &= ~kWaveBound;
}

// ---------------------------------------------------------------------------
// Lookups

Creature* FindCreatureByName(const Symbol& name, Region* region) {
  if (name.IsEmpty()) return nullptr;
  for (CreaturePtrList* list : {&GetActiveCreatures(), &GetSuspendedCreatures()}) {
    for (Creature* c : *list) {
      if (!(c->GetName() == name)) continue;
      if (region == nullptr || c->GetRegion() == nullptr || c->GetRegion() == region) return c;
    }
  }
  return nullptr;
}

}  // namespace vrk
