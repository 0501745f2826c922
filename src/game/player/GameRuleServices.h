// What the player and its weapons ask of the multiplayer game rules and the
// session: whether a networked game runs and the networked handle of a
// creature. The multiplayer program installs its rules; until then (and in
// the single-player program) the answers are those of no session.
#pragma once
#include <cstdint>

namespace vrk {
class Creature;
}

namespace game {

class GameRuleServices {
 public:
  virtual ~GameRuleServices() = default;
  virtual bool IsNetworkedGame() const { return false; }
  // The creature's networked handle; 0 for none.
  virtual uint32_t NetHandleOf(vrk::Creature*) const { return 0; }
};

// Installs the rules (null: back to no session).
void SetGameRuleServices(GameRuleServices* services);
// The installed rules, or those of no session.
GameRuleServices& GetGameRuleServices();
// Whether services are installed.
bool HasGameRuleServices();

}  // namespace game
