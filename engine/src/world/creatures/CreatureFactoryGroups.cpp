#include "world/creatures/CreatureFactoryGroups.h"

namespace vrk {
namespace {

float s_time = 0.0f;

}  // namespace

void UpdateCreatureFactoryGroups(float dt) { s_time += dt; }
float GetCreatureFactoryGroupsTime() { return s_time; }

}  // namespace vrk
