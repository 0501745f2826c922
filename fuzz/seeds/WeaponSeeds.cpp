// The weapons' and vehicles' seeds: weapon effects and lists, projectiles,
// mines, grenades, loadouts, deployables, drones, flags and guns, missiles,
// gun classes and scopes, the detonation pack, vehicle and drive records.
#include "SeedWriter.h"

#include <string>
#include <vector>

#include "tools/AttackDroneWriter.h"
#include "tools/BehaviorFxWriter.h"
#include "tools/DriveRecordWriter.h"
#include "tools/GameCameraWriter.h"
#include "tools/GrenadeWriter.h"
#include "tools/LoadoutWriter.h"
#include "tools/MineBarbWriter.h"
#include "tools/MissileWriter.h"
#include "tools/MoverWriter.h"
#include "tools/ObjectTuneWriter.h"
#include "tools/ResourceWriter.h"
#include "tools/RopeDefinitionWriter.h"
#include "tools/TuneDataWriter.h"
#include "tools/VehicleRecordWriter.h"
#include "tools/WeaponEffectsWriter.h"
#include "tools/WeaponListWriter.h"

namespace seeds {

namespace {

// Weapon effects: the muzzle light flash and tracer record
void WeaponEffectsSeeds() {
  auto tune = [](const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    return WithLocals(locals, body.Data());
  };
  tools::WeaponEffectsDefinition effects;
  effects.sound = "weapons/rifle_shot";
  Seed("weapon_effects", "rifle", tune(tools::WeaponEffectsRecordOf(effects)));
  tools::WeaponEffectsDefinition still;
  still.tracer.speed = 0.0f;
  still.flashDuration = 0.0f;
  Seed("weapon_effects", "no-tracer", tune(tools::WeaponEffectsRecordOf(still)));
}

// The weapon list: two weapons with names, a scope and zoom levels, a
// count past the end, and a name pointing outside the list ----
void WeaponListSeeds() {
  tools::WeaponDefinition pistol, sniper;
  pistol.id = 3;
  pistol.ammoType = 3;
  pistol.clipSize = 8;
  pistol.names[392] = "pistol_shot";
  pistol.names[356] = "bolt";
  pistol.ints[360] = 2;
  sniper.id = 4;
  sniper.ammoType = 4;
  sniper.subRecords[456] = tools::WeaponSubRecord{16, {}, {{8, 1.5f}}, {{0, "scope_in"}}};
  sniper.subRecords[448] = tools::WeaponSubRecord{56, {}, {{44, 1.0f}}, {}};
  sniper.zoomLevels = {{{0.8f, 0, 0, 100}}, {{0.4f, 0, 0, 200}}};
  tools::TuneRecord record = tools::WeaponListRecord({pistol, sniper});
  for (const char* what : {"sample", "count-past-end", "name-outside"}) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    Seed("weapon_list", what, WithLocals(locals, body.Data()));
    if (record.data[4] == 2) {
      record.data[4] = 9;  // nine records in the space of two
    } else {
      record.data[4] = 2;
      record.data[8 + 392 + 3] = 0x7F;  // the pistol's shot sound far away
      record.relocations.erase(record.relocations.begin() + 2);  // its slot keeps the raw word
    }
  }
}

// Travelling effects and projectiles: effect variant lists
void ProjectileRecordSeeds() {
  tools::BehaviorFxDescDef arc;
  arc.beams = {"arc", "glow"};
  arc.launchEffect = "flare";
  arc.impactEffect = "burst";
  arc.launchSound = "crackle";
  arc.impactSound = "snap";
  arc.creatureEffect = "shock";
  arc.targetMarkers = {3};
  arc.targetSurface = 1;
  arc.sourceMarkers = {4, 5};
  arc.nodes = {1, 2};
  arc.alternateNodes = {6};
  arc.ambientChance = 0.5f;
  tools::BehaviorFxDescDef endless;
  endless.beams = {"ray"};
  endless.lifetime = -1.0f;
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendTuneRecord(body, tools::BehaviorFxListRecord({arc, endless}), locals);
  Seed("projectile_records", "effect-variants", Prefixed(0, WithLocals(locals, body.Data())));
  tools::MissileRecordDef missile;
  missile.launchSound = "whoosh";
  missile.motorEffect = "flame";
  missile.trailEffect = "smoke";
  missile.explosionClass = "boom";
  missile.mover.impactSounds = {{"clang", 50.0f, 1}};
  std::vector<std::string> missileLocals;
  tools::ResourceWriter missileBody;
  tools::AppendTuneRecord(missileBody, tools::MissileRecord(missile), missileLocals);
  Seed("projectile_records", "missile", Prefixed(1, WithLocals(missileLocals, missileBody.Data())));
  auto tune = [](uint8_t pick, const tools::TuneRecord& record) {
    std::vector<std::string> names;
    tools::ResourceWriter out;
    tools::AppendTuneRecord(out, record, names);
    return Prefixed(pick, WithLocals(names, out.Data()));
  };
  tools::GrenadeRecordDef grenade;
  grenade.explosionClass = "boom";
  grenade.explosionSound = "bang";
  grenade.disarmEffect = "fizzle";
  grenade.effects = {arc};
  Seed("projectile_records", "grenade", tune(2, tools::GrenadeRecord(grenade)));
  tools::GasCloudRecordDef cloud;
  cloud.puffEffect = "puff";
  cloud.cloudEffect = "haze";
  cloud.loopSound = "hiss";
  Seed("projectile_records", "gas-cloud", tune(3, tools::GasCloudRecord(cloud)));
}

// Mines and barbs: herf barb, ice-pick barb, mine and mine payload records
void MineBarbSeeds() {
  auto tune = [](uint8_t pick, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    return Prefixed(pick, WithLocals(locals, body.Data()));
  };
  tools::BehaviorFxDescDef arc;
  arc.beams = {"zap_beam"};
  arc.impactEffect = "zap_hit";
  tools::HerfBarbDefinition barb;
  barb.idleEffect = "barb_hum";
  barb.blastSquib = "barb_blast";
  barb.arcs = {arc};
  Seed("mine_barb_tune", "herf-barb", tune(0, tools::HerfBarbRecord(barb)));
  Seed("mine_barb_tune", "ice-pick", tune(1, tools::IcePickBarbRecord({"pick_glow", "pick_debris", "use_pick"})));
  tools::MineDefinition mine;
  mine.explosionClass = "mine_blast";
  mine.armingSound = "mine_arm";
  mine.warningSound = "mine_beep";
  mine.blinker.onEffect = "mine_light";
  mine.blinker.offSound = "mine_click";
  Seed("mine_barb_tune", "mine", tune(2, tools::MineRecord(mine)));
  tools::MinePayloadDefinition payload;
  payload.arcs = {arc, arc};
  Seed("mine_barb_tune", "mine-payload", tune(3, tools::MinePayloadRecord(payload)));
  Seed("mine_barb_tune", "short", tune(2, tools::IcePickBarbRecord({})));
}

// Grenade bodies
// A grenade whose physical body's mover parameters, with an impact sound,
// lie inside its record.
void GrenadeBodySeeds() {
  tools::GrenadeRecordDef grenade;
  grenade.body = tools::MoverParametersDef{};
  grenade.body->impactSounds = {{"clink", 10.0f, 2}};
  grenade.damageable = true;
  grenade.stick = 1;
  std::vector<std::string> names;
  tools::ResourceWriter out;
  tools::AppendTuneRecord(out, tools::GrenadeRecord(grenade), names);
  Seed("projectile_records", "grenade-body", Prefixed(2, WithLocals(names, out.Data())));
}

// Loadouts
// A loadout with weapons, ammunition and levels, flag bytes above 1, and a
// body cut short.
void LoadoutSeeds() {
  tools::LoadoutDefinition loadout;
  loadout.biomods[0] = {1, 2};
  loadout.weapons[8] = {1, 0};
  loadout.ammo[1] = 48;
  loadout.minUpgradeLevels = {1, 1};
  Seed("loadout", "pistol", WithLocals({}, tools::LoadoutBody(loadout)));
  loadout.weapons[3] = {9, 200};
  Seed("loadout", "big-flags", WithLocals({}, tools::LoadoutBody(loadout)));
  Bytes cut = tools::LoadoutBody(loadout);
  cut.resize(60);
  Seed("loadout", "cut", WithLocals({}, cut));
}

// Deployables and sticky objects
void DeployableSeeds() {
  auto tune = [](uint8_t pick, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    return Prefixed(pick, WithLocals(locals, body.Data()));
  };
  tools::DeployParamsDefinition deploy;
  deploy.colourItems = {3, 0, 5};
  deploy.sparkEffect = "wall_spark";
  deploy.deploySound = "wall_up";
  deploy.deployedSound = "wall_hum";
  deploy.destroyedFlash = tools::DeployFlashDef{{1.0f, 0.5f, 0.2f, 2.0f, 0.3f, 10.0f}};
  tools::TuneBlockBuilder block;
  tools::PutDeployParams(block, block.Reserve(56), deploy);
  Seed("deployable_tune", "deploy", tune(0, block.Record()));
  tools::RiotWallDefinition wall;
  wall.deploy = deploy;
  wall.physics.impactSounds = {{"thud", 10.0f, 0}};
  Seed("deployable_tune", "riot-wall", tune(1, tools::RiotWallRecord(wall)));
  Seed("deployable_tune", "spread-bomb", tune(2, tools::SpreadBombRecord("fuse_hiss")));
  tools::StickyDefinition sticky;
  sticky.stickSound = "thunk";
  Seed("deployable_tune", "sticky", tune(3, tools::StickyRecord(sticky)));
  tools::StickyPayloadDefinition payload;
  payload.effect = "sticky_glow";
  Seed("deployable_tune", "sticky-payload", tune(4, tools::StickyPayloadRecord(payload)));
  Seed("deployable_tune", "short-for-wall", tune(1, tools::StickyPayloadRecord(payload)));
}

// Attack drones and the car camera
void DroneCameraSeeds() {
  auto tune = [](uint8_t pick, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    return Prefixed(pick, WithLocals(locals, body.Data()));
  };
  tools::AttackDroneSource drone;
  drone.loopSound = "drone_loop";
  drone.zapSound = "zap";
  drone.team = {"trail", "arc", "pop"};
  drone.team1 = {"trail_red", "arc_red", "pop_red"};
  Seed("drone_camera_tune", "attack-drone", tune(0, tools::AttackDroneRecord(drone)));
  Seed("drone_camera_tune", "attack-drone-unnamed", tune(0, tools::AttackDroneRecord({})));
  Seed("drone_camera_tune", "car-camera", tune(1, tools::CarCameraTuneRecord({})));
  Seed("drone_camera_tune", "short-for-drone", tune(0, tools::CarCameraTuneRecord({})));
}

// Cloth flags and clan-tinted guns
void FlagGunSeeds() {
  auto tune = [](uint8_t pick, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    return Prefixed(pick, WithLocals(locals, body.Data()));
  };
  Seed("flag_gun_tune", "waving-flag",
       tune(0, tools::WavingFlagRecord({"flag_cloth", "shot_left", "shot_right", "shot_both", 1, 3, 0.5f})));
  Seed("flag_gun_tune", "waving-flag-still", tune(0, tools::WavingFlagRecord({})));
  Seed("flag_gun_tune", "flag-animator", tune(1, tools::FlagAnimatorRecord("wave", 2, 5, 1.0f)));
  Seed("flag_gun_tune", "player-gun", tune(2, tools::GunForPlayerRecord({{4, -1, 7}, 2, "gun_view"})));
  Seed("flag_gun_tune", "avatar-gun-nodes", tune(3, tools::GunNodeListRecord({3, 5})));
  Seed("flag_gun_tune", "short-for-player-gun", tune(2, tools::GunNodeListRecord({1})));
}

// Missile payloads
void MissilePayloadSeeds() {
  auto seed = [](const char* name, const tools::MissileRecordDef& def) {
    std::vector<std::string> names;
    tools::ResourceWriter out;
    tools::AppendTuneRecord(out, tools::MissileRecord(def), names);
    Seed("projectile_records", name, Prefixed(1, WithLocals(names, out.Data())));
  };
  tools::MissileRecordDef homing;
  homing.homing = tools::HomingRecordDef{};
  homing.homing->bounceSound = "ping";
  homing.homing->bounceEffect = "spark";
  seed("missile-homing", homing);
  tools::MissileRecordDef barb;
  barb.barbClass = "herfbarb";
  seed("missile-barb", barb);
  tools::MissileRecordDef sticky;
  sticky.sticky = tools::StickyPayloadDefinition{};
  sticky.sticky->effect = "goo";
  seed("missile-sticky", sticky);
  tools::MissileRecordDef guide;
  guide.guideLine = true;
  seed("missile-guide-line", guide);
}

// Gun classes: the weapon list with the pistol's charge, the shotgun's
// parameters and a charged shot's record, and one whose charge record runs
// past the list's end ----
void GunClassSeeds() {
  tools::WeaponDefinition pistol, shotgun, rail;
  pistol.id = 3;
  pistol.clipSize = 12;
  pistol.subRecords[440] = tools::PistolChargeRecord("charge_glow", 0.5f, "charge_hum");
  shotgun.id = 6;
  shotgun.clipSize = 8;
  tools::ShotgunParameters params;
  params.primaryPellets = 7;
  params.alternatePellets = 4;
  params.spangName = "spang";
  params.spangClass = "spang";
  shotgun.subRecords[448] = tools::ShotgunParametersRecord(params);
  rail.id = 8;
  tools::ChargeParameters charge;
  charge.rate = 2.0f;
  charge.maxCharge = 10.0f;
  charge.effect[0] = "rail_charge";
  charge.fullSound = "rail_full";
  rail.subRecords[412] = tools::ChargeRecord(charge);
  tools::TuneRecord record = tools::WeaponListRecord({pistol, shotgun, rail});
  for (const char* what : {"gun-classes", "charge-past-end"}) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    Seed("weapon_list", what, WithLocals(locals, body.Data()));
    // The charge record cut to 8 bytes: the reader must refuse it.
    record.data.resize(record.data.size() - 84);
  }
}

