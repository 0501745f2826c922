// The game's seeds: its tune records (cameras, objectives, objects,
// breakables, surfaces, vision, environment, the player, the puppet, biomods,
// shadows, collectibles, ropes), controller layouts, map lists, game flows,
// dialog scripts, the AI's tunes, campaign saves and game networks.
#include "SeedWriter.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "game/player/PlayerNetState.h"
#include "tools/AITuneWriter.h"
#include "tools/BehaviorFxWriter.h"
#include "tools/CameraTuneWriter.h"
#include "tools/ChunkFileWriter.h"
#include "tools/MPScreensWriter.h"
#include "tools/PlayerHUDWriter.h"
#include "tools/CollectibleWriter.h"
#include "tools/ControllerConfigurationWriter.h"
#include "tools/CreatureShadowWriter.h"
#include "tools/DialogScriptWriter.h"
#include "tools/EnvironmentTuneWriter.h"
#include "tools/GameAnimObjectWriter.h"
#include "tools/GameFlowWriter.h"
#include "tools/GameNetWriter.h"
#include "tools/GameSurfaceWriter.h"
#include "tools/GameTuneWriter.h"
#include "tools/InteractiveControlsTuneWriter.h"
#include "tools/MapListWriter.h"
#include "tools/AvatarTuneWriter.h"
#include "tools/MPGameWriter.h"
#include "tools/MPVOWriter.h"
#include "tools/MoverWriter.h"
#include "tools/ObjectTuneWriter.h"
#include "tools/ObjectivesWriter.h"
#include "tools/PuppetTuneWriter.h"
#include "tools/ResourceWriter.h"
#include "tools/RopeDefinitionWriter.h"
#include "tools/SaveGameWriter.h"
#include "tools/SquibWriter.h"
#include "tools/TuneDataWriter.h"
#include "tools/VisionTuneWriter.h"

