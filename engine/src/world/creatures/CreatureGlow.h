// Model glows (effect kind 93) on creatures: the glow colours the
// creature's model through a weak reference, so a creature that dies first
// leaves the glow with nothing to colour rather than a dangling model.
#pragma once

#include "render/effects/GlowEffect.h"

namespace vrk {

class Creature;

// A glow on the creature's model at the effect manager's start colour;
// null without a creature or an effect manager. The caller deletes it.
GlowEffect* CreateCreatureGlow(Creature* creature);

}  // namespace vrk
