#include "app/AttachmentSlots.h"

#include <cmath>
#include <limits>

#include "collision/WorldSweep.h"
#include "foundation/Alloc.h"
#include "world/creatures/CreatureModel.h"

using vrk::AnimationInst;
using vrk::Creature;
using vrk::Matrix;
using vrk::Vector3;

namespace {

Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3 AddScaled(const Vector3& a, const Vector3& d, float s) {
  return Vector3(a.x + d.x * s, a.y + d.y * s, a.z + d.z * s);
}
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Vector3& v) { return std::sqrt(Dot(v, v)); }

// The point of the bone from a to b nearest to point.
Vector3 NearestOnSegment(const Vector3& a, const Vector3& b, const Vector3& point) {
  const Vector3 ab = Sub(b, a);
  const float length = Length(ab);
  const float kTiny = 5.421010862427522e-20f;  // 2^-64
  const Vector3 u = length < kTiny ? Vector3() : Vector3(ab.x / length, ab.y / length, ab.z / length);
  const float t = Dot(Sub(point, a), u);
  if (t > length) return b;
  if (t > 0.0f) return AddScaled(a, u, t);
  return a;
}

// The frame an attachment on the creature is kept in.
void AttachmentFrame(Matrix& out, const Creature& creature, int32_t node) {
  if (creature.GetComponent(vrk::kComponentAttachPoints) != nullptr) {
    creature.GetNodeMatrix(out, node);
  } else {
    out = creature.GetMatrixOrDefault();
  }
}

// Euler angles of the rotation `angles` followed by `frame`.
void AnglesInFrame(Vector3& out, const Vector3& angles, const Matrix& frame) {
  Matrix rotation, combined;
  Matrix::FromEuler(rotation, angles);
  Matrix::Multiply(combined, frame, rotation);
  Matrix::GetEulerAngles(out, combined);
}

void Send(Creature* creature, uint32_t id, void* payload) {
  if (creature == nullptr) return;
  creature->SendMessage(vrk::CreatureMessage(id, vrk::CreatureMessage::kModeTargeted, payload));
}

void Post(Creature* creature, int32_t value) { Send(creature, ScriptClassMessages::kMsgPost, &value); }

// A weak reference to the creature of that name (null when there is none).
vrk::WeakRef ReferenceByName(const vrk::Symbol& name) {
  Creature* creature = name.IsEmpty() ? nullptr : vrk::FindCreatureByName(name, nullptr);
  return creature != nullptr ? creature->GetWeakRef() : vrk::WeakRef();
}

}  // namespace

// ---------------------------------------------------------------------------
// AnimatedModelSlot

float AnimatedModelSlot::s_defaultGroundReach = AnimatedModelSlot::kGroundProbe;

AnimatedModelSlot::AnimatedModelSlot(const vrk::Symbol& modelName) : modelName_(modelName) {}

AnimatedModelSlot::~AnimatedModelSlot() { Release(); }

Creature* AnimatedModelSlot::GetModel() {
  if (!modelLooked_) {
    model_ = ReferenceByName(modelName_);
    modelLooked_ = true;
  }
  return model_.Get<Creature>();
}

void AnimatedModelSlot::SetDescriptor(const AnimSlotDescriptor* descriptor, int32_t animation) {
  descriptor_ = descriptor;
  animation_ = animation;
  if (descriptor != nullptr) speed_ = descriptor->speed;
}

bool AnimatedModelSlot::EnsureInstance(bool create) {
  if (create) {
    if (!instance_ && animation_ > 0) {
      const AnimSlotDescriptor defaults;
      const AnimSlotDescriptor& d = descriptor_ != nullptr ? *descriptor_ : defaults;
      Creature* model = GetModel();
      vrk::AnimController* controller = vrk::GetAnimController(model);
      const vrk::ModelSetInst* modelSet = vrk::GetModelSetInst(model);
      instance_ = AnimationInst::Create(controller != nullptr ? controller->GetClass() : nullptr,
                                        modelSet != nullptr ? modelSet->GetSkeleton() : nullptr);
      if (!instance_) return false;  // out of memory: the slot stays idle
      for (LayerGoal& l : layers_) l = LayerGoal();
      const float reach = d.hasGroundReach != 0 ? d.groundReach : s_defaultGroundReach;
      for (int32_t ground = 0; ground < 2; ++ground) {
        layers_[ground].reach = reach;
        instance_->SetLayerRate(ground, d.speed);
      }
      SetLayerAnimation(kTargetLayerBase + 1, d.aimAnimations[1]);
      SetLayerAnimation(kTargetLayerBase, d.aimAnimations[0]);
      active_ = true;
      for (TargetLayer& t : targets_) {
        t.requested = false;
        t.target = SlotTarget();
      }
    }
  } else if (static_cast<bool>(instance_) && !groundOn_ && !targets_[0].requested && !targets_[1].requested) {
    Release();
  }
  return static_cast<bool>(instance_);
}