namespace seeds {

namespace {

// Cameras: the camera tune records
void CameraTuneSeeds() {
  auto tune = [](uint8_t pick, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    return Prefixed(pick, WithLocals(locals, body.Data()));
  };
  Seed("camera_tune", "shake-table",
       tune(0, tools::CameraShakeTableRecord({{"Boom", 1.5f, 0.05f, 0.05f, 0.02f, 3, 0.0f, 0.5f, 0.0f},
                                              {"", 1.0f, 0, 0, 0, 1, 0, 0, 0},
                                              {"quake", 0.0f, 0.01f, 0.01f, 0.0f, 2, 0.5f, 1.0f, 600.0f}})));
  Seed("camera_tune", "camera-data", tune(1, tools::CameraDataRecord(57.29578f)));
}

// The game's tune records: the player tune, damage-type tables, armour
void GameTuneSeeds() {
  auto tune = [](uint8_t pick, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    return Prefixed(pick, WithLocals(locals, body.Data()));
  };
  tools::PlayerTuneDefinition player = tools::DefaultPlayerTune();
  tools::ImpactEffectRow row;
  row.effectsAtPosition = {1, 2};
  row.effectsWithFrame = {3};
  row.nodes = {0, 4};
  row.threshold = 0.5f;
  player.damageTypes = {{1, {tools::ImpactEffectRow{}, row}}, {9, {row}}};
  Seed("game_tune", "player", tune(0, tools::PlayerTuneRecord(player)));
  tools::PlayerTuneDefinition shortTune = tools::DefaultPlayerTune();
  shortTune.size = 0x100;
  Seed("game_tune", "player-short", tune(0, tools::PlayerTuneRecord(shortTune)));
  Seed("game_tune", "damage-table", tune(1, tools::DamageTypeTableRecord(player.damageTypes)));
  Seed("game_tune", "armour", tune(2, tools::ArmorDatabaseRecord({{1, 1, 1, 1, 0.5f, 0.5f, 2, 1, 1}, {}})));
}

// Objectives: the region chunk "objectvs" and the "objectivemanager" record
void ObjectiveSeeds() {
  std::vector<std::string> locals;
  const Bytes chunk = tools::ObjectivesChunkBody({{"gate", 1}, {"tower", 0}, {"gate", 2}}, locals);
  Seed("objectives", "chunk", Prefixed(0, AlignedWithLocals(locals, chunk)));
  std::vector<std::string> none;
  Seed("objectives", "no-list", Prefixed(0, AlignedWithLocals(none, tools::ObjectivesChunkBody({}, none, false))));
  tools::ObjectiveManagerTune tune;
  tune.pointerModel = "hud/pointer";
  tune.revealSound = "hud/reveal";
  tune.completeSound = "hud/done";
  std::vector<std::string> tuneLocals;
  tools::ResourceWriter body;
  tools::AppendTuneRecord(body, tools::ObjectiveManagerRecord(tune), tuneLocals);
  Seed("objectives", "tune", Prefixed(1, WithLocals(tuneLocals, body.Data())));
}

// Stations, usable objects, hazards and volumes
void ObjectTuneSeeds() {
  auto tune = [](uint8_t pick, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    return Prefixed(pick, WithLocals(locals, body.Data()));
  };
  Seed("object_tune", "station",
       tune(0, tools::StationTuneRecord({"use_ammo", "hum", 5.0f, "busy", "ready", "used", "nothing"})));
  Seed("object_tune", "station-unnamed", tune(0, tools::StationTuneRecord({})));
  Seed("object_tune", "ladder", tune(1, tools::UsableObjectRecord("use_ladder")));
  Seed("object_tune", "electric-fence",
       tune(2, tools::ElectricFenceRecord({"hum", 20.0f, 1.0f, "shock", "spark_fx", 0.5f, "spark", "use_fence"})));
  Seed("object_tune", "barbed-wire", tune(3, tools::BarbedWireRecord(10.0f, 1.0f)));
  Seed("object_tune", "volume", tune(4, tools::VolumeShapeRecord({0, 4.0f, 2.0f, 6.0f, 0.0f})));
  Seed("object_tune", "short-for-station", tune(0, tools::BarbedWireRecord(1.0f, 2.0f)));
  tools::RoomLightDefinition light;
  light.creatureNames = {"lamp_a", "lamp_b"};
  light.effectName = "fsfx/dim";
  light.mode = 1;
  Seed("object_tune", "room-light", tune(5, tools::RoomLightRecord(light)));
  Seed("object_tune", "room-light-class",
       tune(6, tools::RoomLightClassRecord({{{{{0.1f, 0.2f}, {0.05f, 1.0f}}, {{0.3f, 0.0f}}}, 2.0f, 0.5f}})));
  Seed("object_tune", "room-light-class-empty-pattern", tune(6, tools::RoomLightClassRecord({{{{}}, 1.0f, 0.0f}})));
  Seed("object_tune", "level-screen-effect",
       tune(7, tools::LevelScreenEffectRecord({{"fsfx/dm", 0.5f}, {}, {"fsfx/ctf", 0.8f}})));
  Seed("object_tune", "map-location", tune(8, tools::MapLocationRecord(3)));
  Seed("object_tune", "enemy-barrier", tune(9, tools::EnemyBarrierRecord(4.0f, 3.0f)));
  Seed("object_tune", "fixed-camera", tune(10, tools::FixedCameraRecord("gate")));
}

// Breakable objects
void BreakableSeeds() {
  auto tune = [](uint8_t pick, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    return Prefixed(pick, WithLocals(locals, body.Data()));
  };
  tools::DamageableDefinition crate;
  crate.states = {{1.0f, "smoke", 0, 0, "", -1, 0.0f, 0}, {0.5f, "", 3, 1, "creak", 2, 5.0f, 1}};
  crate.deathEffect = "crate_blast";
  crate.deathSound = "crate_break";
  crate.debris = {{"plank", 4}};
  crate.announcement = 0;
  Seed("breakable_tune", "crate", tune(0, tools::DamageableRecord(crate)));
  Seed("breakable_tune", "plain", tune(0, tools::DamageableRecord({})));
  Seed("breakable_tune", "short", tune(0, tools::BarbedWireRecord(1.0f, 2.0f)));
  tools::MultiObDefinition multi;
  multi.addPhysOb = multi.addDamageable = true;
  multi.physOb.impactSounds = {{"thud", 100.0f, 3}};
  multi.damageable = crate;
  multi.promptText = "use_crate";
  Seed("breakable_tune", "composite", tune(1, tools::MultiObRecord(multi)));
  Seed("breakable_tune", "composite-short", tune(1, tools::DamageableRecord(crate)));
  Seed("breakable_tune", "window", tune(2, tools::WindowRecord({"glass_shards", 4, "glass_break", 1, 10.0f})));
  Seed("breakable_tune", "rubble", tune(3, tools::RubbleRecord({0.5f, 0.3f, 0.1f, {{"clack", 10.0f, 1}}, "dust"})));
}

// Surfaces and movers: the surface table, its override, mover parameters, squibs
void PhysicsRecordSeeds() {
  auto tune = [](uint8_t pick, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    return Prefixed(pick, WithLocals(locals, body.Data()));
  };
  tools::EffectRecordDef spark;
  spark.name = "spark";
  tools::SurfaceTableDef table;
  table[2].impactEffects = {{{7}, {spark}, "bullethole", ""}, {{0}, {spark}, "", ""}};
  table[2].contactEffects = {{5, {spark}}};
  table[2].sounds.impacts = {{{7, 8}, {"ping", "ricochet"}}};
  table[22].sounds.contacts = {{0, {"squelch"}}};
  Seed("physics_records", "surface-table", tune(0, tools::SurfaceTableRecord(table)));
  tools::SurfaceOverrideDef replacement;
  replacement[7].impacts = {{{0}, {"thunk"}}};
  Seed("physics_records", "surface-override", tune(1, tools::SurfaceOverrideRecord(replacement)));
  tools::MoverParametersDef mover;
  mover.impactSounds = {{"thud", 100.0f, 3}, {"crash", 1000.0f, 4}};
  mover.spinJitter = 2.0f;
  Seed("physics_records", "mover-parameters", tune(2, tools::MoverParametersRecord(mover)));
  tools::SquibRecordDef squib;
  squib.sound = "boom";
  squib.noiseKind = 1;
  squib.debris = {{"rubble", 3}};
  squib.cameraShake = "blast";
  squib.cameraShakeStart = 1;
  squib.decal = "scorch";
  squib.decalEnable = 1;
  tools::EffectRecordDef smoke;
  smoke.delay = 0.5f;
  smoke.name = "smoke";
  squib.timedEffects = {smoke};
  Seed("physics_records", "squib", tune(3, tools::SquibRecord(squib)));
}

// Interactive cinematic camera: its tune record, read as tune data
// The multiplayer record: the sample's "mpgame", one cut short of its
// layout and one whose last name runs to the end of the block without its
// NUL.
void MPGameSeeds() {
  tools::MPGameSource source;
  source.mapList = "mp_maps";
  source.mapListPressDemo = "demo_maps";
  source.puppetClasses = {"marlow_puppet", "other_puppet"};
  const tools::TuneRecord whole = tools::MPGameRecord(source);
  tools::TuneRecord cut = whole;
  cut.data.resize(200);
  cut.relocations.clear();
  tools::TuneRecord open = whole;
  open.data.back() = 'x';
  const std::pair<const char*, const tools::TuneRecord*> seeds[] = {{"sample", &whole}, {"short", &cut}, {"unterminated", &open}};
  for (const auto& [what, record] : seeds) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, *record, locals);
    Seed("mp_game", what, WithLocals(locals, body.Data()));
  }
}

