// The area zapper: a periodic search for one hostile creature near a
// zapping object (a herf barb, a thrown zapping mine) that, when it can be
// seen, takes the zapper's damage. Herf barbs and mine payloads share it.
//
// Parameter record (20 bytes, inside the owner's tune record): damage
// amount, damage type, second amount (always ElectroMagnetic), search
// radius, interval in seconds between searches.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/WeakRef.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {
class Creature;
}

namespace game {

class GameCallback;
struct BehaviorFxDesc;

// Whether the arc variants a zapping object draws may be read: none, or
// count variants in the extent (a negative count is reported).
bool ArcVariantsFit(const console::Ptr32<const BehaviorFxDesc>& arcs, int32_t count, const vrk::RecordExtent& extent,
                    const char* reader);

struct AreaZapperParams {
  float amount;  // 0 or less: none of the record's type
  int32_t type;
  float electroMagneticAmount;  // 0 or less: none
  float radius;
  float interval;
};
static_assert(sizeof(AreaZapperParams) == 20);

class AreaZapper {
 public:
  // Broadcast group searched outside a network game (in one, the local
  // team's group).
  static constexpr int kSearchGroup = 18;
  // Creatures considered per search at most.
  static constexpr int kMaxCandidates = 32;

  // Countdown 0 (the first update searches), no target, no damage source.
  AreaZapper(vrk::Creature* creature, const AreaZapperParams* params, vrk::Creature* spared, int32_t teamGroup);
  ~AreaZapper();
  AreaZapper(const AreaZapper&) = delete;
  AreaZapper& operator=(const AreaZapper&) = delete;

  // Hits this zapper lands are reported to a callback of weapon kind.
  void SetDamageSource(int32_t kind, uint8_t flag);
  // True when a target was damaged during this call; GetTarget then names it.
  bool Update(float dt);

  vrk::Creature* GetTarget() const { return target_; }
  float GetCountdown() const { return countdown_; }
  void SetCountdown(float countdown) { countdown_ = countdown; }

 private:
  // Hostile, not spared, not identifying as 16-19.
  bool IsCandidate(vrk::Creature* creature) const;
  void Damage(vrk::Creature* target, int32_t type, float amount);

  vrk::Creature* creature_;
  const AreaZapperParams* params_;
  vrk::WeakRef spared_;
  int32_t teamGroup_;
  float countdown_ = 0.0f;
  vrk::Creature* target_ = nullptr;
  GameCallback* source_ = nullptr;
};

}  // namespace game