void AnimatedModelSlot::Release() {
  delete instance_;
  instance_ = nullptr;
  active_ = false;
  delete owner_;
  owner_ = nullptr;
}

const AnimatedModelSlot::LayerGoal* AnimatedModelSlot::GetLayer(int32_t layer) const {
  return instance_ && layer >= 0 && layer < kLayerCount ? &layers_[layer] : nullptr;
}

// An index the model's class does not have leaves the layer as it was.
void AnimatedModelSlot::SetLayerAnimation(int32_t layer, int32_t index) {
  const vrk::AnimClass* cls = instance_->GetClass();
  if (index >= 0 && cls != nullptr && index >= cls->GetAnimationCount()) return;
  layers_[layer].animation = index < 0 ? -1 : index;
}

void AnimatedModelSlot::StartInstanceLayer(int32_t layer) {
  layers_[layer].running = true;
  if (layers_[layer].animation >= 0) instance_->PlayAnimationIndex(layers_[layer].animation, GetModel(), layer);
}

// Stopping a layer also drops its goals; the slot's layer 0 is a ground
// layer, stopped like any other.
void AnimatedModelSlot::StopInstanceLayer(int32_t layer) {
  LayerGoal& l = layers_[layer];
  l.running = false;
  l.hasGround = false;
  l.groundWeight = 0.0f;
  l.hasTarget = false;
  instance_->PlayAnimationIndexUnguarded(-1, GetModel(), layer);
}

void AnimatedModelSlot::SetGroundPlane(int32_t layer, const Vector3& normal, float distance, float weight) {
  LayerGoal& l = layers_[layer];
  l.hasGround = true;
  l.groundNormal = normal;
  l.groundDistance = distance;
  l.groundWeight = weight;
}

void AnimatedModelSlot::ClearGroundPlane(int32_t layer) {
  layers_[layer].hasGround = false;
  layers_[layer].groundWeight = 0.0f;
}

void AnimatedModelSlot::SetLayerTarget(int32_t layer, const Vector3& position, const Vector3& angles) {
  LayerGoal& l = layers_[layer];
  l.hasTarget = true;
  l.targetPosition = position;
  l.targetAngles = angles;
}

void AnimatedModelSlot::Start() {
  EnsureInstance(true);
  if (!active_) return;
  groundOn_ = true;
  groundSuspended_ = false;
  groundRequested_[0] = groundRequested_[1] = true;
  Update(nullptr);
  StartInstanceLayer(0);
  StartInstanceLayer(1);
}

void AnimatedModelSlot::Stop() {
  if (active_) {
    groundOn_ = false;
    groundRequested_[0] = groundRequested_[1] = false;
    StopInstanceLayer(0);
    StopInstanceLayer(1);
  }
  EnsureInstance(false);
}

void AnimatedModelSlot::SetLayerRequest(int32_t layer, int32_t value) {
  if (active_ && ValidLayer(layer)) groundRequested_[layer] = value != 0;
}

void AnimatedModelSlot::PlayOnLayer(int32_t layer, const vrk::Symbol& targetName, const SlotTarget& target) {
  if (!ValidLayer(layer) || !EnsureInstance(true)) return;
  TargetLayer& t = targets_[layer];
  t.requested = true;
  t.target = target;
  t.model = ReferenceByName(targetName);
  Update(nullptr);
}

void AnimatedModelSlot::StopLayer(int32_t layer) {
  if (!ValidLayer(layer)) return;
  TargetLayer& t = targets_[layer];
  t.requested = false;
  t.target = SlotTarget();
  if (static_cast<bool>(instance_)) StopInstanceLayer(kTargetLayerBase + layer);
  EnsureInstance(false);
}