// The avatar's class record: a marker with a pulse, one without, one cut
// short of its layout and one whose pulse runs to the end of the block
// without its NUL.
void AvatarSeeds() {
  auto tune = [](const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    return WithLocals(locals, body.Data());
  };
  tools::AvatarTuneDef def;
  def.markerModel = "avatar_marker";
  def.markerNode = 16;
  def.markerHeight = 7.0f;
  def.markerPulse = "{marker_pulse 2,0,(1,0.25),(0.35,0.25)}";
  const tools::TuneRecord whole = tools::AvatarTuneRecord(def);
  Seed("avatar_tune", "pulse", tune(whole));
  def.markerPulse.clear();
  Seed("avatar_tune", "steady", tune(tools::AvatarTuneRecord(def)));
  tools::TuneRecord cut = whole;
  cut.data.resize(10);
  cut.relocations.clear();
  Seed("avatar_tune", "short", tune(cut));
  tools::TuneRecord open = whole;
  open.data.back() = 'x';
  Seed("avatar_tune", "unterminated", tune(open));
}

// The announcer's voice record: a few lines of both teams, one cut short of
// its 50 pairs and one whose last name runs to the end of the block
// without its NUL.
void MPVOSeeds() {
  tools::MPVOSource source;
  source.pairs[0] = {"vo/taken", "vo/taken"};
  source.pairs[35] = {"vo/won", "vo/lost"};
  source.pairs[49] = {"vo/other", ""};
  const tools::TuneRecord whole = tools::MPVORecord(source);
  tools::TuneRecord cut = whole;
  cut.data.resize(120);
  cut.relocations.clear();
  tools::TuneRecord open = whole;
  open.data.back() = 'x';
  const std::pair<const char*, const tools::TuneRecord*> seeds[] = {{"sample", &whole}, {"short", &cut}, {"unterminated", &open}};
  for (const auto& [what, record] : seeds) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, *record, locals);
    Seed("mp_vo", what, WithLocals(locals, body.Data()));
  }
}

// The match's screens: the sample's multiplayer segment, death and pause
// screen and end of a round on the target's art (every model on its "knob"
// locator), a segment cut short of its displays, and a round's end whose
// lists hold more rows' columns than a row takes.
void MPScreensSeeds() {
  const auto tune = [](uint8_t pick, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    return Prefixed(pick, WithLocals(locals, body.Data()));
  };
  tools::MultiplayerSegmentDesc mp = tools::SampleMultiplayerSegment("fuzz/art");
  for (tools::UIModelItemDesc* item : {&mp.badge, &mp.ctf.flags[0], &mp.ctf.flags[1], &mp.ctf.carried[0],
                                       &mp.ctf.carried[1], &mp.at.bars[0].bar, &mp.at.bars[1].bar, &mp.tat.bars[0].bar,
                                       &mp.tat.bars[1].bar, &mp.dem.badge})
    item->model = "knob";
  for (tools::UIModelItemDesc& marker : mp.tat.markers) marker.model = "knob";
  const tools::TuneRecord segment = tools::PlayerHUDRecordMP(tools::PlayerHUDDesc(), mp);
  Seed("mp_screens", "segment", tune(0, segment));
  tools::TuneRecord cut = segment;
  cut.data.resize(7768 + 1000);
  cut.relocations.clear();
  Seed("mp_screens", "segment-cut", tune(0, cut));
  tools::MPEndOfMatchDesc end = tools::SampleEndOfMatch("fuzz/art");
  Seed("mp_screens", "end-of-round", tune(1, tools::InGameNetScreensRecord("fuzz/art", end)));
  end.panel.lists[0].row.columns.resize(12, end.panel.lists[0].row.columns[0]);
  Seed("mp_screens", "too-many-columns", tune(1, tools::InGameNetScreensRecord("fuzz/art", end)));
  Seed("mp_screens", "death-pause",
       tune(3, tools::InGameNetScreensRecord(tools::SampleDeathPause("fuzz/art"), tools::SampleEndOfMatch("fuzz/art"))));
}

void InteractiveControlsSeeds() {
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendTuneRecord(body, tools::InteractiveControlsRecord({2, 1, 3, 1.5f, 0.5f, 0.2f, 0.9f, 0.6f},
                                                                 {4, 2, 6, 3, 0.25f, 0.1f, 0.75f, 0.5f}),
                          locals);
  Seed("tune_data", "interactive-controls", Prefixed(0, WithLocals(locals, body.Data())));
}

