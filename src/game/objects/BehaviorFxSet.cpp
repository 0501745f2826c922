#include "game/objects/BehaviorFxSet.h"

#include <algorithm>
#include <cmath>

#include "foundation/Matrix.h"
#include "foundation/Random.h"
#include "foundation/Symbol.h"
#include "render/effects/EffectInstance.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureSound.h"
#include "world/models/Model.h"

namespace game {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kFaceSlab = 1.0f;
constexpr int32_t kAlternateDefaultNode = 4;
constexpr int kFaceCount = 6;

vrk::EffectInstance* EngineStartEffect(const char* name) { return vrk::StartEffect(vrk::Symbol(name), nullptr); }
void EnginePlaySound(const char* name, const vrk::Vector3& at) {
  const vrk::Vector4 p(at.x, at.y, at.z, 1.0f);
  vrk::PlaySound(name, &p);
}
void EngineCreatureEffect(const char* name, vrk::Creature* creature, int32_t node) {
  vrk::StartCreatureEffect(vrk::Symbol(name), creature, node);
}

const BehaviorFxServices kEngineServices{&EngineStartEffect, &EnginePlaySound, &EngineCreatureEffect};
const BehaviorFxServices* s_services = &kEngineServices;
const BehaviorFxServices* s_installed = nullptr;

uint32_t NextRandom() { return vrk::GetRandom().Next(); }
// A fraction in [0, 1).
float NextFraction() { return static_cast<float>(NextRandom() * (1.0 / 4294967296.0)); }

vrk::Vector3 Point3(const vrk::Vector4& p) { return vrk::Vector3(p.x, p.y, p.z); }

void Place(vrk::EffectInstance* fx, const vrk::Vector3& at) {
  if (fx != nullptr) fx->SetPosition(at, 0);
}

bool DescFits(const BehaviorFxDesc& d, const vrk::RecordExtent& extent, const char* reader) {
  if (!vrk::ListFits(d.beams, d.beamCount, extent, reader, "beam effect names")) return false;
  for (int32_t i = 0; i < d.beamCount; ++i) {
    if (!vrk::NameFits(d.beams.get()[i], extent, reader)) return false;
  }
  for (const console::Ptr32<const char>& name :
       {d.creatureEffect, d.launchEffect, d.impactEffect, d.launchSound, d.impactSound}) {
    if (!vrk::NameFits(name, extent, reader)) return false;
  }
  return vrk::ListFits(d.targetMarkers, d.targetMarkerCount, extent, reader, "target markers") &&
         vrk::ListFits(d.sourceMarkers, d.sourceMarkerCount, extent, reader, "source markers") &&
         vrk::ListFits(d.nodes, d.nodeCount, extent, reader, "target nodes") &&
         vrk::ListFits(d.alternateNodes, d.alternateNodeCount, extent, reader, "alternate nodes");
}

}  // namespace

const BehaviorFxDesc* CheckBehaviorFxDescs(const console::Ptr32<const BehaviorFxDesc>& descs, int32_t count,
                                           const vrk::RecordExtent& extent, const char* reader) {
  if (count < 0) {
    vrk::ReportError("%s: effect variant count %d is negative\n", reader, count);
    return nullptr;
  }
  const BehaviorFxDesc* list = vrk::CheckedRecords(descs, count, extent, reader, "effect variants");
  if (list == nullptr) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    if (!DescFits(list[i], extent, reader)) return nullptr;
  }
  return list;
}

void SetBehaviorFxServices(const BehaviorFxServices* services) {
  s_installed = services;
  s_services = services != nullptr ? services : &kEngineServices;
}

const BehaviorFxServices* InstalledBehaviorFxServices() { return s_installed; }
const BehaviorFxServices& EngineBehaviorFxServices() { return kEngineServices; }

BehaviorFxSet::BehaviorFxSet(vrk::Creature* owner, const BehaviorFxDesc* descs, int32_t count)
    : owner_(owner), descs_(descs), descCount_(descs != nullptr ? std::max(count, 0) : 0) {}

