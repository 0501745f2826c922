#include "mp/Projectiles.h"

#include <cmath>
#include <cstdio>

#include "app/ObjectListRecord.h"
#include "collision/CollisionRegistration.h"
#include "foundation/DebugOutput.h"
#include "game/objects/AttachmentFollower.h"
#include "game/objects/DeviceDOs.h"
#include "game/objects/GameMessages.h"
#include "game/objects/Grenades.h"
#include "game/objects/Missiles.h"
#include "game/objects/SendDamage.h"
#include "game/objects/Squib.h"
#include "kit/ObjDup/DORef.h"
#include "mp/GameNetSession.h"
#include "mp/LocalPlayer.h"
#include "mp/MPGame.h"
#include "mp/MPGameData.h"
#include "mp/NetObjectManager.h"
#include "mp/objects/IGameObject.h"
#include "net/ddl/GameDDL.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureProcess.h"
#include "world/regions/Region.h"
#include "world/services/WorldLookups.h"

namespace Projectiles {

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kRadiansPerStep = kTwoPi / 256.0f;
constexpr float kHideSeconds = 0.5f;
// A creature whose state bit 58 is set takes no switch.
constexpr uint64_t kNoSwitchBit = uint64_t{1} << 58;

DOProjectile* Own(uint32_t handle) {
  Kit::DORef ref{Kit::DOHandle(handle)};
  DOProjectile* p = ref.As<DOProjectile>();
  return p != nullptr && p->IsADuplicationMaster() ? p : nullptr;
}

const DOProjectile* Resolve(Kit::DOHandle handle) {
  Kit::DORef ref(handle);
  return ref.As<DOProjectile>();
}

vrk::Vector3 PositionOf(const vrk::Creature* c) {
  const vrk::Vector4& p = c->GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}

vrk::Vector3 DOPosition(const DOProjectile& p) {
  return vrk::Vector3(static_cast<float>(p.ds_pos.m_values[0]), static_cast<float>(p.ds_pos.m_values[1]),
                      static_cast<float>(p.ds_pos.m_values[2]));
}

// The avatar class of a projectile type: the first entry of the match
// data's projectile table with that key (key 0 names nothing).
const char* AvatarClassOf(uint8_t type) {
  const MPGameData* data = MPGame::GetGameData();
  if (data == nullptr || type == 0 || data->projectiles.get() == nullptr) return nullptr;
  for (int32_t i = 0; i < data->projectileCount; ++i) {
    const MPProjectileTune& row = data->projectiles.get()[i];
    if (row.type == type) return MPGame::GetGameDataText(row.record);
  }
  return nullptr;
}

// The creation record of a projectile's avatar: the DO it shows.
struct AvatarParameters : public vrk::BehaviorParameters {
  Kit::DOHandle projectile;
};

vrk::Creature* BirthAvatar(IGOProjectile& igo, const DOProjectile& p) {
  const char* className = AvatarClassOf(p.ds_state.m_type);
  auto* factory = className != nullptr && className[0] != '\0'
                      ? static_cast<vrk::CreatureFactory*>(vrk::FindCreatureFactoryBySymbol(vrk::Symbol(className)))
                      : nullptr;
  if (factory == nullptr) return nullptr;
  char name[40];
  std::snprintf(name, sizeof name, "ProjectileAvatar%08x", igo.GetHandle().GetValue());
  auto* parameters = new AvatarParameters();
  parameters->projectile = igo.GetHandle();
  vrk::BirthParams birth;
  birth.factory = factory;
  birth.name = vrk::String(name);
  birth.parameters = parameters;
  birth.position = DOPosition(p);
  birth.orientation = vrk::Vector3(p.ds_state.m_initRot[0] * kRadiansPerStep, p.ds_state.m_initRot[1] * kRadiansPerStep,
                                   p.ds_state.m_initRot[2] * kRadiansPerStep);
  const ObjectListRecord* map = GetCurrentMapRecord();
  birth.region = map != nullptr ? map->Front() : nullptr;
  vrk::Creature* avatar = vrk::BirthCreature(birth);
  if (avatar != nullptr)
    vrk::GetDebugStream().Printf("Projectiles: \"%s\" of class \"%s\" shows %08x at %d %d %d\n", name, className,
                                 igo.GetHandle().GetValue(), p.ds_pos.m_values[0], p.ds_pos.m_values[1],
                                 p.ds_pos.m_values[2]);
  return avatar;
}

void DestroyAvatar(IGOProjectile& igo) {
  if (vrk::Creature* avatar = igo.GetAvatar()) {
    vrk::QueueCreatureDeletion(avatar);
    igo.SetAvatar(nullptr);
  }
}

// ---- the events

void Exploded(Kit::DOHandle handle, const float at[3]) {
  IGameObject* igo = IGameObject::Find(handle);
  vrk::Creature* avatar = igo != nullptr ? igo->GetAvatar() : nullptr;
  if (avatar == nullptr) return;
  Explosion explosion{vrk::Vector4(at[0], at[1], at[2], 1.0f)};
  avatar->SendMessage(vrk::CreatureMessage(kExplodeId, 0, &explosion));
  // An avatar that ended itself is no longer the object's to delete.
  if ((avatar->GetStateWord() & vrk::Creature::kQueuedForDeletion) != 0) igo->SetAvatar(nullptr);
}

// A disarmed avatar plays its end out on its own: the object forgets it.
void Disarmed(Kit::DOHandle handle) {
  IGameObject* igo = IGameObject::Find(handle);
  vrk::Creature* avatar = igo != nullptr ? igo->GetAvatar() : nullptr;
  if (avatar == nullptr) return;
  if (avatar->SendMessage(vrk::CreatureMessage(kDisarmId, 0, nullptr))) igo->SetAvatar(nullptr);
}

// The master's own grenade, thrown here, takes the switch.
void StickySwitch(Kit::DOHandle handle, bool on) {
  vrk::Creature* creature = game::FindDeviceCreature(handle);
  if (creature == nullptr || (creature->GetFlagWord() & kNoSwitchBit) != 0) return;
  game::ShowOrHide message;
  message.shown = on ? 1 : 0;
  game::SendGameMessage(creature, message);
}

// ---- the avatars

const vrk::Symbol& EndOfTickHook() {
  static const vrk::Symbol hook("end_of_tick_process_msg");
  return hook;
}

// The damage source of the projectile's type and its owner, as an
// explosion of its avatar deals it.
struct Blast {
  int32_t record[2] = {0, 0};  // the second word: the owner persona
  game::GameCallback* source = nullptr;
};
Blast BlastOf(Kit::DOHandle handle) {
  Blast blast;
  const DOProjectile* p = Resolve(handle);
  if (p == nullptr) return blast;
  blast.record[1] = static_cast<int32_t>(p->ds_persona.m_hPersona.GetValue());
  const DOProjectile::DamageSource source = DOProjectile::GetDamageSource(p->ds_state.m_type);
  blast.source = new game::GameCallback(nullptr, source.id, source.flag);
  return blast;
}

void TraceExplosion(const vrk::Creature* avatar, const vrk::Vector4& at, const Blast& blast) {
  vrk::GetDebugStream().Printf("Projectiles: \"%s\" explodes at %.0f %.0f %.0f for %08x source %u flag %u\n",
                               avatar->GetName().GetText() != nullptr ? avatar->GetName().GetText() : "", at.x, at.y,
                               at.z, static_cast<uint32_t>(blast.record[1]),
                               blast.source != nullptr ? blast.source->GetWord0() : 0u,
                               blast.source != nullptr ? blast.source->GetWord1() : 0u);
}

// What both avatars share: the DO they show, taken out of collision, and
// the model hidden for a moment whenever processing starts again.
class ProjectileAvatar : public vrk::Behavior {
 public:
  vrk::String GetTypeName() const override { return vrk::String("NO NAME"); }

