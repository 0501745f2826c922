// The avatars of the carried objectives of a networked match: the flag
// ("ctfflag"), the hunter token ("huntertoken") and the bomb ("bomb"), born by their game
// objects. Each stays out of collision and asks the local player to pick
// it up while the player stands strictly inside its radius (the class
// record has a team base's layout: its radius). Where the objective lies
// or who carries it is the game object's to say.
#pragma once
#include <cstdint>

#include "game/objects/UsePrompt.h"
#include "world/creatures/Behavior.h"
#include "world/regions/ResourceRef.h"

namespace game {

struct TeamBaseRecord;

class CarriedObjectiveAvatar : public vrk::Behavior {
 public:
  void Initialise(const void* parameters) override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  // Whether the point lies strictly inside the pick-up radius.
  bool InReach(const vrk::Vector4& point) const;
  // The pick-up radius (0 without a record).
  float GetRadius() const;

 protected:
  // The local player stands within reach: ask it to pick this up.
  virtual void AskPickup(vrk::Creature& player) = 0;
  // The text id of the class's use prompt (null: none).
  const char* PromptText() const { return promptText_; }

 private:
  const TeamBaseRecord* record_ = nullptr;
  const char* promptText_ = nullptr;
};

class CtfFlag : public CarriedObjectiveAvatar {
 public:
  // The creation record: the flag's object and its team.
  struct Parameters : vrk::BehaviorParameters {
    uint32_t handle = 0;
    int32_t team = 0;
  };

  vrk::String GetTypeName() const override;
  void Initialise(const void* parameters) override;
  int32_t GetTeam() const { return team_; }

 private:
  void AskPickup(vrk::Creature& player) override;
  int32_t team_ = 0;
};

class HunterToken : public CarriedObjectiveAvatar {
 public:
  vrk::String GetTypeName() const override;

 private:
  void AskPickup(vrk::Creature& player) override;
};

// The bomb also shows on the map (carried or planted, or waiting to be
// taken), answers whether its carrier's team is the local one, and shows
// its use prompt while it waits to be taken (at home or dropped).
class BombAvatar : public CarriedObjectiveAvatar {
 public:
  static constexpr int32_t kMapIconHeld = 65;  // carried or planted
  static constexpr int32_t kMapIconFree = 61;

  vrk::String GetTypeName() const override;
  void Initialise(const void* parameters) override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Shutdown() override;
  const UsePrompt& GetPrompt() const { return prompt_; }

 private:
  void AskPickup(vrk::Creature& player) override;
  UsePrompt prompt_;
};

vrk::Behavior* CtfFlagFactory(vrk::Creature* owner);
vrk::Behavior* HunterTokenFactory(vrk::Creature* owner);
vrk::Behavior* BombAvatarFactory(vrk::Creature* owner);

}  // namespace game
