// A scripted stand-in for another player, placed in sample levels so that a
// third-person puppet can be watched without a session: its creature is the
// body of a puppet of its class's descriptor. It runs round the place it
// starts at with its first listed weapon, firing every other second; on
// every other lap it stops, turns in place and shows the storm and slow
// time.
#pragma once
#include <memory>

#include "foundation/Vector.h"
#include "world/creatures/Behavior.h"

namespace game {

class PlayerPuppet;

class PuppetStandIn : public vrk::Behavior {
 public:
  // The lap's radius and time.
  static constexpr float kRadius = 6.0f;
  static constexpr float kLapSeconds = 8.0f;

  PuppetStandIn();
  ~PuppetStandIn() override;
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;

  const PlayerPuppet* GetPuppet() const { return puppet_.get(); }

 private:
  void Step(float dt);

  std::unique_ptr<PlayerPuppet> puppet_;
  vrk::Vector4 centre_;
  float clock_ = 0.0f;
};

vrk::Behavior* PuppetStandInFactory(vrk::Creature* owner);
// Registers the stand-in as "puppetstandin"; how many names it registered.
int RegisterPuppetStandIn();

}  // namespace game
