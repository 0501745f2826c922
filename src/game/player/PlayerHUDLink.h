// What the player tells the HUD: where a hit came from, the revive prompt
// of a dying player, the crouch state of the weapon slots and the player's
// messages ("player_reloading"). The HUD
// installs the link; without one nothing is shown.
#pragma once
#include <cstdint>

#include "foundation/Symbol.h"
#include "foundation/Vector.h"

namespace vrk {
class Creature;
}

namespace game {

// The texts of the revive prompt, as names of the game's string table (or
// empty symbols).
struct RevivePrompt {
  vrk::Symbol text;
  vrk::Symbol title;
  vrk::Symbol body;
  vrk::Symbol icon;
};

class PlayerHUDLink {
 public:
  virtual ~PlayerHUDLink() = default;
  // A hit: the attacker (may be null) and the horizontal direction from its
  // source to the player, turned into the player's frame.
  virtual void ShowDamageDirection(vrk::Creature* attacker, const vrk::Vector3& direction) = 0;
  virtual void ShowRevivePrompt(const RevivePrompt& prompt) = 0;
  virtual void SetWeaponSlotState(int32_t slot, bool on) = 0;
  // A text id of the HUD's messages, shown in the HUD's message colour.
  virtual void ShowMessage(const vrk::Symbol& id) = 0;
  // The same in the given colour (a HUD without colours shows it plainly).
  virtual void ShowMessageInColour(const vrk::Symbol& id, const vrk::Vector4& /*colour*/) { ShowMessage(id); }
  // The lock markers of a lock-on weapon and the reticle's colour; a HUD
  // without them shows nothing.
  virtual void AddLockMarker(vrk::Creature*) {}
  virtual void RemoveLockMarker(vrk::Creature*) {}
  virtual void ClearLockMarkers() {}
  virtual void SetReticleColour(const vrk::Vector4&) {}
  // Shows or hides the biomod part of the HUD.
  virtual void SetBiomodsHidden(bool) {}
  // An upgrade was taken: health (true) or bio-energy capacity (false).
  virtual void FlashUpgrade(bool /*health*/) {}
  // A strong electromagnetic hit: the HUD's hit animation.
  virtual void PlayStrongEmpAnimation() {}
  // Where a bomb stuck on the player sits (a direction in its frame); a HUD
  // without the indicator shows nothing.
  virtual void ShowBombWarning(bool /*on*/, const vrk::Vector3& /*direction*/) {}
};

void SetPlayerHUDLink(PlayerHUDLink* link);
PlayerHUDLink* GetPlayerHUDLink();

}  // namespace game
