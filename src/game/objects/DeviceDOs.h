// The devices a player places (a proximity mine, a riot wall, a herf
// barb) and their networked objects: a device made for one tells the
// installed DeviceNetwork of its life, which the network game passes to
// the DO of its pool, and gives the DO back there when it ends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Vector.h"
#include "game/objects/NetObjects.h"

namespace vrk {
class Creature;
}

namespace game {

struct AttachmentRecord;

// Half away from zero to a signed 16-bit integer (clamped).
int16_t QuantisePosition(float value);
// An angle in radians to a signed byte of 1/256 turns (angle x 256 / 2pi),
// half away from zero, wrapped.
int8_t QuantiseAngle(float radians);

// Where a placed device sits: the host's DO handle (0: in the world), the
// position relative to it, the relative angles, node and attachment kind.
struct DevicePlacement {
  Kit::DOHandle host = 0;
  int16_t position[3] = {0, 0, 0};
  int8_t rotation[3] = {0, 0, 0};
  int32_t node = 0;
  int32_t kind = 0;
};
// The placement of an attachment record, its parent named by handle.
DevicePlacement PlacementOf(const AttachmentRecord& attachment, Kit::DOHandle host);

// What the network game does for the devices: the DO handle of a creature
// (0 for none), and the pools the DOs go back to. Without it the devices
// know no handles and give nothing back.
struct DeviceNetwork {
  Kit::DOHandle (*creatureHandle)(vrk::Creature* creature) = nullptr;
  void (*releaseMine)(Kit::DOHandle handle) = nullptr;
  void (*releaseRiotWall)(Kit::DOHandle handle) = nullptr;
  void (*releaseHerfBarb)(Kit::DOHandle handle) = nullptr;
  // A riot wall's networked object, mastered here: deployed standing for a
  // team at a place and yaw (radians), killed (its duplicas are told) or
  // taken down without a word.
  void (*deployRiotWall)(Kit::DOHandle handle, const vrk::Vector3& position, int32_t team, float yaw) = nullptr;
  void (*killRiotWall)(Kit::DOHandle handle) = nullptr;
  void (*deactivateRiotWall)(Kit::DOHandle handle) = nullptr;
  // A mine's networked object, mastered here: armed where it was placed,
  // exploded at a position (its duplicas are told), disarmed (told too) or
  // cleared without a word.
  void (*armMine)(Kit::DOHandle handle, const DevicePlacement& placement) = nullptr;
  void (*explodeMine)(Kit::DOHandle handle, const vrk::Vector3& position) = nullptr;
  void (*disarmMine)(Kit::DOHandle handle) = nullptr;
  void (*clearMine)(Kit::DOHandle handle) = nullptr;
  // A herf barb's networked object, mastered here: attached where it
  // struck, killed (its duplicas are told), deactivated without a word, or
  // zapping a networked creature (its DO handle).
  void (*attachHerfBarb)(Kit::DOHandle handle, const DevicePlacement& placement) = nullptr;
  void (*killHerfBarb)(Kit::DOHandle handle) = nullptr;
  void (*deactivateHerfBarb)(Kit::DOHandle handle) = nullptr;
  void (*zapHerfBarbTarget)(Kit::DOHandle handle, Kit::DOHandle target) = nullptr;
};
void SetDeviceNetwork(const DeviceNetwork* network);
Kit::DOHandle DeviceHandleOf(vrk::Creature* creature);

// The creatures bound to device DOs (at most kMaxBoundDevices): a mine,
// wall or barb is found by its handle while it lives.
inline constexpr size_t kMaxBoundDevices = 64;
bool BindDeviceCreature(Kit::DOHandle handle, vrk::Creature* creature);
void UnbindDevice(Kit::DOHandle handle);
vrk::Creature* FindDeviceCreature(Kit::DOHandle handle);

// Unbinds the handle and gives it back to its pool (release may be null).
void ReturnDevice(Kit::DOHandle& handle, void (*release)(Kit::DOHandle));
const DeviceNetwork* GetDeviceNetwork();

}  // namespace game
