// The run's log of what the local player does, so that a headless run shows
// its recorded input taking effect: each change of the player's state, each
// round leaving the selected weapon's clip (a shot) and each refill of the
// clip (a reload), how far each climb of a ladder took it up, each hack
// with its end, and where each shot left its mark.
#pragma once

namespace vrk {
class Creature;
}

// Logs what changed since the last call (once per frame, after the
// creatures are processed), and the decals placed since. A new player
// creature starts a fresh record.
void LogPlayerActions();
// The same for a given creature (null: nothing); what LogPlayerActions does
// with the game's player creature.
void LogPlayerActionsOf(vrk::Creature* creature);
