#include "world/Creature.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/GarbageCollector.h"
#include "script/ScriptObject.h"
#include "world/CreatureLists.h"
#include "world/CreatureScriptNatives.h"
#include "world/ScriptObjects.h"
#include "world/StateStream.h"

namespace vrk {

namespace {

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

// Where unbirthed and suspended creatures are parked.
constexpr float kParkedZ = 1000000.0f;

// The reference transform component: a matrix built from the placement.
class ReferenceTransform : public CreatureComponent {
 public:
  Matrix matrix;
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
  delete old;
  return 0;
}

void Creature::DeleteComponents() {
  ComponentEntry* entries = components_.get();
  const int count = componentCount_;
  components_ = nullptr;
  componentCount_ = 0;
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
    : PhysAnimEntity(MatrixFrom(setup.orientation, setup.position)),
      mainFactory_(setup.mainBehavior),
      classData_(setup.classData),
      parameters_(setup.parameters),
      position_(setup.position),
      orientation_(setup.orientation),
      region_(setup.region),
      name_(setup.name) {
  GetActiveCreatures().push_back(this);
  UpdateLighting(true);
  if (!s_deferProcessHook) EnableMessageHook(ProcessHookName());
  SetScriptClass(setup.scriptClass);
  if (!s_deferInitialisation) Initialise(StateReader::Empty());
}

Creature::~Creature() {
  Unbirth();
  // Unbirth clears the name; the rest goes with the members.
  scriptClass_ = nullptr;
  HandleData::ObjectDied(handle_);
}

int32_t Creature::Initialise(StateReader& reader) {
  if ((state_ & kInitialised) != 0) return 0;
  state_ |= kInitialised;
  if (reader.ReadBool(false)) state_ |= kRespawn;
  else state_ &= ~kRespawn;
  if (mainFactory_ != nullptr) AddBehavior(mainFactory_, parameters_, classData_, &reader, nullptr);
  auto* script = dynamic_cast<CreatureScriptObject*>(scriptObject_.get());
  if (script != nullptr && script->GetClass() != nullptr && script->GetClass()->IsBound()) script->Initialise(reader);
  return 1;
}

void Creature::Unbirth() {
  if ((state_ & kUnbirthed) != 0) {
    GetUnbirthedCreatures().remove(this);
    return;
  }
  state_ |= kUnbirthed;
  DestroyBehaviors();
  DeleteComponents();
  SetOutOfWorld(true);
  ForgetCreature(this);
  position_ = Vector4(0.0f, 0.0f, kParkedZ, position_.w);
  PhysAnimEntity::SetMatrix(MatrixFrom(orientation_, position_));
  ClearAnimation();
  name_ = Symbol();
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
  SetOutOfWorld(true);
}

void Creature::Resume() {
  if ((state_ & kSuspended) == 0) return;
  SetState(state_ & ~kSuspended);
  SetOutOfWorld(false);
  SendMessage(CreatureMessage(kMsgResumed, CreatureMessage::kModeTargeted));
}

void Creature::SetOutOfWorld(bool outOfWorld) {
  if ((state_ & kUnbirthed) != 0 && !outOfWorld) return;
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

void Creature::UpdateTransform() { PhysAnimEntity::SetMatrix(MatrixFrom(orientation_, position_)); }

void Creature::SetMatrix(const Matrix& matrix) {
  Vector3 scale;
  Vector3 angles;
  Vector3 translation;
  Matrix::Decompose(matrix, scale, angles, translation);
  orientation_ = Vector4(angles.x, angles.y, angles.z, orientation_.w);
  position_ = Vector4(translation.x, translation.y, translation.z, position_.w);
  PhysAnimEntity::SetMatrix(matrix);
}

void Creature::SetMatrixFromModel(const Matrix& matrix) {
  PhysAnimEntity::SetMatrix(matrix);
  position_ = Vector4(matrix.m[3][0], matrix.m[3][1], matrix.m[3][2], position_.w);
  // Without a skeleton the model's angles are the creature's.
  Vector3 angles;
  Matrix::GetEulerAngles(angles, matrix);
  orientation_ = Vector4(angles.x, angles.y, angles.z, orientation_.w);
}

void Creature::GetNodeMatrix(Matrix& out, int32_t) const {
  // No animation instance: every node is the entity itself.
  if ((state_ & kUnbirthed) != 0) {
    Matrix::SetIdentity(out);
    return;
  }
  out = GetMatrixOrDefault();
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
  UpdateTransform();
}

// ---------------------------------------------------------------------------
// Lighting and distances

void Creature::UpdateLighting(bool) {
  // Lighting is per render instance of the first model part; creatures here
  // have no model parts, so none is lit.
  const bool lit = false;
  if (lit) state_ |= kLit;
  else state_ &= ~kLit;
  if (!lit && GetComponent(kComponentLighting) != nullptr) RemoveComponent(kComponentLighting);
}

void Creature::UpdateViewDistance(float range) {
  // The draw-range scale of the region keeper; 10 without one.
  constexpr float kDrawRange = 10.0f;
  boundingRadius_ = range;
  const float d = std::max(range * (20.0f / kDrawRange) * 40.0f, 200.0f);
  drawDistance_ = d * d;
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
