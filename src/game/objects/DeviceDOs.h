// The networked twins of the devices a player places: a proximity mine, a
// riot wall and a herf barb each publish their state on a DO of their
// class when they were made for one. The DOs come from pools the network
// game fills; the objects hand them back through the installed
// DeviceNetwork. Setters store what the datasets carry, quantised as sent,
// and mark the dataset; a remote call is queued for the transport (without
// a session nothing takes it, and the queue keeps only the newest calls).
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

// A remote call made on a DO: its method name, a position (three 16-bit
// integers) and a target handle where the method carries them.
struct RemoteCall {
  const char* method = nullptr;
  int16_t position[3] = {0, 0, 0};
  Kit::DOHandle target = 0;
};

// The calls a DO made that a transport has not taken yet.
class RemoteCallQueue {
 public:
  static constexpr size_t kCapacity = 8;
  void Add(const RemoteCall& call);
  const std::vector<RemoteCall>& Calls() const { return calls_; }
  void Clear() { calls_.clear(); }

 private:
  std::vector<RemoteCall> calls_;
};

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

class DOMine : public game::NetObject {
 public:
  enum State : uint8_t { kIdle = 0, kArmed = 1 };
  static const game::NetObjectClass& Class();
  DOMine() : NetObject(Class()) {}

  void Deploy(const DevicePlacement& placement);
  void Disarm();
  void Explode(const vrk::Vector3& position);
  void Reset();

  uint8_t GetState() const { return state_; }
  const DevicePlacement& GetPlacement() const { return placement_; }
  game::DataSetMark dsState;
  RemoteCallQueue calls;

 private:
  uint8_t state_ = kIdle;
  DevicePlacement placement_;
};

class DORiotWall : public game::NetObject {
 public:
  enum State : uint8_t { kRemoved = 0, kPlaced = 1, kDeployed = 2 };
  static const game::NetObjectClass& Class();
  DORiotWall() : NetObject(Class()) {}

  // Value 1 publishes the deployed state, any other the placed one.
  void Deploy(int32_t value, const vrk::Vector3& position, int32_t team);
  void Die();
  void Remove();

  uint8_t GetState() const { return state_; }
  int32_t GetTeam() const { return team_; }
  const int16_t* GetPosition() const { return position_; }
  game::DataSetMark dsState;
  RemoteCallQueue calls;

 private:
  uint8_t state_ = kRemoved;
  int32_t team_ = 0;
  int16_t position_[3] = {0, 0, 0};
};

class DOHerfBarb : public game::NetObject {
 public:
  static const game::NetObjectClass& Class();
  DOHerfBarb() : NetObject(Class()) {}

  void Activate(const DevicePlacement& placement);
  void Die();
  void ZapTarget(Kit::DOHandle target);
  void Reset();

  bool IsActive() const { return active_; }
  const DevicePlacement& GetPlacement() const { return placement_; }
  game::DataSetMark dsState;
  RemoteCallQueue calls;

 private:
  bool active_ = false;
  DevicePlacement placement_;
};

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
