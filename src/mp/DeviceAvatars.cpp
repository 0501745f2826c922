#include "mp/DeviceAvatars.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "collision/CollisionRegistration.h"
#include "collision/WorldSweep.h"
#include "foundation/DebugOutput.h"
#include "foundation/Random.h"
#include "foundation/Symbol.h"
#include "game/objects/AttackDrones.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DeployHelper.h"
#include "game/objects/GameMessages.h"
#include "game/objects/HerfBarb.h"
#include "game/objects/MineComponent.h"
#include "game/objects/Squib.h"
#include "kit/ObjDup/DORef.h"
#include "mp/NetObjectManager.h"
#include "net/ddl/ScoreRules.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace deviceavatars {

namespace {

// Angles travel in 256ths of a turn.
constexpr float kAngleStep = 0.024543693f;
// Where a device stuck on the local player sits on it.
constexpr float kOnLocalPlayerHeight = 60.0f;
// The world the drones' sight lines meet.
constexpr uint32_t kSightMask = 0x40;
constexpr uint32_t kSightFlags = 2;

vrk::Vector3 Xyz(const vrk::Vector4& v) { return vrk::Vector3(v.x, v.y, v.z); }

float Fraction() { return static_cast<float>(vrk::GetRandom().Next()) * 2.3283064e-10f; }

template <class DO>
DO* Resolve(Kit::DOHandle handle) {
  if (handle.IsNull()) return nullptr;
  Kit::DORef ref(handle);
  return ref.As<DO>();
}

// The local player's creature (the player list holds this station's only).
vrk::Creature* LocalPlayerCreature() { return vrk::GetPlayerCreature(); }

// The creature shown here for a player handle: the local player's own, or
// another station's player avatar.
vrk::Creature* PlayerCreature(Kit::DOHandle handle) {
  if (handle.IsNull()) return nullptr;
  if (handle == NetObjectManager::GetLocalPlayer()) return LocalPlayerCreature();
  return NetObjectManager::GetPlayerCreature(handle);
}

float DistanceSquared(const vrk::Vector4& a, const vrk::Vector4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

game::AttachmentRecord ResolveStickyRecord(const StickyPos& s) {
  game::AttachmentRecord out;
  out.position = vrk::Vector4(static_cast<float>(s.position.x), static_cast<float>(s.position.y),
                              static_cast<float>(s.position.z), 1.0f);
  const vrk::Vector4 angles(s.direction[0] * kAngleStep, s.direction[1] * kAngleStep, s.direction[2] * kAngleStep,
                            0.0f);
  const vrk::Vector4 upright(0.0f, 0.0f, 1.0f, 0.0f);
  out.orientation = upright;
  out.node = -1;
  out.kind = game::AttachmentRecord::kNone;
  switch (s.kind) {
    case 3:
    case 4: {
      vrk::Creature* local = LocalPlayerCreature();
      if (s.attached == NetObjectManager::GetLocalPlayer() && !s.attached.IsNull() && local != nullptr) {
        out.position = vrk::Vector4(0.0f, 0.0f, kOnLocalPlayerHeight, 1.0f);
        out.parent = local;
        out.node = 0;
        out.kind = game::AttachmentRecord::kParentNode;
        return out;
      }
      vrk::Creature* host = NetObjectManager::GetPlayerCreature(s.attached);
      if (host == nullptr) host = NetObjectManager::GetVehicleCreature(s.attached);
      if (host == nullptr) {
        out.position = vrk::Vector4(0.0f, 0.0f, 0.0f, 1.0f);
        return out;  // the surface is not shown here
      }
      out.parent = host;
      out.node = static_cast<int32_t>(s.attachIndex);
      out.kind = static_cast<int32_t>(s.kind);
      if (s.kind == 4) out.orientation = angles;
      return out;
    }
    case 2:
      out.orientation = angles;
      out.kind = game::AttachmentRecord::kWorld;
      return out;
    default:
      return out;
  }
}

// ---- the shared part ----

const Parameters* DeviceAvatar::Record(const void* parameters) const {
  if (parameters == nullptr || GetParametersExtent().IsKnown()) return nullptr;
  return dynamic_cast<const Parameters*>(static_cast<const vrk::BehaviorParameters*>(parameters));
}

void DeviceAvatar::Attach(const StickyPos& sticky) {
  vrk::Creature* owner = GetOwner();
  const game::AttachmentRecord at = ResolveStickyRecord(sticky);
  follower_.Init(owner, at);
  following_ = at.IsRelative();
  if (!following_) return;
  owner->EnableMessageHook(vrk::Symbol("end_of_tick_process_msg"));
  // Not drawn for the player it sticks to.
  if (at.parent.get() == LocalPlayerCreature()) owner->SetOutOfWorld(true);
}

// ---- "mineavatar" ----

MineAvatar::~MineAvatar() {
  delete component_;
  delete sensor_;
}

void MineAvatar::Initialise(const void* parameters) {
  vrk::Creature* owner = GetOwner();
  const Parameters* record = Record(parameters);
  if (owner == nullptr) return;
  owner->EnableMessageHook(vrk::Symbol("process_msg"));
  if (record != nullptr) {
    handle_ = record->handle;
    Attach(record->sticky);
  }
  vrk::RemoveObjectCollision(owner);
  params_ = game::CheckMineParams(GetClassData(), GetClassDataExtent(), "mineavatar");
  if (params_ == nullptr) return;
  sensor_ = new game::MineSensor;
  sensor_->Create(owner, params_);
  component_ = new game::MineComponent(owner, params_);
}

void MineAvatar::Shutdown() {
  delete component_;
  component_ = nullptr;
  delete sensor_;
  sensor_ = nullptr;
}

// The local player sets it off within the record's trigger radius, unless
// it is of the mine owner's team in a team game: each station answers for
// its own player.
bool MineAvatar::SetsOff(const DOMine& mine) const {
  vrk::Creature* player = LocalPlayerCreature();
  vrk::Creature* owner = GetOwner();
  if (player == nullptr || owner == nullptr || params_ == nullptr || !(params_->triggerRadius > 0.0f)) return false;
  if ((player->GetStateWord() & (vrk::Creature::kSuspended | vrk::Creature::kUnbirthed)) != 0) return false;
  if (player == follower_.GetParent()) return false;  // it rides on the player
  if (ddl::IsTeamGame(static_cast<int32_t>(NetObjectManager::GetGameType()))) {
    const int32_t team = NetObjectManager::GetPersonaTeam(mine.ds_persona.m_hPersona);
    if (team >= 0 && team == NetObjectManager::GetLocalTeam()) return false;
  }
  return DistanceSquared(owner->GetPosition(), player->GetPosition()) <= params_->triggerRadius * params_->triggerRadius;
}

void MineAvatar::Process(float dt) {
  if (DOMine* mine = Resolve<DOMine>(handle_)) {
    if (mine->ds_state.m_state == DOMine::kArmed && sensor_ != nullptr && SetsOff(*mine) &&
        mine->ProximityDetonate() == DOMine::kSent) {
      ++requests_;
      vrk::GetDebugStream().Printf("Deployables: asks for the mine %08x to go off\n", handle_.GetValue());
    }
  } else if (disarmed_ && (component_ == nullptr || component_->IsWarningDone())) {
    vrk::QueueCreatureDeletion(GetOwner());
  }
  if (component_ != nullptr) component_->Update(dt);
}

// The squib of the record, for the mine's owner.
void MineAvatar::Explode(const float* at) {
  if (params_ == nullptr || at == nullptr || params_->explosionClass.raw() == 0) return;
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(at[i])) return;
  const DOMine* mine = Resolve<DOMine>(handle_);
  const int32_t source[2] = {0, mine != nullptr ? static_cast<int32_t>(mine->ds_persona.m_hPersona.GetValue()) : 0};
  vrk::Creature* owner = GetOwner();
  vrk::Creature* squib =
      game::SpawnAndDetonateSquib(owner, params_->explosionClass.get(), vrk::Vector3(at[0], at[1], at[2]),
                                  Xyz(owner->GetOrientation()), owner, source, nullptr, nullptr, nullptr, 0);
  squib_ = squib != nullptr ? squib->GetWeakRef() : vrk::WeakRef();
  vrk::GetDebugStream().Printf("Deployables: the mine %08x explodes at %.0f %.0f %.0f for %08x\n",
                               handle_.GetValue(), at[0], at[1], at[2], static_cast<uint32_t>(source[1]));
}

bool MineAvatar::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      Process(message.GetStep());
      return true;
    case vrk::kMsgEndOfTick:
      if (following_) follower_.Follow();
      return true;
    case kMineDisarmId:
      // No longer the device's: the fade plays out, then the mine goes.
      handle_ = Kit::DOHandle();
      disarmed_ = true;
      if (component_ == nullptr) {
        vrk::QueueCreatureDeletion(GetOwner());
      } else {
        component_->Disarm();
        component_->StartFade();
      }
      return true;
    case kMineExplodeId:
      Explode(message.Payload<const float>());
      return true;
    default:
      return false;
  }
}