// Lock-on, scope and rail weapons: a launcher with its lock-on record
// and shot effects, a rail laser with its rail and charge records, and the
// lock-on record cut short ----
void LockScopeRailSeeds() {
  tools::WeaponDefinition launcher, rail;
  launcher.id = 2;
  launcher.ammoType = 2;
  launcher.names[132] = "rocket";
  launcher.ints[156] = 1;
  launcher.subRecords[428] = tools::LockOnSubRecord(
      {.missileClass = "homer", .maxLocks = 4, .minHold = 1.0f, .lockSound = "lock", .ringRadius = 10.0f});
  tools::PutNameArray(launcher, 172, 176, {"smoke", "glow"});
  rail.id = 8;
  rail.ammoType = 8;
  rail.subRecords[432] = tools::RailSubRecord({.baseDamage = 10.0f, .damagePerUnit = 5.0f, .radius = 4.0f});
  rail.subRecords[412] = tools::WeaponSubRecord{32, {{20, 2}}, {}, {}};
  tools::TuneRecord record = tools::WeaponListRecord({launcher, rail});
  for (const char* what : {"lock-scope-rail", "effects-past-end"}) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    Seed("weapon_list", what, WithLocals(locals, body.Data()));
    record.data[8 + 176] = 0x40;  // 64 effect names in the space of two
  }
}