// Vision mode: the "vision" tune record
void VisionTuneSeeds() {
  auto tune = [](const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    return WithLocals(locals, body.Data());
  };
  tools::VisionTune full;
  full.effects = {"fx/vision", "", "fx/vision/edge"};
  full.weightGraph = "{ w 2, 0, (1, 0.5, 1), (0.5, 1, 1) }";
  full.colourGraph = "{ c 1, 0, (1, 0.5, 0.5, 1, 2) }";
  full.texture = "vision/noise";
  tools::VisionOverlayEntry scroll;
  scroll.x = 0.1f;
  scroll.y = 0.9f;
  scroll.width = 0.5f;
  scroll.height = 0.2f;
  scroll.phase = 0.25f;
  scroll.graph = "{ s 2, 0, (0, 1, 1), (1, 0, 1) }";
  scroll.texture = "vision/lines";
  scroll.model = "vision/marker";
  tools::VisionOverlayEntry sideways = scroll;
  sideways.flagA = 1;
  sideways.flagB = 1;
  sideways.blendType = 3;
  for (int l = 0; l < 6; ++l) full.lists[l] = {scroll, sideways};
  Seed("vision_tune", "full", tune(tools::VisionRecord(full)));
  Seed("vision_tune", "empty", tune(tools::VisionRecord(tools::VisionTune{})));
}

// Environment behaviours: the cellhelper tune record and behaviour records
void EnvironmentTuneSeeds() {
  auto tune = [](uint8_t pick, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    return Prefixed(pick, WithLocals(locals, body.Data()));
  };
  Seed("environment_tune", "cellhelper", tune(0, tools::CellHelperTuneRecord("fx/dusk", 0.5f)));
  tools::WindDefinition wind;
  wind.strength = 3.0f;
  wind.oscillateStrength = true;
  wind.secondStrength = 6.0f;
  wind.strengthPeriod = 4.0f;
  Seed("environment_tune", "wind", tune(1, tools::WindParamsRecord(wind)));
  tools::RainDefinition rain;
  rain.layers.push_back({"fx/rain", {0, 0, 10}});
  rain.main.effectType = "fx/rain";
  rain.splashEffect = "fx/splash";
  rain.splashChance = 5.0f;
  rain.splashBudget = 40;
  Seed("environment_tune", "rain", tune(3, tools::RainClassRecord(rain)));
}

// Controller layouts: two on foot (one with an unassigned button and axis
// buttons), one for vehicles.
void ControllerLayoutSeeds() {
  tools::ControllerLayout foot, alt, car;
  foot.buttons = {{0, 12}, {2, 3}, {6, -1}, {50, 2}};
  foot.sticks = {{0, 1}, {1, 0}};
  foot.axisButtons = {{54, 55, 0}};
  alt.buttons = {{1, 13}};
  car.buttons = {{120, 5}, {121, 7}};
  car.sticks = {{100, 1}};
  tools::TuneRecord record = tools::ControllerConfigurationRecord({foot, alt}, {car});
  for (const char* what : {"sample", "count-past-end"}) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    Seed("controller_layout", what, WithLocals(locals, body.Data()));
    record.data[5] = 0x10;  // the on-foot count: 4098 layouts
  }
}

// Map lists: a rotation with a repeat, and an empty list.
void MapListSeeds() {
  for (const auto& [what, maps] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"rotation", {"dm_docks", "ctf_tower", "dm_docks"}}, {"empty", {}}}) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    if (!tools::AppendMapList(body, maps, locals)) g_ok = false;
    Seed("map_list", what, Named("dm", WithLocals(locals, body.Data())));
  }
}

// Game flows and missions: the sample campaign's, one whose script chunks
// are gone, and one whose count promises more than it holds.
void GameFlowSeeds() {
  tools::FlowScriptDesc script;
  script.package.name = "global_game";
  script.package.stamp = 0x47464C57;
  script.package.classes = {"global_state"};
  script.savedVariables.stamp = 0x47464C57;
  script.savedVariables.classCount = 1;
  script.savedVariables.areas[0] = {tools::ScriptPersistAddress(0, 0, 0), tools::ScriptPersistAddress(0, 0, 1)};
  tools::GameFlowDesc flow;
  flow.name = "game";
  flow.missions = {"training", "escape"};
  flow.script = script;
  tools::MissionDesc mission;
  mission.name = "training";
  mission.maps = {{"gate", true}, {"court", false}};
  mission.keys = {std::vector<std::string>{"gate_key"}, {}, {"admin"}};
  mission.script = script;
  mission.script.package.name = "mission_training";
  for (const char* what : {"sample", "no-script", "count-past-end"}) {
    tools::ChunkFileResource f = tools::GameFlowResource(flow);
    tools::ChunkFileResource m = tools::MissionResource(mission);
    if (std::string(what) == "no-script") {
      f.body.resize(16);
      m.body.resize(20);
    } else if (std::string(what) == "count-past-end") {
      f.body[8] = 0x40;  // 64 missions
      m.body[0] = 0x40;  // 64 maps
    }
    Seed("game_flow", what, Named(flow.name, WithLocals(f.locals, f.body)));
    Seed("mission", what, Named(mission.name, WithLocals(m.locals, m.body)));
  }
}