// ---- "riotwallavatar" ----

RiotWallAvatar::~RiotWallAvatar() { delete deploy_; }

void RiotWallAvatar::Initialise(const void* parameters) {
  vrk::Creature* owner = GetOwner();
  const Parameters* record = Record(parameters);
  if (owner == nullptr) return;
  owner->EnableMessageHook(vrk::Symbol("process_msg"));
  if (record != nullptr) handle_ = record->handle;
  const game::DeployParams* params = game::CheckDeployParams(GetClassData(), GetClassDataExtent(), "riotwallavatar");
  if (params != nullptr) deploy_ = new game::DeployHelper(*params, owner, record != nullptr ? record->team : 0);
}

void RiotWallAvatar::Shutdown() {
  delete deploy_;
  deploy_ = nullptr;
}

bool RiotWallAvatar::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      if (deploy_ != nullptr) deploy_->Update(message.GetStep());
      return true;
    case kRiotWallDieId:
      if (deploy_ != nullptr && !collapsed_) deploy_->Destroyed();
      collapsed_ = true;
      return true;
    default:
      return false;
  }
}

// ---- "herfbarbavatar" ----

HerfBarbAvatar::~HerfBarbAvatar() { delete fx_; }

void HerfBarbAvatar::Initialise(const void* parameters) {
  vrk::Creature* owner = GetOwner();
  const Parameters* record = Record(parameters);
  if (owner == nullptr) return;
  owner->EnableMessageHook(vrk::Symbol("process_msg"));
  if (record != nullptr) {
    handle_ = record->handle;
    owner_ = record->owner;
  }
  params_ = game::CheckHerfBarbParams(GetClassData(), GetClassDataExtent(), "herfbarbavatar");
  if (params_ != nullptr) fx_ = new game::HerfBarbFx(owner, params_, static_cast<int32_t>(owner_.GetValue()));
  if (record != nullptr) Attach(record->sticky);
  vrk::RemoveObjectCollision(owner);
}