// The weapon list's HERF and flechette sub-records
void HerfFlechetteSeeds() {
  tools::WeaponDefinition herf, flechette;
  herf.id = 5;
  herf.ammoType = 5;
  tools::HerfSubRecordDef def;
  def.projectileClass = "herfbarb_dart";
  def.maxTargets = 3;
  def.searchEffect = "herf_search";
  tools::BehaviorFxDescDef arc;
  arc.beams = {"herf_arc"};
  def.arcs = {arc, arc};
  herf.subRecords[424] = tools::HerfSubRecord(def);
  flechette.id = 7;
  flechette.ammoType = 7;
  flechette.subRecords[420] = tools::FlechettePauseSubRecord(3, 5, 1.0f, 0.5f);
  tools::TuneRecord record = tools::WeaponListRecord({herf, flechette});
  for (const char* what : {"herf-flechette", "arcs-outside"}) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    Seed("weapon_list", what, WithLocals(locals, body.Data()));
    // The HERF sub-record follows the two records: its arc count (at 40)
    // far beyond the variants written.
    const size_t count = 8 + 2 * 460 + 40;
    if (record.data.size() > count + 3 && record.data[count] == 2) record.data[count + 2] = 0x10;
  }
}

// Detonation pack and kicker
// A detonation pack with both pose sets (their keys behind a second
// pointer) and a kicker, whole and with the list cut short.
void DetpackKickerSeeds() {
  tools::WeaponDefinition pack;
  pack.id = 105;
  pack.names[132] = "detpack";
  tools::DetpackPoses side;
  side.trackId = 7;
  side.poses[0].keys = {{1, {0.0f, 1.0f, 2.0f}}, {2, {3.0f, 4.0f, 5.0f}}};
  side.poses[1].keys = {{3, {6.0f, 7.0f, 8.0f}}};
  tools::DetpackPoses detonator;
  detonator.trackId = 9;
  detonator.poses[1].keys = {{4, {1.0f, 1.0f, 1.0f}}};
  tools::SetDetpackRecord(pack, 250.0f, side, detonator);
  tools::WeaponDefinition kicker;
  kicker.id = 303;
  kicker.subRecords[416] = tools::KickerSubRecord(100.0f, 40.0f, 0.5f, 1.0f);
  tools::TuneRecord record = tools::WeaponListRecord({pack, kicker});
  for (const char* what : {"detpack-kicker", "detpack-kicker-cut"}) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    Seed("weapon_list", what, WithLocals(locals, body.Data()));
    record.data.resize(record.data.size() - 8);
  }
}