BehaviorFxSet::BehaviorFxSet(vrk::Creature* owner, const BehaviorFxDesc* descs, int32_t count,
                             const vrk::Model* model, const float centre[4], int32_t shapeKind, const float sizes[3])
    : BehaviorFxSet(owner, descs, count) {
  model_ = model;
  shapeCentre_ = vrk::Vector3(centre[0], centre[1], centre[2]);
  shapeKind_ = shapeKind;
  std::copy(sizes, sizes + 3, shapeSize_);
}

BehaviorFxSet::~BehaviorFxSet() { StopAll(); }

void BehaviorFxSet::StopAll() {
  for (Shot& shot : shots_) {
    if (shot.active) Deactivate(shot);
  }
}

const BehaviorFxDesc& BehaviorFxSet::PickDesc() const {
  return descs_[NextRandom() % static_cast<uint32_t>(descCount_)];
}

vrk::Vector3 BehaviorFxSet::OwnerPosition() const {
  return owner_ != nullptr ? Point3(owner_->GetPosition()) : vrk::Vector3();
}

vrk::Vector3 BehaviorFxSet::ToWorld(const vrk::Vector3& local) const {
  const vrk::Matrix* m = owner_ != nullptr ? owner_->GetWorldMatrix() : nullptr;
  vrk::Vector3 out;
  vrk::Matrix::TransformPoint(out, m != nullptr ? *m : vrk::Matrix::kIdentity, local);
  return out;
}

uint32_t BehaviorFxSet::NearFaceMask(const vrk::Vector3& p) const {
  if (shapeKind_ != 0) return 0;
  const float h[3] = {shapeSize_[0] * 0.5f, shapeSize_[1] * 0.5f, shapeSize_[2] * 0.5f};
  const float c[3] = {p.x, p.y, p.z};
  uint32_t mask = 0;
  for (int face = 0; face < kFaceCount; ++face) {
    const int axis = face / 2;
    const float plane = (face % 2 == 0) ? -h[axis] : h[axis];
    bool inside = std::fabs(c[axis] - plane) < kFaceSlab;
    for (int other = 0; other < 3 && inside; ++other) {
      if (other != axis) inside = std::fabs(c[other]) < h[other] + kFaceSlab;
    }
    if (inside) mask |= 1u << face;
  }
  return mask;
}

vrk::Vector3 BehaviorFxSet::RandomFacePoint(uint32_t mask) const {
  int count = 0;
  for (int face = 0; face < kFaceCount; ++face) count += (mask >> face) & 1u;
  if (count == 0) return vrk::Vector3();
  int chosen = static_cast<int>(NextRandom() % static_cast<uint32_t>(count));
  int face = 0;
  for (; face < kFaceCount; ++face) {
    if (((mask >> face) & 1u) != 0 && chosen-- == 0) break;
  }
  const int axis = face / 2;
  float c[3];
  for (int i = 0; i < 3; ++i) {
    const float h = shapeSize_[i] * 0.5f;
    if (i == axis) {
      c[i] = (face % 2 == 0) ? -h : h;
    } else {
      // Equal bounds (a flat box) need no draw.
      c[i] = h == 0.0f ? -h : -h + NextFraction() * 2.0f * h;
    }
  }
  return vrk::Vector3(c[0], c[1], c[2]);
}

bool BehaviorFxSet::SurfacePointNear(const vrk::Vector3& marker, vrk::Vector3& out) const {
  const uint32_t mask = NearFaceMask(marker);
  if (mask == 0) return false;
  const vrk::Vector3 p = RandomFacePoint(mask);
  out = ToWorld(vrk::Vector3(p.x + shapeCentre_.x, p.y + shapeCentre_.y, p.z + shapeCentre_.z));
  return true;
}

vrk::Vector3 BehaviorFxSet::PickSourcePoint(const BehaviorFxDesc& d) const {
  if (d.sourceMarkerCount <= 0 || model_ == nullptr) return OwnerPosition();
  const uint32_t word = d.sourceMarkers.get()[NextRandom() % static_cast<uint32_t>(d.sourceMarkerCount)];
  const vrk::ModelPoint* marker = model_->FindMarker(static_cast<uint16_t>(word & 0xFFFFu));
  if (marker == nullptr) return OwnerPosition();
  if (d.sourceSurface == 0) return ToWorld(marker->position);
  vrk::Vector3 point;
  return SurfacePointNear(marker->position, point) ? point : OwnerPosition();
}

