#include "app/GameServices.h"

#include <algorithm>
#include <cstring>

#include "anim/BoneDynamics.h"
#include "app/AttachmentSpawn.h"
#include "app/GameApplication.h"
#include "app/GameInput.h"
#include "app/PlayServices.h"
#include "app/PowerOffHandler.h"
#include "cinematics/CameraManager.h"
#include "collision/WorldSweep.h"
#include "foundation/DebugOutput.h"
#include "game/biomods/BiomodPowers.h"
#include "game/biomods/ElectricalStorm.h"
#include "game/cinematics/LevelCinematics.h"
#include "game/core/GameFrame.h"
#include "game/core/GameOptions.h"
#include "game/core/GameSounds.h"
#include "game/hud/PlayerHUD.h"
#include "game/menus/ControlsScreen.h"
#include "game/objects/AttackDrones.h"
#include "game/objects/BehaviorFxSet.h"
#include "game/objects/DeployHelper.h"
#include "game/objects/DeviceDOs.h"
#include "game/objects/GameSurfaces.h"
#include "game/objects/ImpactDamage.h"
#include "game/objects/ImpactEffects.h"
#include "game/objects/LevelScreenEffect.h"
#include "game/objects/Missiles.h"
#include "game/objects/NetProjectiles.h"
#include "game/objects/RandomSpawn.h"
#include "game/objects/Squib.h"
#include "game/objects/Stations.h"
#include "game/objects/TeamGame.h"
#include "game/player/GameRuleServices.h"
#include "game/player/NetSession.h"
#include "game/player/PlayerAim.h"
#include "game/player/PlayerAnimationLink.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerBiomods.h"
#include "game/player/PlayerInventory.h"
#include "game/player/PlayerStates.h"
#include "game/player/PlayerThirdPerson.h"
#include "game/player/PlayerViewPass.h"
#include "game/puppet/LocalPuppet.h"
#include "game/puppet/PuppetEffects.h"
#include "game/support/ImpactEffectManager.h"
#include "game/support/Objectives.h"
#include "game/vehicles/VehicleWarnings.h"
#include "game/WeaponEffectRoutes.h"
#include "game/weapons/ChargedShotAction.h"
#include "game/weapons/HerfGun.h"
#include "game/weapons/RailLaser.h"
#include "game/weapons/ShotSpawning.h"
#include "game/weapons/Weapon.h"
#include "game/weapons/WeaponFactory.h"
#include "game/weapons/WeaponNetworkHooks.h"
#include "game/weapons/WeaponSwitch.h"
#include "render/movies/MoviePlayer.h"
#include "ui/HUDTargets.h"
#include "ui/UIDialogScreens.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/CreatureCellProxy.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/LineOfSight.h"
#include "world/regions/Region.h"

