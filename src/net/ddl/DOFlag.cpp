#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DORef.h"
#include "net/ddl/GameDDL.h"
#include "net/ddl/ObjectiveLookups.h"

namespace {

DOFlag::Hooks s_hooks;

constexpr const char* kPickup = "DOFlag::RMCAttemptPickup";
constexpr const char* kCapture = "DOFlag::RMCAttemptCapture";
constexpr const char* kDrop = "DOFlag::RMCAttemptDrop";

uint8_t Byte(int8_t v) { return static_cast<uint8_t>(v); }

}  // namespace

void DOFlag::SetHooks(const Hooks& hooks) { s_hooks = hooks; }

DOFlag::DOFlag() { request_.SetFlag(ddl::kRequestContextFlags); }

int DOFlag::AttemptPickup(Kit::DOHandle localPlayer, int8_t localTeam) {
  const int8_t state = ds_state.m_state;
  if (!((state == kAtHome && localTeam != GetTeam()) || state == kDropped)) return kNotAllowed;
  if (!ddl::ReadyForRequest(request_)) return kBusy;
  CallRMCAttemptPickup(request_, localPlayer, localTeam);
  return kSent;
}

int DOFlag::AttemptCapture(Kit::DOHandle player, int8_t team) {
  if (!CanCapture(player, team)) return kNotAllowed;
  if (!ddl::ReadyForRequest(request_)) return kBusy;
  CallRMCAttemptCapture(request_, player, team);
  return kSent;
}

int DOFlag::AttemptDrop(Kit::DOHandle player, int8_t team, const float position[3]) {
  if (team == GetTeam()) return kOwnTeam;
  if (!ddl::ReadyForRequest(request_)) return kBusy;
  CallRMCAttemptDrop(request_, player, team, ddl::ToInt16(position[0]), ddl::ToInt16(position[1]),
                     ddl::ToInt16(position[2]));
  return kSent;
}

bool DOFlag::CanCapture(Kit::DOHandle player, int8_t team) const {
  // Only the two teams score, in every game type.
  if (team != 0 && team != 1) return false;
  if (team == GetTeam() || ds_state.m_state != kCarried) return false;
  if (player.IsNull() || player != ds_state.m_hCarrier) return false;
  const DOSession* session = ddl::CurrentSession();
  if (session == nullptr) return false;
  if (session->GetGameType() != ddl::kTypeCTF) return true;
  // In "ctf" the capturing team's own flag must be at home.
  Kit::DORef own((team == 0 ? Kit::g_hFlagTeam0 : Kit::g_hFlagTeam1).GetHandle());
  const DOFlag* flag = own.As<DOFlag>();
  return flag != nullptr && flag->ds_state.m_state == kAtHome;
}

void DOFlag::StateChanged() {
  ds_state.MarkChanged();
  RequestUpdate(&ds_state);
}

void DOFlag::Tick() {
  if (!IsADuplicationMaster() || ds_state.m_state != kDropped) return;
  if (ds_state.m_returnTime >= ddl::SessionTimeNow()) return;
  ReturnHome();
  if (DOSession* session = ddl::CurrentSession())
    session->AnnounceFlagEvent(kEventReset, Byte(GetTeam()), Kit::DOHandle(), Byte(GetTeam()));
}

void DOFlag::SetHome(const float position[3]) {
  if (!IsADuplicationMaster()) return;
  ds_homePos.m_value.Set(position[0], position[1], position[2]);
  ds_homePos.MarkChanged();
  RequestUpdate(&ds_homePos);
  ReturnHome();
}

void DOFlag::ReturnHome() {
  if (!IsADuplicationMaster()) return;
  ds_state.m_state = kAtHome;
  ds_state.m_pos = ds_homePos.m_value;
  ds_state.m_hCarrier = Kit::DOHandle();
  StateChanged();
}

void DOFlag::Reset() {
  if (!IsADuplicationMaster()) return;
  ds_state.m_state = kInactive;
  ds_state.m_hCarrier = Kit::DOHandle();
  StateChanged();
}

bool DOFlag::CheckAsker(const char* call, const Kit::DOHandle& player, int8_t team) const {
  return ddl::AskerMayAct(call, *this, player, &team);
}

void DOFlag::RMCAttemptPickup(Kit::DOHandle& player, int8_t team) {
  if (!CheckAsker(kPickup, player, team)) return;
  if (!ds_state.m_hCarrier.IsNull()) return;  // taken already: the first request won
  const int8_t state = ds_state.m_state;
  const Kit::DOHandle persona = ddl::PersonaOfPlayer(player);
  DOSession* session = ddl::CurrentSession();
  const bool acts = (state == kDropped) || (state == kAtHome && team != GetTeam());
  const float reach = s_hooks.pickupReach != nullptr ? s_hooks.pickupReach() : 0.0f;
  if (acts && !ddl::PlayerWithinReach(player, ds_state.m_pos, reach)) {
    ddl::Refuse(kPickup, GetHandle(), "the player is out of reach");
    return;
  }
  if (state == kDropped && team == GetTeam()) {
    ReturnHome();
    if (session != nullptr && !persona.IsNull())
      session->AnnounceFlagEvent(kEventReturned, Byte(GetTeam()), persona, Byte(GetTeam()));
    return;
  }
  if (!acts) return;
  ds_state.m_state = kCarried;
  ds_state.m_hCarrier = player;
  StateChanged();
  if (session != nullptr && !persona.IsNull()) session->AnnounceFlagEvent(kEventTaken, Byte(GetTeam()), persona, Byte(team));
}

void DOFlag::RMCAttemptCapture(Kit::DOHandle& player, int8_t team) {
  if (!CheckAsker(kCapture, player, team)) return;
  if (!CanCapture(player, team)) return;
  ReturnHome();
  DOSession* session = ddl::CurrentSession();
  if (session == nullptr) return;
  const Kit::DOHandle persona = ddl::PersonaOfPlayer(player);
  session->RecordScoreForFlagCapture(Byte(GetTeam()), persona, Byte(team));
  session->AnnounceFlagEvent(kEventCaptured, Byte(GetTeam()), persona, Byte(team));
}

void DOFlag::RMCAttemptDrop(Kit::DOHandle& player, int8_t team, int16_t x, int16_t y, int16_t z) {
  if (!CheckAsker(kDrop, player, team)) return;
  if (player != ds_state.m_hCarrier) return;
  const float seconds = s_hooks.returnSeconds != nullptr ? s_hooks.returnSeconds() : 0.0f;
  ds_state.m_state = kDropped;
  ds_state.m_hCarrier = Kit::DOHandle();
  ds_state.m_pos.x = x;
  ds_state.m_pos.y = y;
  ds_state.m_pos.z = z;
  ds_state.m_returnTime = ddl::ReturnTimeAfter(seconds);
  StateChanged();
  const Kit::DOHandle persona = ddl::PersonaOfPlayer(player);
  if (DOSession* session = ddl::CurrentSession(); session != nullptr && !persona.IsNull())
    session->AnnounceFlagEvent(kEventDropped, Byte(GetTeam()), persona, Byte(team));
}
