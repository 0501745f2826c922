// The devices players deploy (drone swarms, mines, riot walls, herf barbs)
// on this station while a session runs: every station shows another
// station's devices by their avatars (the match data's classes, with the
// behaviours of mp/DeviceAvatars) while they are active, the events their
// masters send reach those avatars, and an armed mine's master sets off
// its own mine when asked. Installed with the networked-object manager.
#pragma once

class IGOAttackDrones;
class IGORiotWall;
class IGOMine;
class IGOHerfBarb;

namespace Deployables {

void Install();
void Remove();

// The game objects' drivers: on a duplica, an active device has its
// avatar (born once, where the device is) and an idle one has none; on
// the master, or once the object is gone, none.
void DriveAttackDrones(IGOAttackDrones& drones, float dt);
void DriveRiotWall(IGORiotWall& wall, float dt);
void DriveMine(IGOMine& mine, float dt);
void DriveHerfBarb(IGOHerfBarb& barb, float dt);

}  // namespace Deployables
