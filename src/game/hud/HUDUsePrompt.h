// The HUD's use prompt: each frame the HUD asks the local player's use
// target what using it offers (the use-information query 0x70037, sent as
// the player: who asks, the part the use ray hit and the player's two key
// sets) and, while the target answers that it can be used now, shows the
// prompt's text on the message segment's prompt panel.
//
// The prompt's five limit slots are not applied here: some objects carry
// their own values in them (a health fraction, a security value), and the
// use ray has already kept the target within the player's reach.
#pragma once

#include "foundation/Symbol.h"
#include "game/objects/UsePrompt.h"

namespace vrk {
class Creature;
}

namespace game {

struct PlayerData;

// Asks target, for player (whose data gives the hit part and key sets),
// for its use prompt: true, with the answer in prompt, when the target
// handled the query (it can be used now). prompt starts empty, every limit
// -1.
bool AskUsePrompt(vrk::Creature& target, vrk::Creature& player, const PlayerData& data, UsePrompt& prompt);

// The text id of the prompt the local player's use target offers now;
// empty without a player, a target, an answer or a text.
vrk::Symbol CurrentUsePrompt();

}  // namespace game
