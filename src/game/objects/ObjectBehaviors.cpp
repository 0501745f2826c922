#include "game/objects/ObjectBehaviors.h"

#include <cstring>

#include "game/objects/Accessory.h"
#include "game/objects/AttackDrones.h"
#include "game/objects/BarbedWire.h"
#include "game/objects/CameraBehaviors.h"
#include "game/objects/CinematicActor.h"
#include "game/objects/CarCamera.h"
#include "game/objects/DamageDummy.h"
#include "game/objects/DamageVolume.h"
#include "game/objects/RiotDoor.h"
#include "game/objects/SignalFace.h"
#include "game/objects/SimpleDetector.h"
#include "game/objects/TeamBase.h"
#include "game/objects/CarriedObjectiveAvatars.h"
#include "game/objects/EnemyBarrier.h"
#include "game/objects/GameSurfaces.h"
#include "game/objects/LevelHelpers.h"
#include "game/objects/LevelScreenEffect.h"
#include "game/objects/ModelHelpers.h"
#include "game/objects/RoomLight.h"
#include "game/objects/Grenades.h"
#include "game/objects/GunModels.h"
#include "game/objects/Missiles.h"
#include "game/objects/Damageable.h"
#include "game/objects/Dispatcher.h"
#include "game/objects/GameSurfaces.h"
#include "game/objects/PhysicalObjects.h"
#include "game/objects/Rubble.h"
#include "game/objects/Squib.h"
#include "game/objects/Stations.h"
#include "game/objects/TriggerVolumes.h"
#include "game/objects/UsableObjects.h"
#include "game/objects/Window.h"
#include "game/objects/HerfBarb.h"
#include "game/objects/IcePickBarb.h"
#include "game/objects/ProxMine.h"
#include "game/objects/RiotWall.h"
#include "game/objects/SpreadBomb.h"
#include "game/objects/AssaultBase.h"
#include "game/objects/BombSites.h"
#include "game/objects/BoneTest.h"
#include "game/objects/WavingFlag.h"
#include "game/objects/Collectibles.h"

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
    {"ammostation", &AmmoStationFactory},
    {"healthstation", &HealthStationFactory},
    {"ladder", &LadderFactory},
    {"fence", &FenceFactory},
    {"electricfence", &ElectricFenceFactory},
    {"barbedwire", &BarbedWireFactory},
    {"nodeployvolume", &NoDeployVolumeFactory},
    {"damagedummy", &DamageDummyFactory},
    {"roomlight", &RoomLightFactory},
    {"mpfsfxhelper", &LevelScreenEffectFactory},
    {"doorswitch", &DoorSwitchFactory},
    {"maplocation", &MapLocationFactory},
    {"changemodelhelper", &ChangeModelHelperFactory},
    {"textureanimscroll", &TextureAnimScrollFactory},
    {"cintoplevel", &CinTopLevelFactory},
    {"enemybarrier", &EnemyBarrierFactory},
    {"fixedcamera", &FixedCameraFactory},
    {"missile", &MissileFactory},
    {"grenade", &GrenadeFactory},
    {"gascloud", &GasCloudFactory},
    {"damageable", &DamageableFactory},
    {"dispatcher", &DispatcherFactory},
    {"physob", &PhysObFactory},
    {"multiob", &MultiObFactory},
    {"window", &WindowFactory},
    {"rubble", &RubbleFactory},
    {"herfbarb", &HerfBarbFactory},
    {"icepickbarb", &IcePickBarbFactory},
    {"proxmine", &ProxMineFactory},
    {"riotwall", &RiotWallFactory},
    {"spreadbomb", &SpreadBombFactory},
    {"damagevolume", &DamageVolumeFactory},
    {"riotdoor", &RiotDoorFactory},
    {"teambase", &TeamBaseFactory},
    {"ctfflag", &CtfFlagFactory},
    {"huntertoken", &HunterTokenFactory},
    {"bomb", &BombAvatarFactory},
    {"bombspawn", &BombSpawnFactory},
    {"demolitionbase", &DemolitionBaseFactory},
    {"assaultbase", &AssaultBaseFactory},
    {"assaultpoint", &AssaultPointFactory},
    {"simpledetector", &SimpleDetectorFactory},
    {"accessory", &AccessoryFactory},
    {"signalface", &SignalFaceFactory},
    {"gun", &GunFactory},
    {"carcamera", &CarCameraFactory},
    {"attackdrone", &AttackDroneFactory},
    {"visionmodeonly", &VisionModeOnlyFactory},
    {"botcamera", &BotCameraFactory},
    {"firstpersoncamera", &FirstPersonCameraFactory},
    {"viewrotationcontrollercamera", &ViewRotationControllerCameraFactory},
    {"cwflag", &WavingFlagFactory},
    {"bohtest", &BoneTestFactory},
    {"gunforavatar", &GunForAvatarFactory},
    {"gunforplayer", &GunForPlayerFactory},
    {"ammocollectible", &AmmoCollectibleFactory},
    {"weaponcollectible", &WeaponCollectibleFactory},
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
