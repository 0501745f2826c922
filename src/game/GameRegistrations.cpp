#include "game/GameRegistrations.h"

#include <cstring>
#include <string_view>

#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/HighlightBehaviors.h"  // flares
#include "game/scripting/GameScriptTypes.h"  // the game's script types
#include "game/player/PlayerBehavior.h"  // the game's behaviour types
#include "game/objects/ObjectBehaviors.h"  // the game's behaviour types
#include "game/puppet/PuppetStandIn.h"  // the puppet stand-in
#include "game/core/GameSounds.h"  // sound categories
#include "game/vehicles/VehicleBehavior.h"  // vehicles
#include "game/vehicles/VehicleCinematicCar.h"  // the cinematic car
#include "game/vehicles/VehicleGenerator.h"  // networked vehicle generators

// ---- the game's behaviour types ----
namespace {

// How a type name of the table gets its factory.
enum class Source {
  kInert,    // accepted without logic: the engine's "donothing"
  kEngine,   // a behaviour class of the engine, registered under this name
  kPlayer,   // the player behaviour
  kPending,  // its class is not part of the program yet: inert until it is
  kSkirmish,  // a multiplayer behaviour that skirmish registers before this
              // table (the first registration stays); inert in the campaign
  kObjects,  // a behaviour class of the objects family (game/objects)
  kVehicles,  // the vehicle behaviours (game/vehicles)
};

struct GameBehaviorRow {
  const char* name;
  Source source;
};

// Every type name multiplayer levels may place, in registration order.
constexpr GameBehaviorRow kGameBehaviors[] = {
    {"fixedcamera", Source::kObjects},
    {"sunlensflare", Source::kEngine},
    {"cintoplevel", Source::kObjects},
    {"toplevelai", Source::kInert},
    {"repulsor", Source::kInert},
    {"aidummytarget", Source::kInert},
    {"keycollectible", Source::kInert},
    {"datacube", Source::kInert},
    {"aiturret", Source::kInert},
    {"spliner", Source::kInert},
    {"weaponcollectible", Source::kObjects},
    {"ammocollectible", Source::kObjects},
    {"secondaryshootable", Source::kInert},
    {"door", Source::kInert},
    {"accessory", Source::kObjects},
    {"attackdrone", Source::kObjects},
    {"barbedwire", Source::kObjects},
    {"bohtest", Source::kObjects},
    {"botcamera", Source::kObjects},
    {"carcamera", Source::kObjects},
    {"changemodelhelper", Source::kObjects},
    {"cheatcamera", Source::kInert},
    {"cincar", Source::kVehicles},
    {"cwflag", Source::kObjects},
    {"damageable", Source::kObjects},
    {"damagedummy", Source::kObjects},
    {"damagevolume", Source::kObjects},
    {"dispatcher", Source::kObjects},
    {"doorswitch", Source::kObjects},
    {"electricfence", Source::kObjects},
    {"enemybarrier", Source::kObjects},
    {"fence", Source::kObjects},
    {"firstpersoncamera", Source::kObjects},
    {"gamesurfacedatabase", Source::kObjects},
    {"gamesurface", Source::kObjects},
    {"grenade", Source::kObjects},
    {"gun", Source::kObjects},
    {"gunforavatar", Source::kObjects},
    {"gunforplayer", Source::kObjects},
    {"gascloud", Source::kObjects},
    {"herfbarb", Source::kObjects},
    {"icepickbarb", Source::kObjects},
    {"ladder", Source::kObjects},
    {"lightlensflare", Source::kEngine},
    {"maplocation", Source::kObjects},
    {"missile", Source::kObjects},
    {"multiob", Source::kObjects},
    {"nodeployvolume", Source::kObjects},
    {"objectivemanager", Source::kInert},
    {"physob", Source::kObjects},
    {"player", Source::kPlayer},
    {"proxmine", Source::kObjects},
    {"riotwall", Source::kObjects},
    {"roomlight", Source::kObjects},
    {"rubble", Source::kObjects},
    {"signalface", Source::kObjects},
    {"simpledetector", Source::kObjects},
    {"spreadbomb", Source::kObjects},
    {"squib", Source::kObjects},
    {"textureanimscroll", Source::kObjects},
    {"vehicle", Source::kVehicles},
    {"viewrotationcontrollercamera", Source::kObjects},
    {"visionmodeonly", Source::kObjects},
    {"ammostation", Source::kObjects},
    {"assaultbase", Source::kObjects},
    {"assaultpoint", Source::kObjects},
    {"attackdronesavatar", Source::kSkirmish},
    {"bomb", Source::kObjects},
    {"bombspawn", Source::kObjects},
    {"ctfflag", Source::kObjects},
    {"demolitionbase", Source::kObjects},
    {"grenadeavatar", Source::kSkirmish},
    {"healthstation", Source::kObjects},
    {"herfbarbavatar", Source::kSkirmish},
    {"hunterbase", Source::kPending},
    {"huntertoken", Source::kObjects},
    {"mineavatar", Source::kSkirmish},
    {"missileavatar", Source::kSkirmish},
    {"mpfsfxhelper", Source::kObjects},
    {"netvehiclegenerator", Source::kVehicles},
    {"playeravatar", Source::kSkirmish},
    {"playermarkernet", Source::kSkirmish},
    {"riotdoor", Source::kObjects},
    {"riotwallavatar", Source::kSkirmish},
    {"teambase", Source::kObjects},
};
static_assert(sizeof(kGameBehaviors) / sizeof(kGameBehaviors[0]) == kGameBehaviorTypeCount);

vrk::BehaviorFactory FactoryOf(const GameBehaviorRow& row, vrk::BehaviorFactory inert) {
  switch (row.source) {
    case Source::kPlayer:
      return &game::PlayerBehaviorFactory;
    case Source::kEngine:
      return vrk::BehaviorRegistry::FindFactory(vrk::Symbol(row.name));
    case Source::kObjects:
      return game::FindObjectBehaviorFactory(row.name);
    case Source::kVehicles:
      if (std::string_view(row.name) == "netvehiclegenerator") return &game::VehicleGeneratorFactory;
      return std::string_view(row.name) == "cincar" ? &game::CinematicCarBehaviorFactory : &game::VehicleBehaviorFactory;
    case Source::kPending:
    case Source::kSkirmish:
    case Source::kInert:
      break;
  }
  return inert;
}

}  // namespace

