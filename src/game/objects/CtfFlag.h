// The flag of a networked flag match ("ctfflag"): the avatar the flag's
// game object gives birth to. It stays out of collision and asks the local
// player to pick the flag up while the player stands strictly inside its
// radius (the class record has a team base's layout: its radius). Where
// the flag lies or who carries it is the game object's to say.
#pragma once
#include <cstdint>

#include "world/creatures/Behavior.h"
#include "world/regions/ResourceRef.h"

namespace game {

struct TeamBaseRecord;

class CtfFlag : public vrk::Behavior {
 public:
  // The creation record: the flag's object and its team.
  struct Parameters : vrk::BehaviorParameters {
    uint32_t handle = 0;
    int32_t team = 0;
  };

  vrk::String GetTypeName() const override;
  void Initialise(const void* parameters) override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;

  int32_t GetTeam() const { return team_; }
  // Whether the point lies strictly inside the pick-up radius.
  bool InReach(const vrk::Vector4& point) const;

 private:
  void Update();

  const TeamBaseRecord* record_ = nullptr;
  int32_t team_ = 0;
};

vrk::Behavior* CtfFlagFactory(vrk::Creature* owner);

}  // namespace game
