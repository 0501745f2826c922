#include "game/objects/GunModels.h"

#include <cmath>

#include "anim/AnimController.h"
#include "anim/NodeAnimController.h"
#include "collision/CollisionRegistration.h"
#include "foundation/Matrix.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "game/core/RopeHandle.h"
#include "game/objects/GameMessages.h"
#include "game/objects/Missiles.h"
#include "game/objects/TeamGame.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureProcess.h"

namespace game {

namespace {

constexpr const char* kReader = "gun";
// The node whose facing gives a dropped gun its heading.
constexpr int32_t kHeadingNode = 2;

}  // namespace

const GunWeaponRecord* CheckGunWeaponRecord(const void* p, const vrk::RecordExtent& extent) {
  const auto* record = vrk::CheckedRecord<GunWeaponRecord>(p, extent, kReader);
  if (record == nullptr || !vrk::NameFits(record->projectileClass, extent, kReader)) return nullptr;
  return record;
}

// ---- GunModel ----

void GunModel::StartUp() {
  vrk::Creature* owner = GetOwner();
  vrk::RemoveObjectCollision(owner);
  state_ = kDropped;
  Play("on_ground");
}

void GunModel::Play(const char* animation) {
  vrk::Creature* owner = GetOwner();
  owner->ClearSecondFlagBits(kAnimationFlags);
  if (vrk::AnimController* controller = owner->GetAnimationInstance())
    controller->PlayAnimation(vrk::Symbol(animation), owner, 0);
}

bool GunModel::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case FreeQuery::kId:
      if (auto* query = message.Payload<FreeQuery>()) query->free = holder_ == nullptr ? 1 : 0;
      return true;
    case vrk::kMsgDraw:
      return true;
    case vrk::kMsgProcess:
      AnimationStep(message.GetStep());
      return true;
    case vrk::kMsgDestroyingAll:
      if (vrk::AnimationInst* skeleton = GetOwner()->GetSkeletonInstance()) skeleton->ClearBoneConstraint();
      Release();
      return true;
    case GunStateQuery::kId:
      if (auto* query = message.Payload<GunStateQuery>()) query->state = state_;
      return true;
    case Hold::kId:
      if (const auto* hold = message.Payload<Hold>(); hold != nullptr && hold->held != 0) {
        holder_ = hold->holder.get();
        vrk::DisableObjectCollision(GetOwner());
      } else {
        Release();
      }
      return true;
    case SetGunState::kId:
      if (const auto* set = message.Payload<SetGunState>()) SetState(set->state, set->silent != 0);
      return true;
    default:
      return false;
  }
}

void GunModel::Release() {
  holder_ = nullptr;
  vrk::EnableObjectCollision(GetOwner());
}

void GunModel::SetState(int32_t state, bool silent) {
  switch (state) {
    case kHolstered:
      Play(silent ? "weapon_sheathed_silent" : "weapon_sheathed");
      break;
    case kDrawn:
      Play(silent ? "weapon_out_silent" : "weapon_out");
      break;
    case kDropped:
      Drop();
      break;
    default:
      break;
  }
  state_ = state;
}

// The gun falls level, turned the way its node 2 faces.
void GunModel::Drop() {
  falling_ = true;
  vrk::Creature* owner = GetOwner();
  const vrk::Vector3 angles = owner->GetNodeOrientation(kHeadingNode);
  vrk::Vector3 d(1.0f, 0.0f, 0.0f);
  vrk::Vector3::RotateX(d, angles.x);
  vrk::Vector3::RotateY(d, angles.y);
  vrk::Vector3::RotateZ(d, angles.z);
  vrk::Vector3 v = d;
  if (const vrk::Matrix* world = owner->GetWorldMatrix()) vrk::Matrix::RotateVector(v, *world, d);
  const float heading = std::atan2(v.y, v.x);
  owner->SetOrientation(vrk::Vector4(0.0f, 0.0f, heading, 0.0f));
  Play("land_on_ground");
}

// The step is spent on the animation until none is left; a falling gun
// lands on the first advance that reports ground contact.
void GunModel::AnimationStep(float dt) {
  vrk::Creature* owner = GetOwner();
  float remaining = dt;
  while (remaining > 0.0f) {
    const float before = remaining;
    const uint32_t events = owner->AdvanceAnimation(&remaining);
    if (falling_ && (events & kGroundContact) != 0) {
      falling_ = false;
      Play("on_ground");
    }
    if (!(remaining < before)) break;  // nothing consumed: stop rather than spin
  }
}