void HerfBarbAvatar::Shutdown() {
  delete fx_;
  fx_ = nullptr;
}

bool HerfBarbAvatar::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case vrk::kMsgProcess: {
      const DOHerfBarb* barb = Resolve<DOHerfBarb>(handle_);
      if (fx_ != nullptr && barb != nullptr && barb->ds_state.m_state == DOHerfBarb::kAttached)
        fx_->Update(message.GetStep());
      return true;
    }
    case vrk::kMsgEndOfTick:
      if (following_) follower_.Follow();
      return true;
    case kHerfBarbDieId:
      if (fx_ != nullptr && !dead_) fx_->Blast();
      dead_ = true;
      return true;
    case kHerfBarbZapId: {
      const auto* target = message.Payload<const uint32_t>();
      vrk::Creature* victim = target != nullptr ? PlayerCreature(Kit::DOHandle(*target)) : nullptr;
      zapped_ = victim != nullptr ? victim->GetWeakRef() : vrk::WeakRef();
      if (fx_ != nullptr && victim != nullptr) fx_->Zap(victim);
      return true;
    }
    default:
      return false;
  }
}

// ---- "attackdronesavatar" ----

AttackDronesAvatar::~AttackDronesAvatar() { delete swarm_; }

void AttackDronesAvatar::Initialise(const void* parameters) {
  vrk::Creature* owner = GetOwner();
  const Parameters* record = Record(parameters);
  if (owner == nullptr) return;
  if (record != nullptr) {
    handle_ = record->handle;
    team_ = record->team;
  }
  if (NetObjectManager::GetGameType() == ddl::kTypeDM) {
    group_ = kGroupEveryone;
  } else if (team_ == 0 || team_ == 1) {
    group_ = team_ == 0 ? kGroupOfTeam0 : kGroupOfTeam1;
  } else {
    group_ = kGroupNone;
    vrk::QueueCreatureDeletion(owner);
    return;
  }
  vrk::RemoveObjectCollision(owner);
  owner->EnableMessageHook(vrk::Symbol("process_msg"));
  tune_ = vrk::CheckedRecord<game::AttackDroneTune>(GetClassData(), GetClassDataExtent(), "attackdronesavatar");
  game::AttackDroneSwarmConfig config;
  if (tune_ == nullptr || !game::ReadAttackDroneSwarmParams(&tune_->swarm, GetClassDataExtent(), config)) return;
  // A swarm's indexes are bytes.
  const int32_t count = std::clamp(tune_->maxDrones, 0, 255);
  const vrk::Vector3 at = Xyz(owner->GetPosition());
  swarm_ = new game::AttackDroneSwarm(config, count, at, team_, owner);
  for (int32_t i = 0; i < count; ++i) {
    const float yaw = 6.2831855f * Fraction();
    Drone d;
    d.index = swarm_->AddDronelet(at, vrk::Vector3(std::cos(yaw), std::sin(yaw), 0.0f));
    d.timer = Fraction() * tune_->fireInterval;
    drones_.push_back(d);
  }
}

