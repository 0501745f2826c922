#include "net/ddl/ObjectiveLookups.h"

#include "kit/Core/DataSetTimeSource.h"
#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DORef.h"
#include "net/ddl/DDLSupport.h"
#include "net/ddl/GameDDL.h"

namespace ddl {

int64_t SessionTimeNow() { return Kit::DataSetTimeSource::GetTime().GetValue(); }

int64_t ReturnTimeAfter(float seconds) {
  const int64_t delayMs = seconds > 0.0f && seconds < 86400.0f ? static_cast<int64_t>(seconds * 1000.0f) : 0;
  return SessionTimeNow() + delayMs;
}

DOSession* CurrentSession() {
  Kit::DORef ref(Kit::g_hSession.GetHandle());
  return ref.As<DOSession>();
}

Kit::DOHandle PersonaOfPlayer(Kit::DOHandle player) {
  if (player.IsNull()) return Kit::DOHandle();
  Kit::DORef ref(player);
  const DOPlayer* p = ref.As<DOPlayer>();
  if (p == nullptr) return Kit::DOHandle();
  Kit::DORef persona(p->ds_persona.m_hPersona);
  return persona.As<DOPersona>() != nullptr ? p->ds_persona.m_hPersona : Kit::DOHandle();
}

bool PlayerWithinReach(const Kit::DOHandle& player, const NetPos3& at, float reach) {
  if (!(reach > 0.0f)) return true;
  Kit::DORef ref(player);
  const DOPlayer* p = ref.As<DOPlayer>();
  if (p == nullptr) return false;
  float d2 = 0.0f;
  const int16_t target[3] = {at.x, at.y, at.z};
  for (int i = 0; i < 3; ++i) {
    const float d = static_cast<float>(p->ds_pos.m_values[i]) - static_cast<float>(target[i]);
    d2 += d * d;
  }
  return d2 <= reach * reach;
}

bool AskerMayAct(const char* call, const Kit::DuplicatedObject& objective, const Kit::DOHandle& player,
                 const int8_t* team) {
  if (!OnMaster(call, objective)) return false;
  if (player.IsNull()) return Refuse(call, objective.GetHandle(), "no player");
  Kit::DORef ref(player);
  const DOPlayer* p = ref.As<DOPlayer>();
  if (p == nullptr) return Refuse(call, objective.GetHandle(), "not a player here");
  const Kit::CallMethodOperation* op = Kit::CallMethodOperation::GetCurrent();
  if (op != nullptr && p->GetMasterStation().GetValue() != op->GetOrigin())
    return Refuse(call, objective.GetHandle(), "not the calling station's player");
  if (team == nullptr) return true;
  Kit::DORef personaRef(p->ds_persona.m_hPersona);
  const DOPersona* persona = personaRef.As<DOPersona>();
  if (persona == nullptr || persona->ds_team.m_value != *team)
    return Refuse(call, objective.GetHandle(), "not the player's team");
  return true;
}

bool FromStationOfPersona(const Kit::DOHandle& persona) {
  const Kit::CallMethodOperation* op = Kit::CallMethodOperation::GetCurrent();
  if (op == nullptr) return true;
  Kit::DORef ref(persona);
  const DOPersona* p = ref.As<DOPersona>();
  return p != nullptr && p->GetMasterStation().GetValue() == op->GetOrigin();
}

}  // namespace ddl
