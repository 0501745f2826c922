// The devices players deploy (mines, riot walls, herf barbs) on this
// station while a session runs: the events their masters send reach the
// game here, an armed mine's master sets off its own mine when asked, and
// every station shows another station's devices by their avatars (the
// match data's classes) while they stand, and takes them away when they
// end. Installed with the networked-object manager.
#pragma once

class IGORiotWall;
class IGOMine;
class IGOHerfBarb;

namespace Deployables {

void Install();
void Remove();

// The game objects' drivers: on a duplica, an active device has its
// avatar (born once, where the device stands) and an idle one has none;
// on the master, or once the object is gone, none.
void DriveRiotWall(IGORiotWall& wall, float dt);
void DriveMine(IGOMine& mine, float dt);
void DriveHerfBarb(IGOHerfBarb& barb, float dt);

}  // namespace Deployables
