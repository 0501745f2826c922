// Barbed wire ("barbedwire"): a static hazard that pierces and entangles
// the local player who touches it, at most once per configured interval.
// It does nothing per frame; it reacts only to contact reports.
#pragma once
#include <cstdint>

#include "world/creatures/Behavior.h"

namespace game {

struct BarbedWireTune {
  float damage = 0.0f;    // per hit
  float interval = 0.0f;  // least seconds between hits
};
static_assert(sizeof(BarbedWireTune) == 8);

class BarbedWire : public vrk::Behavior {
 public:
  // Collision category word of the wire (mask 0).
  static constexpr uint32_t kCategory = 0x480;

  vrk::String GetTypeName() const override;  // "barbedwire"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

  float GetLastHitTime() const { return lastHit_; }

 private:
  void ContactStep(const vrk::CreatureMessage& message);

  BarbedWireTune tune_;
  bool hasTune_ = false;
  float lastHit_ = 0.0f;
};

vrk::Behavior* BarbedWireFactory(vrk::Creature* owner);

}  // namespace game
