// Creature messages: everything that happens to a creature from outside
// reaches it as a CreatureMessage, delivered synchronously by
// Creature::SendMessage. The id is class << 16 | number; the payload is a
// record that lives on the sender's stack for the duration of the call and
// may be written in place (queries answer through it).
#pragma once
#include <cfloat>
#include <cstdint>

#include "foundation/Vector.h"

namespace vrk {

struct CreatureMessage {
  // Dispatch modes: offered from the deepest active behaviour back to the
  // head until one handles it, or given to every active behaviour. Any
  // other mode reaches no behaviour.
  static constexpr int32_t kModeTargeted = 0;
  static constexpr int32_t kModeAll = 1;

  // Message classes: the engine's own messages, the game's, and plain
  // numbers that game code sends.
  static constexpr uint16_t kClassPlain = 0;
  static constexpr uint16_t kClassEngine = 3;
  static constexpr uint16_t kClassGame = 7;

  static constexpr uint32_t MakeId(uint16_t cls, uint16_t number) { return (uint32_t{cls} << 16) | number; }

  CreatureMessage() = default;
  CreatureMessage(uint32_t id, int32_t mode_, void* payload_ = nullptr)
      : number(static_cast<uint16_t>(id & 0xFFFF)),
        messageClass(static_cast<uint16_t>(id >> 16)),
        mode(mode_),
        payload(payload_) {}

  uint32_t GetId() const { return MakeId(messageClass, number); }
  bool IsEngineMessage() const { return messageClass == kClassEngine; }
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

// Engine message ids (class 3) that the engine sends, handles or names.
// Further class-3 ids belong to game code (actor controls of cinematics
// 0x30027-0x3002C, script queries 0x30024 and 0x30026, game signals 0x30004,
// 0x3000B, 0x3000D, 0x30011, 0x30013, 0x3001E-0x30020).
inline constexpr uint32_t kMsgEvent = 0x30000;            // animation and render event record
inline constexpr uint32_t kMsgTextEvent = 0x30001;        // animation text event
inline constexpr uint32_t kMsgEnable = 0x30002;           // one byte: enable switch
inline constexpr uint32_t kMsgActorQuery = 0x30003;       // cinematic actor query
inline constexpr uint32_t kMsgSetMatrix = 0x30005;        // pointer to a 4x4 matrix
inline constexpr uint32_t kMsgNodeVelocity = 0x30006;     // node velocity query
inline constexpr uint32_t kMsgNodeMatrix = 0x30007;       // node matrix query
inline constexpr uint32_t kMsgIntPost = 0x30008;          // two integers
inline constexpr uint32_t kMsgValuePost = 0x30009;        // a pointer
inline constexpr uint32_t kMsgDraw = 0x3000A;             // renderer: draw (draw hook)
inline constexpr uint32_t kMsgEndOfTick = 0x3000C;        // step (float)
inline constexpr uint32_t kMsgMotionQuery = 0x3000E;      // position, orientation, velocities
inline constexpr uint32_t kMsgFloatQuery = 0x3000F;       // float result, initially the largest float
inline constexpr uint32_t kMsgOutOfWorld = 0x30012;       // byte: out of world
inline constexpr uint32_t kMsgReset = 0x30015;            // ResetPayload or none
inline constexpr uint32_t kMsgSceneRebuilt = 0x30017;     // broadcast after a scene reset
inline constexpr uint32_t kMsgResumed = 0x30018;
inline constexpr uint32_t kMsgSuspended = 0x30019;
inline constexpr uint32_t kMsgSceneResetting = 0x3001A;   // integer: the scene is about to be reset
inline constexpr uint32_t kMsgProcess = 0x3001B;          // step (float)
inline constexpr uint32_t kMsgFindAnimation = 0x3001C;    // animation name, result reference
inline constexpr uint32_t kMsgDestroyingAll = 0x3001D;    // broadcast: every creature is about to go
inline constexpr uint32_t kMsgPathTrack = 0x30021;        // path track description
inline constexpr uint32_t kMsgValueTrack = 0x30022;       // value track description
inline constexpr uint32_t kMsgLabelText = 0x30025;        // String that receives a label's text

// A plain-number message of game code: the creature is killed.
inline constexpr uint32_t kMsgKill = 4;

// Payload of the out-of-world message: the new out-of-world state.
struct OutOfWorldPayload {
  uint8_t outOfWorld = 0;
};

// Payload of the motion query: the handler fills in where the creature is
// and how it moves, and answers 1.
struct MotionQueryPayload {
  Vector4 position;
  Vector4 orientation;
  Vector4 linearVelocity;
  Vector4 angularVelocity;
};

// Payload of the float query: handlers lower the result; it starts at the
// largest float so that an unanswered query reads as "none".
struct FloatQueryPayload {
  float result = FLT_MAX;
};

// Payload of the reset message. With replace set, the creature's instance
// parameters are taken from source before the behaviours are made anew. A
// reset without a payload keeps the parameters.
struct ResetPayload {
  uint8_t replace = 0;
  const void* source = nullptr;
};

}  // namespace vrk
