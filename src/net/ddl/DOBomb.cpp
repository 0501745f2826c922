#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DORef.h"
#include "net/ddl/GameDDL.h"
#include "net/ddl/ObjectiveLookups.h"

namespace {

DOBomb::Hooks s_hooks;

constexpr const char* kPickup = "DOBomb::RMCAttemptPickup";
constexpr const char* kDrop = "DOBomb::RMCAttemptDrop";
constexpr const char* kDeploy = "DOBomb::RMCAttemptDeploy";
constexpr const char* kDisarm = "DOBomb::RMCAttemptDisarm";
constexpr const char* kExplode = "DOBomb::RMCExplode";

// The detonation reaches the master and every duplica, reliably.
constexpr uint32_t kToEveryStation =
    Kit::DOCallContext::kFlagOneWay | Kit::DOCallContext::kFlagToDuplicas | Kit::DOCallContext::kFlagToMaster;

float Seconds(float (*hook)()) { return hook != nullptr ? hook() : 0.0f; }

bool ValidTeam(int8_t team) { return team == 0 || team == 1; }

bool TargetOf(uint16_t id, int32_t& team, float position[3]) {
  return id != 0 && s_hooks.target != nullptr && s_hooks.target(id, team, position);
}

}  // namespace

void DOBomb::SetHooks(const Hooks& hooks) { s_hooks = hooks; }

DOBomb::DOBomb() { request_.SetFlag(ddl::kRequestContextFlags); }

bool DOBomb::CanPickup(Kit::DOHandle player, int8_t team) const {
  const uint8_t state = ds_state.m_state;
  return (state == kAtHome || state == kDropped) && !player.IsNull() && team != -1;
}

bool DOBomb::CanDeploy(Kit::DOHandle player, int8_t team, uint16_t target) const {
  if (ds_state.m_state != kCarried || player.IsNull() || player != ds_state.m_hCarrier) return false;
  if (team == -1 || team != ds_state.m_nCarrierTeam) return false;
  int32_t targetTeam = -1;
  float at[3];
  return TargetOf(target, targetTeam, at) && (team ^ targetTeam) == 1;
}

bool DOBomb::CanDisarm(Kit::DOHandle player, int8_t team) const {
  return ds_state.m_state == kPlanted && !player.IsNull() && team != -1 && ValidTeam(ds_state.m_nCarrierTeam) &&
         team == (ds_state.m_nCarrierTeam ^ 1);
}

int DOBomb::AttemptPickup(Kit::DOHandle player, int8_t team) {
  if (!CanPickup(player, team)) return kNotAllowed;
  if (!ddl::ReadyForRequest(request_)) return kBusy;
  CallRMCAttemptPickup(request_, player, team);
  return kSent;
}

int DOBomb::AttemptDrop(Kit::DOHandle player, int8_t team, const float position[3]) {
  if (!ddl::ReadyForRequest(request_)) return kBusy;
  CallRMCAttemptDrop(request_, player, team, ddl::ToInt16(position[0]), ddl::ToInt16(position[1]),
                     ddl::ToInt16(position[2]));
  return kSent;
}

int DOBomb::AttemptDeploy(Kit::DOHandle player, int8_t team, uint16_t target) {
  if (!CanDeploy(player, team, target)) return kNotAllowed;
  if (!ddl::ReadyForRequest(request_)) return kBusy;
  CallRMCAttemptDeploy(request_, player, team, target);
  return kSent;
}

int DOBomb::AttemptDisarm(Kit::DOHandle player, int8_t team) {
  if (!CanDisarm(player, team)) return kNotAllowed;
  if (!ddl::ReadyForRequest(request_)) return kBusy;
  CallRMCAttemptDisarm(request_, player, team);
  return kSent;
}

void DOBomb::StateChanged() {
  ds_state.MarkChanged();
  RequestUpdate(&ds_state);
}

void DOBomb::Announce(uint8_t event, Kit::DOHandle player, int8_t team) {
  DOSession* session = ddl::CurrentSession();
  if (session == nullptr) return;
  const Kit::DOHandle persona = player.IsNull() ? Kit::DOHandle() : ddl::PersonaOfPlayer(player);
  if (!player.IsNull() && persona.IsNull()) return;
  session->AnnounceBombEvent(event, persona, static_cast<uint8_t>(team));
}