const char* GameBehaviorTypeName(int index) {
  return index >= 0 && index < kGameBehaviorTypeCount ? kGameBehaviors[index].name : nullptr;
}
// ---- end of the game's behaviour types ----

// The game's behaviours, script classes and sound categories are registered
// here as they are built.
int RegisterGameBehaviors() {
  int registered = 0;
  // ---- flares: the lens flares ----
  registered += vrk::RegisterLensFlareBehaviors();
  // ---- end of flares ----
  // ---- the game's behaviour types ----
  // The engine's names first, so that no game row can replace one.
  registered += vrk::RegisterEngineBehaviors();
  vrk::BehaviorRegistry* registry = vrk::BehaviorRegistry::Get();
  const vrk::BehaviorFactory inert = vrk::BehaviorRegistry::FindFactory(vrk::Symbol("donothing"));
  for (const GameBehaviorRow& row : kGameBehaviors) {
    const vrk::BehaviorFactory factory = FactoryOf(row, inert);
    if (factory != nullptr) registered += vrk::RegisterBehaviorFactory(registry, vrk::Symbol(row.name), factory);
  }
  // ---- end of the game's behaviour types ----
  // ---- the puppet stand-in ----
  registered += game::RegisterPuppetStandIn();
  // ---- end of the puppet stand-in ----
  return registered;
}
int RegisterScriptClasses() {
  int registered = 0;
  // ---- the game's script types: the 24 classes of package "native" ----
  registered += game::RegisterGameScriptTypes();
  // ---- end of the game's script types ----
  return registered;
}
int RegisterSoundCategories() { return RegisterGameSoundCategories(); }
