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

// The class record (40 bytes): capture radius, owning team, the team
// appearance lists (model parts, animation nodes; each a pointer and a
// count), the effect type names of team 0, team 1 and a neutral look, and
// the text id of the use prompt (null: none; read by the demolition base
// and the bomb). An older record of 36 bytes ends before the prompt.
struct TeamBaseRecord {
  float radius;
  int32_t team;
  console::Ptr32<const int32_t> appearanceParts;
  int32_t appearancePartCount;
  console::Ptr32<const int32_t> appearanceNodes;
  int32_t appearanceNodeCount;
  console::Ptr32<const char> effects[3];
  console::Ptr32<const char> promptText;
};
static_assert(sizeof(TeamBaseRecord) == 40);

// The record at p when its first 36 bytes, its lists, its effect names and
// its prompt text (where the record holds it) lie in the extent, its
// radius is a positive number and its team is 0 or 1; null (reported)
// otherwise, also for a record that ends inside the prompt's slot.
// promptText (when given) receives the text id or null.
const TeamBaseRecord* CheckTeamBaseRecord(const void* p, const vrk::RecordExtent& extent,
                                          const char** promptText = nullptr);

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
