// The devices players deploy (mines, riot walls, herf barbs) on this
// station while a session runs: the events their masters send reach the
// game here, an armed mine's master sets off its own mine when asked, and
// every station shows another station's devices by their avatars (the
// match data's classes) while they stand, and takes them away when they
// end. Installed with the networked-object manager.
#pragma once

namespace vrk {
class Creature;
}

class DOMine;
class IGORiotWall;
class IGOMine;
class IGOHerfBarb;

namespace Deployables {

void Install();
void Remove();

// The game objects' drivers: on a duplica, an active device has its
// avatar (born once, where the device stands) and an idle one has none;
// on the master, or once the object is gone, none. An armed mine's
// master is asked to set it off while the local player stands within the
// trigger radius of its avatar class's mine record (not of the owner's
// team in a team game).
void DriveRiotWall(IGORiotWall& wall, float dt);
void DriveMine(IGOMine& mine, float dt);
void DriveHerfBarb(IGOHerfBarb& barb, float dt);

// The player sets off the mine shown by avatar: it stands within the
// trigger radius of the mine record of the avatar's class, and is not of
// the mine owner's team in a team game.
bool SetsOff(const DOMine& mine, vrk::Creature* avatar, vrk::Creature* player);

}  // namespace Deployables
