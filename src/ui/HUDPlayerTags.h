// The HUD's player-tag display ("hudplayertagsgroup", the multiplayer
// program's): each frame, every tag of the tag table that is shown (timer
// above 0) and names a creature is asked the player-list query; every
// entry of the answer (head position, persona handle) gets a tag marker
// where the game camera sees that position, at (x - 320, 240 - y) of the
// 640 x 480 screen, up to the display's maximum. A position behind the
// camera gets no marker.
//
// Record (64 bytes): maximum tags (32-bit, at most kMaxTags taken), the
// marker's model item record (56 bytes, at 4), reserved.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "ui/HUDTargets.h"
#include "ui/UIElement.h"
#include "ui/UIModelItem.h"
#include "ui/UIRecord.h"

namespace vrk {
class Creature;
}

// The player-list query (multiplayer message 0xA0000, dispatch mode 0):
// each player avatar that gets it appends its head position and persona
// handle; appends past the capacity are dropped.
struct PlayerListQuery {
  static constexpr uint32_t kMessageId = 0xA0000;
  static constexpr uint32_t kCapacity = 32;
  struct Entry {
    vrk::Vector3 head;
    uint32_t persona = 0;
  };
  bool Append(const vrk::Vector3& head, uint32_t persona);
  uint32_t count = 0;
  Entry entries[kCapacity];
};

// What the display reads: the tag table and the game camera (Project),
// installed by the program that keeps them.
class HUDPlayerTagSource : public HUDProjector {
 public:
  virtual int32_t GetTagCount() const = 0;
  // Tag i: the creature it names (null: none) and its timer.
  virtual vrk::Creature* GetTag(int32_t i, float& timer) const = 0;
  // Sends creature the player-list query; the answer is in query.
  virtual void Ask(vrk::Creature* creature, PlayerListQuery& query) const;

  static void Install(HUDPlayerTagSource* source);
  static HUDPlayerTagSource* Get();
};

class HUDPlayerTagsGroup : public UIContainer {
 public:
  static constexpr uint32_t kRecordSize = 64;
  static constexpr uint32_t kMaxTags = 16;

  explicit HUDPlayerTagsGroup(const UIRecord& record);
  bool Load(UIPackage* package) override;
  void Update(float seconds) override;

  uint32_t GetPlacedCount() const { return placed_; }
  // Marker j's place and persona (j below the placed count).
  vrk::Vector3 GetPlacedPosition(uint32_t j) const;
  uint32_t GetPlacedPersona(uint32_t j) const { return j < placed_ ? personas_[j] : 0; }

 private:
  void Place(const PlayerListQuery& answer, const HUDPlayerTagSource& source);

  UIRecord record_;
  uint32_t maximum_ = 0;
  uint32_t placed_ = 0;
  uint32_t personas_[kMaxTags] = {};
  UIModelItem* markers_[kMaxTags] = {};
};

// Registers "hudplayertagsgroup" (the multiplayer program does, at its
// game start); whether it was new.
bool RegisterPlayerTagsGroupType();