 protected:
  void Begin(const void* parameters) {
    if (parameters != nullptr && !GetParametersExtent().IsKnown()) {
      const auto* record =
          dynamic_cast<const AvatarParameters*>(static_cast<const vrk::BehaviorParameters*>(parameters));
      if (record != nullptr) projectile_ = record->projectile;
    }
    if (GetOwner() != nullptr) vrk::DisableObjectCollision(GetOwner());
    Hide();
  }
  void Hide() {
    hideTimer_ = kHideSeconds;
    hidden_ = true;
    Draw();
  }
  // Hidden again after a frame it was not processed in; shown once it has
  // been processed for the hide time.
  void HideRule(float dt) {
    const uint32_t frame = vrk::GetCreatureFrame();
    const bool kept = frame == lastFrame_ + 1;
    lastFrame_ = frame;
    if (!kept) {
      Hide();
      return;
    }
    if (!hidden_) return;
    hideTimer_ -= dt;
    if (hideTimer_ >= 0.0f) return;
    hidden_ = false;
    Draw();
  }
  void Draw() {
    if (GetOwner() != nullptr) GetOwner()->SetOutOfWorld(hidden_ || offWorld_);
  }
  // The position the DO carries, the avatar's orientation kept.
  void Follow(const DOProjectile& p) {
    vrk::Creature* owner = GetOwner();
    const vrk::Vector3 at = DOPosition(p);
    owner->SetPositionOrientation(vrk::Vector4(at.x, at.y, at.z, 1.0f), owner->GetOrientation());
  }
  Kit::DOHandle projectile_;
  float hideTimer_ = kHideSeconds;
  bool hidden_ = true;
  bool offWorld_ = false;
  uint32_t lastFrame_ = 0;
};

class GrenadeAvatar : public ProjectileAvatar {
 public:
  void Initialise(const void* parameters) override {
    Begin(parameters);
    vrk::Creature* owner = GetOwner();
    if (owner != nullptr) {
      params_ = game::CheckGrenadeParameters(owner->GetClassData(), owner->GetClassDataExtent(), "grenadeavatar");
      last_ = PositionOf(owner);
    }
  }

