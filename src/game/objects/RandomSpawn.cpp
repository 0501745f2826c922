#include "game/objects/RandomSpawn.h"

namespace game {

namespace {
RandomSpawner s_spawner = nullptr;
}  // namespace

void SetRandomSpawner(RandomSpawner spawner) { s_spawner = spawner; }
RandomSpawner GetRandomSpawner() { return s_spawner; }

void SpawnCreaturesRandomly(const char* className, vrk::Creature* around, int32_t index, int32_t count,
                            int32_t skipTest) {
  if (s_spawner != nullptr && around != nullptr) s_spawner(className, around, index, count, skipTest);
}

}  // namespace game
