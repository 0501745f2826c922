#include "game/player/PlayerData.h"

#include "anim/BoneHandle.h"
#include "anim/ModelAnimQueue.h"
#include "render/device/View.h"
#include "world/environment/Scene.h"

namespace game {

PlayerData::PlayerData() {
  inventory.plantedCharges = &detpacks;
  for (int i = 0; i < kPlayerButtonCount; ++i) {
    timeSincePressed[i] = kNever;
    timeSinceReleased[i] = kNever;
    timeSinceDoubleTap[i] = kNever;
  }
}

// The actions go first: ending one may look at the inventory.
PlayerData::~PlayerData() {
  actions.clear();
  retiredActions.clear();
}

}  // namespace game
