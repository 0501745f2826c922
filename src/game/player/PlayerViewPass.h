// The player's first-person render pass. While the player sees through its
// own camera, the world's cells leave out the player creature (the
// first-person arms) and its first-person weapon model; after the world the
// pass draws them over it, with the depth cleared so that a wall the player
// stands against never cuts them, and then the close-up effects.
#pragma once
#include <cstdint>

class PS2RenderDevice;

namespace vrk {
class Creature;
}

namespace game {

class PlayerBehavior;

// First-person: on foot, the active camera is the player's view anchor; in
// a vehicle seat, the seat is enclosed, or its second flag is set and the
// camera is the anchor.
bool IsFirstPersonView(const PlayerBehavior& player);
// The local player when it is in the world and sees first-person, else null.
PlayerBehavior* FirstPersonPlayer();
// What the pass draws, in order: the player creature, then the view model
// unless it is out of the world; nothing while scoped through the player's
// own camera. The count written to out.
int32_t CollectPlayerViewModels(PlayerBehavior& player, vrk::Creature* out[2]);
// The cells' draw filter: false for the first-person player's creature and
// view model, which the pass draws.
bool DrawsInWorldCells(const vrk::Creature& creature);
// The pass: the player's scene of no cells seen from the main camera with
// its view record (depth clear), the player's models drawn after it, then
// the close-up effects. Nothing unless FirstPersonPlayer() answers.
void RenderPlayerView(PS2RenderDevice* device);
// Installs the filter on the cells and the pass in the game's frame (and
// removes both with false).
void InstallPlayerViewPass(bool on = true);

}  // namespace game
