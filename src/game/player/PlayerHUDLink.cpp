#include "game/player/PlayerHUDLink.h"

namespace game {

namespace {
PlayerHUDLink* s_hud = nullptr;
}

void SetPlayerHUDLink(PlayerHUDLink* link) { s_hud = link; }
PlayerHUDLink* GetPlayerHUDLink() { return s_hud; }

}  // namespace game
