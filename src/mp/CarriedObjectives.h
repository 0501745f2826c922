// The carried objectives on this station while a session runs: the flags',
// the hunter token's and the bomb's game objects are driven here, and the
// objects learn the match data's return delays (the token its home, the
// bomb its fuse, spawn points and targets).
// Installed with the networked-object manager.
#pragma once
#include <cstdint>

#include "kit/ObjDup/DOHandle.h"

class IGOFlag;
class IGOHunterToken;
class IGOBomb;

namespace CarriedObjectives {

void Install();
void Remove();

// IGOFlag's driver. On the flag's master: an inactive flag goes to its
// team's flag home while the round runs (once the map has one), a flag
// whose carrier is gone goes home, a dropped flag whose time is up goes
// home. On every station: the avatar, born for the flag's team, lies
// where the flag lies and follows its carrier (parked and suspended while
// the carrier is not shown here); an inactive flag has none.
void DriveFlag(IGOFlag& flag, float dt);
// IGOHunterToken's driver. On the token's master: an inactive token goes
// home (the hunter base, or the origin) while the round runs, a token whose
// carrier is gone goes home, a dropped token whose time is up goes home. On
// every station: the avatar lies where the token lies; a carried or
// inactive token has none.
void DriveHunterToken(IGOHunterToken& token, float dt);

// IGOBomb's driver. On the bomb's master in "dem" and "hot": an inactive
// bomb goes to a spawn point while the round runs (once the map has one),
// a bomb whose carrier is gone goes home, then the timed steps (a planted
// bomb goes off, an exploded or long-dropped one goes home). On every
// station: the avatar lies at its spawn point, on its carrier, where it
// was dropped or on the base it is planted at (parked and suspended while
// that is not shown here); an inactive or exploded bomb has none.
void DriveBomb(IGOBomb& bomb, float dt);
// The countdown line while the bomb is exploded, r seconds before its time
// is up, the second last announced being lastSecond: the voice event of the
// second (7, 5, 4, 3, 2 or 1, when r lies in the half second up to it and
// that second is below lastSecond), or -1 for none; second is set to the
// announced one.
int32_t BombCountdownEvent(double r, int32_t lastSecond, int32_t& second);
// The detonation on this station: logged with the planter's persona and
// the target, which the demolition base's map id names; the base stops
// colliding until the bomb has left it.
void ExplodeBomb(IGOBomb& bomb, Kit::DOHandle persona, uint16_t target);

}  // namespace CarriedObjectives
