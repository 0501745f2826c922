#include "game/objects/EnemyBarrier.h"

#include "collision/CollisionModel.h"
#include "collision/CollisionModelBuild.h"
#include "collision/CollisionRegistration.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "game/planner/BlockingVolumeManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/StateStream.h"
#include "world/models/Model.h"

namespace game {

EnemyBarrier::~EnemyBarrier() {
  DeleteVolume();
  vrk::DeleteCollisionModel(model_);
}

vrk::String EnemyBarrier::GetTypeName() const { return vrk::String("enemybarrier"); }

// A descriptor that does not fit its data gives a barrier of no size.
void EnemyBarrier::RestoreState(const void* descriptor, vrk::StateReader& reader) {
  const auto* params = vrk::CheckedRecord<EnemyBarrierParams>(descriptor, GetParametersExtent(), "enemy barrier");
  width_ = params != nullptr ? params->width : 0.0f;
  height_ = params != nullptr ? params->height : 0.0f;
  active_ = 1;
  DeleteVolume();
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  const vrk::ModelSet* set = owner->GetModelSet();
  if (set != nullptr && set->GetModelCount() > 1) owner->SelectModel(1);
  owner->DisableMessageHook(vrk::Symbol("process_msg"));
  BuildSurface();
  SetActive(reader.ReadBool(true));
}

// The rectangle x = 0, |y| <= w/2, 0 <= z <= h, as two triangles facing
// each way so that it blocks from both sides.
void EnemyBarrier::BuildSurface() {
  vrk::DeleteCollisionModel(model_);
  model_ = nullptr;
  const float w = width_ * 0.5f;
  const float h = height_;
  const vrk::Vector3 a(0, -w, 0), b(0, w, 0), c(0, w, h), d(0, -w, h);
  vrk::CollisionMeshDesc desc;
  for (const vrk::CollisionTriangle& t : {vrk::CollisionTriangle{{a, b, c}}, vrk::CollisionTriangle{{a, c, d}},
                                          vrk::CollisionTriangle{{c, b, a}}, vrk::CollisionTriangle{{d, c, a}}})
    desc.triangles.Add(t);
  model_ = vrk::BuildCollisionModel(desc);
}

void EnemyBarrier::SetActive(bool on) {
  vrk::Creature* owner = GetOwner();
  if (on) {
    if (BlockingVolumeManager* manager = GetBlockingVolumeManager(); manager != nullptr && volume_ == nullptr)
      volume_ = manager->AddVolume(owner, kBlockedKinds, model_, false);
    if (owner != nullptr && model_ != nullptr) {
      const vrk::String name(owner->GetName().GetText());
      vrk::AddObjectCollisionWithFlags(owner, model_, kCategory, 0, &name, 0);
    }
    active_ = 1;
    return;
  }
  DeleteVolume();
  if (owner != nullptr) vrk::RemoveObjectCollision(owner);
  active_ = 0;
}

bool EnemyBarrier::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != vrk::kMsgEnable) return false;
  const auto* switchByte = message.Payload<const uint8_t>();
  const bool on = switchByte != nullptr && *switchByte != 0;
  if (on != (active_ != 0)) SetActive(on);
  return true;
}

void EnemyBarrier::SaveState(vrk::StateWriter& writer) { writer.WriteBool(active_ != 0); }

void EnemyBarrier::Shutdown() {
  DeleteVolume();
  if (vrk::Creature* owner = GetOwner()) vrk::RemoveObjectCollision(owner);
  vrk::DeleteCollisionModel(model_);
  model_ = nullptr;
}

void EnemyBarrier::DeleteVolume() {
  delete volume_;
  volume_ = nullptr;
}

vrk::Behavior* EnemyBarrierFactory(vrk::Creature*) { return new EnemyBarrier; }

}  // namespace game