  bool HandleMessage(const vrk::CreatureMessage& message) override {
    switch (message.GetId()) {
      case vrk::kMsgProcess:
        Process(message.GetStep());
        return true;
      case game::ShowOrHide::kId: {
        const auto* m = message.Payload<game::ShowOrHide>();
        Kit::DORef ref(projectile_);
        if (auto* p = ref.As<DOProjectile>(); p != nullptr && m != nullptr) p->EnableSticky(m->shown != 0);
        return true;
      }
      case vrk::kMsgEndOfTick:
        if (stuck_) follower_.Follow();
        return true;
      case kDisarmId:
        // Nothing of the grenade plays on here: it goes at once.
        projectile_ = Kit::DOHandle();
        vrk::QueueCreatureDeletion(GetOwner());
        return true;
      case kExplodeId:
        if (const auto* m = message.Payload<Explosion>()) Explode(m->position);
        return true;
      default:
        return false;
    }
  }

 private:
  void Process(float dt) {
    vrk::Creature* owner = GetOwner();
    if (owner == nullptr) return;
    HideRule(dt);
    const DOProjectile* p = projectile_.IsNull() ? nullptr : Resolve(projectile_);
    if (p == nullptr) return;
    if (p->ds_state.m_state == DOProjectile::kFlying) {
      last_ = PositionOf(owner);
      Follow(*p);
    } else if (p->ds_state.m_state == DOProjectile::kStuck && !stuck_) {
      Stick(*p);
    }
  }

  // Where it stuck: in the world at the record's place; on a creature,
  // which it then follows at the record's place relative to the creature's
  // node, which hears of it, and out of the world for the local player it
  // sticks to.
  void Stick(const DOProjectile& p) {
    stuck_ = true;
    vrk::Creature* owner = GetOwner();
    const StickyPos& at = p.ds_state.m_stickyPos;
    vrk::Creature* host = nullptr;
    if (at.kind == 3 || at.kind == 4) {
      host = at.attached == NetObjectManager::GetLocalPlayer() ? IGOLocalPlayer::GetPlayerCreature()
                                                               : NetObjectManager::GetPlayerCreature(at.attached);
    }
    game::AttachmentRecord record;
    record.position = vrk::Vector4(at.position.x, at.position.y, at.position.z, 1.0f);
    record.orientation = vrk::Vector4(at.direction[0] * kRadiansPerStep, at.direction[1] * kRadiansPerStep,
                                      at.direction[2] * kRadiansPerStep, 0.0f);
    record.kind = host != nullptr ? static_cast<int32_t>(at.kind) : game::AttachmentRecord::kWorld;
    record.parent = host;
    record.node = host != nullptr && at.attachIndex != 0xFFFFFFFFu ? static_cast<int32_t>(at.attachIndex) : -1;
    last_ = PositionOf(owner);
    follower_.Init(owner, record);
    if (host == nullptr) return;
    owner->EnableMessageHook(EndOfTickHook());
    game::DeviceAttached notice;
    notice.device = owner;
    game::SendGameMessage(host, notice);
    if (host == IGOLocalPlayer::GetPlayerCreature()) {
      offWorld_ = true;
      Draw();
    }
  }