// Vehicles: the vehicle class record
void VehicleRecordSeeds() {
  auto tune = [](const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    return WithLocals(locals, body.Data());
  };
  tools::VehicleClassDefinition car;
  car.wreckClass = "car_wreck";
  car.stages = {{1.0f, "", "", 0, 0.0f}, {0.3f, "smoke", "hiss", 0, 5.0f}};
  car.burningSound = "fire_loop";
  car.motion.effects = {{"dust", "puff", "", 40.0f, -1}};
  car.motion.sounds = {{"engine", "start", "stop", 0.2f, 1.0f, 0.0f, 2.0f, 10.0f, 300.0f}};
  car.motion.noiseBands = {{50.0f, 1}, {200.0f, 2}};
  car.seatPrompts = {12};
  car.driverSeat.hudType = "hud_car";
  car.driverSeat.entryAnimMode = 1;
  car.engine = {"engine_loop", "gear_up", "gear_down", "reverse_loop", "engine_start", "engine_stop",
                20.0f, 0.8f, 1.4f, 0.9f, 1.2f, 3.0f};
  Seed("vehicle_records", "car", tune(tools::VehicleClassRecord(car)));
  tools::VehicleClassDefinition emplacement;
  emplacement.kind = 100;
  emplacement.turrets.resize(3);
  emplacement.turrets[1].seat.firstCamera = "turretcam";
  Seed("vehicle_records", "emplacement", tune(tools::VehicleClassRecord(emplacement)));
  Seed("vehicle_records", "plain", tune(tools::VehicleClassRecord({})));
  tools::VehicleClassDefinition walker;
  walker.kind = 50;
  walker.driverSeat.entryAnimMode = 0;
  walker.driverSeat.firstCamera = "walkercam";
  Seed("vehicle_records", "walker", tune(tools::VehicleClassRecord(walker)));
  // A drivable, armed car: its controller record and the seat's gun,
  // launcher and horn.
  tools::VehicleClassDefinition armed = car;
  armed.car = tools::WheeledDefinition();
  armed.driverSeat.gun = tools::GunDefinition();
  armed.driverSeat.gun->projectile = "shell";
  armed.driverSeat.gun->muzzles = {"muzzle_a", "muzzle_b"};
  armed.driverSeat.launcher = tools::LauncherDefinition();
  armed.driverSeat.launcher->projectile = "rocket";
  armed.driverSeat.horn = tools::HornDefinition();
  armed.driverSeat.horn->sound = "horn";
  Seed("vehicle_records", "armed_car", tune(tools::VehicleClassRecord(armed)));
  // A networked match's vehicle generator.
  Seed("vehicle_records", "generator", tune(tools::VehicleGeneratorRecord("garage_car", 5.0f, 5.0f)));
}

