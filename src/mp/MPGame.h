// The multiplayer game: its rules object (made when the game is set up,
// after the spawn set-up), the spawn-point chooser and the player tags.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/UTF8String.h"
#include "mp/MPGameData.h"

class MPGame : public vrk::Singleton<MPGame> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  static void Init() { Create(); }
  static void Shutdown() { Destroy(); }

  // The designer record "mpgame", loaded at game start (tune data is up):
  // a record that is found replaces the one held, and the map list and the
  // tint table are rebuilt from it; without one both stay as they were.
  static void LoadGameData();
  // Game shutdown: the map list and the record go.
  static void UnloadGameData();
  // The record, or null (none loaded, or one too short or naming text
  // outside itself: reported at load).
  static const MPGameData* GetGameData();
  // A name of the record (null when unset).
  static const char* GetGameDataText(const MPName& name);
  static const MPMapList* GetMapList();
  static vrk::UTF8String GetMapDisplayName(uint32_t mapId);
  // Tint of clan index (-1: neutral).
  static const MPColour& GetClanTint(int32_t clan);
  // Tint of a team: in a session a team (not -1) is first turned into its
  // clan.
  static const MPColour& GetTeamTint(int32_t team);
};

// The spawn set-up: where players may enter a map.
void InitSpawnSetUp();
void ShutdownSpawnSetUp();
bool IsSpawnSetUp();

class SpawnPointChooser : public vrk::Singleton<SpawnPointChooser> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
};

// The tags shown over other players, stepped with the scaled step.
class PlayerTags : public vrk::Singleton<PlayerTags> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemPlayer;
  static void Update(float dt) {
    if (PlayerTags* tags = Get()) tags->time_ += dt;
  }
  float GetTime() const { return time_; }

 private:
  float time_ = 0.0f;
};
