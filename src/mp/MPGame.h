// The multiplayer game: its rules object (made when the game is set up,
// after the spawn set-up), the spawn-point chooser and the player tags.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

class MPGame : public vrk::Singleton<MPGame> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  static void Init() { Create(); }
  static void Shutdown() { Destroy(); }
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
