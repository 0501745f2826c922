// A team's base in a networked "at" or "tat" match ("assaultbase"): a
// generator with health that the other team shoots down. It registers as
// its team's base with the session, whose base object keeps the health in
// percent for every station: the master's creature takes the hits and
// writes its health back; on the other stations the local player's hits
// go to the master and the creature follows the object. Outside a network
// game it is a target that takes no hits.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "game/objects/TeamTint.h"
#include "game/objects/UsePrompt.h"
#include "world/creatures/Behavior.h"
#include "foundation/WeakRef.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

// The class record (20 bytes): the base's full health, its team (0 or 1),
// its armour class, the class of its shield (null: none) and the text id
// of its use prompt (null: none). Older records end before the prompt (16
// bytes) or also before the shield's class (12 bytes).
struct AssaultBaseRecord {
  float maxHealth;
  int32_t team;
  int32_t armourClass;
  console::Ptr32<const char> shieldClass;
  console::Ptr32<const char> promptText;
};
static_assert(sizeof(AssaultBaseRecord) == 20);

// The record at p when its first 12 bytes lie in the extent, its health is
// above 0 and finite, its team 0 or 1, and its shield's class and prompt
// text (where the record holds them) names ended in the extent; null
// (reported) otherwise, also for a record that ends inside a slot.
// shieldClass and promptText (when given) receive the names or null.
const AssaultBaseRecord* CheckAssaultBaseRecord(const void* p, const vrk::RecordExtent& extent,
                                                const char** shieldClass = nullptr,
                                                const char** promptText = nullptr);

class AssaultBase : public vrk::Behavior {
 public:
  // Added to the creature's collision category: shots find it.
  static constexpr uint32_t kCategory = 0x100000;
  static constexpr int32_t kMapIcon = 52;
  // While the capture points shield the base ("tat").
  static constexpr int32_t kMapIconShielded = 53;
  // The damage type that never hurts a base.
  static constexpr int32_t kIgnoredDamageType = 7;

  vrk::String GetTypeName() const override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;

  int32_t GetTeam() const { return team_; }
  float GetHealth() const { return health_; }
  float GetMaxHealth() const { return maxHealth_; }
  // The health in whole percent, rounded up (a base with any health left
  // shows at least 1), at most 100.
  int32_t HealthPct() const;
  // 1 while the capture points shield the base, 0 when open, -1 before the
  // first network update.
  int32_t GetShieldState() const { return shieldState_; }
  // The shield's creature (null when the class names none).
  vrk::Creature* GetShield() const;
  const TeamTint& GetShieldTint() const { return tint_; }
  const UsePrompt& GetPrompt() const { return prompt_; }

 private:
  // The shield of the base's team from the capture points: on a change,
  // the map icon, the shield's tint and its collision follow, and the
  // local player inside a shield that returns is pushed out.
  void ApplyShield();
  void MakeShield(const char* className);
  bool TakeDamage(const vrk::CreatureMessage& message);
  void Lose(float amount);
  // The duplica's health follows the base object's percentage.
  void Follow();

  int32_t team_ = 0;
  int32_t armourClass_ = 0;
  float maxHealth_ = 1.0f;
  float health_ = 1.0f;
  int32_t shieldState_ = -1;
  bool registered_ = false;
  vrk::WeakRef shield_;
  TeamTint tint_;
  UsePrompt prompt_;
};

vrk::Behavior* AssaultBaseFactory(vrk::Creature* owner);

// The class record of a capture point (8 bytes): the seconds the
// multitool takes to capture it and the text id of its use prompt (null:
// none). An older record of 4 bytes ends before the prompt.
struct AssaultPointRecord {
  float captureSeconds;
  console::Ptr32<const char> promptText;
};
static_assert(sizeof(AssaultPointRecord) == 8);

// The record at p when its time lies in the extent and is finite and above
// 0, and its prompt text (where the record holds it) is a name ended in the
// extent; null (reported) otherwise, also for a record that ends inside the
// prompt's slot. promptText (when given) receives the text id or null.
const AssaultPointRecord* CheckAssaultPointRecord(const void* p, const vrk::RecordExtent& extent,
                                                  const char** promptText = nullptr);

// A capture point of a networked "tat" match ("assaultpoint"): the point
// registers with the session by its map index; the session's points
// object says which team holds it and whether it can be taken now. The
// local team captures it with the multitool (the point is in the
// multitool's use group) when it may; the point shows its owner's colour
// and, on the map, whether it is shielded. Outside a network game it only
// shows.
class AssaultPoint : public vrk::Behavior {
 public:
  static constexpr uint32_t kCategory = 0x100000;
  static constexpr int32_t kMapIconShielded = 55;
  static constexpr int32_t kMapIconOpen = 54;
  // The multitool's use group.
  static constexpr int kUseGroup = 22;

  vrk::String GetTypeName() const override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;

  uint16_t GetIndex() const { return index_; }
  int32_t GetOwnerTeam() const { return owner_; }
  bool IsShielded() const { return shielded_; }
  const UsePrompt& GetPrompt() const { return prompt_; }

 private:
  // From the points object: the owner and the shield, applied when they
  // changed (or when forced).
  void Refresh(bool force);

  const AssaultPointRecord* record_ = nullptr;
  uint16_t index_ = 0;
  int32_t owner_ = -1;
  bool shielded_ = true;
  bool registered_ = false;
  UsePrompt prompt_;
};

vrk::Behavior* AssaultPointFactory(vrk::Creature* owner);

}  // namespace game
