#include <cmath>

#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DORef.h"
#include "net/ddl/GameDDL.h"
#include "net/ddl/ObjectiveLookups.h"

namespace {

DOAssaultBase::Hooks s_hooks;

constexpr const char* kGetHit = "DOAssaultBase::RMCGetHit";

// A hit is one-way and reliable, to the master.
constexpr uint32_t kHitFlags = 0x400 | 0x40;

// The shield of a team from the capture points: in force only where the
// points are used ("tat").
bool Shielded(const DOAssaultPoints& points, int8_t team) {
  if (points.ds_used.m_type == 0 || team < 0 || team > 1) return false;
  return points.ds_state.m_generatorProtected[team] == 1;
}

}  // namespace

void DOAssaultBase::SetHooks(const Hooks& hooks) { s_hooks = hooks; }

bool DOAssaultBase::IsVulnerable(Kit::DOHandle attacker) const {
  if (attacker.IsNull()) return false;
  Kit::DORef personaRef(attacker);
  const DOPersona* persona = personaRef.As<DOPersona>();
  if (persona == nullptr || persona->ds_team.m_value == GetTeam()) return false;
  Kit::DORef pointsRef(Kit::g_hAssaultPoints.GetHandle());
  const DOAssaultPoints* points = pointsRef.As<DOAssaultPoints>();
  if (points == nullptr) return true;
  if (IsADuplicationMaster() && !points->IsADuplicationMaster()) return false;
  return !Shielded(*points, GetTeam());
}

bool DOAssaultBase::GetHit(float amount, Kit::DOHandle localPersona) {
  if (!IsVulnerable(localPersona)) return false;
  Kit::RMCContext call;
  call.SetFlag(kHitFlags);
  return CallRMCGetHit(call, amount, localPersona);
}

void DOAssaultBase::StateChanged() {
  ds_state.MarkChanged();
  RequestUpdate(&ds_state);
}

void DOAssaultBase::SetHealthPct(uint8_t pct) {
  if (!IsADuplicationMaster()) return;
  if (pct > 100) pct = 100;
  if (pct == ds_state.m_healthPct) return;
  if (pct == 0) ds_state.m_state = kDestroyed;
  ds_state.m_healthPct = pct;
  StateChanged();
  if (pct == 0 && s_hooks.scoreUpkeep != nullptr) s_hooks.scoreUpkeep();
}

void DOAssaultBase::Activate() {
  if (!IsADuplicationMaster()) return;
  ds_state.m_healthPct = 100;
  ds_state.m_state = kActive;
  StateChanged();
}

void DOAssaultBase::Deactivate() {
  if (!IsADuplicationMaster()) return;
  ds_state.m_state = kInactive;
  StateChanged();
}

void DOAssaultBase::RMCGetHit(float damage, Kit::DOHandle& attacker) {
  if (!ddl::OnMaster(kGetHit, *this)) return;
  if (!std::isfinite(damage) || damage < 0.0f) {
    ddl::Refuse(kGetHit, GetHandle(), "damage out of range");
    return;
  }
  Kit::DORef ref(attacker);
  if (attacker.IsNull() || ref.As<DOPersona>() == nullptr) {
    ddl::Refuse(kGetHit, GetHandle(), "the attacker is no persona");
    return;
  }
  // A station hits only in the name of its own persona.
  if (!ddl::FromStationOfPersona(attacker)) {
    ddl::Refuse(kGetHit, GetHandle(), "the attacker is not the calling station's");
    return;
  }
  // A base that is not standing takes no hits (the pause after a round).
  if (ds_state.m_state != kActive) {
    ddl::Refuse(kGetHit, GetHandle(), "the base is not active");
    return;
  }
  if (!IsVulnerable(attacker)) {
    ddl::Refuse(kGetHit, GetHandle(), "the attacker may not hurt this base");
    return;
  }
  if (s_hooks.hit != nullptr) s_hooks.hit(*this, damage, attacker);
}
