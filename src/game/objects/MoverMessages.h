// The engine messages that physical objects exchange: the physical
// properties query, impulses and the impact notice of player avatars
// (sent with SendGameMessage, game/objects/GameMessages.h).
#pragma once
#include <cfloat>
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Matrix.h"
#include "foundation/Vector.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"

namespace game {

// 0x3000F: a physical object answers its world matrix, its mass and its
// inverse inertia; the mass stays the largest float when nobody answers,
// which reads as immovable.
struct PhysicalPropertiesQuery {
  static constexpr uint32_t kId = vrk::kMsgFloatQuery;
  static constexpr int32_t kMode = 0;
  console::Ptr32<const vrk::Matrix> matrix;
  float mass = FLT_MAX;
  console::Ptr32<const vrk::Matrix> inverseInertia;
};
static_assert(sizeof(PhysicalPropertiesQuery) == 12);

// 0x30013: an impulse at a world point; with remember set the receiver
// keeps the source among its pushers until its next move.
struct ImpulseMessage {
  static constexpr uint32_t kId = 0x30013;
  static constexpr int32_t kMode = 0;
  vrk::Vector4 impulse;
  vrk::Vector4 point;
  console::Ptr32<vrk::Creature> source;
  uint8_t remember = 0;
};

// 0x30020: a vehicle ran into a player avatar at this speed.
struct ImpactNotice {
  static constexpr uint32_t kId = 0x30020;
  static constexpr int32_t kMode = 0;
  float mph = 0.0f;
  vrk::Vector4 point;
  console::Ptr32<vrk::Creature> other;
};

}  // namespace game
