// Spawning creatures of a class around another (the debris of broken
// objects and of blasts): the application installs the spawner, which
// drops each creature at a random spot beside the one given; without it
// nothing is spawned.
#pragma once
#include <cstdint>

namespace vrk {
class Creature;
}

namespace game {

// One creature of the class around `around`: index of count (the caller
// spawns count of them), skipTest nonzero places it without testing the
// spot against the world.
using RandomSpawner = void (*)(const char* className, vrk::Creature* around, int32_t index, int32_t count,
                               int32_t skipTest);
void SetRandomSpawner(RandomSpawner spawner);
RandomSpawner GetRandomSpawner();
void SpawnCreaturesRandomly(const char* className, vrk::Creature* around, int32_t index, int32_t count,
                            int32_t skipTest);

}  // namespace game
