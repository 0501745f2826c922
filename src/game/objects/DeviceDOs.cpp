#include "game/objects/DeviceDOs.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/WeakRef.h"
#include "game/objects/AttachmentFollower.h"
#include "world/creatures/Creature.h"

namespace game {

namespace {

constexpr float kTwoPi = 6.28318530718f;

const DeviceNetwork* s_network = nullptr;

std::vector<std::pair<Kit::DOHandle, vrk::WeakRef>>& Bound() {
  static std::vector<std::pair<Kit::DOHandle, vrk::WeakRef>> bound;
  return bound;
}

}  // namespace

int16_t QuantisePosition(float value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int16_t>(std::clamp(std::round(value), -32768.0f, 32767.0f));
}

int8_t QuantiseAngle(float radians) {
  if (!std::isfinite(radians)) return 0;
  const long steps = std::lround(radians * 256.0f / kTwoPi);
  return static_cast<int8_t>(static_cast<uint8_t>(steps & 0xFF));
}

DevicePlacement PlacementOf(const AttachmentRecord& attachment, Kit::DOHandle host) {
  DevicePlacement p;
  p.host = host;
  const float position[3] = {attachment.position.x, attachment.position.y, attachment.position.z};
  const float angles[3] = {attachment.orientation.x, attachment.orientation.y, attachment.orientation.z};
  for (int i = 0; i < 3; ++i) {
    p.position[i] = QuantisePosition(position[i]);
    p.rotation[i] = QuantiseAngle(angles[i]);
  }
  p.node = attachment.node;
  p.kind = attachment.kind;
  return p;
}

// ---- the network game's side ----

void SetDeviceNetwork(const DeviceNetwork* network) { s_network = network; }
const DeviceNetwork* GetDeviceNetwork() { return s_network; }

Kit::DOHandle DeviceHandleOf(vrk::Creature* creature) {
  if (creature == nullptr || s_network == nullptr || s_network->creatureHandle == nullptr) return 0;
  return s_network->creatureHandle(creature);
}

bool BindDeviceCreature(Kit::DOHandle handle, vrk::Creature* creature) {
  if (handle == 0 || creature == nullptr) return false;
  auto& bound = Bound();
  std::erase_if(bound, [](const auto& entry) { return entry.second.GetRaw() == nullptr; });
  for (auto& entry : bound) {
    if (entry.first != handle) continue;
    entry.second = creature->GetWeakRef();
    return true;
  }
  if (bound.size() >= kMaxBoundDevices) return false;
  bound.emplace_back(handle, creature->GetWeakRef());
  return true;
}

void UnbindDevice(Kit::DOHandle handle) {
  std::erase_if(Bound(), [handle](const auto& entry) { return entry.first == handle; });
}

vrk::Creature* FindDeviceCreature(Kit::DOHandle handle) {
  for (const auto& entry : Bound()) {
    if (entry.first == handle) return entry.second.Get<vrk::Creature>();
  }
  return nullptr;
}

void ReturnDevice(Kit::DOHandle& handle, void (*release)(Kit::DOHandle)) {
  if (handle == 0) return;
  UnbindDevice(handle);
  if (release != nullptr) release(handle);
  handle = 0;
}

}  // namespace game
