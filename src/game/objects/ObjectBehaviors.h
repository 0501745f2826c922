// The behaviour classes of the objects family, found by their registered
// type names.
#pragma once
#include "world/creatures/Behavior.h"

namespace game {

// The factory registered under the name, or null for a name the family
// does not make.
vrk::BehaviorFactory FindObjectBehaviorFactory(const char* name);

}  // namespace game
