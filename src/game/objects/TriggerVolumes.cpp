#include "game/objects/TriggerVolumes.h"

#include <cmath>

#include "collision/CollisionModel.h"
#include "collision/CollisionModelBuild.h"
#include "foundation/Matrix.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "world/creatures/Creature.h"
#include "world/models/Model.h"
#include "world/models/ModelSetInst.h"
#include "world/creatures/CreatureModel.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

namespace {

// Corner indices of the box's twelve triangles; corner i has + on x for
// bit 0, on y for bit 1, on z for bit 2.
constexpr int kBoxTriangles[12][3] = {{0, 2, 1}, {1, 2, 3}, {0, 1, 4}, {1, 5, 4}, {3, 5, 1}, {3, 7, 5},
                                      {3, 2, 6}, {3, 6, 7}, {2, 0, 4}, {2, 4, 6}, {5, 6, 4}, {5, 7, 6}};

// Lives for the whole program.
vrk::Array<NoDeployVolume*>& NoDeployList() {
  static vrk::Array<NoDeployVolume*> list{vrk::kMemGame};
  return list;
}

}  // namespace

// ---- TriggerVolume ----

TriggerVolume::~TriggerVolume() { delete collideable_; }

bool TriggerVolume::HandleMessage(const vrk::CreatureMessage& message) { return message.GetId() == 0x20004; }

void TriggerVolume::RestoreState(const void* parameters, vrk::StateReader&) {
  const auto* p = vrk::CheckedRecord<TriggerVolumeParameters>(parameters, GetParametersExtent(), "trigger volume");
  const TriggerVolumeParameters shape = p != nullptr ? *p : TriggerVolumeParameters();
  shape_ = shape.shape;
  size_ = vrk::Vector3(shape.sizeX, shape.sizeY, shape.sizeZ);
  radius_ = shape.radius;
  collideable_ = nullptr;
}

void TriggerVolume::Shutdown() {
  delete collideable_;
  collideable_ = nullptr;
}

bool TriggerVolume::Contains(const vrk::Vector3& point) const {
  const vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return false;
  if (!IsBox()) {
    const vrk::Vector4& c = owner->GetPosition();
    const float dx = point.x - c.x, dy = point.y - c.y, dz = point.z - c.z;
    return dx * dx + dy * dy + dz * dz <= radius_ * radius_;
  }
  vrk::Matrix inverse = vrk::Matrix::kIdentity;
  if (const vrk::Matrix* world = owner->GetWorldMatrix()) vrk::Matrix::InverseRigid(*world, inverse);
  vrk::Vector3 local;
  vrk::Matrix::TransformPoint(local, inverse, point);
  return std::abs(local.x) <= size_.x * 0.5f && std::abs(local.y) <= size_.y * 0.5f &&
         std::abs(local.z) <= size_.z * 0.5f;
}

vrk::CollisionModel* TriggerVolume::BuildBoxCollideable(const vrk::Vector3& size) {
  const vrk::Vector3 h(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
  vrk::Vector3 corner[8];
  for (int i = 0; i < 8; ++i) {
    corner[i] = vrk::Vector3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
  }
  vrk::CollisionMeshDesc desc;
  for (const auto& t : kBoxTriangles) {
    vrk::CollisionTriangle triangle;
    for (int k = 0; k < 3; ++k) triangle.corner[k] = corner[t[k]];
    desc.triangles.Add(triangle);
  }
  return vrk::BuildCollisionModel(desc);
}

vrk::CollisionModel* TriggerVolume::BuildSphereCollideable(float radius) {
  vrk::CollisionMeshDesc desc;
  vrk::CollisionContact sphere;
  sphere.radius = radius;
  sphere.flags = 1;  // solid
  desc.spheres.Add(sphere);
  return vrk::BuildCollisionModel(desc);
}

// ---- NoDeployVolume ----

vrk::String NoDeployVolume::GetTypeName() const { return vrk::String("nodeployvolume"); }
const char* NoDeployVolume::GetIntroRecordName() const { return "nodeployvolumeintro"; }
vrk::Vector4 NoDeployVolume::GetDebugColour() const { return vrk::Vector4(0.0f, 0.0f, 1.0f, 1.0f); }

bool NoDeployVolume::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() == vrk::kMsgProcess) return true;
  return TriggerVolume::HandleMessage(message);
}

void NoDeployVolume::RestoreState(const void* parameters, vrk::StateReader& reader) {
  TriggerVolume::RestoreState(parameters, reader);
  vrk::Creature* owner = GetOwner();
  if (owner != nullptr) {
    vrk::ModelSetInst* models = vrk::GetModelSetInst(owner);
    const vrk::ModelSet* set = models != nullptr ? models->GetModelSet() : nullptr;
    if (set != nullptr && set->GetModelCount() > 1) models->SelectModel(1);
    owner->DisableMessageHook(vrk::Symbol("process_msg"));
  }
  // A restore that runs again (a scene reset) does not enter the volume twice.
  for (NoDeployVolume* v : NoDeployList()) {
    if (v == this) return;
  }
  NoDeployList().Add(this);
}

void NoDeployVolume::Shutdown() {
  vrk::Array<NoDeployVolume*>& list = NoDeployList();
  for (int i = list.GetCount() - 1; i >= 0; --i) {
    if (list[i] == this) list.Erase(&list[i]);
  }
  // The empty list gives its storage back, so that none is held past the
  // last level.
  if (list.IsEmpty()) list = vrk::Array<NoDeployVolume*>(vrk::kMemGame);
  TriggerVolume::Shutdown();
}

const vrk::Array<NoDeployVolume*>& GetNoDeployVolumes() { return NoDeployList(); }

bool IsInNoDeployVolume(const vrk::Vector3& point) {
  for (NoDeployVolume* v : NoDeployList()) {
    if (v->Contains(point)) return true;
  }
  return false;
}

vrk::Behavior* NoDeployVolumeFactory(vrk::Creature*) { return new NoDeployVolume; }

}  // namespace game
