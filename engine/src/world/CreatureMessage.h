// Creature messages: everything that happens to a creature from outside
// reaches it as a CreatureMessage, delivered synchronously by
// Creature::SendMessage. The id is class << 16 | number; the payload is a
// record that lives on the sender's stack for the duration of the call and
// may be written in place (queries answer through it).
#pragma once
#include <cstdint>

namespace vrk {

struct CreatureMessage {
  // Dispatch modes: offered from the deepest active behaviour back to the
  // head until one handles it, or given to every active behaviour.
  static constexpr int32_t kModeTargeted = 0;
  static constexpr int32_t kModeAll = 1;

  CreatureMessage() = default;
  CreatureMessage(uint32_t id, int32_t mode_, void* payload_ = nullptr)
      : number(static_cast<uint16_t>(id & 0xFFFF)),
        messageClass(static_cast<uint16_t>(id >> 16)),
        mode(mode_),
        payload(payload_) {}

  uint32_t GetId() const { return (uint32_t{messageClass} << 16) | number; }
  // The payload as a record of type T (null when there is none).
  template <class T>
  T* Payload() const {
    return static_cast<T*>(payload);
  }
  // The time step that process and end-of-tick messages carry.
  float GetStep() const { return payload ? *static_cast<const float*>(payload) : 0.0f; }

  uint16_t number = 0;
  uint16_t messageClass = 0;  // 3 engine, 7 game, 0 plain numbers
  int32_t mode = kModeTargeted;
  void* payload = nullptr;
};

// Engine message ids (class 3) used by the creature code and the script
// natives.
inline constexpr uint32_t kMsgSetMatrix = 0x30005;
inline constexpr uint32_t kMsgDraw = 0x3000A;
inline constexpr uint32_t kMsgEndOfTick = 0x3000C;
inline constexpr uint32_t kMsgMotionQuery = 0x3000E;
inline constexpr uint32_t kMsgOutOfWorld = 0x30012;
inline constexpr uint32_t kMsgReset = 0x30015;
inline constexpr uint32_t kMsgResumed = 0x30018;
inline constexpr uint32_t kMsgSuspended = 0x30019;
inline constexpr uint32_t kMsgProcess = 0x3001B;
inline constexpr uint32_t kMsgFindAnimation = 0x3001C;
inline constexpr uint32_t kMsgPathTrack = 0x30021;
inline constexpr uint32_t kMsgKill = 4;

}  // namespace vrk