// Drive records: car, tank, hover and legged controllers, gun,
// launcher, horn and walker records, and a car whose top speed is 0 ----
void DriveRecordSeeds() {
  auto seed = [](const char* what, uint8_t pick, uint32_t size, auto put, const auto& def) {
    tools::TuneBlockBuilder block;
    put(block, block.Reserve(size), def);
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, block.Record(), locals);
    Seed("drive_records", what, Prefixed(pick, WithLocals(locals, body.Data())));
  };
  tools::WheeledDefinition car;
  car.creakSound = "creak";
  seed("car", 0, tools::kWheeledRecordSize, tools::PutWheeledRecord, car);
  car.topSpeedMph = 0.0f;
  seed("car-no-top-speed", 0, tools::kWheeledRecordSize, tools::PutWheeledRecord, car);
  seed("tank", 1, tools::kTrackedRecordSize, tools::PutTrackedRecord, tools::TrackedDefinition{});
  seed("hover", 2, tools::kHoverRecordSize, tools::PutHoverRecord, tools::HoverDefinition{});
  seed("legged", 3, tools::kLeggedRecordSize, tools::PutLeggedRecord, tools::LeggedDefinition{});
  tools::GunDefinition gun;
  gun.muzzles = {"muzzle_l", "muzzle_r"};
  gun.projectile = "tracer_round", gun.fireLoop = "gun_loop", gun.overheatSound = "hiss";
  seed("gun", 4, tools::kGunRecordSize, tools::PutGunRecord, gun);
  tools::LauncherDefinition launcher;
  launcher.projectile = "rocket", launcher.muzzles = {"tube"}, launcher.recoil = 20.0f;
  seed("launcher", 5, tools::kLauncherRecordSize, tools::PutLauncherRecord, launcher);
  tools::HornDefinition horn;
  horn.sound = "honk";
  seed("horn", 6, tools::kHornRecordSize, tools::PutHornRecord, horn);
  tools::WalkerDefinition walker;
  walker.landSound = "thud";
  seed("walker", 7, tools::kWalkerRecordSize, tools::PutWalkerRecord, walker);
}

