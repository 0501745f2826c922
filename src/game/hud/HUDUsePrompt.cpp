#include "game/hud/HUDUsePrompt.h"

#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerData.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace game {

bool AskUsePrompt(vrk::Creature& target, vrk::Creature& player, const PlayerData& data, UsePrompt& prompt) {
  prompt = UsePrompt();
  UseInformationQuery query;
  query.user = &player;
  query.targetPart = data.useTargetPart;
  // The key sets are read, never changed, by the objects that look at them.
  query.firstKeyItem = const_cast<NanokeyInventory*>(&data.nanokeys);
  query.secondKeyItem = const_cast<KeycodeInventory*>(&data.keycodes);
  query.prompt = &prompt;
  return SendGameMessage(&target, query);
}

vrk::Symbol CurrentUsePrompt() {
  vrk::Creature* player = vrk::GetPlayerCreature();
  const PlayerData* data = player != nullptr ? GetPlayerData(player->GetMainBehavior()) : nullptr;
  vrk::Creature* target = data != nullptr ? HandleCreature(data->useTarget) : nullptr;
  if (target == nullptr || target == player) return vrk::Symbol();
  UsePrompt prompt;
  if (!AskUsePrompt(*target, *player, *data, prompt)) return vrk::Symbol();
  return prompt.text;
}

}  // namespace game