// The AI's tunes: a soldier's tune as the sample's (a carbine, cue sounds, senses and an
// aim block), a fighter's with ranged-combat data, the same with its weapon's name word pointing past the record,
// and a record shorter than the AI reads.
void AITuneSeeds() {
  auto tune = [](const tools::AITuneDefinition& definition) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, tools::AITuneRecord(definition), locals);
    return WithLocals(locals, body.Data());
  };
  tools::AITuneDefinition soldier;
  soldier.floats = {{0x000, 50}, {0x004, 50}, {0x018, 1}, {0x35C, 6}, {0x360, 0.8f}, {0x364, 6}, {0x368, 0.8f},
                    {0x37C, 1.2f}, {0xA94, 30}, {0xA98, 30}, {0xA9C, 0.6f}, {0xAFC, 45}, {0xB00, 10}, {0xB04, 25}};
  soldier.ints = {{0x010, 2}, {0x01C, 5}, {0x260, 1}, {0x264, 2}, {0x8FC, 1}};
  soldier.names = {{0x25C, "carbine"}, {0xAC8, "alert_a"}, {0x538, "turret"}};
  Seed("ai_tune", "soldier", tune(soldier));
  // A fighter: the range data of the cover search, a depth out of bounds
  // and a range that is not a number.
  tools::AITuneDefinition fighter = soldier;
  fighter.floats.insert({{0x3D8, 150}, {0x3DC, 700}, {0x3E0, std::nanf("")}, {0x404, 1}, {0x468, 400},
                         {0x4C8, 120}, {0x4D0, 1000}});
  fighter.ints.insert({{0x3F4, 1}, {0x42C, 1}, {0x434, 1}, {0x4CC, 99}});
  Seed("ai_tune", "fighter", tune(fighter));
  tools::AITuneDefinition stray = soldier;
  stray.names.clear();
  stray.ints[0x25C] = 0x7FFFFFF0;
  Seed("ai_tune", "weapon-name-outside", tune(stray));
  // Read as a weapon's AI record, a clip of 2^31 (a negative word) and a
  // burst limit of 2^31 - 1: a clip less one once overflowed.
  tools::AITuneDefinition huge = soldier;
  huge.ints[0x50] = static_cast<int32_t>(0x80000000u);
  huge.ints[0x24C + 0x2E4] = 0x7FFFFFFF;  // the range section's burst clip limit
  Seed("ai_tune", "clip-2-to-the-31", tune(huge));
  tools::AITuneDefinition shortRecord;
  shortRecord.size = 0x100;
  shortRecord.floats = {{0x000, 20}};
  Seed("ai_tune", "short", tune(shortRecord));
}

// Dialog scripts: sound and pause steps, the same without a name, one with
// a step kind not played here, and one cut short.
void DialogScriptSeeds() {
  tools::DialogScriptDesc script;
  script.name = "briefing";
  script.steps = {tools::DialogSound("voice/hello"), tools::DialogPause(1.5f), tools::DialogSound("")};
  const tools::ChunkFileResource sample = tools::DialogScriptResource(script);
  Seed("dialog_script", "sample", Named(script.name, WithLocals(sample.locals, sample.body)));
  // A chunk whose name reads as nothing: once filed under the empty name
  // and never taken out again, it was freed twice at shutdown.
  Seed("dialog_script", "nameless", Named("", WithLocals(sample.locals, sample.body)));
  script.steps.insert(script.steps.begin(), tools::DialogStepDesc{3, "", 0.0f});
  const tools::ChunkFileResource speaker = tools::DialogScriptResource(script);
  Seed("dialog_script", "speaker-kind", Named(script.name, WithLocals(speaker.locals, speaker.body)));
  Bytes cut = sample.body;
  cut.resize(cut.size() - 3);
  Seed("dialog_script", "cut-short", Named(script.name, WithLocals(sample.locals, cut)));
}

// campaign's saves: a profile record as written, one cut short, one of
// the cleared version and one whose checksum does not match; slot files
// with a game, empty, cut short, with a length word past the block, and
// with a stamp that does not match.
void CampaignSaveSeeds() {
  tools::SPProfileFile profile;
  profile.name = "Sam";
  Seed("sp_profile", "written", tools::WriteSPProfile(profile));
  Bytes cut = tools::WriteSPProfile(profile);
  cut.resize(40);
  Seed("sp_profile", "cut-short", cut);
  profile.version = 8;
  Seed("sp_profile", "cleared", tools::WriteSPProfile(profile));
  profile.version = 7;
  profile.checksum = 1;
  Seed("sp_profile", "bad-checksum", tools::WriteSPProfile(profile));

  const Bytes game = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  Seed("sp_slot", "game", tools::WriteSlotFile({3, 0, 1, 1, true, game, {}, {}}));
  Seed("sp_slot", "empty", tools::WriteSlotFile({}));
  Bytes slot = tools::WriteSlotFile({3, 0, 1, 0, true, game, {}, {}});
  slot.resize(30000);
  Seed("sp_slot", "cut-short", slot);
  slot = tools::WriteSlotFile({3, 0, 1, 0, true, game, {}, {}});
  slot[20] = 0xFF;
  slot[21] = 0xFF;
  slot[22] = 0xFF;
  slot[23] = 0xFF;
  Seed("sp_slot", "length-past-block", slot);
  Seed("sp_slot", "bad-stamp", tools::WriteSlotFile({3, 0, 2, 0, true, game, {}, 7u}));
  // A length word short of the game, with the stamp of the words it covers:
  // the stamp passed, and the block was restored cut short.
  slot = tools::WriteSlotFile({3, 0, 1, 0, true, game, {}, tools::SlotStamp(Bytes(game.begin(), game.begin() + 4))});
  slot[20] = 4;
  Seed("sp_slot", "length-short-stamp-matching", slot);
}

