#include "mp/AssaultBases.h"

#include "foundation/DebugOutput.h"
#include "game/objects/GameMessages.h"
#include "kit/ObjDup/DORef.h"
#include "mp/AssaultPointNetwork.h"
#include "mp/MPGame.h"
#include "mp/NetMapStateManager.h"
#include "mp/NetObjectManager.h"
#include "mp/objects/IGameObject.h"
#include "net/ddl/GameDDL.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace {

// The health and state each station last reported per team (-1: none).
int32_t s_reported[2][2] = {{-1, -1}, {-1, -1}};

Kit::WKHandle& HandleOf(int32_t team) { return team == 1 ? Kit::g_hAssaultBaseTeam1 : Kit::g_hAssaultBaseTeam0; }

DOAssaultPoints* Points() {
  Kit::DORef ref(Kit::g_hAssaultPoints.GetHandle());
  return ref.As<DOAssaultPoints>();
}

DOAssaultBase* BaseOf(int32_t team) {
  if (team != 0 && team != 1) return nullptr;
  Kit::DORef ref(HandleOf(team).GetHandle());
  return ref.As<DOAssaultBase>();
}

// On the master: the hit reaches the base's creature through its game
// object. The creature is read through the level's weak reference (what
// the object's update takes), so that one gone since its last update is
// never reached.
void HitTaken(DOAssaultBase& base, float amount, Kit::DOHandle attacker) {
  vrk::GetDebugStream().Printf("AssaultBases: team %d's base takes %.1f by %08x\n", static_cast<int>(base.GetTeam()),
                               static_cast<double>(amount), attacker.GetValue());
  if (IGameObject::Find(base.GetHandle()) == nullptr) return;
  vrk::Creature* creature = NetObjectManager::Level().GetBaseCreature(base.GetTeam());
  if (creature == nullptr) return;
  game::AssaultBaseHit hit;
  hit.amount = amount;
  game::SendGameMessage(creature, hit);
}

void ScoreUpkeep() { NetObjectManager::CheckScoreLimit(); }

void Report(const DOAssaultBase& base) {
  const int32_t team = base.GetTeam();
  if (team != 0 && team != 1) return;
  const int32_t pct = base.GetHealthPct(), state = base.GetState();
  if (s_reported[team][0] == pct && s_reported[team][1] == state) return;
  s_reported[team][0] = pct;
  s_reported[team][1] = state;
  vrk::GetDebugStream().Printf("AssaultBases: team %d's base at %d%% (state %d)\n", static_cast<int>(team),
                               static_cast<int>(pct), static_cast<int>(state));
}

// On the points' master: the running map's network works the capture out.
bool CaptureByNetwork(uint8_t shields[2], DOAssaultPoints::PointMap& points, uint16_t point, int8_t team) {
  const AssaultPointNetwork* network = NetObjectManager::GetAssaultNetwork();
  return network != nullptr && network->SetPointOwner(shields, points, point, team);
}

bool MapRunning() {
  const NetMapStateManager* maps = NetMapStateManager::Get();
  return maps != nullptr && !maps->GetCurrentMap().IsEmpty();
}

// The map's base creature of the base's team is its avatar.
void DriveBase(IGOAssaultBase& igo, float) {
  Kit::DORef ref(igo.GetHandle());
  const DOAssaultBase* base = ref.As<DOAssaultBase>();
  igo.SetAvatar(base != nullptr ? NetObjectManager::Level().GetBaseCreature(base->GetTeam()) : nullptr);
  if (base != nullptr) Report(*base);
}

}  // namespace

namespace AssaultBases {

void Install() {
  for (auto& r : s_reported) r[0] = r[1] = -1;
  DOAssaultBase::SetHooks({&HitTaken, &ScoreUpkeep});
  IGOAssaultBase::SetDriver(&DriveBase);
  DOAssaultPoints::SetHooks({&CaptureByNetwork, &MapRunning, &MPGame::OnGeneratorVulnerable, &MPGame::OnNodeCaptured});
}

void Remove() {
  DOAssaultBase::SetHooks({});
  DOAssaultPoints::SetHooks({});
  IGOAssaultBase::SetDriver(nullptr);
}

bool Register(int32_t team, vrk::Creature* base) {
  return NetObjectManager::Exists() && !NetObjectManager::SetBaseCreature(team, base).IsNull();
}

void Unregister(int32_t team, vrk::Creature* base) {
  if (NetObjectManager::Exists()) NetObjectManager::ClearBaseCreature(team, base);
}

int32_t HealthPct(int32_t team) {
  const DOAssaultBase* base = BaseOf(team);
  return base != nullptr ? base->GetHealthPct() : -1;
}

bool Mastered(int32_t team) {
  const DOAssaultBase* base = BaseOf(team);
  return base != nullptr && base->IsADuplicationMaster();
}

void SetHealthPct(int32_t team, int32_t pct) {
  DOAssaultBase* base = BaseOf(team);
  if (base == nullptr || pct < 0) return;
  base->SetHealthPct(static_cast<uint8_t>(pct > 100 ? 100 : pct));
}

int32_t Hit(int32_t team, vrk::Creature* attacker, uint32_t networkIdentity, float amount) {
  DOAssaultBase* base = BaseOf(team);
  const Kit::DOHandle local = NetObjectManager::GetLocalPersona();
  if (base == nullptr || local.IsNull()) return 0;
  const bool ours = (attacker != nullptr && attacker == vrk::GetPlayerCreature()) || networkIdentity == local.GetValue();
  if (!ours) return 0;
  if (base->IsADuplicationMaster())
    return base->GetState() == DOAssaultBase::kActive && base->IsVulnerable(local) ? 1 : 0;
  if (!base->GetHit(amount, local)) return 0;
  vrk::GetDebugStream().Printf("AssaultBases: a hit of %.1f on team %d's base goes to its master\n",
                               static_cast<double>(amount), static_cast<int>(team));
  return 2;
}

int32_t Shield(int32_t team) {
  const DOAssaultPoints* points = Points();
  return points != nullptr ? points->GetShield(team) : 0;
}

bool RegisterPoint(uint16_t id, vrk::Creature* point) {
  return NetObjectManager::Exists() && NetObjectManager::RegisterAssaultPoint(id, point);
}

void UnregisterPoint(uint16_t id) {
  if (NetObjectManager::Exists()) NetObjectManager::UnregisterAssaultPoint(id);
}

bool PointState(uint16_t id, int32_t& owner, bool& blocked) {
  const DOAssaultPoints* points = Points();
  if (points == nullptr) return false;
  owner = points->GetPointOwner(id);
  blocked = points->IsPointBlocked(id) != 0;
  return true;
}

bool MayCapture(uint16_t id) {
  const DOAssaultPoints* points = Points();
  return points != nullptr && points->CanCapture(id, NetObjectManager::GetLocalTeam());
}

void AttemptCapture(uint16_t id) {
  DOAssaultPoints* points = Points();
  if (points == nullptr) return;
  const int32_t team = NetObjectManager::GetLocalTeam();
  if (team != 0 && team != 1) return;
  if (points->AttemptCapture(id, NetObjectManager::GetLocalPersona(), static_cast<int8_t>(team)) == DOAssaultPoints::kSent)
    vrk::GetDebugStream().Printf("AssaultBases: team %d asks to capture point %u\n", static_cast<int>(team),
                                 static_cast<unsigned>(id));
}

}  // namespace AssaultBases
