// Another station's player as this station shows it: the avatar creature
// ("playeravatar") that stands where the player's object says, takes the
// shots of this station's player and reports them to the victim's station.
#pragma once
#include <cstdint>
#include <map>

#include "foundation/Vector.h"
#include "kit/ObjDup/DOHandle.h"
#include "world/creatures/Behavior.h"

namespace vrk {
class CollisionModel;
}
class IGOPlayer;
class AvatarMarkerModel;
class AvatarState;
class DOPlayer;

// The damage this station's player deals to one avatar, by damage type:
// the continuous kinds are gathered and sent as one hit once they pause
// (0.25 s) or have gathered for 0.5 s; a hit of another kind for the same
// type sends the gathered total first.
class HitAccumulator {
 public:
  using Send = void (*)(Kit::DOHandle victim, int32_t type, int32_t kind, const vrk::Vector3& at, float amount);
  HitAccumulator(Kit::DOHandle victim, Send send) : victim_(victim), send_(send) { ++s_live; }
  ~HitAccumulator() { --s_live; }
  HitAccumulator(const HitAccumulator&) = delete;
  HitAccumulator& operator=(const HitAccumulator&) = delete;
  // How many exist: every avatar owns one from its start to its end.
  static int32_t GetLiveCount() { return s_live; }
  // Amounts that are not positive finite numbers are dropped.
  void Add(int32_t type, int32_t kind, const vrk::Vector3& at, float amount);
  void Update(float dt);

 private:
  struct Entry {
    float total = 0.0f;
    int32_t kind = 0;
    vrk::Vector3 at;
    float age = 0.0f;
    float sinceLast = 0.0f;
  };
  void Flush(int32_t type, Entry& entry);

  static inline int32_t s_live = 0;
  Kit::DOHandle victim_;
  Send send_;
  std::map<int32_t, Entry> entries_;
};

class PlayerAvatar : public vrk::Behavior {
 public:
  // The creation record: the player object the avatar shows.
  struct Parameters;

  PlayerAvatar() = default;
  // What a shut-down avatar still owns goes with it.
  ~PlayerAvatar() override;

  vrk::String GetTypeName() const override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;

  // Damage types and kind that are gathered before they are sent.
  static bool IsContinuous(int32_t type, int32_t kind);

  // Registers "playeravatar" (1 when registered).
  static int Register();
  // IGOPlayer's driver while a session runs: the avatar born for the
  // player's clan and spawn loadout while the player is in play, away when
  // it is not; hidden (suspended) while the player sits unseen in a
  // vehicle.
  static void Drive(IGOPlayer& player, float dt);

 private:
  // Frees the hit accumulator and the collision model, each when held.
  void ReleaseOwned();
  void Process(float dt);
  bool TakeDamage(const vrk::CreatureMessage& message);

  // The marker: drawn (with the avatar) for the local player's friends.
  bool Draw();
  void UpdateMarker(const DOPlayer& player, float dt);

  Kit::DOHandle player_;
  HitAccumulator* hits_ = nullptr;
  AvatarMarkerModel* marker_ = nullptr;
  AvatarState* state_ = nullptr;  // plays the player's animations
  int32_t markerClan_ = -2;  // the clan the marker's colour is of (-2: none yet)
  uint16_t statesShown_ = 0;  // the body states (bit by state) the player's station has sent
  bool markerDrawn_ = false;
  vrk::CollisionModel* collision_ = nullptr;
  bool solid_ = true;
};
