#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DORef.h"
#include "net/ddl/GameDDL.h"
#include "net/ddl/ObjectiveLookups.h"

namespace {

DOHunterToken::Hooks s_hooks;

constexpr const char* kPickup = "DOHunterToken::RMCAttemptPickup";
constexpr const char* kDrop = "DOHunterToken::RMCAttemptDrop";

}  // namespace

void DOHunterToken::SetHooks(const Hooks& hooks) { s_hooks = hooks; }

DOHunterToken::DOHunterToken() { request_.SetFlag(ddl::kRequestContextFlags); }

int DOHunterToken::AttemptPickup(Kit::DOHandle localPlayer) {
  if (ds_state.m_state != kAtHome && ds_state.m_state != kDropped) return kNotAllowed;
  if (!ddl::ReadyForRequest(request_)) return kBusy;
  CallRMCAttemptPickup(request_, localPlayer);
  return kSent;
}

int DOHunterToken::AttemptDrop(Kit::DOHandle player, const float position[3]) {
  if (!ddl::ReadyForRequest(request_)) return kBusy;
  CallRMCAttemptDrop(request_, player, ddl::ToInt16(position[0]), ddl::ToInt16(position[1]),
                     ddl::ToInt16(position[2]));
  return kSent;
}

void DOHunterToken::StateChanged() {
  ds_state.MarkChanged();
  RequestUpdate(&ds_state);
}

void DOHunterToken::Tick() {
  if (!IsADuplicationMaster() || ds_state.m_state != kDropped) return;
  if (ds_state.m_returnTime >= ddl::SessionTimeNow()) return;
  ReturnHome();
  if (DOSession* session = ddl::CurrentSession()) session->AnnounceHunterTokenEvent(kEventReset, Kit::DOHandle());
}

void DOHunterToken::ReturnHome() {
  if (!IsADuplicationMaster()) return;
  float home[3] = {0.0f, 0.0f, 0.0f};
  if (s_hooks.homePosition == nullptr || !s_hooks.homePosition(home)) home[0] = home[1] = home[2] = 0.0f;
  ds_state.m_state = kAtHome;
  ds_state.m_hCarrier = Kit::DOHandle();
  ds_state.m_pos.Set(home[0], home[1], home[2]);
  StateChanged();
}

void DOHunterToken::Reset() {
  if (!IsADuplicationMaster()) return;
  ds_state.m_state = kInactive;
  ds_state.m_hCarrier = Kit::DOHandle();
  StateChanged();
}

bool DOHunterToken::CheckAsker(const char* call, const Kit::DOHandle& player) const {
  return ddl::AskerMayAct(call, *this, player, nullptr);
}

// Anybody within reach may take the token from its home or from the
// ground.
void DOHunterToken::RMCAttemptPickup(Kit::DOHandle& player) {
  if (!CheckAsker(kPickup, player)) return;
  if (!ds_state.m_hCarrier.IsNull()) return;  // taken already: the first request won
  if (ds_state.m_state != kAtHome && ds_state.m_state != kDropped) return;
  const float reach = s_hooks.pickupReach != nullptr ? s_hooks.pickupReach() : 0.0f;
  if (!ddl::PlayerWithinReach(player, ds_state.m_pos, reach)) {
    ddl::Refuse(kPickup, GetHandle(), "the player is out of reach");
    return;
  }
  ds_state.m_state = kCarried;
  ds_state.m_hCarrier = player;
  StateChanged();
  const Kit::DOHandle persona = ddl::PersonaOfPlayer(player);
  if (DOSession* session = ddl::CurrentSession(); session != nullptr && !persona.IsNull())
    session->AnnounceHunterTokenEvent(kEventTaken, persona);
}

void DOHunterToken::RMCAttemptDrop(Kit::DOHandle& player, int16_t x, int16_t y, int16_t z) {
  if (!CheckAsker(kDrop, player)) return;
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
    session->AnnounceHunterTokenEvent(kEventDropped, persona);
}
