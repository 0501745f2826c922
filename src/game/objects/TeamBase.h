// The team base ("teambase"): where a player who carries the enemy flag
// scores it in a networked flag match. It shows its effect in its team's
// look, keeps its map icon up to date for the local player, answers the
// allegiance query, and asks the enemy flag to be captured while the local
// player stands strictly inside its radius. Outside a network game it is a
// decoration: its effect and map icon, no per-tick pass.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "world/creatures/Behavior.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {
class EffectInstance;
}

namespace game {

// The class record (36 bytes): capture radius, owning team, the team
// appearance lists (model parts, animation nodes; each a pointer and a
// count), and the effect type names of team 0, team 1 and a neutral look.
struct TeamBaseRecord {
  float radius;
  int32_t team;
  console::Ptr32<const int32_t> appearanceParts;
  int32_t appearancePartCount;
  console::Ptr32<const int32_t> appearanceNodes;
  int32_t appearanceNodeCount;
  console::Ptr32<const char> effects[3];
};
static_assert(sizeof(TeamBaseRecord) == 36);

// The record at p when it, its lists and its effect names lie in the
// extent; null (reported) otherwise.
const TeamBaseRecord* CheckTeamBaseRecord(const void* p, const vrk::RecordExtent& extent);

class TeamBase : public vrk::Behavior {
 public:
  static constexpr int32_t kMapIcon = 0x40;
  // The own base's icon while the local player carries the enemy flag.
  static constexpr int32_t kMapIconCarrying = 100;

  ~TeamBase() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  int32_t GetTeam() const { return team_; }
  const vrk::EffectInstance* GetEffect() const { return effect_; }
  // Whether the point lies strictly inside the capture radius.
  bool InCaptureRange(const vrk::Vector4& point) const;

 private:
  void StartEffect(int32_t look);
  void Update();

  const TeamBaseRecord* record_ = nullptr;
  int32_t team_ = 0;
  vrk::EffectInstance* effect_ = nullptr;
};

vrk::Behavior* TeamBaseFactory(vrk::Creature* owner);

}  // namespace game
