// Vehicle claims: per vehicle (keyed by the vehicle creature's name) the
// creature that claimed it last and whether the claim is still active. A
// driver that left stays the claimant until it is more than 60 units away;
// a displaced claimant can be told (0x7005F).
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/Symbol.h"
#include "foundation/WeakRef.h"

namespace vrk {
class Creature;
}

namespace game {

inline constexpr uint32_t kClaimLostMessageId = 0x7005F;

class CreatureNameMap {
 public:
  static constexpr float kForgetDistance = 60.0f;
  struct Entry {
    vrk::Creature* vehicle = nullptr;
    uint8_t claimed = 0;
    vrk::WeakRef claimant;
  };

  static CreatureNameMap* Create();
  static void Destroy();
  static CreatureNameMap* Get();

  // Adds an unclaimed entry for the vehicle (the game code that records
  // vehicles in the map; the multiplayer game adds none).
  void Add(vrk::Creature* vehicle);
  void Claim(vrk::Creature* vehicle, vrk::Creature* claimant, bool notify);
  void Release(vrk::Creature* vehicle, vrk::Creature* claimant);
  int32_t Remove(vrk::Creature* vehicle);
  void Update();

  const Entry* Find(vrk::Creature* vehicle) const;
  uint32_t GetCount() const { return static_cast<uint32_t>(entries_.size()); }

 private:
  vrk::Map<vrk::Symbol, Entry, vrk::SymbolIndexLess> entries_;
};

}  // namespace game