void AnimatedModelSlot::Update(vrk::ProbeAccelerator* probe) {
  if (!instance_) return;
  if (groundOn_ && !groundSuspended_) GroundTest(probe);
  for (int32_t layer = 0; layer < 2 && static_cast<bool>(instance_); ++layer) {
    if (targets_[layer].requested) AimLayer(layer);
  }
}

// A vertical segment through the model, against the solid world but the
// model's own collision, finds the floor both ground layers are fitted to:
// the plane through the hit point along the hit normal (normal . p =
// distance). Without a floor (or without the model) they are let go.
void AnimatedModelSlot::GroundTest(vrk::ProbeAccelerator* probe) {
  const Creature* model = GetModel();
  vrk::CollisionSummary hit;
  Vector3 to;
  bool found = false;
  if (model != nullptr) {
    const vrk::Vector4& p = model->GetPosition();
    const Vector3 from(p.x, p.y, p.z + kGroundProbe);
    to = Vector3(p.x, p.y, p.z - kGroundProbe);
    found = vrk::CollideLineSegmentAndWorld(from, to, model, probe, &hit, kGroundMask, kGroundClasses);
  }
  const float distance = hit.normal.x * to.x + hit.normal.y * to.y + hit.normal.z * to.z;
  for (int32_t ground = 0; ground < 2; ++ground) {
    if (found) {
      SetGroundPlane(ground, hit.normal, distance, groundRequested_[ground] ? 1.0f : 0.0f);
    } else {
      ClearGroundPlane(ground);
    }
  }
}

void AnimatedModelSlot::AimLayer(int32_t layer) {
  const TargetLayer& t = targets_[layer];
  Creature* target = t.model.Get<Creature>();
  if (target == nullptr) {
    StopLayer(layer);
    return;
  }
  if (t.target.markerKey >= 0) {
    const vrk::ModelSetInst* model = vrk::GetModelSetInst(target);
    vrk::ModelSetInst::Marker marker;
    if (model == nullptr || !model->GetMarkerTransform(t.target.markerKey, marker)) {
      StopLayer(layer);
      return;
    }
    SetLayerTarget(kTargetLayerBase + layer, marker.position, marker.rotation);
  } else if (t.target.node >= 0) {
    SetLayerTarget(kTargetLayerBase + layer, target->GetNodePosition(t.target.node, nullptr), Vector3());
  }
}

void AnimatedModelSlot::SetOwner(AnimatedModelSlotOwner* owner) {
  if (owner == owner_.get()) return;
  delete owner_;
  owner_ = owner;
}

bool AnimatedModelSlot::IsLayerRequested(int32_t layer) const {
  return ValidLayer(layer) && targets_[layer].requested;
}

const SlotTarget* AnimatedModelSlot::GetTarget(int32_t layer) const {
  return ValidLayer(layer) ? &targets_[layer].target : nullptr;
}

// ---------------------------------------------------------------------------
// AnimatedModelSlotOwner

AnimatedModelSlotOwner::AnimatedModelSlotOwner(const vrk::Symbol& modelName, vrk::RefObject* model,
                                               vrk::AnimController* controller)
    : slot_(modelName), model_(model), controller_(controller) {}

AnimatedModelSlotOwner::~AnimatedModelSlotOwner() {
  slot_.StopLayer(0);
  slot_.StopLayer(1);
  slot_.Stop();
  delete controller_;
  controller_ = nullptr;
  model_ = nullptr;
}

void* AnimatedModelSlotOwner::operator new(size_t size) noexcept {
  vrk::Alloc::EnsureInit();
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), vrk::kMemVrkAnim);
}

void AnimatedModelSlotOwner::operator delete(void* p) noexcept {
  if (p != nullptr) vrk::Alloc::s_defAllocator->Free(p);
}

bool AnimatedModelSlotOwner::FollowMarkers(const vrk::ModelSetInst& weapon) {
  Creature* model = slot_.GetModel();
  vrk::ModelSetInst::Marker base, reach;
  if (model == nullptr || !weapon.GetMarkerTransform(kBaseMarker, base) ||
      !weapon.GetMarkerTransform(kReachMarker, reach)) {
    return false;
  }
  model->SetPosition(vrk::Vector4(base.position.x, base.position.y, base.position.z, 1.0f));
  model->SetOrientation(vrk::Vector4(base.rotation.x, base.rotation.y, base.rotation.z, 0.0f));
  model->UpdateTransform();
  if (controller_ != nullptr) controller_->SetLayerTime(0, reach.position.z - base.position.z);
  return true;
}