// ---- Gun ----

void Gun::Initialise(const void* parameters) {
  // A gun made without parameters (an AI's weapon) takes its class's
  // tune record as its weapon record.
  record_ = parameters != nullptr ? CheckGunWeaponRecord(parameters, GetParametersExtent())
            : GetClassData() != nullptr ? CheckGunWeaponRecord(GetClassData(), GetClassDataExtent())
                                        : nullptr;
  StartUp();
  WorkOutBlastRadius();
}

// Missiles know their blast radius; other projectiles are asked once
// through a creature of their class made for the question.
void Gun::WorkOutBlastRadius() {
  blastRadius_ = outerRadius_ = 0.0f;
  if (record_ == nullptr || record_->projectileClass.raw() == 0) return;
  const char* projectile = record_->projectileClass.get();
  if (record_->projectileKind == 2) {
    blastRadius_ = GetMissileBlastRadius(projectile);
    outerRadius_ = blastRadius_ * 1.1f;
  } else if (record_->projectileKind == 3) {
    vrk::Creature* probe = vrk::CreateCreature(projectile, vrk::Vector3(), vrk::Vector3(),
                                               vrk::Vector3(1.0f, 1.0f, 1.0f), nullptr, vrk::String(), nullptr, nullptr);
    if (probe == nullptr) return;
    BlastRadiusQuery query;
    SendGameMessage(probe, query);
    blastRadius_ = query.blastRadius;
    outerRadius_ = query.outerRadius;
    vrk::KillCreature(probe);
  }
}

bool Gun::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case ItemKindQuery::kId:
      if (auto* query = message.Payload<ItemKindQuery>()) query->kind = kItemKind;
      return true;
    case BlastRadiusQuery::kId:
      if (auto* query = message.Payload<BlastRadiusQuery>()) {
        query->blastRadius = blastRadius_;
        query->outerRadius = outerRadius_;
      }
      return true;
    case MuzzleNodeQuery::kId:
      if (auto* query = message.Payload<MuzzleNodeQuery>(); query != nullptr && record_ != nullptr)
        query->node = record_->muzzleNode;
      return true;
    case WeaponRecordQuery::kId:
      if (auto* query = message.Payload<WeaponRecordQuery>()) query->weaponRecord = record_;
      return true;
    case Tint::kId:
      if (const auto* tint = message.Payload<Tint>()) {
        const vrk::Vector4 colour(tint->colour[0], tint->colour[1], tint->colour[2], tint->colour[3]);
        GetOwner()->SetRenderAnimColor(-1, colour, 0, -1);
      }
      return true;
    default:
      return GunModel::HandleMessage(message);
  }
}

vrk::Behavior* GunFactory(vrk::Creature*) { return new Gun; }

// ---- clan-tinted guns ----

namespace {

constexpr const char* kPlayerGunReader = "gunforplayer";
constexpr const char* kAvatarGunReader = "gunforavatar";

const int32_t* NodeIds(const GunNodeList* nodes, const vrk::RecordExtent& extent, const char* reader) {
  if (nodes == nullptr || !vrk::ListFits(nodes->ids, nodes->count, extent, reader, "clan nodes")) return nullptr;
  return nodes->count > 0 ? nodes->ids.get() : nullptr;
}

}  // namespace

const GunForPlayerDescriptor* CheckGunForPlayerDescriptor(const void* p, const vrk::RecordExtent& extent) {
  const auto* d = vrk::CheckedRecord<GunForPlayerDescriptor>(p, extent, kPlayerGunReader);
  if (d == nullptr || !vrk::ListFits(d->nodes.ids, d->nodes.count, extent, kPlayerGunReader, "clan nodes") ||
      !vrk::ListFits(d->layers, d->layerCount, extent, kPlayerGunReader, "layer entries") ||
      !vrk::NameFits(d->animClass, extent, kPlayerGunReader))
    return nullptr;
  return d;
}

void ClanTintedGun::StartUp() {
  vrk::Creature* owner = GetOwner();
  vrk::RemoveObjectCollision(owner);
  owner->UpdateLighting(true);
}

void ClanTintedGun::Tint(const float (&colour)[4], const GunNodeList* nodes, const vrk::RecordExtent& extent) {
  vrk::Creature* owner = GetOwner();
  owner->SetRenderAnimColor(-1, vrk::Vector4(colour[0], colour[1], colour[2], colour[3]), 0, -1);
  vrk::Vector4 clan = ClanColour(clan_);
  clan.w = colour[3];
  clanTint_ = clan;
  ++tints_;
  const int32_t* ids = NodeIds(nodes, extent, "gun model");
  if (ids == nullptr) return;
  for (int32_t i = 0; i < nodes->count; ++i) {
    if (ids[i] < 0) continue;
    owner->SetRenderAnimColor(ids[i], clan, 0, -1);
    owner->SetRenderAnimColor(ids[i], clan, 1, -1);
  }
}

