// The game's creature list: the game's side of the creatures (players,
// vehicles, pick-ups), stepped with the scaled step.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

class GameCreatureList : public vrk::Singleton<GameCreatureList> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemCreature;
  float GetTime() const { return time_; }

 private:
  friend void UpdateGameCreatureList(float dt);
  float time_ = 0.0f;
};

inline void CreateGameCreatureList() { GameCreatureList::Create(); }
inline void DestroyGameCreatureList() { GameCreatureList::Destroy(); }
inline void UpdateGameCreatureList(float dt) {
  if (GameCreatureList* list = GameCreatureList::Get()) list->time_ += dt;
}
