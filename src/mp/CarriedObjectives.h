// The carried objectives on this station while a session runs: the flags'
// and the hunter token's game objects are driven here, and the objects
// learn the match data's return delays (and the token its home).
// Installed with the networked-object manager.
#pragma once

class IGOFlag;
class IGOHunterToken;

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

}  // namespace CarriedObjectives