int32_t BehaviorFxSet::PickTargetNode(vrk::Creature* target, bool alternate) const {
  const BehaviorFxDesc& d = PickDesc();
  if (alternate) {
    if (d.alternateNodeCount <= 0) return kAlternateDefaultNode;
    return d.alternateNodes.get()[NextRandom() % static_cast<uint32_t>(d.alternateNodeCount)];
  }
  if (d.nodeCount > 0) return d.nodes.get()[NextRandom() % static_cast<uint32_t>(d.nodeCount)];
  const vrk::MotionParams* aim = target->GetMotionParams();
  return aim != nullptr && aim->points.GetCount() >= 2 ? aim->points[1].node : 0;
}

BehaviorFxSet::Shot& BehaviorFxSet::AcquireShot() {
  Shot* free = nullptr;
  for (Shot& shot : shots_) {
    if (!shot.active) free = &shot;
  }
  if (free != nullptr) return *free;
  return shots_.emplace_back();
}

BehaviorFxSet::Shot& BehaviorFxSet::StartShot(const vrk::Vector3& source) {
  const BehaviorFxDesc& d = PickDesc();
  Shot& shot = AcquireShot();
  shot.active = true;
  shot.travelling = true;
  shot.speed = d.speed;
  shot.life = d.lifetime;
  shot.desc = &d;
  shot.source = shot.head = shot.target = source;
  shot.targetCreature.Reset();
  shot.sourceCreature.Reset();
  shot.targetNode = shot.sourceNode = -1;
  shot.launchFx = shot.impactFx = nullptr;
  if (const char* launch = d.launchEffect.get()) {
    shot.launchFx = s_services->startEffect(launch);
    Place(shot.launchFx, source);
  }
  for (int32_t i = 0; i < d.beamCount; ++i) {
    const char* name = d.beams.get()[i].get();
    if (name == nullptr) continue;
    if (vrk::EffectInstance* beam = s_services->startEffect(name)) shot.beams.push_back(beam);
  }
  if (const char* sound = d.launchSound.get()) s_services->playSound(sound, source);
  return shot;
}

void BehaviorFxSet::FireBetweenPoints(const vrk::Vector3& from, const vrk::Vector3& to) {
  if (descCount_ == 0) return;
  Shot& shot = StartShot(from);
  shot.target = to;
  Step(shot, kFiringStep);
}

void BehaviorFxSet::FireFromOwner(vrk::Creature* target, bool alternate) {
  if (descCount_ == 0 || target == nullptr) return;
  const vrk::Vector3 source = PickSourcePoint(PickDesc());
  const int32_t node = PickTargetNode(target, alternate);
  Shot& shot = StartShot(source);
  shot.targetCreature = target->GetWeakRef();
  shot.targetNode = node;
  shot.target = target->GetNodePosition(node, nullptr);
  Step(shot, kFiringStep);
}

void BehaviorFxSet::FireFromNode(vrk::Creature* source, int32_t sourceNode, vrk::Creature* target, bool alternate) {
  if (descCount_ == 0 || source == nullptr || target == nullptr) return;
  const int32_t node = PickTargetNode(target, alternate);
  Shot& shot = StartShot(source->GetNodePosition(sourceNode, nullptr));
  shot.sourceCreature = source->GetWeakRef();
  shot.sourceNode = sourceNode;
  shot.targetCreature = target->GetWeakRef();
  shot.targetNode = node;
  shot.target = target->GetNodePosition(node, nullptr);
  Step(shot, kFiringStep);
}

