// Creature-factory groups: groups of creatures that a factory keeps alive
// together, stepped once a frame.
#pragma once

namespace vrk {

void UpdateCreatureFactoryGroups(float dt);
float GetCreatureFactoryGroupsTime();

}  // namespace vrk
