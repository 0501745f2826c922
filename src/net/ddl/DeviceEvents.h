// What the deployed devices (mines, riot walls, herf barbs, drone swarms)
// hand the game of the station they run on, and the check their events
// share. The game
// installs the hooks while a session runs; without one an event does
// nothing.
#pragma once
#include <cstdint>

#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DOHandle.h"
#include "net/ddl/DDLSupport.h"

namespace Kit {
class DuplicatedObject;
}

namespace ddl {

struct DeviceHooks {
  // On a duplica: the device's master ended it (a death, an explosion at a
  // position in world units, a disarm).
  void (*died)(Kit::DOHandle device) = nullptr;
  void (*exploded)(Kit::DOHandle device, const float position[3]) = nullptr;
  void (*disarmed)(Kit::DOHandle device) = nullptr;
  // On a duplica: the barb zapped a player.
  void (*zapped)(Kit::DOHandle barb, Kit::DOHandle target) = nullptr;
  // On the master: an armed mine was asked to go off.
  void (*detonate)(Kit::DOHandle mine) = nullptr;
};
void SetDeviceHooks(const DeviceHooks& hooks);
const DeviceHooks& GetDeviceHooks();

// An event only the device's master sends: refused (traced under call) on
// the master itself and when another station sent it.
bool FromMaster(const char* call, const Kit::DuplicatedObject& device);

// A one-way event from the device's master to its duplicas.
void ToDuplicas(Kit::RMCContext& call);

// A device's end (an explosion, a disarm, a death) to its duplicas, then
// its cleared state: the event goes first on the same ordered link, so a
// duplica still shows the device (its avatar) when the event arrives.
// send makes the call on the context it is handed; clear idles the device.
template <class Send, class Clear>
void EndForDuplicas(Send&& send, Clear&& clear) {
  Kit::RMCContext call;
  ToDuplicas(call);
  send(call);
  clear();
}

// A mine's or projectile's duplicas hear where it went off, then it is
// cleared.
template <class Device>
void ExplodeForDuplicas(Device& device, const float position[3]) {
  NetPos3 point;
  point.Set(position[0], position[1], position[2]);
  EndForDuplicas([&](Kit::RMCContext& call) { device.CallRMCExplode(call, point); }, [&] { device.Clear(); });
}

// Its duplicas hear of the disarm before it is cleared.
template <class Device>
void DisarmForDuplicas(Device& device) {
  EndForDuplicas([&](Kit::RMCContext& call) { device.CallRMCDisarm(call); }, [&] { device.Clear(); });
}

// A riot wall's, herf barb's or drone swarm's duplicas hear of its death
// before it goes inactive.
template <class Device>
void DieForDuplicas(Device& device) {
  EndForDuplicas([&](Kit::RMCContext& call) { device.CallRMCDie(call); }, [&] { device.Deactivate(); });
}

}  // namespace ddl