void ClanTintedGun::DefaultTint() {
  game::Tint white;
  SendGameMessage(GetOwner(), white);
}

// ---- GunForAvatar ----

void GunForAvatar::Initialise(const void* parameters) {
  nodeIndex_ = vrk::CheckedRecord<int32_t>(parameters, GetParametersExtent(), kAvatarGunReader);
  StartUp();
  DefaultTint();
}

bool GunForAvatar::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case MuzzleNodeQuery::kId:
      if (auto* query = message.Payload<MuzzleNodeQuery>(); query != nullptr && nodeIndex_ != nullptr)
        query->node = *nodeIndex_;
      return true;
    case game::Tint::kId:
      if (const auto* tint = message.Payload<game::Tint>()) {
        const auto* nodes = vrk::CheckedRecord<GunNodeList>(GetClassData(), GetClassDataExtent(), kAvatarGunReader);
        ClanTintedGun::Tint(tint->colour, nodes, GetClassDataExtent());
      }
      return true;
    case Clan::kId:
      if (const auto* clan = message.Payload<Clan>(); clan != nullptr && clan->clan != clan_) {
        clan_ = clan->clan;
        DefaultTint();
      }
      return true;
    default:
      return false;
  }
}

vrk::Behavior* GunForAvatarFactory(vrk::Creature*) { return new GunForAvatar; }

// ---- GunForPlayer ----

GunForPlayer::~GunForPlayer() { Release(); }

void GunForPlayer::Release() {
  delete ropes_;
  ropes_ = nullptr;
  delete controller_;
  controller_ = nullptr;
  delete[] layers_;
  layers_ = nullptr;
  layerCount_ = 0;
}

void GunForPlayer::Initialise(const void* parameters) {
  descriptor_ = CheckGunForPlayerDescriptor(parameters, GetParametersExtent());
  StartUp();
  vrk::Creature* owner = GetOwner();
  owner->EnableMessageHook(vrk::Symbol("draw_msg"));
  clan_ = 0;
  if (descriptor_ != nullptr && descriptor_->animClass.raw() != 0) {
    controller_ = new vrk::NodeAnimController(owner->GetSkeletonInstance(),
                                              vrk::Symbol(descriptor_->animClass.get()), 1);
    if (controller_ != nullptr) controller_->SyncNodes();
  }
  if (descriptor_ != nullptr && descriptor_->layerCount > 0) {
    layers_ = new GunLayerEntry[descriptor_->layerCount];
    if (layers_ != nullptr) {
      layerCount_ = descriptor_->layerCount;
      for (int32_t i = 0; i < layerCount_; ++i) layers_[i] = descriptor_->layers.get()[i];
    }
  }
  // Each entry is a rope definition; a definition that does not hold is
  // reported and left out.
  if (layerCount_ > 0) {
    ropes_ = new RopeHandle(kRopeLayer, owner->GetSkeletonInstance());
    for (int32_t i = 0; i < layerCount_; ++i) {
      RopeDefinition rope;
      if (ReadRopeDefinition(layers_[i].bytes, sizeof(GunLayerEntry), rope)) ropes_->Add(rope);
    }
  }
  DefaultTint();
}

void GunForPlayer::Shutdown() { Release(); }

bool GunForPlayer::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case vrk::kMsgDraw:
      return true;  // the layer list has nothing to draw
    case vrk::kMsgProcess:
      // The step goes through the animation, whose rope layer swings the
      // ropes.
      if (float step = message.GetStep(); step > 0.0f) GetOwner()->AdvanceAnimation(&step);
      if (const int32_t clan = LocalClan(); clan != clan_) {
        clan_ = clan;
        DefaultTint();
      }
      return true;
    case game::Tint::kId:
      if (const auto* tint = message.Payload<game::Tint>())
        ClanTintedGun::Tint(tint->colour, descriptor_ != nullptr ? &descriptor_->nodes : nullptr,
                            GetParametersExtent());
      return true;
    default:
      return false;
  }
}

vrk::Behavior* GunForPlayerFactory(vrk::Creature*) { return new GunForPlayer; }

}  // namespace game