// Vehicle shadow: a car whose shadow record names a blob texture
void VehicleShadowSeeds() {
  tools::VehicleClassDefinition car;
  car.kind = 1;
  car.shadow = {3, "effects/shadows/oval", 40.0f, 0.5f, 60.0f, 4};
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendTuneRecord(body, tools::VehicleClassRecord(car), locals);
  Seed("vehicle_records", "shadowed_car", WithLocals(locals, body.Data()));
}

// Muzzle effect list: weapon effects naming two muzzle effects and a gap
void MuzzleListSeeds() {
  tools::WeaponEffectsDefinition effects;
  effects.muzzleEffects = {"weapons/muzzle_smoke", "", "weapons/muzzle_sparks"};
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendTuneRecord(body, tools::WeaponEffectsRecordOf(effects), locals);
  Seed("weapon_effects", "muzzle-list", WithLocals(locals, body.Data()));
}

// Roped player gun: a gun for the player whose entries are ropes
void RopedGunSeeds() {
  tools::RopeDefinitionDesc rope;
  rope.firstBone = 1;
  rope.lastBone = 2;
  rope.stiffness = 1.0f;
  tools::GunForPlayerDefinition gun;
  gun.ropes = {rope};
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendTuneRecord(body, tools::GunForPlayerRecord(gun), locals);
  Seed("flag_gun_tune", "roped-player-gun", Prefixed(2, WithLocals(locals, body.Data())));
}

// View effect descriptors: the weapon's light and charge colours
void ViewEffectSeeds() {
  tools::WeaponDefinition gun;
  gun.id = 3;
  gun.ammoType = 3;
  tools::ViewEffectDescriptorDef light;
  light.word = 2;
  light.type = 3;
  light.onColour = std::array<float, 3>{1.0f, 0.5f, 0.0f};
  light.offParameters = std::array<float, 10>{0.1f, 0.1f, 0.1f, 1.0f, 0.2f, 0.2f, 0.2f, 1.0f, 1.0f, 0.5f};
  tools::PutViewEffectDescriptor(gun, 300, light);
  tools::PutViewEffectDescriptor(gun, 308, light);
  tools::PutViewEffectColour(gun, 304, {0.0f, 1.0f, 0.0f});
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendTuneRecord(body, tools::WeaponListRecord({gun}), locals);
  Seed("weapon_list", "view-effect-light", WithLocals(locals, body.Data()));
}

}  // namespace

void WeaponSeeds() {
  WeaponListSeeds();
  ProjectileRecordSeeds();
  MineBarbSeeds();
  GrenadeBodySeeds();
  LoadoutSeeds();
  DeployableSeeds();
  DroneCameraSeeds();
  FlagGunSeeds();
  MissilePayloadSeeds();
  GunClassSeeds();
  LockScopeRailSeeds();
  HerfFlechetteSeeds();
  DetpackKickerSeeds();
  WeaponEffectsSeeds();
  VehicleRecordSeeds();
  DriveRecordSeeds();
  VehicleShadowSeeds();
  MuzzleListSeeds();
  RopedGunSeeds();
  ViewEffectSeeds();
}

}  // namespace seeds
