#include "game/player/PlayerHUDLink.h"

#include "game/objects/LocalPlayerWarnings.h"

namespace game {

namespace {
PlayerHUDLink* s_hud = nullptr;

// The objects' warnings reach the HUD installed here.
void BombWarning(bool on, const vrk::Vector3& direction) {
  if (s_hud != nullptr) s_hud->ShowBombWarning(on, direction);
}
void DamageDirection(const vrk::Vector3& direction) {
  if (s_hud != nullptr) s_hud->ShowDamageDirection(nullptr, direction);
}
const LocalPlayerWarnings kWarnings{&BombWarning, &DamageDirection};
}  // namespace

void SetPlayerHUDLink(PlayerHUDLink* link) {
  s_hud = link;
  SetLocalPlayerWarnings(link != nullptr ? &kWarnings : nullptr);
}
PlayerHUDLink* GetPlayerHUDLink() { return s_hud; }

}  // namespace game
