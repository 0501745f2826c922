#include "sp/ai/AIBehavior.h"

#include <cstring>
#include <iterator>

#include "foundation/DebugOutput.h"
#include "sp/ai/ActorPlayanim.h"
#include "sp/ai/Ambush.h"
#include "sp/ai/CombatManeuvers.h"
#include "sp/ai/Conversation.h"
#include "sp/ai/Death.h"
#include "sp/ai/Emplacements.h"
#include "sp/ai/ElectricalStorm.h"
#include "sp/ai/Follow.h"
#include "sp/ai/GetHit.h"
#include "sp/ai/GuardHide.h"
#include "sp/ai/HuntStates.h"
#include "sp/ai/GotoCreature.h"
#include "sp/ai/GotoPos.h"
#include "sp/ai/GunReload.h"
#include "sp/ai/GunRunShoot.h"
#include "sp/ai/GunShoot.h"
#include "sp/ai/InvestigateEnemy.h"
#include "sp/ai/Investigation.h"
#include "sp/ai/LookBehaviors.h"
#include "sp/ai/MissileShoot.h"
#include "sp/ai/NearMiss.h"
#include "sp/ai/Panic.h"
#include "sp/ai/QuietStates.h"
#include "sp/ai/RangeCombat.h"
#include "sp/ai/RangeHunt.h"
#include "sp/ai/Reactions.h"
#include "sp/ai/ReactToVehicle.h"
#include "sp/ai/GrenadeReactions.h"
#include "sp/ai/Lob.h"
#include "sp/ai/Service.h"
#include "sp/ai/SmartPoints.h"
#include "sp/ai/TopLevelAI.h"
#include "sp/ai/Traversal.h"
#include "sp/ai/WalkWaypoints.h"
#include "sp/ai/WeaponDraw.h"
#include "sp/ai/Watch.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"

namespace sp {

namespace {

// The classes built so far, by type name; the later families add their
// rows here.
constexpr AIBehaviorEntry kCatalogue[] = {
    {"actorface", &ActorFaceFactory},
    {"ActorPlayanim", &ActorPlayanimFactory},
    {"ambleover", &AmbleOverFactory},
    {"ambush", &AmbushFactory},
    {"ambush_failsafe", &AmbushFailsafeFactory},
    {"ballistic", &BallisticFactory},
    {"chase", &ChaseFactory},
    {"civilian_panic", &CivilianPanicFactory},
    {"conversation", &ConversationFactory},
    {"death", &DeathFactory},
    {"defaultidle", &DefaultIdleFactory},
    {"disabled", &DisabledFactory},
    {"dormant", &DormantFactory},
    {"draw_weapon", &DrawWeaponFactory},
    {"follow", &FollowFactory},
    {"gethit", &GetHitFactory},
    {"getpushed", &GetPushedFactory},
    {"go_home", &GoHomeFactory},
    {"gotoalarmpt", &GotoAlarmPtFactory},
    {"gotocreature", &GotoCreatureFactory},
    {"gotoemplacement", &GotoEmplacementFactory},
    {"gotopos", &GotoPosFactory},
    {"gotopos_lowlevel", &GotoPosLowLevelFactory},
    {"gotosmartpt", &GotoSmartPtFactory},
    {"gotovehicle", &GotoVehicleFactory},
    {"guard", &GuardFactory},
    {"highvault", &HighVaultFactory},
    {"gun_reload_2", &GunReload2Factory},
    {"gun_run_reload", &GunRunReloadFactory},
    {"gun_run_shoot", &GunRunShootFactory},
    {"gun_shoot", &GunShootFactory},
    {"hide", &HideFactory},
    {"hunt", &HuntFactory},
    {"idle", &IdleFactory},
    {"investigate_enemy", &InvestigateEnemyFactory},
    {"investigatepos", &InvestigatePosFactory},
    {"investigatepos_toplevel", &InvestigatePosTopLevelFactory},
    {"jump_on_grenade", &JumpOnGrenadeFactory},
    {"jumpdown", &JumpDownFactory},
    {"lob", &LobFactory},
    {"look", &LookFactory},
    {"maneuver_to_line_of_fire", &ManeuverToLineOfFireFactory},
    {"maneuver_to_pos", &ManeuverToPosFactory},
    {"missile_shoot", &MissileShootFactory},
    {"panic", &PanicFactory},
    {"range_combat", &RangeCombatFactory},
    {"rangecombat_retreat", &RangeCombatRetreatFactory},
    {"range_combat_ready", &RangeCombatReadyFactory},
    {"rangehunt", &RangeHuntFactory},
    {"react_to_grenade", &ReactToGrenadeFactory},
    {"react_to_vehicle", &ReactToVehicleFactory},
    {"ReactToDeadBody", &ReactToDeadBodyFactory},
    {"ReactToNearMiss", &ReactToNearMissFactory},
    {"search", &SearchFactory},
    {"service", &ServiceFactory},
    {"sheath_weapon", &SheathWeaponFactory},
    {"stalk", &StalkFactory},
    {"stunned", &StunnedFactory},
    {"tankwall", &TankWallFactory},
    {"throw_grenade_back", &ThrowGrenadeBackFactory},
    {"toplevelai", &TopLevelAIFactory},
    {"use_electrical_storm", &UseElectricalStormFactory},
    {"walkwaypoints", &WalkWaypointsFactory},
    {"walkwaypoints_with_shooting", &WalkWaypointsWithShootingFactory},
    {"watch", &WatchFactory},
};

// The names level data may give a creature class's main behaviour.
constexpr const char* kRegistered[] = {"toplevelai"};

}  // namespace

const AIBehaviorEntry* AIBehaviorCatalogue() { return kCatalogue; }

int32_t AIBehaviorCatalogueCount() { return static_cast<int32_t>(std::size(kCatalogue)); }

vrk::BehaviorFactory FindAIBehavior(const char* typeName) {
  if (typeName != nullptr) {
    for (const AIBehaviorEntry& e : kCatalogue)
      if (std::strcmp(e.typeName, typeName) == 0) return e.factory;
  }
  vrk::ReportError("AI: no behaviour is named \"%s\"\n", typeName != nullptr ? typeName : "");
  return nullptr;
}

const char* AIBehaviorTypeName(vrk::BehaviorFactory factory) {
  for (const AIBehaviorEntry& e : kCatalogue)
    if (e.factory == factory) return e.typeName;
  return nullptr;
}

vrk::BehaviorFactory AIClassOf(const vrk::Behavior* behaviour) {
  if (behaviour == nullptr) return nullptr;
  const vrk::String name = behaviour->GetTypeName();
  for (const AIBehaviorEntry& e : kCatalogue)
    if (name.Compare(e.typeName) == 0) return e.factory;
  return nullptr;
}

bool IsAICreature(const vrk::Creature* creature) {
  const vrk::Behavior* main = creature != nullptr ? creature->GetMainBehavior() : nullptr;
  return main != nullptr && main->GetFactory() == &TopLevelAIFactory;
}

int RegisterAIBehaviors() {
  vrk::BehaviorRegistry* registry = vrk::BehaviorRegistry::Get();
  int registered = 0;
  for (const char* name : kRegistered) {
    registered += vrk::RegisterBehaviorFactory(registry, vrk::Symbol(name), FindAIBehavior(name));
  }
  return registered + RegisterTraversalHelpers() + RegisterSmartPoints() + RegisterVehiclePoints();
}

}  // namespace sp