namespace program {

namespace {

// ---- the shared installers ----

// The options' layouts go to the game input's maps; a list without a layout
// leaves its maps as they are.
void HandLayoutsToInput(const ControllerLayout* onFoot, const ControllerLayout* vehicle) {
  GameInput* input = GameInput::Get();
  if (!input) return;
  if (onFoot) input->RebuildOnFoot(*onFoot);
  if (vehicle) input->RebuildVehicle(*vehicle);
}
void HandOnFootLayoutToInput(const ControllerLayout* layout) { HandLayoutsToInput(layout, nullptr); }
void HandVehicleLayoutToInput(const ControllerLayout* layout) { HandLayoutsToInput(nullptr, layout); }

void InstallLayoutSinks() {
  GameOptions::SetLayoutSink(&HandLayoutsToInput);
  ControlsScreen::SetLayoutSinks(&HandOnFootLayoutToInput, &HandVehicleLayoutToInput);
}

// The HUD's markers see the world through the game camera (none before the
// camera manager exists or after it is gone).
class GameCameraProjector : public HUDProjector {
 public:
  bool Project(const vrk::Vector3& point, float& x, float& y) const override {
    const vrk::CameraManager* cameras = vrk::CameraManager::Get();
    return cameras != nullptr && cameras->ProjectToScreenPixels(point, x, y) != 0;
  }
};
GameCameraProjector s_hudProjector;

// The objective manager's notices go to the player HUD's message line.
void NoteObjectiveOnHUD(bool completed) {
  if (completed) {
    game::PlayerHUD::Instance().ShowObjectiveCompleted(true);
  } else {
    game::PlayerHUD::Instance().ShowObjectiveRevealed();
  }
}

// What the movie player needs of the sound system.
void InstallMovieSoundHooks() {
  MovieSoundHooks hooks;
  hooks.releaseHardware = [] {
    if (vrk::SoundManager* sound = vrk::GetSoundManager()) sound->ReleaseHardware();
  };
  hooks.initStreamBuffers = [] {
    if (vrk::SoundManager* sound = vrk::GetSoundManager()) sound->InitStreamBuffers();
  };
  SetMovieSoundHooks(hooks);
}

// Bone dynamics' colliders sweep through the world (query mask 0x40, solid
// geometry).
bool SweepBoneCollider(const vrk::Vector3& from, const vrk::Vector3& to, float radius, vrk::Vector3& hit) {
  hit = to;
  return vrk::CollideSphereAndWorld(from, hit, radius, nullptr, nullptr, nullptr, 0x40, 2);
}

// Weapon changes show on the player HUD's message line: a weapon's icon
// message and the texts, in the HUD's own colour.
class HUDWeaponLink : public game::WeaponHudLink {
 public:
  void ShowWeaponIcon(const vrk::Symbol& icon) override { game::PlayerHUD::Instance().ShowMessage(icon); }
  void ShowText(const char* textId) override { game::PlayerHUD::Instance().ShowMessage(vrk::Symbol(textId)); }
};
HUDWeaponLink s_weaponHud;

// The rail laser's press is paced by the charged shot.
game::WeaponAction* BuildChargedShot(game::WeaponAction* fire, game::Weapon& weapon, const game::WeaponRecord& rec,
                                     vrk::Creature* owner, game::PlayerData& pd, const game::PlayerTune* tune) {
  return game::CreateChargedShotAction(fire, &weapon, rec, owner, &pd, tune);
}

// A squib's debris: one creature of the class dropped at a random spot
// beside it.
void SpawnSquibDebris(const char* className, vrk::Creature* around, int32_t, int32_t) {
  SpawnCreatureNear(vrk::Symbol(className), around, false);
}
const game::SquibServices kSquibServices{&game::SquibLightFlash, &game::MotorLight, &game::SquibDecalAt,
                                         &SpawnSquibDebris};

// ---- the table ----

template <class T>
bool Set(T* p) {
  return p != nullptr;
}

constexpr uint8_t kBoth = kBothPrograms;
// The hooks a running match answers: the session installs them as it
// starts (GameNetSession::Install, from NetObjectManager::Create) and
// removes them as it ends.
constexpr const char* kDuringSession = "a running session (installed as it starts, removed as it ends)";

const Service kServices[] = {
    // The player's weapons, their network reports and the player's own
    // services.
    {"SetWeaponFamilyHooks", kBoth, &game::InstallWeaponFamily, [] { return game::GetWeaponFamilyHooks().create != nullptr; }},
    {"SetCrosshairClassifier", kBoth, &game::InstallWeaponFamily, [] { return game::GetCrosshairClassifier() != nullptr; }},
    {"SetHerfNetwork", kBoth, &game::InstallWeaponNetworkHooks, [] { return Set(game::GetHerfNetwork()); }},
    {"SetMissileNetwork", kBoth, &game::InstallWeaponNetworkHooks, [] { return Set(game::GetMissileNetwork()); }},
    {"SetAttackDroneNetwork", kBoth, &game::InstallWeaponNetworkHooks, [] { return Set(game::GetAttackDroneNetwork()); }},
    {"SetDeviceNetwork", kBoth, &game::InstallWeaponNetworkHooks, [] { return Set(game::GetDeviceNetwork()); }},
    {"SetProjectileNetwork", kBoth, &game::InstallWeaponNetworkHooks, [] { return Set(game::GetProjectileNetwork()); }},
    {"SetPlayerAnimationLink", kBoth, &game::InstallPlayerServices, [] { return Set(game::GetPlayerAnimationLink()); }},
    {"InstallAmmoTableCopier", kBoth, &game::InstallPlayerServices, [] { return game::GetAmmoTableCopier() != nullptr; }},
    {"SetShotSpawners", kBoth, &game::InstallShotSpawning, [] { return game::GetShotSpawners().projectile != nullptr; }},
    {"SetShotEffectRoutines", kBoth, &game::InstallWeaponEffectRoutes,
     [] { return game::GetShotEffectRoutines().lightFlash != nullptr; }},
    {"SetInstantHitRoutine", kBoth, &game::InstallWeaponEffectRoutes, [] { return game::GetInstantHitRoutine() != nullptr; }},
    {"SetSquibServices", kBoth, [] { game::SetSquibServices(&kSquibServices); },
     [] {
       const game::SquibServices* s = game::GetSquibServices();
       return s != nullptr && s->flash != nullptr && s->decal != nullptr && s->spawnDebris != nullptr;
     }},
    {"SetChargedShotBuilder", kBoth, [] { game::SetChargedShotBuilder(&BuildChargedShot); },
     [] { return game::GetChargedShotBuilder() != nullptr; }},
    {"SetWeaponHudLink", kBoth, [] { game::SetWeaponHudLink(&s_weaponHud); }, [] { return Set(game::GetWeaponHudLink()); }},
    // Effects of hits, behaviours, deployables and puppets.
    {"SetImpactEffectPlayer", kBoth, [] { game::SetImpactEffectPlayer(&game::ImpactEffectsOnManager()); },
     [] { return Set(game::GetImpactEffectPlayer()); }},
    {"SetBehaviorFxServices", kBoth, [] { game::SetBehaviorFxServices(&game::EngineBehaviorFxServices()); },
     [] { return Set(game::InstalledBehaviorFxServices()); }},
    {"SetDeployServices", kBoth, [] { game::SetDeployServices(&game::DeployPresentation()); },
     [] { return Set(game::GetDeployServices()); }},
    {"SetPuppetFxServices", kBoth, [] { game::SetPuppetFxServices(&game::EnginePuppetFxServices()); },
     [] { return Set(game::InstalledPuppetFxServices()); }},
    {"SetSurfaceSoundGate", kBoth, [] { game::SetSurfaceSoundGate(&ImpactEffectManager::SoundGate); },
     [] { return game::GetSurfaceSoundGate() != nullptr; }},
    // Biomods, the third-person body and the first-person pass.
    {"SetBiomodPowerHooks", kBoth, &game::InstallBiomodPowers, [] { return game::GetBiomodPowerHooks().create != nullptr; }},
    {"SetThirdPersonBodyFactory", kBoth, &game::InstallLocalPuppet,
     [] { return game::GetThirdPersonBodyFactory() != nullptr; }},
    {"SetPlayerViewPass", kBoth, [] { game::InstallPlayerViewPass(); }, [] { return GetPlayerViewPass() != nullptr; }},
    {"SetCellDrawFilter", kBoth, [] { game::InstallPlayerViewPass(); }, [] { return vrk::GetCellDrawFilter() != nullptr; }},
    // The HUD, menus, objectives and controls.
    {"HUDProjector::Install", kBoth, [] { HUDProjector::Install(&s_hudProjector); },
     [] { return Set(HUDProjector::Get()); }},
    {"ObjectiveManager::SetNotice", kBoth, [] { game::ObjectiveManager::SetNotice(&NoteObjectiveOnHUD); },
     [] { return game::ObjectiveManager::GetNotice() != nullptr; }},
    {"GameOptions::SetLayoutSink", kBoth, &InstallLayoutSinks, [] { return GameOptions::GetLayoutSink() != nullptr; }},
    {"ControlsScreen::SetLayoutSinks", kBoth, &InstallLayoutSinks, [] { return ControlsScreen::HasLayoutSinks(); }},
    // The engine's hooks the game fills.
    {"Region::SetCinematicFilter", kBoth, &game::InstallLevelCinematics,
     [] { return vrk::Region::GetCinematicFilter() != nullptr; }},
    {"SetMovieSoundHooks", kBoth, &InstallMovieSoundHooks, [] { return GetMovieSoundHooks().releaseHardware != nullptr; }},
    {"SetBoneDynamicsWorldCollider", kBoth, [] { vrk::SetBoneDynamicsWorldCollider(&SweepBoneCollider); },
     [] { return vrk::GetBoneDynamicsWorldCollider() != nullptr; }},
    {"InstallCreatureFrameCounter", kBoth, [] { vrk::InstallCreatureFrameCounter(&g_frameCounter); },
     [] { return Set(vrk::GetInstalledCreatureFrameCounter()); }},
    {"InstallLineOfSightClock", kBoth, [] { vrk::InstallLineOfSightClock(&g_gameClock); },
     [] { return Set(vrk::GetInstalledLineOfSightClock()); }},
    {"SetCreatureFactoryAccess", kBoth, [] { SetCreatureFactoryAccess(GetWorldCreatureFactories()); },
     [] { return Set(GetCreatureFactoryAccess()); }},
    // Play: the power-off sound stop, the carried flag, the scene reset's
    // steps, spawning around a creature and the end of the player's life.
    {"SetPowerOffSoundStop", kBoth, &InstallPlayHooks, [] { return GetPowerOffSoundStop() != nullptr; }},
    {"SetCarriedFlagQuery", kBoth, &InstallPlayHooks, [] { return GetCarriedFlagQuery() != nullptr; }},
    {"SetSceneResetSteps", kBoth, &InstallPlayHooks,
     [] { return vrk::GetSceneResetSteps().resetPlanners != nullptr; }},
    {"SetRandomSpawner", kBoth, &InstallPlayHooks, [] { return game::GetRandomSpawner() != nullptr; }},
    {"SetPlayerLifeEndedHook", kBoth, &InstallPlayHooks, [] { return game::GetPlayerLifeEndedHook() != nullptr; }},
    // skirmish's own.
    {"SetPowerOffNetworkStop", kSkirmish, nullptr, [] { return GetPowerOffNetworkStop() != nullptr; }},
    // campaign's own: its dialogs pause the world while they are open.
    {"okDialog::SetPausesWorld", kCampaign, nullptr, [] { return okDialog::PausesWorld(); }},
    // campaign's own: a driven vehicle warns the AI creatures ahead of it.
    {"SetVehicleWarning", kCampaign, nullptr, [] { return game::GetVehicleWarning() != nullptr; }},
    // What the networked match gives: skirmish's own list installs the
    // level objects' team queries at start-up, the session the rest while
    // it runs.
    {"SetTeamGame", kSkirmish, nullptr, [] { return Set(game::GetTeamGame()); }},
    {"SetNetSession", kSkirmish, nullptr, [] { return Set(game::GetNetSession()); }, kDuringSession},
    {"SetStormSession", kSkirmish, nullptr, [] { return game::HasStormSession(); }, kDuringSession},
    {"SetPlayerNetLinks", kSkirmish, nullptr, [] { return game::GetPlayerNetLinks().puppetCodes != nullptr; },
     kDuringSession},
    {"InstallGameTypeQuery", kSkirmish, nullptr, [] { return game::GetGameTypeQuery() != nullptr; }, kDuringSession},
    {"SetLocalPersonaQuery", kSkirmish, nullptr, [] { return game::GetLocalPersonaQuery() != nullptr; }, kDuringSession},
    {"SetGameRuleServices", kSkirmish, nullptr, [] { return game::HasGameRuleServices(); }, kDuringSession},
    // The local team's puppet model (none outside a networked session) and
    // the multiplayer HUD segment, which shows the match's rules.
    {"SetPuppetModelSource", kSkirmish, nullptr, [] { return game::GetPuppetModelSource() != nullptr; }, kDuringSession},
    {"PlayerHUD::SetMultiplayerSegmentFactory", kSkirmish, nullptr,
     [] { return game::PlayerHUD::GetMultiplayerSegmentFactory() != nullptr; }},
};

bool Belongs(const Service& service, uint8_t program) { return (service.programs & program) != 0; }

}  // namespace

std::span<const Service> GameServices() { return kServices; }

void InstallServices(uint8_t program, std::span<const ProgramService> own) {
  // Several rows share an installer: each runs once.
  std::vector<void (*)()> done;
  for (const Service& service : kServices) {
    if (!Belongs(service, program) || service.install == nullptr) continue;
    if (std::find(done.begin(), done.end(), service.install) != done.end()) continue;
    done.push_back(service.install);
    service.install();
  }
  for (const ProgramService& entry : own) {
    const auto row = std::find_if(std::begin(kServices), std::end(kServices), [&](const Service& s) {
      return std::strcmp(s.name, entry.name) == 0 && Belongs(s, program) && s.install == nullptr;
    });
    if (row == std::end(kServices) || entry.install == nullptr) {
      vrk::ReportError("services: \"%s\" is no service of this program's own\n", entry.name);
      continue;
    }
    entry.install();
  }
}

std::vector<const Service*> UninstalledServices(uint8_t program) {
  std::vector<const Service*> out;
  for (const Service& service : kServices)
    if (Belongs(service, program) && !service.installed()) out.push_back(&service);
  return out;
}

}  // namespace program
