#include "game/objects/Window.h"

#include <algorithm>
#include <cfloat>

#include "collision/CollisionModel.h"
#include "collision/CollisionRegistration.h"
#include "foundation/DebugOutput.h"
#include "foundation/Matrix.h"
#include "foundation/Random.h"
#include "foundation/String.h"
#include "game/core/GameDatabases.h"
#include "game/objects/AimPoints.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/GameMessages.h"
#include "game/objects/ImpactDamage.h"
#include "game/objects/MoverMessages.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"
#include "world/models/ModelSetInst.h"

namespace game {

namespace {

constexpr const char* kReader = "window";

// A point drawn uniformly in the creature's collision box, in the world;
// the creature's position without a collision model.
vrk::Vector3 RandomPointInBox(vrk::Creature* creature) {
  const vrk::Vector4& p = creature->GetPosition();
  const vrk::CollisionInstance* instance = creature->GetFirstInstance();
  if (instance == nullptr || instance->GetModelPart() == nullptr) return vrk::Vector3(p.x, p.y, p.z);
  vrk::Vector3 lo, hi;
  vrk::GetCollisionModelExtents(lo, hi, instance->GetModelPart());
  const vrk::Vector3 local(vrk::RandomFloat(lo.x, hi.x), vrk::RandomFloat(lo.y, hi.y), vrk::RandomFloat(lo.z, hi.z));
  vrk::Vector3 world = local;
  if (const vrk::Matrix* m = creature->GetWorldMatrix()) vrk::Matrix::TransformPoint(world, *m, local);
  return world;
}

}  // namespace

const WindowTune* CheckWindowTune(const void* record, const vrk::RecordExtent& extent, const char* reader) {
  const auto* t = vrk::CheckedRecord<WindowTune>(record, extent, reader);
  if (t == nullptr) return nullptr;
  if (t->breakEffectCount < 0) {
    vrk::ReportError("%s: break effect count %d is negative\n", reader, t->breakEffectCount);
    return nullptr;
  }
  return vrk::NameFits(t->breakEffect, extent, reader) && vrk::NameFits(t->breakSound, extent, reader) ? t : nullptr;
}

vrk::String Window::GetTypeName() const { return vrk::String("window"); }

void Window::Initialise(const void*) {
  crackStage_ = 0;
  broken_ = false;
  tune_ = CheckWindowTune(GetClassData(), GetClassDataExtent(), kReader);
  health_ = tune_ != nullptr ? tune_->health : 0.0f;
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  owner->DisableMessageHook(vrk::Symbol("process_msg"));
  BroadcastGroups::Join(3, owner);
  // Others aim at the middle of the pane, not at its origin on an edge.
  if (const vrk::CollisionModel* model = vrk::GetObjectCollisionModel(owner)) {
    vrk::Matrix identity;
    vrk::Matrix::SetIdentity(identity);
    vrk::Vector3 min, max;
    model->GetWorldBox(identity, min, max);
    SetAimPoints(owner, vrk::Vector3((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f));
  }
}

void Window::Shutdown() { BroadcastGroups::LeaveAll(GetOwner()); }

bool Window::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case DamageInfo::kId:
      Damage(message.Payload<DamageInfo>()->type, message.Payload<DamageInfo>()->amount);
      return true;
    case kMsgBreak:
      Break();
      return true;
    case PhysicalPropertiesQuery::kId:
      return AnswerPhysicalProperties(message);
    case ImpactClassQuery::kId:
      message.Payload<ImpactClassQuery>()->impactClass = kImpactBreakable;
      return true;
    case vrk::kMsgProcess:
      return true;
    default:
      return false;
  }
}

// A broken pane is a light loose body that contacts cannot turn.
bool Window::AnswerPhysicalProperties(const vrk::CreatureMessage& message) {
  if (!broken_) return false;
  const vrk::Matrix* world = GetOwner() != nullptr ? GetOwner()->GetWorldMatrix() : nullptr;
  matrix_ = world != nullptr ? *world : vrk::Matrix::kIdentity;
  zero_ = vrk::Matrix::kZero;
  auto* query = message.Payload<PhysicalPropertiesQuery>();
  query->matrix = &matrix_;
  query->mass = 1.0f;
  query->inverseInertia = &zero_;
  return true;
}

void Window::Damage(int32_t type, float amount) {
  if (tune_ == nullptr) return;
  float a = ArmorDatabase::GetDamageMultiplier(ArmorDatabase::Get(), tune_->armourClass, type) * amount;
  if (a > 0.0f && type == kDamageImpact) a = FLT_MAX;
  if (!(a > 0.0f) || broken_) return;
  Crack();
  health_ -= a;
  if (health_ <= 0.0f && tune_->health >= 0.0f) {
    vrk::Creature* owner = GetOwner();
    Break();
    GameEvent event(owner, kEventCategory, kEventKind);
    BroadcastGroups::SendToGroup4(vrk::CreatureMessage(GameEvent::kId, GameEvent::kMode, &event), owner);
  }
}

// The next frame of the crack animation, up to its last.
void Window::Crack() {
  vrk::ModelSetInst* models = vrk::GetModelSetInst(GetOwner());
  if (models == nullptr) return;
  if (crackStage_ < models->GetRenderAnimLength(kCrackAnimation) - 1) {
    ++crackStage_;
    models->PlayRenderAnim(kCrackAnimation, crackStage_, 0);
  }
}

void Window::Break() {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr || broken_) return;
  if (tune_ != nullptr) {
    if (tune_->breakSound.raw() != 0) vrk::PlaySound(tune_->breakSound.get(), &owner->GetPosition());
    const int32_t count = std::min(tune_->breakEffectCount, kMaxBreakEffects);
    if (tune_->breakEffect.raw() != 0) {
      const vrk::Symbol effect(tune_->breakEffect.get());
      for (int32_t i = 0; i < count; ++i) vrk::StartEffectAt(effect, RandomPointInBox(owner), owner);
    }
  }
  vrk::QueueCreatureDeletion(owner);
  broken_ = true;
  DestroyedNotification notice;
  notice.creature = owner;
  notice.name = owner->GetName();
  BroadcastGroups::Send(vrk::CreatureMessage(DestroyedNotification::kId, DestroyedNotification::kMode, &notice), owner,
                        BroadcastGroups::kDestroyed);
}

vrk::Behavior* WindowFactory(vrk::Creature*) { return new Window; }

bool IsWindow(const vrk::Creature* creature) {
  const vrk::Behavior* main = creature != nullptr ? creature->GetMainBehavior() : nullptr;
  return main != nullptr && main->GetFactory() == &WindowFactory;
}

}  // namespace game
