#include "game/objects/ObjectBehaviors.h"

#include <cstring>

#include "game/objects/GameSurfaces.h"
#include "game/objects/Squib.h"

namespace game {

namespace {

struct ObjectBehaviorRow {
  const char* name;
  vrk::BehaviorFactory factory;
};

constexpr ObjectBehaviorRow kObjectBehaviors[] = {
    {"gamesurfacedatabase", &GameSurfaceDatabaseBehaviorFactory},
    {"gamesurface", &GameSurfaceBehaviorFactory},
    {"squib", &SquibFactory},
};

}  // namespace

vrk::BehaviorFactory FindObjectBehaviorFactory(const char* name) {
  if (name == nullptr) return nullptr;
  for (const ObjectBehaviorRow& row : kObjectBehaviors) {
    if (std::strcmp(row.name, name) == 0) return row.factory;
  }
  return nullptr;
}

}  // namespace game