void DOBomb::Reset() {
  if (!IsADuplicationMaster()) return;
  ds_state.m_state = kInactive;
  ds_state.m_hCarrier = Kit::DOHandle();
  ds_state.m_nTargetRUID = 0;
  ds_state.m_stateTime = 0;
  ds_state.m_countdown = 0;
  ds_state.m_nCarrierTeam = -1;
  StateChanged();
}

void DOBomb::ReturnHome() {
  if (!IsADuplicationMaster()) return;
  const uint16_t spawn = s_hooks.randomSpawn != nullptr ? s_hooks.randomSpawn() : 0;
  // The bomb lies at its spawn point, so that reach is measured from there.
  float at[3] = {0.0f, 0.0f, 0.0f};
  if (spawn != 0 && s_hooks.spawnPosition != nullptr && s_hooks.spawnPosition(spawn, at)) ds_state.m_pos.Set(at[0], at[1], at[2]);
  const int32_t countdown = s_hooks.homeCountdownSeconds != nullptr ? s_hooks.homeCountdownSeconds() : 0;
  ds_state.m_state = kAtHome;
  ds_state.m_nCarrierTeam = -1;
  ds_state.m_hCarrier = Kit::DOHandle();
  ds_state.m_stateTime = 0;
  ds_state.m_nTargetRUID = spawn;
  // One millisecond less than the setting; a bad record (negative, or a day
  // or more) gives none.
  ds_state.m_countdown = countdown > 0 && countdown < 86400 ? countdown * 1000 - 1 : 0;
  StateChanged();
}

void DOBomb::SetCarried(Kit::DOHandle player, int8_t team) {
  if (!IsADuplicationMaster()) return;
  ds_state.m_state = kCarried;
  ds_state.m_nTargetRUID = 0;
  ds_state.m_stateTime = 0;
  ds_state.m_nCarrierTeam = team;
  ds_state.m_hCarrier = player;
  StateChanged();
}

// A stored time has passed when it is earlier than the session clock.
void DOBomb::Tick() {
  if (!IsADuplicationMaster()) return;
  switch (ds_state.m_state) {
    case kPlanted: TickPlanted(); break;
    case kExploded: TickExploded(); break;
    case kDropped: TickDropped(); break;
    default: break;
  }
}

void DOBomb::TickDropped() {
  if (!IsADuplicationMaster() || ds_state.m_state != kDropped) return;
  if (ds_state.m_stateTime >= ddl::SessionTimeNow()) return;
  ReturnHome();
  Announce(kEventReturned, Kit::DOHandle(), -1);
}

void DOBomb::TickPlanted() {
  if (!IsADuplicationMaster() || ds_state.m_state != kPlanted) return;
  if (ds_state.m_stateTime >= ddl::SessionTimeNow()) return;
  // A planter who is gone still makes it go off, for nobody.
  const Kit::DOHandle persona = ddl::PersonaOfPlayer(ds_state.m_hCarrier);
  const int8_t team = ds_state.m_nCarrierTeam;
  Kit::RMCContext call;
  call.SetFlag(kToEveryStation);
  CallRMCExplode(call, persona, ds_state.m_nTargetRUID);
  if (DOSession* session = ddl::CurrentSession()) {
    session->RecordScoreForBombExplosion(persona, static_cast<uint8_t>(team));
    session->AnnounceBombEvent(kEventExploded, persona, static_cast<uint8_t>(team));
  }
  ds_state.m_state = kExploded;
  ds_state.m_stateTime = ddl::ReturnTimeAfter(Seconds(s_hooks.afterExplosionSeconds));
  ds_state.m_countdown = 0;
  StateChanged();
}

void DOBomb::TickExploded() {
  if (!IsADuplicationMaster() || ds_state.m_state != kExploded) return;
  if (ds_state.m_stateTime >= ddl::SessionTimeNow()) return;
  ReturnHome();
}

bool DOBomb::CheckAsker(const char* call, const Kit::DOHandle& player, int8_t team) const {
  return ddl::AskerMayAct(call, *this, player, &team);
}

bool DOBomb::TargetWithinReach(const char* call, const Kit::DOHandle& player, uint16_t target) const {
  int32_t team = -1;
  float at[3];
  if (!TargetOf(target, team, at)) return ddl::Refuse(call, GetHandle(), "no such demolition target");
  NetPos3 pos;
  pos.Set(at[0], at[1], at[2]);
  const float reach = s_hooks.targetReach != nullptr ? s_hooks.targetReach(target) : 0.0f;
  if (!ddl::PlayerWithinReach(player, pos, reach)) return ddl::Refuse(call, GetHandle(), "the player is out of reach");
  return true;
}