void FindNearestAttachNode(Vector3& out, const Creature& creature, const vrk::AttachPointLists& lists,
                           const Vector3& point, int32_t& node) {
  node = 0;
  Vector3 result = point;
  float best = std::numeric_limits<float>::max();
  // One volume: true when it holds the point (the search ends there).
  auto visit = [&](const Vector3& centre, float radius, int32_t volumeNode) {
    const float d = Length(Sub(point, centre));
    if (d <= radius) {
      node = volumeNode;
      result = point;
      return true;
    }
    if (d - radius < best) {
      best = d - radius;
      node = volumeNode;
      result = d > 0.0f ? AddScaled(centre, Sub(point, centre), radius / d) : centre;
    }
    return false;
  };
  bool inside = false;
  for (int32_t i = 0; !inside && i < lists.sphereCount; ++i) {
    const vrk::AttachSphere& s = lists.spheres[i];
    Matrix frame;
    creature.GetNodeMatrix(frame, s.node);
    Vector3 centre;
    Matrix::TransformPoint(centre, frame, Vector3(s.offset[0], s.offset[1], s.offset[2]));
    inside = visit(centre, s.radius, s.node);
  }
  for (int32_t i = 0; !inside && i < lists.capsuleCount; ++i) {
    const vrk::AttachCapsule& c = lists.capsules[i];
    const Vector3 centre = NearestOnSegment(creature.GetNodePosition(c.nodeA, nullptr),
                                            creature.GetNodePosition(c.nodeB, nullptr), point);
    inside = visit(centre, c.radius, c.nodeA);
  }
  Vector3::Copy(out, result);
}

void ComputeCreatureAttachment(AttachmentRecord& out, Creature* creature, const Vector3& point,
                               const Vector3& angles) {
  if (creature == nullptr) {
    Vector3::Copy(out.position, point);
    Vector3::Copy(out.rotation, angles);
    out.creature = vrk::WeakRef();
    out.node = -1;
    out.kind = AttachmentRecord::kInWorld;
    return;
  }
  out.kind = AttachmentRecord::kOnCreature;
  out.creature = creature->GetWeakRef();
  Vector3 attach = point;
  int32_t node = 0;
  const auto* points = static_cast<const vrk::AttachPointsComponent*>(creature->GetComponent(vrk::kComponentAttachPoints));
  if (points != nullptr) FindNearestAttachNode(attach, *creature, points->Lists(), point, node);
  out.node = node;
  Matrix frame, inverse;
  AttachmentFrame(frame, *creature, node);
  Matrix::InverseRigid(frame, inverse);
  Matrix::TransformPoint(out.position, inverse, attach);
  AnglesInFrame(out.rotation, angles, inverse);
}

void GetAttachmentTransform(const AttachmentRecord& record, Vector3& position, Vector3& angles) {
  const Creature* creature = record.GetCreature();
  if (record.kind != AttachmentRecord::kOnCreature || creature == nullptr) {
    Vector3::Copy(position, record.position);
    Vector3::Copy(angles, record.rotation);
    return;
  }
  Matrix frame;
  AttachmentFrame(frame, *creature, record.node);
  Matrix::TransformPoint(position, frame, record.position);
  AnglesInFrame(angles, record.rotation, frame);
}

void SetAttachmentRotation(AttachmentRecord& record, const Vector3& angles) {
  const Creature* creature = record.GetCreature();
  if (record.kind != AttachmentRecord::kOnCreature || creature == nullptr) {
    Vector3::Copy(record.rotation, angles);
    return;
  }
  Matrix frame, inverse;
  AttachmentFrame(frame, *creature, record.node);
  Matrix::InverseRigid(frame, inverse);
  AnglesInFrame(record.rotation, angles, inverse);
}

namespace ScriptClassMessages {

void Post0(Creature* creature) { Post(creature, 0); }
void Post1(Creature* creature) { Post(creature, 1); }
void Post2(Creature* creature) { Post(creature, 2); }

bool Query(Creature* creature) {
  uint8_t answer = 0;
  Send(creature, kMsgQuery, &answer);
  return answer == 0;
}

}  // namespace ScriptClassMessages