// Damage volumes and team objects
void PeripheryTuneSeeds() {
  auto tune = [](uint8_t pick, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    return Prefixed(pick, WithLocals(locals, body.Data()));
  };
  tools::DamageVolumeDefinition fire;
  fire.damage = 5.0f;
  fire.hitInterval = 1.0f;
  fire.ambientEffect = "fire_fx";
  fire.ambientSpacing = 2.0f;
  fire.screenEffect = "fsfx/heat";
  tools::BehaviorFxDescDef arc;
  arc.beams = {"arc"};
  arc.launchEffect = "spark";
  fire.effects = {arc};
  Seed("object_tune", "damage-volume", tune(11, tools::DamageVolumeRecord(fire)));
  Seed("object_tune", "team-tint",
       tune(12, tools::TeamTintRecord({{0, 3}, {0.5f, "on", "hum", "done"}, {0.5f, "off", "", "gone"}})));
  tools::RiotDoorDefinition door;
  door.teamItems = {1};
  door.fadeItems = {1, 2};
  door.panelClass = "doorpanel";
  door.promptOpen = "door_open";
  Seed("object_tune", "riot-door", tune(13, tools::RiotDoorRecord(door)));
  tools::TeamBaseDefinition base;
  base.radius = 3.0f;
  base.appearanceNodes = {4, 5};
  base.effects[0] = "red_base";
  base.effects[2] = "grey_base";
  base.promptText = "use_target";
  Seed("object_tune", "team-base", tune(14, tools::TeamBaseRecord(base)));
  // Refused: a team with no base slot, a radius that reaches nothing.
  base.team = 2;
  Seed("object_tune", "team-base-team-2", tune(14, tools::TeamBaseRecord(base)));
  base.team = 1;
  base.radius = -1.0f;
  Seed("object_tune", "team-base-negative-radius", tune(14, tools::TeamBaseRecord(base)));
  Seed("object_tune", "assault-base", tune(18, tools::AssaultBaseRecord(100.0f, 1, 0, "base_shield", "use_base")));
  Seed("object_tune", "assault-point", tune(19, tools::AssaultPointRecord(4.0f, "use_point")));
  Seed("object_tune", "gun-weapon", tune(15, tools::GunWeaponRecord(3, 2, "rocket")));
  tools::TextureAnimScrollDefinition scroller;
  scroller.entries = {{2, 1, 0, 12, -1, 1, 5, {0.5f, 0.0f, 0.0f}}};
  scroller.triggerMode = 1;
  scroller.triggerDistance = 10.0f;
  scroller.trackName = "fadein";
  Seed("object_tune", "texture-scroller", tune(16, tools::TextureAnimScrollRecord(scroller)));
  tools::CinActorDefinition actor;
  actor.ownModel = 1;
  actor.listA = {{{"actor_body", 0.0f, 0}}};
  actor.listB = {{{"actor_hat", 20.0f, 1}, {"actor_hat_far", 40.5f, 1}}};
  actor.headBones = {{"neck", 0.5f, {-30.0f, -10.0f, -60.0f}, {30.0f, 10.0f, 60.0f}}};
  Seed("object_tune", "cinematic-actor", tune(17, tools::CinActorRecord(actor)));
}