void DOBomb::RMCAttemptPickup(Kit::DOHandle& player, int8_t team) {
  if (!CheckAsker(kPickup, player, team)) return;
  if (!CanPickup(player, team)) {
    ddl::Refuse(kPickup, GetHandle(), "the bomb cannot be picked up now");
    return;
  }
  const float reach = s_hooks.pickupReach != nullptr ? s_hooks.pickupReach() : 0.0f;
  if (!ddl::PlayerWithinReach(player, ds_state.m_pos, reach)) {
    ddl::Refuse(kPickup, GetHandle(), "the player is out of reach");
    return;
  }
  SetCarried(player, team);
  Announce(kEventTaken, player, team);
}

void DOBomb::RMCAttemptDrop(Kit::DOHandle& player, int8_t team, int16_t x, int16_t y, int16_t z) {
  if (!CheckAsker(kDrop, player, team)) return;
  // Every death asks; only the carrier's drops it.
  if (ds_state.m_state != kCarried || player != ds_state.m_hCarrier || team != ds_state.m_nCarrierTeam) return;
  ds_state.m_state = kDropped;
  ds_state.m_nCarrierTeam = -1;
  ds_state.m_hCarrier = Kit::DOHandle();
  ds_state.m_pos.x = x;
  ds_state.m_pos.y = y;
  ds_state.m_pos.z = z;
  ds_state.m_stateTime = ddl::ReturnTimeAfter(Seconds(s_hooks.dropReturnSeconds));
  StateChanged();
  Announce(kEventDropped, player, team);
}

void DOBomb::RMCAttemptDeploy(Kit::DOHandle& player, int8_t team, uint16_t targetRUID) {
  if (!CheckAsker(kDeploy, player, team)) return;
  if (!CanDeploy(player, team, targetRUID)) {
    ddl::Refuse(kDeploy, GetHandle(), "the bomb cannot be planted there");
    return;
  }
  if (!TargetWithinReach(kDeploy, player, targetRUID)) return;
  const DOSession* session = ddl::CurrentSession();
  const bool hot = session != nullptr && session->GetGameType() == ddl::kTypeHOT;
  ds_state.m_state = kPlanted;
  ds_state.m_nTargetRUID = targetRUID;
  if (hot)
    ds_state.m_stateTime = ddl::SessionTimeNow() + (ds_state.m_countdown > 0 ? ds_state.m_countdown : 0);
  else
    ds_state.m_stateTime = ddl::ReturnTimeAfter(Seconds(s_hooks.fuseSeconds));
  StateChanged();
  Announce(kEventPlanted, player, team);
}

void DOBomb::RMCAttemptDisarm(Kit::DOHandle& player, int8_t team) {
  if (!CheckAsker(kDisarm, player, team)) return;
  if (!CanDisarm(player, team)) {
    ddl::Refuse(kDisarm, GetHandle(), "the bomb cannot be defused now");
    return;
  }
  if (!TargetWithinReach(kDisarm, player, ds_state.m_nTargetRUID)) return;
  const DOSession* session = ddl::CurrentSession();
  if (session != nullptr && session->GetGameType() == ddl::kTypeHOT) {
    // What is left of the fuse waits for the next plant; none left is 1.
    const int64_t left = ds_state.m_stateTime - ddl::SessionTimeNow();
    const int32_t ms = left > 0 ? static_cast<int32_t>(left < 0x7FFFFFFF ? left : 0x7FFFFFFF) : 0;
    ds_state.m_countdown = ms != 0 ? ms : 1;
  }
  SetCarried(player, team);
  Announce(kEventDefused, player, team);
}

void DOBomb::RMCExplode(Kit::DOHandle& persona, uint16_t targetRUID) {
  const Kit::CallMethodOperation* op = Kit::CallMethodOperation::GetCurrent();
  if (op != nullptr && op->GetOrigin() != GetMasterStation().GetValue()) {
    ddl::Refuse(kExplode, GetHandle(), "not from the bomb's master");
    return;
  }
  if (s_hooks.explode != nullptr) s_hooks.explode(persona, targetRUID);
}