vrk::Vector3 BehaviorFxSet::FallbackTarget() const {
  vrk::Vector3 p;
  if (shapeKind_ == 0) {
    p = RandomFacePoint((1u << kFaceCount) - 1);
  } else {
    const float height = shapeSize_[2];
    p = vrk::Vector3(shapeSize_[0], 0.0f, -height * 0.5f + NextFraction() * height);
    vrk::Vector3::RotateZ(p, -kPi + NextFraction() * 2.0f * kPi);
  }
  return ToWorld(vrk::Vector3(p.x + shapeCentre_.x, p.y + shapeCentre_.y, p.z + shapeCentre_.z));
}

void BehaviorFxSet::EmitAmbient(float dt) {
  if (descCount_ == 0) return;
  const BehaviorFxDesc& d = PickDesc();
  // The chance is given per 1/30 s.
  if (!(NextFraction() < dt * 30.0f * d.ambientChance)) return;
  const vrk::Vector3 source = PickSourcePoint(d);
  vrk::Vector3 target;
  bool aimed = false;
  if (d.targetMarkerCount > 0 && model_ != nullptr) {
    const uint32_t word = d.targetMarkers.get()[NextRandom() % static_cast<uint32_t>(d.targetMarkerCount)];
    if (const vrk::ModelPoint* marker = model_->FindMarker(static_cast<uint16_t>(word & 0xFFFFu))) {
      if (d.targetSurface == 0) {
        target = ToWorld(marker->position);
        aimed = true;
      } else {
        aimed = SurfacePointNear(marker->position, target);
      }
    }
  }
  if (!aimed) target = FallbackTarget();
  FireBetweenPoints(source, target);
}

void BehaviorFxSet::Update(float dt) {
  for (Shot& shot : shots_) {
    if (shot.active) Step(shot, dt);
  }
}

void BehaviorFxSet::Step(Shot& shot, float t) {
  if (shot.life >= 0.0f) {
    shot.life -= t;
    if (shot.life <= 0.0f) {
      Deactivate(shot);
      return;
    }
  }
  if (vrk::Creature* target = shot.targetCreature.Get<vrk::Creature>()) {
    shot.target = target->GetNodePosition(shot.targetNode, nullptr);
  }
  if (vrk::Creature* source = shot.sourceCreature.Get<vrk::Creature>()) {
    shot.source = source->GetNodePosition(shot.sourceNode, nullptr);
  }
  const vrk::Vector3 v(shot.target.x - shot.head.x, shot.target.y - shot.head.y, shot.target.z - shot.head.z);
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length > 0.0f) {
    const float move = shot.speed * t;
    if (move >= length) {
      shot.head = shot.target;  // lands exactly; never passes
    } else if (move > 0.0f) {
      const float k = move / length;
      shot.head = vrk::Vector3(shot.head.x + v.x * k, shot.head.y + v.y * k, shot.head.z + v.z * k);
    }
  } else if (shot.travelling) {
    Arrive(shot);
  }
  for (vrk::EffectInstance* beam : shot.beams) {
    beam->SetPosition(shot.source, 0);
    beam->SetEndPoint(shot.head);
  }
}

void BehaviorFxSet::Arrive(Shot& shot) {
  shot.travelling = false;
  const BehaviorFxDesc& d = *shot.desc;
  if (const char* impact = d.impactEffect.get()) {
    shot.impactFx = s_services->startEffect(impact);
    Place(shot.impactFx, shot.head);
  }
  vrk::Creature* target = shot.targetCreature.Get<vrk::Creature>();
  if (target == nullptr) return;
  if (const char* sound = d.impactSound.get()) s_services->playSound(sound, shot.head);
  if (const char* effect = d.creatureEffect.get()) s_services->startCreatureEffect(effect, target, shot.targetNode);
}

void BehaviorFxSet::Deactivate(Shot& shot) {
  shot.active = false;
  if (shot.launchFx != nullptr) vrk::EffectHandle::Stop(&shot.launchFx);
  if (shot.impactFx != nullptr) vrk::EffectHandle::Stop(&shot.impactFx);
  for (vrk::EffectInstance* beam : shot.beams) {
    vrk::EffectInstance* slot = beam;
    vrk::EffectHandle::Stop(&slot);
  }
  shot.beams.clear();
}

}  // namespace game