  void Explode(const vrk::Vector4& at) {
    vrk::Creature* owner = GetOwner();
    if (owner == nullptr || exploded_) return;
    exploded_ = true;
    Blast blast = BlastOf(projectile_);
    TraceExplosion(owner, at, blast);
    const vrk::Vector3 where(at.x, at.y, at.z);
    if (params_ != nullptr) {
      const int32_t kind = params_->type;
      if ((kind == 0 || kind == 1 || kind == 4 || kind == 6) && params_->explosionClass.get() != nullptr) {
        // Along its last move; a step too short to tell keeps its own facing.
        const vrk::Vector3 here = PositionOf(owner);
        const vrk::Vector3 d(here.x - last_.x, here.y - last_.y, here.z - last_.z);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const vrk::Vector4& o = owner->GetOrientation();
        vrk::Vector3 facing(o.x, o.y, o.z);
        if (length > 0.01f)
          facing = vrk::Vector3(0.0f, -std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)), std::atan2(d.y, d.x));
        game::SpawnAndDetonateSquib(owner, params_->explosionClass.get(), where, facing, nullptr, blast.record,
                                    nullptr, nullptr, &blast.source, 0);
      } else if (kind == 2 && params_->spawnClass.get() != nullptr) {
        auto* record = new game::GasCloudRecord();
        record->persona = static_cast<uint32_t>(blast.record[1]);
        record->context = blast.source;
        blast.source = nullptr;
        vrk::Creature* cloud = vrk::CreateCreature(params_->spawnClass.get(), where, vrk::Vector3(), vrk::Vector3::kOne,
                                                   record, vrk::String(), nullptr, owner);
        if (cloud != nullptr && cloud->GetLookupRegion() != nullptr) cloud->GetLookupRegion()->AddObject(cloud);
      }
    }
    if (blast.source != nullptr) blast.source->Release();
    vrk::QueueCreatureDeletion(owner);
  }

  const game::GrenadeParameters* params_ = nullptr;
  game::AttachmentFollower follower_;
  vrk::Vector3 last_;
  bool stuck_ = false;
  bool exploded_ = false;
};

class MissileAvatar : public ProjectileAvatar {
 public:
  ~MissileAvatar() override { vrk::EffectHandle::Release(&trail_); }

  void Initialise(const void* parameters) override {
    Begin(parameters);
    vrk::Creature* owner = GetOwner();
    if (owner == nullptr) return;
    params_ = game::CheckMissileParameters(owner->GetClassData(), owner->GetClassDataExtent(), "missileavatar");
    if (params_ != nullptr && params_->trailEffect.get() != nullptr)
      trail_ = vrk::StartCreatureEffectHandle(vrk::Symbol(params_->trailEffect.get()), owner, 0);
  }
  void Shutdown() override { vrk::EffectHandle::Release(&trail_); }

  bool HandleMessage(const vrk::CreatureMessage& message) override {
    switch (message.GetId()) {
      case vrk::kMsgProcess: {
        HideRule(message.GetStep());
        const DOProjectile* p = projectile_.IsNull() ? nullptr : Resolve(projectile_);
        if (p != nullptr && GetOwner() != nullptr && !exploded_) Follow(*p);
        return true;
      }
      case kExplodeId:
        if (const auto* m = message.Payload<Explosion>()) Explode(m->position);
        return true;
      default:
        return false;
    }
  }

 private:
  void Explode(const vrk::Vector4& at) {
    vrk::Creature* owner = GetOwner();
    if (owner == nullptr || exploded_) return;
    exploded_ = true;
    Blast blast = BlastOf(projectile_);
    TraceExplosion(owner, at, blast);
    if (params_ != nullptr && params_->explosionClass.get() != nullptr) {
      const vrk::Vector4& o = owner->GetOrientation();
      game::SpawnAndDetonateSquib(owner, params_->explosionClass.get(), vrk::Vector3(at.x, at.y, at.z),
                                  vrk::Vector3(o.x, o.y, o.z), nullptr, blast.record, nullptr, nullptr,
                                  &blast.source, 0);
    }
    if (blast.source != nullptr) blast.source->Release();
    vrk::EffectHandle::Release(&trail_);
    vrk::QueueCreatureDeletion(owner);
  }

