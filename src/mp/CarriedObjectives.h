// The carried objectives on this station while a session runs: the flags'
// game objects are driven here, and the flag objects learn the match
// data's return delay. Installed with the networked-object manager.
#pragma once

class IGOFlag;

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

}  // namespace CarriedObjectives
