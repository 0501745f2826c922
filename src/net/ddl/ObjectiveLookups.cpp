#include "net/ddl/ObjectiveLookups.h"

#include "kit/Core/DataSetTimeSource.h"
#include "kit/ObjDup/DORef.h"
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

}  // namespace ddl