  const game::MissileParameters* params_ = nullptr;
  vrk::WeakRef trail_;
  bool exploded_ = false;
};

vrk::Behavior* GrenadeAvatarFactory(vrk::Creature*) { return new GrenadeAvatar(); }
vrk::Behavior* MissileAvatarFactory(vrk::Creature*) { return new MissileAvatar(); }

// Where a placed projectile sits as its dataset carries it.
StickyPos StickyOf(const game::DevicePlacement& p) {
  StickyPos at;
  at.kind = p.kind >= 1 && p.kind <= 4 ? static_cast<uint32_t>(p.kind) : 0;
  at.position.x = p.position[0];
  at.position.y = p.position[1];
  at.position.z = p.position[2];
  for (int i = 0; i < 3; ++i) at.direction[i] = p.rotation[i];
  at.attached = Kit::DOHandle(p.host);
  at.attachIndex = static_cast<uint32_t>(p.node);
  return at;
}

}  // namespace

void Install() {
  DOProjectile::Hooks hooks;
  hooks.exploded = &Exploded;
  hooks.disarmed = &Disarmed;
  hooks.stickySwitch = &StickySwitch;
  DOProjectile::SetHooks(hooks);
  IGOProjectile::SetDriver(&Drive);
}

void Remove() {
  DOProjectile::SetHooks({});
  IGOProjectile::SetDriver(nullptr);
}

int RegisterBehaviors() {
  vrk::BehaviorRegistry* registry = vrk::BehaviorRegistry::Get();
  return vrk::RegisterBehaviorFactory(registry, vrk::Symbol("grenadeavatar"), &GrenadeAvatarFactory) +
         vrk::RegisterBehaviorFactory(registry, vrk::Symbol("missileavatar"), &MissileAvatarFactory);
}

void Drive(IGOProjectile& igo, float) {
  const DOProjectile* p = Resolve(igo.GetHandle());
  if (p == nullptr || p->IsADuplicationMaster()) {
    DestroyAvatar(igo);
    return;
  }
  const uint8_t state = p->ds_state.m_state;
  if (state == DOProjectile::kInactive) {
    DestroyAvatar(igo);
  } else if ((state == DOProjectile::kFlying || state == DOProjectile::kStuck) && igo.GetAvatar() == nullptr) {
    igo.SetAvatar(BirthAvatar(igo, *p));
  }
}

}  // namespace Projectiles

// ---- the session's side: the projectiles of this station's pool

bool GameNetSession::LaunchProjectile(uint32_t handle, int32_t type, const vrk::Vector3& position,
                                      const vrk::Vector3& angles) {
  DOProjectile* p = Projectiles::Own(handle);
  if (p == nullptr) return false;
  const float at[3] = {position.x, position.y, position.z};
  const float direction[3] = {angles.x, angles.y, angles.z};
  p->Master_SpawnAvatars(static_cast<uint8_t>(type), at, direction);
  return true;
}

bool GameNetSession::MoveProjectile(uint32_t handle, const vrk::Vector3& position) {
  DOProjectile* p = Projectiles::Own(handle);
  if (p == nullptr || p->ds_state.m_state != DOProjectile::kFlying) return false;
  const float at[3] = {position.x, position.y, position.z};
  p->SetPosition(at);
  return true;
}

bool GameNetSession::StickProjectile(uint32_t handle, const game::DevicePlacement& placement) {
  DOProjectile* p = Projectiles::Own(handle);
  if (p == nullptr) return false;
  p->Stick(Projectiles::StickyOf(placement));
  return true;
}

bool GameNetSession::ExplodeProjectile(uint32_t handle, const vrk::Vector3& position) {
  DOProjectile* p = Projectiles::Own(handle);
  if (p == nullptr || p->ds_state.m_state == DOProjectile::kInactive) return false;
  const float at[3] = {position.x, position.y, position.z};
  p->Explode(at);
  vrk::GetDebugStream().Printf("Projectiles: %08x of this station goes off at %.0f %.0f %.0f\n", handle, at[0], at[1],
                               at[2]);
  return true;
}

bool GameNetSession::DisarmProjectile(uint32_t handle) {
  DOProjectile* p = Projectiles::Own(handle);
  if (p == nullptr || p->ds_state.m_state == DOProjectile::kInactive) return false;
  p->Disarm();
  return true;
}