// Player state records
void PlayerStateSeeds() {
  auto seed = [](const char* name, const game::PlayerNetState& s) {
    const auto bytes = game::EncodePlayerNetState(s);
    Seed("player_state", name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  };
  game::PlayerNetState alive;
  alive.position = {120, -40, 16};
  alive.rotation = {0, 4, -128};
  alive.SetAnimation(3, 2);
  alive.weapon = 3;
  alive.biomodFlags = game::kNetInvisibility | game::kNetVision;
  seed("alive", alive);
  game::PlayerNetState seated = alive;
  seated.state = game::NetPlayerState::kInVehicle;
  seated.vehicleHandle = 0x10000031;
  seated.seatFlag = 1;
  seed("seated", seated);
  game::PlayerNetState hacking = alive;
  hacking.herfActive = 1;
  hacking.herfTarget = {-32768, 32767, 0};
  hacking.multitoolActive = 1;
  hacking.multitoolTarget = {5, 6, 7};
  seed("herf-multitool", hacking);
  game::PlayerNetState dead = alive;
  dead.state = game::NetPlayerState::kDead;
  seed("dead", dead);
}

// Puppet: the puppet descriptor
void PuppetTuneSeeds() {
  auto tune = [](const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    return WithLocals(locals, body.Data());
  };
  tools::PuppetTuneDef def;
  def.weapons = {{5, "herf_model", "idle"}, {2, "pistol_model", ""}};
  def.stormOn.effect = "storm_on";
  def.stormOff.effect = "storm_off";
  def.stormLoops = {{"storm_crackle", {0, 0, 1}, {0, 0, 1}, 3}};
  def.slowTrails = {tools::CreatureAttachmentDef{}};
  tools::BehaviorFxDescDef beam;
  beam.beams = {"chain_beam"};
  def.chainVariants = {beam};
  def.chainAimEffect = "chain_aim";
  def.arcBeamEffect = "arc_beam";
  def.arcHitEffect = "arc_hit";
  def.arcStrikeSound = "arc_strike";
  def.arcLoopSound = "arc_loop";
  def.hackBeamEffect = "hack_beam";
  def.hackBeamLight = std::array<float, 4>{0.3f, 0.6f, 1.0f, 250.0f};
  def.tint = tools::TeamTintDefinition{{1, 2}, {0.5f, "tint_on", "tint_hold", ""}, {0.25f, "", "", "tint_off"}};
  Seed("puppet_tune", "full", tune(tools::PuppetTuneRecord(def)));
  Seed("puppet_tune", "empty", tune(tools::PuppetTuneRecord({})));
  tools::TuneRecord shortRecord = tools::PuppetTuneRecord({});
  shortRecord.data.resize(400);
  Seed("puppet_tune", "short", tune(shortRecord));
}

// Biomods
// The player tune with the biomods' slow-time sounds and screen sequences.
void BiomodTuneSeeds() {
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::PlayerTuneDefinition player = tools::DefaultPlayerTune();
  player.slowTimeSounds = {{"music/level", 0.5f}, {"fx/loop", 0.25f}};
  tools::ScreenSequenceDefinition flash;
  flash.effectA = "emp_flash";
  flash.effectB = "emp_fade";
  flash.fadeIn = 0.1f;
  flash.holdA = 1.0f;
  player.sequences = {{464, flash}, {556, flash}, {892, flash}, {1008, flash}, {1984, flash}};
  player.names = {{80, "shield_hit"}, {124, "cloak_on"}, {440, "low_charge"}};
  tools::AppendTuneRecord(body, tools::PlayerTuneRecord(player), locals);
  Seed("game_tune", "player-biomods", Prefixed(0, WithLocals(locals, body.Data())));
}

// The player tune with the punch's names and its flash record.
void PunchTuneSeeds() {
  tools::PlayerTuneDefinition player = tools::DefaultPlayerTune();
  player.names[192] = "punch_thud";
  player.names[1492] = "punch_rumble";
  player.floatRecords[380] = {0, 0.1f, 0.5f, 0.0f, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendTuneRecord(body, tools::PlayerTuneRecord(player), locals);
  Seed("game_tune", "player-punch", Prefixed(0, WithLocals(locals, body.Data())));
}

// Rope definitions: a three-bone rope, two ropes back to back, one cut
// short and one without a carrying bone ----
void RopeDefinitionSeeds() {
  tools::RopeDefinitionDesc rope;
  rope.firstBone = 2;
  rope.lastBone = 4;
  rope.anchorBones[0] = 1;
  rope.anchorBones[1] = 5;
  rope.anchorOffsetBones[0] = 2;
  rope.anchorOffsetBones[1] = 4;
  rope.stiffness = 2.0f;
  rope.springDamping = 0.5f;
  rope.drag = 0.1f;
  std::vector<uint8_t> one = tools::RopeDefinitionBytes({rope});
  Seed("rope_definition", "three-bones", one);
  Seed("rope_definition", "two-ropes", tools::RopeDefinitionBytes({rope, rope}));
  Seed("rope_definition", "cut-short", std::vector<uint8_t>(one.begin(), one.begin() + 30));
  rope.anchorBones[1] = -1;
  Seed("rope_definition", "no-carrying-bone", tools::RopeDefinitionBytes({rope}));
}

// Game networks
void GameNetSeeds() {
  std::vector<std::string> locals;
  const Bytes chain = tools::GameNetChunkBody(
      {{"chain", {"a", "b", "c"}, {{"a", "b"}, {"b", "c"}}}, {"pair", {"a", "b"}, {{"a", "b"}, {"b", "a"}}}}, locals);
  Seed("game_nets", "chain", AlignedWithLocals(locals, chain));
  Bytes cut = chain;
  cut.resize(18);
  Seed("game_nets", "cut", AlignedWithLocals(locals, cut));
  std::vector<std::string> strayLocals;
  const Bytes stray = tools::GameNetChunkBody({{"stray", {"a"}, {{"a", "z"}}}}, strayLocals);
  Seed("game_nets", "stray-link", AlignedWithLocals(strayLocals, stray));
}

// Shadow records and feedback cues: a blob with and without a texture,
// a projected shadow, a cue with sounds and a rumble, one without either,
// and a cue whose count runs past its data ----
void ShadowCueSeeds() {
  auto seed = [](const char* what, uint8_t pick, uint32_t size, auto put) {
    tools::TuneBlockBuilder block;
    put(block, block.Reserve(size));
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, block.Record(), locals);
    Seed("shadow_cue_records", what, Prefixed(pick, WithLocals(locals, body.Data())));
  };
  const uint32_t shadowSize = tools::kShadowRecordSize, cueSize = tools::kFeedbackCueSize;
  seed("blob", 0, shadowSize, [](tools::TuneBlockBuilder& b, uint32_t at) {
    tools::PutShadowRecord(b, at, {3, "", 40.0f, 0.5f, 60.0f, 2});
  });
  seed("blob-texture", 0, shadowSize, [](tools::TuneBlockBuilder& b, uint32_t at) {
    tools::PutShadowRecord(b, at, {3, "effects/shadows/oval", 20.0f, 1.0f, 45.0f, 5});
  });
  seed("projected", 0, shadowSize, [](tools::TuneBlockBuilder& b, uint32_t at) {
    tools::PutShadowRecord(b, at, {4, "", 0.0f, 0.0f, 0.0f, 2});
  });
  seed("cue", 1, cueSize, [](tools::TuneBlockBuilder& b, uint32_t at) {
    tools::PutFeedbackCue(b, at, {{"hit_metal", "", "hit_glass"}, "cm_hit"});
  });
  seed("empty-cue", 1, cueSize, [](tools::TuneBlockBuilder& b, uint32_t at) { tools::PutFeedbackCue(b, at, {}); });
  seed("cue-count-too-big", 1, cueSize, [](tools::TuneBlockBuilder& b, uint32_t at) {
    tools::PutFeedbackCue(b, at, {{"hit_metal"}, ""});
    b.PutI32(at + 4, 4000);
  });
}

// Saved animation objects: value and pair objects with a state, one
// without, one naming a state past the owner's and one cut short ----
void GameAnimObjectSeeds() {
  Seed("game_anim_objects", "value", Prefixed(0, tools::GameAnimValueObjectBytes({9, 2})));
  Seed("game_anim_objects", "value-no-state", Prefixed(0, tools::GameAnimValueObjectBytes({9, -1})));
  Seed("game_anim_objects", "pair", Prefixed(1, tools::GameAnimPairObjectBytes({-3, 11, 1})));
  Seed("game_anim_objects", "pair-past-owner", Prefixed(1, tools::GameAnimPairObjectBytes({1, 2, 40})));
  const Bytes cut = tools::GameAnimPairObjectBytes({1, 2, 0});
  Seed("game_anim_objects", "pair-cut", Prefixed(1, Bytes(cut.begin(), cut.begin() + 6)));
}

// Pview: the puppet descriptor with an aim driver
void PuppetAimSeeds() {
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::PuppetTuneDef def;
  def.weapons = {{2, "pistol_model", ""}};
  def.aim = tools::PuppetAimDef{4, 4, 3.0f, {{3, 1.0f, {-0.5f, -0.5f, -1.0f}, {0.5f, 0.5f, 1.0f}}, {7, 0.5f, {}, {}}}};
  tools::AppendTuneRecord(body, tools::PuppetTuneRecord(def), locals);
  Seed("puppet_tune", "aim-driver", WithLocals(locals, body.Data()));
}

// Collectibles: placement tunes and class data
void CollectibleSeeds() {
  auto tune = [](uint8_t pick, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    return Prefixed(pick, WithLocals(locals, body.Data()));
  };
  tools::CollectibleTuneDef clip;
  clip.promptText = "take_clip";
  clip.pickupModel = "pickup_box";
  Seed("collectible_records", "ammo-tune", tune(0, tools::CollectibleParametersRecord(clip, tools::kAmmoCollectibleTuneOffset)));
  Seed("collectible_records", "weapon-tune", tune(1, tools::CollectibleParametersRecord({}, tools::kWeaponCollectibleTuneOffset)));
  Seed("collectible_records", "ammo-data",
       tune(2, tools::AmmoCollectibleClassRecord(3, 12, {{"pickup", "chime"}, {"refused"}, {"sparkle"}})));
  Seed("collectible_records", "weapon-data", tune(3, tools::WeaponCollectibleClassRecord(4, {{"pickup"}, {}, {}})));
  Seed("collectible_records", "short-for-tune", tune(0, tools::WeaponCollectibleClassRecord(4, {})));
}

// Surface texture decal: an impact element whose decal record names a texture
void SurfaceDecalSeeds() {
  tools::ImpactEffectDef impact{{0}, {}, "mark", ""};
  impact.decalTexture = "mark";
  impact.decalScale = 0.5f;
  tools::SurfaceTableDef table;
  table[0].impactEffects = {impact};
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendTuneRecord(body, tools::SurfaceTableRecord(table), locals);
  Seed("physics_records", "surface-texture-decal", Prefixed(0, WithLocals(locals, body.Data())));
}

}  // namespace

void GameSeeds() {
  MapListSeeds();
  GameFlowSeeds();
  DialogScriptSeeds();
  AITuneSeeds();
  CampaignSaveSeeds();
  ControllerLayoutSeeds();
  CameraTuneSeeds();
  GameTuneSeeds();
  InteractiveControlsSeeds();
  MPGameSeeds();
  AvatarSeeds();
  MPVOSeeds();
  MPScreensSeeds();
  VisionTuneSeeds();
  EnvironmentTuneSeeds();
  ObjectTuneSeeds();
  BreakableSeeds();
  PhysicsRecordSeeds();
  PeripheryTuneSeeds();
  PlayerStateSeeds();
  PuppetTuneSeeds();
  BiomodTuneSeeds();
  PunchTuneSeeds();
  ObjectiveSeeds();
  RopeDefinitionSeeds();
  GameNetSeeds();
  ShadowCueSeeds();
  GameAnimObjectSeeds();
  PuppetAimSeeds();
  CollectibleSeeds();
  SurfaceDecalSeeds();
}

}  // namespace seeds
