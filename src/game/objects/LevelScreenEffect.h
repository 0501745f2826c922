// Level screen effect ("mpfsfxhelper"): placed once in a multiplayer map, it
// makes the full-screen effect its parameters give for the session's game
// type the level's screen effect while it lives, and clears it when it
// goes. It does nothing per frame.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "world/creatures/Behavior.h"

namespace game {

// One entry per game type (0 dm, 1 tdm, 2 ctf, 3 at, 4 tat, 5 hnt, 6 dem,
// 7 stf, 8 hot).
struct LevelScreenEffectEntry {
  console::Ptr32<const char> path;  // full-screen effect, or none
  float weight = 0.0f;
};
static_assert(sizeof(LevelScreenEffectEntry) == 8);
inline constexpr int32_t kLevelScreenEffectGameTypes = 9;

// The session's game type in a networked game; installed by the networked
// game, none (game type 0) otherwise.
using GameTypeQuery = int32_t (*)();
void InstallGameTypeQuery(GameTypeQuery query);
GameTypeQuery GetGameTypeQuery();
int32_t CurrentGameType();

class LevelScreenEffect : public vrk::Behavior {
 public:
  void Initialise(const void* parameters) override;
  void Shutdown() override;
};

vrk::Behavior* LevelScreenEffectFactory(vrk::Creature* owner);

}  // namespace game