void AttackDronesAvatar::Shutdown() {
  delete swarm_;
  swarm_ = nullptr;
}

// The nearest target in reach that is not of the drones' kind and that a
// line raised above both ends reaches; the local player counts too.
void AttackDronesAvatar::Search() {
  vrk::Creature* owner = GetOwner();
  const vrk::Vector3 at = Xyz(owner->GetPosition());
  const float radius = tune_ != nullptr ? tune_->searchRadius : 0.0f;
  vrk::Creature* candidates[65];
  int n = game::BroadcastGroups::CollectInRange(group_, at, radius, candidates, 64);
  vrk::Creature* player = LocalPlayerCreature();
  if (player != nullptr && std::find(candidates, candidates + n, player) == candidates + n &&
      DistanceSquared(player->GetPosition(), owner->GetPosition()) <= radius * radius) {
    const bool teams = ddl::IsTeamGame(static_cast<int32_t>(NetObjectManager::GetGameType()));
    if (!teams || NetObjectManager::GetLocalTeam() != team_) candidates[n++] = player;
  }
  vrk::Creature* best = nullptr;
  float bestDistance = FLT_MAX;
  for (int i = 0; i < n; ++i) {
    vrk::Creature* c = candidates[i];
    if (c == nullptr || c == owner) continue;
    game::IdentifyQuery who;
    who.identity = 32;
    game::SendGameMessage(c, who);
    who.creature.Reset();
    if (who.identity >= 16 && who.identity <= 19) continue;
    const vrk::Vector3 p = Xyz(c->GetPosition());
    const vrk::Vector3 from(at.x, at.y, at.z + kSightRise);
    vrk::Vector3 to(p.x, p.y, p.z + kSightRise);
    if (vrk::CollideLineSegmentAndWorld(from, to, owner, nullptr, nullptr, kSightMask, kSightFlags)) continue;
    const float d = DistanceSquared(c->GetPosition(), owner->GetPosition());
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  target_ = best != nullptr ? best->GetWeakRef() : vrk::WeakRef();
}

void AttackDronesAvatar::Process(float dt) {
  vrk::Creature* owner = GetOwner();
  if (const DOAttackDrones* drones = Resolve<DOAttackDrones>(handle_)) {
    owner->SetPosition(vrk::Vector4(static_cast<float>(drones->ds_pos.m_values[0]),
                                    static_cast<float>(drones->ds_pos.m_values[1]),
                                    static_cast<float>(drones->ds_pos.m_values[2]), 1.0f));
    owner->UpdateTransform();
  }
  searchTimer_ -= dt;
  if (searchTimer_ <= 0.0f) {
    searchTimer_ = kSearchInterval;
    Search();
  }
  vrk::Creature* target = target_.Get<vrk::Creature>();
  if (swarm_ == nullptr) return;
  if (target != nullptr && (target->GetStateWord() & vrk::Creature::kUnbirthed) == 0) {
    for (Drone& d : drones_) {
      d.timer -= dt;
      if (d.timer > 0.0f) continue;
      swarm_->Zap(d.index, target);
      ++shots_;
      d.timer = (0.667f + Fraction() * 0.833f) * tune_->fireInterval;
    }
  }
  swarm_->Update(dt, Xyz(owner->GetPosition()), target);
}

bool AttackDronesAvatar::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      if (GetOwner() != nullptr && group_ != kGroupNone) Process(message.GetStep());
      return true;
    case kDronesDieId:
      if (swarm_ != nullptr && !dismissed_) swarm_->Dismiss();
      dismissed_ = true;
      return true;
    default:
      return false;
  }
}

namespace {
vrk::Behavior* MineAvatarFactory(vrk::Creature*) { return new MineAvatar; }
vrk::Behavior* RiotWallAvatarFactory(vrk::Creature*) { return new RiotWallAvatar; }
vrk::Behavior* HerfBarbAvatarFactory(vrk::Creature*) { return new HerfBarbAvatar; }
vrk::Behavior* AttackDronesAvatarFactory(vrk::Creature*) { return new AttackDronesAvatar; }
}  // namespace

int Register() {
  vrk::BehaviorRegistry* registry = vrk::BehaviorRegistry::Get();
  return vrk::RegisterBehaviorFactory(registry, vrk::Symbol("mineavatar"), &MineAvatarFactory) +
         vrk::RegisterBehaviorFactory(registry, vrk::Symbol("riotwallavatar"), &RiotWallAvatarFactory) +
         vrk::RegisterBehaviorFactory(registry, vrk::Symbol("herfbarbavatar"), &HerfBarbAvatarFactory) +
         vrk::RegisterBehaviorFactory(registry, vrk::Symbol("attackdronesavatar"), &AttackDronesAvatarFactory);
}

}  // namespace deviceavatars
