// What the carried objectives (flags, the hunter token) look up on the
// station they run on: the session's clock, the session object, a
// player's persona and whether a player is within reach.
#pragma once
#include <cstdint>

#include "kit/ObjDup/DOHandle.h"

namespace Kit {
class DuplicatedObject;
}

class DOSession;
struct NetPos3;

namespace ddl {

// The session clock now (the datasets' time source).
int64_t SessionTimeNow();
// The session object held here; null before it arrives.
DOSession* CurrentSession();
// When a dropped objective goes home: now plus seconds. A delay that is not
// positive or is a day or more (a bad record) counts as none.
int64_t ReturnTimeAfter(float seconds);
// The persona of a player held here; null when either does not resolve.
Kit::DOHandle PersonaOfPlayer(Kit::DOHandle player);
// The player's networked position lies within reach of at; false for a
// player not held here. A reach that is not positive checks nothing.
bool PlayerWithinReach(const Kit::DOHandle& player, const NetPos3& at, float reach);
// A request to the objective, checked on its master: a request another
// station sent names a player that station masters (one run here, with no
// call being dispatched, is this station's own); with a team, the player's
// persona plays for it. A refusal is traced under call.
bool AskerMayAct(const char* call, const Kit::DuplicatedObject& objective, const Kit::DOHandle& player,
                 const int8_t* team);
// A call another station sent names a persona that station masters; one
// run here (no call being dispatched) is this station's own.
bool FromStationOfPersona(const Kit::DOHandle& persona);

}  // namespace ddl
