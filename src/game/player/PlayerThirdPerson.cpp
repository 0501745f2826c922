#include "game/player/PlayerThirdPerson.h"

#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerViewPass.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"

namespace game {

namespace {

ThirdPersonBodyFactory s_factory = nullptr;

}  // namespace

void SetThirdPersonBodyFactory(ThirdPersonBodyFactory factory) { s_factory = factory; }
ThirdPersonBodyFactory GetThirdPersonBodyFactory() { return s_factory; }

void CreateLocalPuppet(PlayerBehavior& player) {
  // The old body goes before the new one is made at the player.
  player.Data().localPuppet.reset();
  if (s_factory != nullptr) player.Data().localPuppet = s_factory(player);
}

void DestroyLocalPuppet(PlayerBehavior& player) { player.Data().localPuppet.reset(); }

void UpdateLocalPuppet(PlayerBehavior& player, float dt) {
  if (ThirdPersonBody* body = player.Data().localPuppet.get()) body->Update(player, dt);
}

bool IsPuppetVisible(const PlayerBehavior& player) {
  const PlayerData& data = player.Data();
  const bool seated = data.vehicleSeat.Get<vrk::Creature>() != nullptr || data.seatCreature.Get<vrk::Creature>() != nullptr;
  // On foot without a camera nothing shows it.
  if (!seated && vrk::GetActiveCameraCreature() == nullptr) return false;
  return !IsFirstPersonView(player);
}

}  // namespace game
