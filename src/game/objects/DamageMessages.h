// The records of hits and game events: the damage message's DamageInfo, the
// push and stun messages, the GameEvent that objects raise when something
// noteworthy happens to them, and the destroyed notification. Each is the
// payload of a creature message (the id and dispatch mode travel in the
// CreatureMessage itself); counted creature handles are weak references
// that the record releases when it goes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"

namespace vrk {
class Creature;
}

namespace game {

// A counted creature handle: a weak reference taken from the creature (its
// handle made on first use); null for no creature.
vrk::WeakRef CountedHandle(vrk::Creature* creature);
vrk::Creature* HandleCreature(const vrk::WeakRef& handle);

// Damage (0x70036, mode 0).
struct DamageInfo {
  static constexpr uint32_t kId = 0x70036;
  static constexpr int32_t kMode = 0;
  // The reply word of a shield that absorbed the whole hit.
  static constexpr uint32_t kReplyShieldAbsorbed = 30;
  // Result codes receivers write.
  static constexpr int32_t kResultTaken = 2;
  static constexpr int32_t kResultKilledTarget = 4;

  int32_t type = 0;
  float amount = 0.0f;  // health points before the receiver's armour
  vrk::Vector4 hitPosition;
  vrk::WeakRef attacker;
  uint32_t networkIdentity = 0;  // 0 for level hazards
  vrk::WeakRef second;           // the projectile or device
  int32_t hitPart = 0;
  console::Ptr32<vrk::Vector3> origin;
  console::Ptr32<vrk::Vector3> shieldNormal;
  uint32_t reply = 0;
  uint8_t flag = 0;
  uint8_t senderFlag = 0;
  uint8_t secondSenderFlag = 1;
  int32_t result = 0;
  int32_t sourceId = 0;  // the sender's callback argument (the weapon id), 0 without one
  uint32_t networkIdentityCopy = 0;
};
static_assert(offsetof(DamageInfo, hitPosition) == 16 && offsetof(DamageInfo, attacker) == 32 &&
              offsetof(DamageInfo, reply) == 56 && offsetof(DamageInfo, result) == 64 &&
              offsetof(DamageInfo, sourceId) == 68 && offsetof(DamageInfo, networkIdentityCopy) == 72 &&
              sizeof(DamageInfo) == 80);

// Push (0x7003F): the pushing creature.
struct PushMessage {
  static constexpr uint32_t kId = 0x7003F;
  static constexpr int32_t kMode = 0;
  console::Ptr32<vrk::Creature> pusher;
};
// Stun (0x70040): seconds, then an int32 set to 1.
struct StunMessage {
  static constexpr uint32_t kId = 0x70040;
  static constexpr int32_t kMode = 0;
  float seconds = 0.0f;
  int32_t flag = 1;
};

// A game event (0x7004F, mode 0): built on the stack, delivered to one
// creature or to broadcast group 4, destroyed with its handles and name.
struct GameEvent {
  static constexpr uint32_t kId = 0x7004F;
  static constexpr int32_t kMode = 0;
  static constexpr int32_t kCategoryDestroyed = 8;
  static constexpr int32_t kKindDestroyed = 3;
  static constexpr int32_t kKindPlayerDied = 1;
  static constexpr int32_t kKindDamagingLanding = 19;
  // A footstep someone may hear.
  static constexpr int32_t kKindNoise = 17;

  GameEvent() = default;
  // About creature, at its position.
  GameEvent(vrk::Creature* about, int32_t category_, int32_t kind_);

  vrk::WeakRef creature;
  vrk::Vector4 position;
  int32_t category = 0;
  int32_t kind = 0;
  vrk::WeakRef cause;
  vrk::WeakRef third;
  vrk::Symbol name;
};
static_assert(offsetof(GameEvent, position) == 16 && offsetof(GameEvent, category) == 32 &&
              offsetof(GameEvent, name) == 48);

// Destroyed notification (0x70095, mode 1, to broadcast group 5).
struct DestroyedNotification {
  static constexpr uint32_t kId = 0x70095;
  static constexpr int32_t kMode = 1;
  console::Ptr32<vrk::Creature> creature;
  vrk::Symbol name;
};

}  // namespace game
