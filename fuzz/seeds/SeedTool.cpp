// Writes the seeds of every fuzz target with the project's writers:
//   fuzz_seeds <corpus folder> <data folder>
// Each target's seeds go to <corpus folder>/<target>/seed-<what>; files of
// other names there (inputs that once found a fault) are left alone. The
// data folder gives the sample data set's settings and script sources.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/console/DmaTestUtil.h"
#include "console/iop/Ioman.h"
#include "console/mc/Mc.h"
#include "console/sif/internal/FileService.h"
#include "console/spu2/Libsd.h"
#include "iop/discio/FileServerProtocol.h"
#include "audiodrv/SoundProtocol.h"
#include "fuzz/support/EeWindow.h"
#include "tools/RopeDefinitionWriter.h"
#include "tools/AnimClassWriter.h"
#include "tools/AITuneWriter.h"
#include "tools/net/DOMessageWriter.h"
#include "tools/net/NetConfigWriter.h"  // network seeds
#include "console/core/Memory.h"
#include "iop/Tarn/TarnCommon.h"  // network seeds
#include "tools/AnimReelWriter.h"
#include "tools/ArchiveWriter.h"
#include "tools/ChunkFileWriter.h"
#include "tools/ControllerAxisResponseWriter.h"
#include "tools/ControllerConfigurationWriter.h"
#include "tools/ControllerPlaybackWriter.h"
#include "tools/RumbleDatabaseWriter.h"
#include "tools/CameraTuneWriter.h"  // cameras
#include "tools/GameTuneWriter.h"  // the game's tune records
#include "tools/ObjectivesWriter.h"  // objectives
#include "tools/WeaponEffectsWriter.h"  // weapon effects
#include "tools/CollectibleWriter.h"  // collectibles
#include "tools/ObjectTuneWriter.h"  // stations, usable objects, hazards and volumes
#include "tools/GameSurfaceWriter.h"  // surfaces and movers
#include "tools/MoverWriter.h"  // surfaces and movers
#include "tools/SquibWriter.h"  // surfaces and movers
#include "tools/WeaponListWriter.h"  // the weapon list
#include "tools/InteractiveControlsTuneWriter.h"  // interactive cinematic camera
#include "tools/VisionTuneWriter.h"  // vision mode
#include "tools/EnvironmentTuneWriter.h"  // environment behaviours
#include "tools/DirFileWriter.h"
#include "tools/KeywordWriter.h"
#include "tools/LzssWriter.h"
#include "tools/EffectWriter.h"
#include "tools/HeightMapWriter.h"
#include "tools/FullScreenEffectWriter.h"  // full-screen effect seeds
#include "tools/RenderModelWriter.h"
#include "tools/DialogScriptWriter.h"
#include "tools/GameFlowWriter.h"
#include "tools/SaveGameWriter.h"
#include "tools/MapListWriter.h"
#include "tools/MpegWriter.h"  // movie seeds
#include "tools/ResourceWriter.h"
#include "tools/ScriptAssembler.h"
#include "tools/StringTableWriter.h"
#include "tools/SymbolListWriter.h"
#include "tools/TuneDataWriter.h"
#include "tools/TextureImageWriter.h"
#include "tools/TexFontWriter.h"
#include "tools/ClassTemplateWriter.h"
#include "tools/CreatureFactoryWriter.h"
#include "tools/CellGroupWriter.h"
#include "tools/CollisionModelWriter.h"
#include "tools/PlanInfoWriter.h"
#include "tools/RegionWriter.h"
#include "tools/ValueGraphWriter.h"
#include "tools/SampleWriter.h"
#include "tools/SoundEffectWriter.h"
#include "tools/WaypointsWriter.h"
#include "tools/TerrainModelWriter.h"
#include "tools/UIPackageWriter.h"  // UI packages
#include "tools/UIWidgetWriter.h"  // UI style sheet and widget records
#include "tools/UIMenuWriter.h"  // number items, selectors, item lists and menus
#include "tools/HUDElementWriter.h"  // the HUD value elements
#include "world/creatures/StateStream.h"
// Animation stream seeds.
#include "tools/AnimStreamWriter.h"
#include "tools/BoneDynamicsWriter.h"  // bone dynamics
#include "tools/MusicWriter.h"  // music bank seeds
#include "foundation/Vector.h"
// Cinematic seeds.
#include "tools/CinematicCompiler.h"
// --- streams: stream header seeds
#include "tools/StreamFileWriter.h"
// --- end of streams
#include "kit/Core/BitStream.h"  // the kit's bit streams
#include "kit/Plugins/DOTransportProtocol.h"  // kit messages, URLs and packets
#include "fuzz/support/DoPacketKey.h"
#include "kit/Plugins/RC4Encryption.h"
#include "kit/Plugins/StationURL.h"
#include "tools/net/RUDPPacketWriter.h"  // RUDP datagrams
#include "tools/net/VoicePacketWriter.h"  // voice stream packets
#include "tools/net/ProtocolWriter.h"  // service-protocol packets
#include "tools/net/RemoteLogWriter.h"  // remote log requests
#include "kit/Plugins/ConnectionInfo.h"
#include "kit/ObjDup/DOHandle.h"  // the DO store seeds

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path g_corpus;
bool g_ok = true;

void Seed(const std::string& target, const std::string& what, const Bytes& bytes) {
  const fs::path dir = g_corpus / target;
  fs::create_directories(dir);
  std::ofstream out(dir / ("seed-" + what), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write the seed %s/%s\n", target.c_str(), what.c_str());
    g_ok = false;
  }
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A symbol list chunk of the locals followed by the body, as the body
// targets read them.
Bytes WithLocals(const std::vector<std::string>& locals, const Bytes& body) {
  Bytes out;
  if (!tools::AppendSymbolList(out, locals)) g_ok = false;
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The same, for a body whose reader wants it 4-aligned in the stream (a
// keyword chunk): unused names pad the list.
Bytes AlignedWithLocals(const std::vector<std::string>& names, const Bytes& body) {
  std::vector<std::string> locals = names;
  for (std::string pad = "p"; WithLocals(locals, {}).size() % 4 != 0; pad += "p") {
    locals = names;
    locals.push_back(pad);
  }
  return WithLocals(locals, body);
}

Bytes Prefixed(uint8_t first, const Bytes& rest) {
  Bytes out{first};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

tools::KeywordList SampleKeywords() {
  tools::KeywordList list;
  list.Int8("rgb", {255, 0, 128}).Int16("h", {300, -4}).Int32("level", {7, 8, 9}).Float("speed", {2.5f});
  list.Symbols("locale", {"english", "french", "german"});
  list.WStrings("title", {{0x8281, 0x8282}});
  return list;
}

tools::TuneRecord SampleTune() {
  tools::TuneRecord r;
  r.data = Bytes(24, 0);
  r.relocations = {{0, 8}, {4, 16}};
  r.references = {{1, "soldier"}, {2, "menu"}};
  r.links = {{"fuzzed", 12}};
  return r;
}

// Controller playback files and the controllers' tune records.
void ControllerSeeds() {
  tools::ControllerFrame a, b;
  a.axes[0] = 0.5f;
  a.mask = 0x21;
  a.pressures[5] = 1.0f;
  b.axes[3] = -1.0f;
  b.mask = 0x3;
  Bytes playback = tools::WriteControllerPlayback({a, b});
  playback.push_back(0xEE);
  playback.push_back(0xEE);  // a tail that is no record
  Seed("controller_playback", "two-records", playback);
  tools::ControllerFrame odd;
  odd.axes[1] = 1e30f;
  odd.pressures[2] = -3.0f;
  odd.mask = 0xFFFFFFFFu;
  Seed("controller_playback", "out-of-range", tools::WriteControllerPlayback({odd, a}));
  auto tune = [](uint8_t pick, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    return Prefixed(pick, WithLocals(locals, body.Data()));
  };
  Seed("controller_tune", "rumble",
       tune(0, tools::RumbleDatabaseRecord({{"Hit", 0.5f, 1, 0.75f}, {"", 1, 0, 0}, {"engine", 0, 0, 0.3f}})));
  Seed("controller_tune", "axis-response",
       tune(1, tools::ControllerAxisResponseRecord({tools::ResponseCurve{0.5f, 0.25f, 0.75f, 0.5f},
                                                    tools::ResponseCurve{}, tools::ResponseCurve{0.1f, 0, 0.9f, 1}})));
}

// ---- cameras: the camera tune records ----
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
// ---- end of cameras ----

// ---- the game's tune records: the player tune, damage-type tables, armour ----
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
// ---- end of the game's tune records ----
// ---- objectives: the region chunk "objectvs" and the "objectivemanager" record ----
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
// ---- end of objectives ----
// ---- weapon effects: the muzzle light flash and tracer record ----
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
// ---- end of weapon effects ----

// ---- stations, usable objects, hazards and volumes ----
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
// ---- end of stations, usable objects, hazards and volumes ----
// ---- breakable objects ----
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
// ---- end of breakable objects ----
// ---- surfaces and movers: the surface table, its override, mover parameters, squibs ----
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
// ---- end of surfaces and movers ----

// ---- interactive cinematic camera: its tune record, read as tune data ----
void InteractiveControlsSeeds() {
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendTuneRecord(body, tools::InteractiveControlsRecord({2, 1, 3, 1.5f, 0.5f, 0.2f, 0.9f, 0.6f},
                                                                 {4, 2, 6, 3, 0.25f, 0.1f, 0.75f, 0.5f}),
                          locals);
  Seed("tune_data", "interactive-controls", Prefixed(0, WithLocals(locals, body.Data())));
}
// ---- end of interactive cinematic camera ----

// ---- vision mode: the "vision" tune record ----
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
// ---- end of vision mode ----
// ---- environment behaviours: the cellhelper tune record and behaviour records ----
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
// ---- end of environment behaviours ----

void KeywordSeeds() {
  tools::SymbolNames names;
  const Bytes chunk = tools::WriteKeywordChunk(SampleKeywords(), names);
  Seed("keyword_binary", "sample", WithLocals(names.Names(), chunk));
  tools::SymbolNames oldNames;
  tools::KeywordChunkOptions old;
  old.version = 0;
  tools::KeywordList small;
  small.Int32("one", {1}).Symbols("two", {"a", "b"});
  Seed("keyword_binary", "no-format-word", WithLocals(oldNames.Names(), tools::WriteKeywordChunk(small, oldNames, old)));

  tools::KeywordList textList = SampleKeywords();
  textList.items.pop_back();  // text holds no two-byte strings
  std::string text;
  if (!tools::WriteKeywordText(textList, text)) g_ok = false;
  Seed("keyword_text", "sample", Text(text));
  Seed("keyword_text", "comments", Text("// settings\n{ int32 a 1; /* b */ float f -1.5e3 2; symbol s \"x y\"; int8 c 0x7f; }"));
}

void SymbolSeeds() {
  Seed("symbol_list", "own-chunk", Prefixed(0, tools::WriteSymbolList({"door", "Lamp", "", "door"})));
  tools::SymbolListOptions bare;
  bare.ownChunk = false;
  Seed("symbol_list", "bare", Prefixed(1, tools::WriteSymbolList({"x", "y"}, bare)));
  Seed("symbol_list", "lower-case", Prefixed(2, tools::WriteSymbolList({"Door", "door", "LAMP"})));
  Seed("symbol_list", "local", Prefixed(3, tools::WriteLocalSymbolList({2, 0, 1, 7})));
}

void OptionSeeds(const fs::path& data) {
  Bytes ini = Text(ReadText(data / "game.ini"));
  ini.push_back(0);
  const Bytes words = Text("-b\nlevel=3\nlocale=\"fr\\tx\"\nplain\nname text");
  ini.insert(ini.end(), words.begin(), words.end());
  Seed("option_store", "game-ini", ini);
}

void DirSeeds() {
  tools::DirFileWriter w(3);
  w.SetFlag("objects/sign.mdl", 2, 2);
  w.SetFlag("Objects\\Sign.mdl", 1, 1);
  w.SetFlag("a/b/c", 0, 3);
  Seed("dir_file", "sample", Text(w.Text()));
}

void ValueGraphSeeds() {
  Seed("value_graph", "fade", Prefixed(0, Text(tools::WriteValueGraph("fade", -1, {{{0}, 0.5f}, {{1}, 0}}))));
  Seed("value_graph", "loop3", Prefixed(2, Text(tools::WriteValueGraph("pulse", 1, {{{0, 1, 2}, 1}, {{1, 2, 3}, 0.25f}, {{4, 5, 6}, 2}}))));
}

// Class templates read as "cretrfac" records too (see the target).
void CreatureFactorySeeds() {
  tools::ClassTemplate t;
  t.modelSets = {{{"hi", 10.0f, 1}, {"lo", 40.0f, 0}}, {{"none", 0, 0}}, {{"far", 100.0f, 0}}};
  t.animSetName = "anims";
  t.behaviorType = "soldierbehavior";
  t.scriptClassPath = "Creatures/Soldier";
  t.birthLimit = 3;
  t.spheres = {{0, 2, 1, 0, 1}};
  t.flags[3] = true;
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendClassTemplate(body, t, locals);
  Seed("creature_factory", "template", WithLocals(locals, body.Data()));
  std::vector<std::string> only;
  tools::ResourceWriter record;
  tools::AppendCreatureFactoryRecord(record, "fuzzed", only);
  Seed("creature_factory", "record", WithLocals(only, record.Data()));
}

// A region: cell groups, and entities of two classes with a conditional
// entity and a duplicate.
void RegionSeeds() {
  tools::RegionChunk region;
  region.headerSymbols[0] = "music";
  region.cellGroups = {"hall", "yard"};
  region.entities.resize(4);
  const char* names[][2] = {{"Gate", "door"}, {"lamp1", "lamp"}, {"gate", "door"}, {"spare", "lamp"}};
  for (size_t i = 0; i < region.entities.size(); ++i) {
    region.entities[i].name = names[i][0];
    region.entities[i].className = names[i][1];
    region.entities[i].position[0] = static_cast<float>(i);
    region.entities[i].properties.data = {1, 2, 3, 4};
  }
  region.entities[3].conditional = true;
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendRegionChunk(body, region, locals);
  Seed("region_chunk", "yard", WithLocals(locals, body.Data()));

  // A script package and a game-side sub-chunk among the others, and the
  // same region as a whole bigfile.
  region.extra = {{"gamenet", {1, 2, 3, 4}}};
  tools::RegionPackage package;
  package.package.classes = {"lever"};
  package.counts[1] = 2;
  package.words = {5, 6};
  region.packages = {package};
  std::vector<std::string> extraLocals;
  tools::ResourceWriter extra;
  tools::AppendRegionChunk(extra, region, extraLocals);
  Seed("region_chunk", "handled", WithLocals(extraLocals, extra.Data()));
  std::vector<uint8_t> bigfile;
  if (tools::WriteRegionBigFile({tools::RegionResource("yard", region)}, bigfile)) {
    Seed("region_bigfile", "yard", bigfile);
  }

  // ---- region cinematics: two cinematics, an actor with a class and a
  // command naming a file symbol, and one of an unknown track kind ----
  tools::RegionCinematic opening;
  opening.name = "opening";
  opening.source.duration = 2.0f;
  tools::CinematicTrackSource command;
  command.events = {{0.0f, {"doorchange gate 1", "timescale 0.5 1"}}};
  tools::CinematicTrackSource actor;
  actor.kind = tools::CinematicTrackSource::kActor;
  actor.name = "hero";
  actor.creatureClass = "lamp";
  actor.path = {{{0, 0, 0}, {1, 0, 0}, 0.0f, {"floor 1"}}, {{4, 0, 0}, {5, 0, 0}, 2.0f, {}}};
  tools::CinematicTrackSource unknown;
  unknown.kind = 9;
  opening.source.tracks = {command, unknown, actor};
  tools::RegionCinematic closing;
  closing.name = "closing";
  closing.source.duration = 1.0f;
  closing.source.tracks = {command};
  std::vector<std::string> cineLocals;
  tools::ResourceWriter cinematics;
  std::string why;
  if (!tools::AppendRegionCinematics(cinematics, {opening, closing}, cineLocals, &why)) {
    std::fprintf(stderr, "region cinematics seed: %s\n", why.c_str());
    g_ok = false;
    return;
  }
  tools::RegionChunk staged;
  staged.extra = {{"cinematc", cinematics.Take()}};
  tools::ResourceWriter stagedBody;
  tools::AppendRegionChunk(stagedBody, staged, cineLocals);
  Seed("region_chunk", "cinematics", WithLocals(cineLocals, stagedBody.Data()));
  // ---- end of region cinematics ----
}

// Cell groups: two cells joined by portals over instances of two cooked
// models, a marker, volumes of every version and an unknown chunk.
void CellGroupSeeds() {
  tools::CellGroupBody body;
  body.holdActivation = true;
  body.models.resize(2);
  body.models[0].hasMesh = true;
  body.models[0].mesh = {1, 2, 3, 4};
  body.models[0].textures = {"stone"};
  body.models[1].hasCollision = true;
  body.models[1].collision.Int32("solid", {1});
  body.models[1].points = {{{1.0f, 2.0f, 3.0f}, {}, 7, 0}};
  body.terrains.resize(3);
  const char* instances[] = {"door", "crate", "door"};
  for (size_t i = 0; i < body.terrains.size(); ++i) {
    body.terrains[i].name = instances[i];
    body.terrains[i].modelIndex = static_cast<int32_t>(i % 2);
  }
  body.markers.resize(1);
  body.markers[0].name = "torch";
  body.markers[0].modelIndices = {1};
  body.markers[0].dataBlocks = {{5, 5}};
  body.volumes.resize(3);
  for (size_t i = 0; i < body.volumes.size(); ++i) {
    body.volumes[i].version = static_cast<uint32_t>(i + 1);
    body.volumes[i].parameters = {1.0f, 2.0f, 3.0f};
  }
  body.volumes[2].links = {"pool"};
  body.cells.resize(2);
  const char* cells[][2] = {{"hall", "yard"}, {"yard", "hall"}};
  for (size_t i = 0; i < body.cells.size(); ++i) {
    tools::CellGroupCell& cell = body.cells[i];
    cell.name = cells[i][0];
    cell.max = {10.0f, 10.0f, 10.0f};
    cell.portals.resize(1);
    cell.portals[0].target = cells[i][1];
    cell.portals[0].points = {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 1.0f}};
    cell.terrains = {static_cast<int32_t>(i)};
  }
  body.cells[0].markers = {0};
  body.cells[1].childCells = {0};
  body.extra = {{"cellolgt", {1, 2, 3, 4}}};
  body.origins.resize(2);
  body.origins[0].name = "Start";
  body.origins[1].version = 2;
  body.mapPlanes.resize(1);
  body.mapPlanes[0].width = 4.0f;
  body.mapPlanes[0].texture = "maps/yard";
  body.splines.resize(1);
  body.splines[0].points = {{0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f}};
  body.splines[0].ids = {1, 2};
  body.splines[0].inHandles = body.splines[0].outHandles = body.splines[0].points;
  body.models[1].bones.resize(2);
  body.models[1].bones[1].values[0] = 0xFEED0001u;
  body.hasBsp = true;
  body.bsp = tools::CellBsp{1, 2, {{1, 0, {1.0f, 0.0f, 0.0f}, 5.0f}, {0, 1, {}, 0.0f}, {0, 0, {}, 0.0f}}};
  body.cells[1].hasChildBsp = true;
  body.cells[1].childBsp = tools::CellBsp{1, 1, {{0, 0, {}, 0.0f}}};
  Seed("cell_group", "yard", tools::WriteCellGroupStream(body));
  Seed("cell_group", "empty", tools::WriteCellGroupStream({}));
  {
    tools::CellGroupBody lit;
    lit.cameras.resize(2);
    lit.cameras[0].name = "gate";
    lit.cameras[1].version = 1;
    for (uint32_t v = 0; v <= 6; ++v) {
      tools::CellGroupLight l;
      l.version = v;
      l.name = "lamp";
      l.type = static_cast<uint8_t>(v % 4);
      l.ids = {v};
      l.valueA = v == 4 ? 4 : 0;
      l.names = {"hall"};
      lit.lights.push_back(l);
    }
    lit.hasAttributes = true;
    lit.attributes.Int8("ambient", {20, 40, 60});
    Seed("cell_group", "lights", tools::WriteCellGroupStream(lit));
  }
  // ---- animated cell lights ----
  {
    // Two reels (a red ramp with an event, a green pulse) and lights that
    // name them by first index, with and without names.
    tools::CellGroupBody animated;
    tools::AnimReelImage red;
    red.rate = 10.0f;
    red.frames = 3;
    red.events = {{"flicker", 0.1f}};
    red.channels = {{0, 12, 9, tools::kReelUnc, tools::EncodeUncompressed({0.0f, 0.5f, 1.0f})}};
    tools::AnimReelImage green = red;
    green.events.clear();
    green.channels = {{0, 12, 10, tools::kReelUnc, tools::EncodeUncompressed({1.0f, 0.0f, 1.0f})},
                      {0, 1, 2, tools::ConstantChannelWord(4.0f), {}}};
    animated.animations = {red, green};
    animated.cells = {{}};
    animated.cells[0].name = "hall";
    animated.cells[0].max = {10.0f, 10.0f, 10.0f};
    for (uint32_t first : {0u, 1u, 5u, 0xFFFFFFFFu}) {
      tools::CellGroupLight l;
      l.name = "lamp" + std::to_string(first);
      l.colour = {1.0f, 1.0f, 1.0f, 1.0f};
      l.intensity = 1.0f;
      l.valueB = first;
      if (first == 0) l.names = {"red", "green"};
      animated.lights.push_back(l);
    }
    Seed("cell_group", "animated_lights", tools::WriteCellGroupStream(animated));
  }
  // ---- end of animated cell lights ----
}

// ---- collision models ----

// A "collmodc" body behind the symbol list of its names, aligned as the
// stream will hold it.
Bytes CollisionSeed(const tools::CollisionChunkBody& body) {
  tools::SymbolNames names;
  tools::ResourceWriter first;
  tools::WriteCollisionChunkBody(first, body, names);
  Bytes out;
  if (!tools::AppendSymbolList(out, names.Names())) g_ok = false;
  tools::ResourceWriter placed(static_cast<uint32_t>(out.size()));
  tools::WriteCollisionChunkBody(placed, body, names);
  out.insert(out.end(), placed.Data().begin(), placed.Data().end());
  return out;
}

void CollisionModelSeeds() {
  tools::CollisionChunkBody body;
  body.properties.Int8("SignalObject", {1});
  body.materials.resize(2);
  body.materials[0].Symbols("GameSurface", {"metal"});
  body.materials[1].Int8("Slippery", {1});
  tools::CollisionModelRecord model;
  tools::CollisionFaceRecord face;
  face.corner[1][0] = 10;
  face.corner[2][1] = 10;
  face.bits = 0x2801;
  model.faces = {face, face};
  model.spheres.resize(1);
  model.spheres[0].radius = 2.0f;
  model.spheres[0].flags = 1;
  tools::CollisionNodeRecord leaf;
  leaf.flags = 1;
  leaf.max[0] = leaf.max[1] = 10;
  leaf.faceCount = 1;
  leaf.firstFace = 0;
  tools::CollisionNodeRecord second = leaf;
  second.firstFace = 20;
  tools::CollisionNodeRecord inner = leaf;
  inner.flags = 0;
  inner.left = 0;
  inner.right = 1;
  model.nodes = {leaf, second, inner};
  model.root = 2;
  model.primary = true;
  const int16_t lo[3] = {-2, -2, 0}, hi[3] = {2, 2, 6};
  body.models = {model, tools::CollisionModelRecord::Box(lo, hi)};
  Seed("collision_model", "tree", CollisionSeed(body));
  body.models[0].nodes[2].right = 2;  // a child that is the root
  Seed("collision_model", "cycle", CollisionSeed(body));
  body.materials.clear();
  body.models = {tools::CollisionModelRecord::Box(lo, hi)};
  Seed("collision_model", "box", CollisionSeed(body));
}

void ResourceSeeds() {
  {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, SampleTune(), locals);
    Seed("tune_data", "tunedata", Prefixed(0, WithLocals(locals, body.Data())));
    Seed("tune_data", "defintro", Prefixed(1, WithLocals(locals, body.Data())));
  }
  {
    tools::EtpRecord e;
    e.groups = {{{"speed", 2.5f, 3}}, {{"armor", 1.0f, -1}, {"hp", 100.0f, 7}}};
    e.lists[0] = {"a1"};
    e.lists[2] = {"c1", "c2"};
    e.symbols[2] = "soldierbehavior";
    e.entries = {{1, 2, 3, 4, 5}};
    e.flags[3] = true;
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendEtpRecord(body, e, locals);
    Seed("tune_data", "etpdata", Prefixed(2, WithLocals(locals, body.Data())));
  }
  {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendStringTable(body, {{"start", "Start"}, {"quit", "Quitter"}, {"load", "D\xC3\xA9marrer"}}, locals);
    Seed("string_table", "sample", WithLocals(locals, body.Data()));
  }
  {
    tools::EntityPlacementRecord p;
    p.firstName = "guard";
    p.secondName = "spawner";
    p.first[0] = 1;
    p.valueA = 7;
    p.flagB = true;
    p.tune = SampleTune();
    std::vector<std::string> locals;
    tools::ResourceWriter w;
    tools::AppendEntityPlacement(w, p, locals);
    Seed("entity_placement", "sample", WithLocals(locals, w.Data()));
  }
}

Bytes Pattern(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7 + i / 13 + static_cast<size_t>(seed) * 31) & 0xFF);
  return b;
}

void ArchiveSeeds() {
  tools::ArchiveWriter w;
  w.SetVariants({"default", "english"});
  w.AddEntry("Town", "StrStream", Pattern(64, 2));
  w.AddEntry("Menus\\Main", "null", Pattern(10, 3), {"default"});
  w.AddEntry("Both", "tunedata", {}, {"default", "english"});
  w.AddEntry("packed.chunk", "null", tools::CompressLzss(Pattern(200, 5)));
  Seed("archive", "sample", Prefixed(0, w.Build()));
}

void LzssSeeds() {
  const std::string text = "the quick brown fox, the quick brown fox, the quick brown dog; aaaaaaaaaaaaaaaaaaaaaaaaaaaa";
  Seed("lzss", "text", Prefixed(0, tools::CompressLzss(Text(text))));
  Seed("lzss", "pattern-bytewise", Prefixed(1, tools::CompressLzss(Pattern(600, 7))));
  Seed("lzss", "tokens", Prefixed(2, Bytes{0x01, 'x', 0x01, 0x02, 0x00, 0x0A, 0x00}));
}

// Memory-card listing tables as the card library fills them, after the
// count it reports.
void MemoryCardSeeds() {
  auto entry = [](Bytes& out, const char* name, uint16_t year) {
    sceMcTblGetDir e{};
    e.create = {0, 15, 30, 8, 1, 1, year};
    e.modify = {0, 59, 59, 23, 31, 12, year};
    e.fileSizeByte = 4;
    e.attrFile = sceMcFileAttrExists | sceMcFileAttrFile;
    std::strncpy(reinterpret_cast<char*>(e.entryName), name, sizeof e.entryName - 1);
    const size_t at = out.size();
    out.resize(at + sizeof e);
    std::memcpy(out.data() + at, &e, sizeof e);
  };
  Bytes two{2};
  entry(two, ".", 2024);
  entry(two, "SAVEP1", 2099);
  Seed("memory_card", "two-entries", two);
  Bytes full{16};
  for (int i = 0; i < 16; ++i) entry(full, ("N" + std::to_string(100 + i)).c_str(), static_cast<uint16_t>(2000 + i));
  Seed("memory_card", "full-call", full);
  Bytes endless{1};
  entry(endless, "", 1999);
  std::memset(endless.data() + 1 + 32, 'x', 32);
  Seed("memory_card", "name-without-end", endless);
}

void ChunkSeeds(const fs::path& data) {
  tools::ChunkFileWriter w;
  w.AddResource(tools::TuneRecordResource("tunedata", "rifle", SampleTune()));
  w.AddResource(tools::TuneRecordResource("defintro", "intro", SampleTune()));
  w.AddResource(tools::StringTableResource("hud", {{"ammo", "Ammo"}, {"hp", "Health"}}));
  tools::EtpRecord e;
  e.groups = {{{"speed", 2.5f, 3}}};
  e.symbols[2] = "soldierbehavior";
  w.AddResource(tools::EtpRecordResource("soldier", e));
  w.AddResource({"unknown", "skipped", "", {"a"}, Pattern(40, 9)});
  w.AddResource(tools::StringTableResource("hud_fr", {{"ammo", "Munitions"}}));
  Bytes file;
  if (!w.Write(file)) g_ok = false;
  Seed("chunk_file", "resources", file);

  std::string error;
  const std::string source = ReadText(data / "scripts" / "sample.vxs");
  const Bytes scripts = tools::AssembleScriptFile(source, &error);
  if (scripts.empty()) {
    std::fprintf(stderr, "the sample scripts do not assemble: %s\n", error.c_str());
    g_ok = false;
  }
  Seed("chunk_file", "scripts", scripts);
  Seed("script_chunks", "sample", scripts);
  Seed("script_assembler", "sample", Text(source));
}

// ---- the console's streams ----

using namespace console;

// Quadwords written in place, then the bytes behind a pick byte.
struct Quads {
  Bytes bytes;
  uint8_t* At(size_t qword) {
    if (bytes.size() < (qword + 1) * 16) bytes.resize((qword + 1) * 16);
    return bytes.data() + qword * 16;
  }
};

// A sprite drawn in a 32-bit frame through A+D registers.
void PutSprite(Quads& q, size_t at) {
  test::PutGifTag(q.At(at), 7, true, 1, gs::kGifAd);
  test::PutAd(q.At(at + 1), gs::FRAME_1, 10ull << 16);
  test::PutAd(q.At(at + 2), gs::SCISSOR_1, 639ull << 16 | 447ull << 48);
  test::PutAd(q.At(at + 3), gs::PRIM, 6);
  test::PutAd(q.At(at + 4), gs::RGBAQ, 0x04030201);
  test::PutAd(q.At(at + 5), gs::XYZ2, 0);
  test::PutAd(q.At(at + 6), gs::XYZ2, (16ull << 4) | (16ull << 20));
  test::PutAd(q.At(at + 7), gs::TEST_1, 0);
}

void GifSeeds() {
  Quads q;
  PutSprite(q, 0);
  Seed("gif_packets", "path3-sprite", Prefixed(3, Prefixed(0, q.bytes)));
  Quads image;
  test::PutGifTag(image.At(0), 4, false, 1, gs::kGifAd);
  test::PutAd(image.At(1), gs::BITBLTBUF, 0x0A0000ull << 32);
  test::PutAd(image.At(2), gs::TRXPOS, 0);
  test::PutAd(image.At(3), gs::TRXREG, 4ull | 2ull << 32);
  test::PutAd(image.At(4), gs::TRXDIR, 0);
  test::PutGifTag(image.At(5), 2, true, 0, 0, false, 0, gs::GifFormat::Image);
  image.At(7);
  Seed("gif_packets", "path2-image", Prefixed(2, Prefixed(0, image.bytes)));
  Seed("gif_packets", "kick", Prefixed(0, Prefixed(0, q.bytes)));
}

void VifSeeds() {
  std::vector<uint32_t> w = {
      dma::VifCode(dma::kVifStcycl, 0, 0x0404), dma::VifCode(dma::kVifMark, 0, 0x1234),
      dma::UnpackCode(dma::kV4_32, 2, 10), 1, 2, 3, 4, 5, 6, 7, 8,
      dma::UnpackCode(dma::kV3_16, 2, 20), 0x00020001, 0x00040003, 0x00060005,
      dma::VifCode(dma::kVifFlush), dma::VifCode(dma::kVifNop), dma::VifCode(dma::kVifDirect, 0, 8)};
  Bytes bytes(w.size() * 4);
  std::memcpy(bytes.data(), w.data(), bytes.size());
  Quads sprite;
  PutSprite(sprite, 0);
  bytes.insert(bytes.end(), sprite.bytes.begin(), sprite.bytes.end());
  Seed("vif1_stream", "unpack-direct", bytes);
}

void DmaSeeds() {
  const uint32_t base = fuzz::kDmaWindow;
  Quads vif;
  test::PutTag(vif.At(0), dma::MakeTag(dma::kTagCnt, 1, 0), 0, dma::UnpackCode(dma::kV4_32, 1, 3));
  test::PutWords(vif.At(1), {9, 8, 7, 6});
  test::PutTag(vif.At(2), dma::MakeTag(dma::kTagNext, 0, base + 0x40), dma::VifCode(dma::kVifMark, 0, 5));
  test::PutTag(vif.At(4), dma::MakeTag(dma::kTagRef, 1, base + 0x100), 0, dma::UnpackCode(dma::kV4_32, 1, 4));
  test::PutTag(vif.At(5), dma::MakeTag(dma::kTagCall, 0, base + 0x80));
  test::PutTag(vif.At(6), dma::MakeTag(dma::kTagEnd, 0, 0));
  test::PutTag(vif.At(8), dma::MakeTag(dma::kTagRet, 0, 0), 0, dma::VifCode(dma::kVifMark, 0, 6));
  test::PutWords(vif.At(16), {1, 2, 3, 4});
  Seed("dma_chain", "vif1", Prefixed(2, vif.bytes));
  Quads gif;
  test::PutTag(gif.At(0), dma::MakeTag(dma::kTagCnt, 8, 0));
  PutSprite(gif, 1);
  test::PutTag(gif.At(9), dma::MakeTag(dma::kTagEnd, 0, 0));
  Seed("dma_chain", "gif", Prefixed(1, gif.bytes));
}

// File-server commands: {uint8 function, uint16 length, bytes}.
void Command(Bytes& out, int function, std::initializer_list<int32_t> words, const std::string& path = "") {
  Bytes body(words.size() * 4);
  std::memcpy(body.data(), words.begin(), body.size());
  if (function == discio::kOpen) {
    body.resize(body.size() + discio::OpenCommand::kPathField, 0);
    std::memcpy(body.data() + 4, path.data(), std::min<size_t>(path.size(), discio::kMaxPath));
  }
  out.push_back(static_cast<uint8_t>(function));
  out.push_back(static_cast<uint8_t>(body.size()));
  out.push_back(static_cast<uint8_t>(body.size() >> 8));
  out.insert(out.end(), body.begin(), body.end());
}

void FileServerSeeds() {
  const int32_t ee = static_cast<int32_t>(fuzz::kServerWindow + 0x1000);
  Bytes reads;
  Command(reads, discio::kOpen, {0}, "cdrom0:\\SANE.BIN");
  Command(reads, discio::kOpen, {1}, "cdrom0:\\TINY.BIN");
  Command(reads, discio::kRead, {0, 0, 0, 1000, ee});
  Command(reads, discio::kRead, {1, 1, 4, 100, ee + 0x800});
  Command(reads, discio::kRead, {0, 2, 100, 64, -1});
  Command(reads, discio::kCancel, {1});
  Command(reads, discio::kClose, {1});
  Seed("file_server", "open-read", reads);
  Bytes bad;
  Command(bad, discio::kOpen, {-3}, "cdrom0:\\SANE.BIN");
  Command(bad, discio::kOpen, {2}, "cdrom0:\\MISSING.BIN");
  Command(bad, discio::kRead, {16, 0, 0, 10, ee});
  Command(bad, discio::kRead, {2, 64, 0, 10, ee});
  Command(bad, discio::kRead, {2, 3, -4, 10, 0x1000});
  Command(bad, discio::kInit, {0x1000, 0x7FFFFFF0});
  Command(bad, 9, {1, 2, 3});
  Command(bad, discio::kFreeIopBuffer, {12345});
  Seed("file_server", "refused", bad);
}

// File-service calls: {uint8 procedure, uint16 length, request head and payload}.
void ServiceCall(Bytes& out, int procedure, const console::sif::files::Request& head, const std::string& payload = "") {
  Bytes body(console::sif::files::Request::kSize);
  head.Write(body.data());
  body.insert(body.end(), payload.begin(), payload.end());
  out.push_back(static_cast<uint8_t>(procedure));
  out.push_back(static_cast<uint8_t>(body.size()));
  out.push_back(static_cast<uint8_t>(body.size() >> 8));
  out.insert(out.end(), body.begin(), body.end());
}

void FileServiceSeeds() {
  namespace files = console::sif::files;
  const std::string path("host0:seed.bin", sizeof "host0:seed.bin");  // with its NUL
  Bytes io;
  ServiceCall(io, files::kOpen, {0, iop::kIoRdWr | iop::kIoCreat, static_cast<int32_t>(path.size()), 0, 0}, path);
  ServiceCall(io, files::kWrite, {0, 0, 8, 0, 0}, "12345678");
  ServiceCall(io, files::kLseek, {0, 0, 0, 2, iop::kIoSeekSet});
  ServiceCall(io, files::kRead, {0, 0, 4, 0, 0});
  ServiceCall(io, files::kClose, {0, 0, 0, 0, 0});
  Seed("file_service", "open-write-read", io);
  Bytes bad;
  ServiceCall(bad, files::kOpen, {0, iop::kIoRdOnly, 40, 0, 0}, "no-nul");
  ServiceCall(bad, files::kRead, {7, 0, 1 << 20, 0, 0});
  ServiceCall(bad, files::kWrite, {0, 0, -5, 0, 0});
  ServiceCall(bad, 9, {});
  Seed("file_service", "refused", bad);
}

// The smallest shared object the module check accepts (an ELF64 header and
// one loadable segment inside the file) and the same cut short.
void ModuleFileSeeds() {
  Bytes elf(64 + 56, 0);
  const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
  std::memcpy(elf.data(), ident, sizeof ident);
  auto put = [&](size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) elf[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(16, 3, 2);    // ET_DYN
  put(18, 62, 2);   // x86-64
  put(20, 1, 4);    // version
  put(32, 64, 8);   // program headers right after the header
  put(52, 64, 2);   // header size
  put(54, 56, 2);   // program header size
  put(56, 1, 2);    // one of them
  put(64, 1, 4);    // PT_LOAD
  put(64 + 8, 0, 8);         // offset
  put(64 + 32, 120, 8);      // bytes in the file
  put(64 + 40, 4096, 8);     // bytes in memory
  Seed("module_file", "sound", elf);
  Seed("module_file", "cut-short", Bytes(elf.begin(), elf.begin() + 100));
}

// "newfx" definitions: a looping sprite stream with every optional block, a
// falling burst that collides with height maps, a composite naming both, a
// jittered beam; "heightmp" maps: a small grid with holes and no-report
// cells, one whose samples do not cover its rectangle.
void EffectSeeds() {
  tools::EffectDesc stream;
  stream.flags = 2 | (1u << 4) | (2u << 9) | (3u << 12);
  stream.countPerEmission = 3;
  stream.intervalMin = 0.1f;
  stream.intervalMax = 0.3f;
  stream.speedMin = 5;
  stream.speedMax = 10;
  stream.hasBounds = true;
  stream.bounds = {-5, -5, 0, 5, 5, 20};
  stream.hasSpriteScale = true;
  stream.spriteScale = {0.5f, 1, 0.5f, 1, 0.1f, 0.1f};
  stream.flags3 = 0x13;
  stream.textures = {"fx/spark", "fx/smoke"};
  Seed("newfx", "stream", tools::WriteEffectBody(stream));
  tools::EffectDesc rain;
  rain.flags = 1 | (4u << 9) | (2u << 12);
  rain.burstCount = 12;
  rain.shapeSizeX = rain.shapeSizeY = 30;
  rain.gravity = {0, 0, -50};
  rain.flags2 = 1u << 6;
  rain.textures = {"fx/drop"};
  Seed("newfx", "rain", tools::WriteEffectBody(rain));
  tools::EffectDesc multi;
  multi.flags = 7 | (1u << 4);
  multi.subEffects = {{0.5f, {0, 0, 1}, {0, 0, 0}, 200, "fx/stream", "fx/rain"}};
  multi.model = "props/none";
  Seed("newfx", "composite", tools::WriteEffectBody(multi));
  tools::EffectDesc beam;
  beam.flags = 6 | (1u << 4);
  beam.countPerEmission = 1;
  beam.intervalMin = beam.intervalMax = 0.2f;
  beam.gravity = {0, 40, 120};
  beam.beamAmplitude = 15;
  beam.params[6] = 3;
  beam.params[9] = 4;
  beam.params[10] = 12;
  beam.flags2 = 1u << 9;
  beam.textures = {"fx/bolt"};
  Seed("newfx", "beam", tools::WriteEffectBody(beam));
  tools::HeightMapDesc ground;
  ground.maxX = ground.maxY = 100;
  ground.width = 4;
  ground.base = 10;
  ground.defaultHeight = -5;
  ground.samples.assign(16, tools::HeightSample(20));
  ground.samples[5] = 0xFFFF;
  ground.samples[6] = tools::HeightSample(3, true);
  Seed("heightmp", "ground", tools::WriteHeightMapBody(ground));
  ground.samples.resize(12);
  Seed("heightmp", "short-rows", tools::WriteHeightMapBody(ground));
}

// "waypoints" constants: none, two points, and a count larger than the data.
void WaypointSeeds() {
  Seed("waypoints_constant", "empty", tools::WaypointsConstant({}));
  tools::WaypointRecord a;
  a.x = 1.0f;
  a.y = -2.0f;
  a.z = 3.5f;
  a.nameA = "gate";
  a.nameB = "north";
  a.valueA = 7;
  a.valueB = 0.25f;
  a.valueC = 4.0f;
  a.nameC = "patrol";
  a.nameD = "";
  a.valueD = -1;
  a.sound = "door_open";
  a.valueE = 50.0f;
  a.flag = true;
  tools::WaypointRecord b;
  b.nameA = "x";
  Seed("waypoints_constant", "two-points", tools::WaypointsConstant({a, b}));
  Bytes cut = tools::WaypointsConstant({a});
  cut[0] = 9;
  Seed("waypoints_constant", "count-beyond-data", cut);
}

// The sample data set's packages "native" and "samplecreature" (which
// imports it), each as a script chunk file.
void NativePackageSeeds(const fs::path& data) {
  for (const std::string name : {"native", "sample_creature"}) {
    std::string error;
    const Bytes scripts = tools::AssembleScriptFile(ReadText(data / "scripts" / (name + ".vxs")), &error);
    if (scripts.empty()) {
      std::fprintf(stderr, "the package of %s.vxs does not assemble: %s\n", name.c_str(), error.c_str());
      g_ok = false;
      continue;
    }
    Seed("script_chunks", name, scripts);
  }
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
    Seed("map_list", what, WithLocals(locals, body.Data()));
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
    Seed("game_flow", what, WithLocals(f.locals, f.body));
    Seed("mission", what, WithLocals(m.locals, m.body));
  }
}

// Dialog scripts: sound and pause steps, one with a step kind not played
// here, and one cut short.
// ---- the AI's tunes ----
// A soldier's tune as the sample's (a carbine, cue sounds, senses and an
// aim block), the same with its weapon's name word pointing past the record,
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
  tools::AITuneDefinition stray = soldier;
  stray.names.clear();
  stray.ints[0x25C] = 0x7FFFFFF0;
  Seed("ai_tune", "weapon-name-outside", tune(stray));
  tools::AITuneDefinition shortRecord;
  shortRecord.size = 0x100;
  shortRecord.floats = {{0x000, 20}};
  Seed("ai_tune", "short", tune(shortRecord));
}
// ---- end of the AI's tunes ----

void DialogScriptSeeds() {
  tools::DialogScriptDesc script;
  script.name = "briefing";
  script.steps = {tools::DialogSound("voice/hello"), tools::DialogPause(1.5f), tools::DialogSound("")};
  const tools::ChunkFileResource sample = tools::DialogScriptResource(script);
  Seed("dialog_script", "sample", WithLocals(sample.locals, sample.body));
  script.steps.insert(script.steps.begin(), tools::DialogStepDesc{3, "", 0.0f});
  const tools::ChunkFileResource speaker = tools::DialogScriptResource(script);
  Seed("dialog_script", "speaker-kind", WithLocals(speaker.locals, speaker.body));
  Bytes cut = sample.body;
  cut.resize(cut.size() - 3);
  Seed("dialog_script", "cut-short", WithLocals(sample.locals, cut));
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
}

// Native-type constants of the script handles: a local symbol list, then
// 16-bit indexes into it (one past the list too).
void HandleConstantSeeds() {
  const std::vector<std::string> locals = {"tone", "ambient/birds", "fx\\blur", "missing"};
  const Bytes indexes = {0, 0, 1, 0, 2, 0, 3, 0, 9, 0};
  for (uint8_t type = 0; type < 3; ++type) {
    Seed("handle_constants", std::string("type-") + std::to_string(type), Prefixed(type, WithLocals(locals, indexes)));
  }
}

// Saved state: a program of reads (its length in the first byte), then a
// state written with the state writer; the second seed cuts it short.
void RenderModelSeeds() {
  tools::RenderModelImage rigid = tools::AnimatedRigidModel({{0, 0, 4}, {0, 1, 2, 0x21}, {1, 0, 3, 0x232}, {1, 1, 1}});
  rigid.flags = 0x40;
  tools::RenderModelChain strip;
  strip.strips.assign(1, std::vector<tools::RenderModelVertex>(5));
  strip.referenced = true;
  rigid.meshes[0].chains = {strip};
  Seed("render_model", "rigid", tools::WriteRenderModel(rigid));
  tools::RenderModelImage skinned;
  skinned.kind = 2;
  skinned.meshes = {tools::CountedMesh(2), tools::CountedMesh(2, 0x20)};
  skinned.meshes[0].subBlockBones = {{0, 1}, {2}};
  skinned.materials = {{0x40808080, 0, 2, 0x00, 0x201}, {0x80808080, 2, 1, 0x80, 0}};
  skinned.bones = {1, 0, 1000};  // the last bone lies beyond any buffer
  skinned.renderAnimCount = 1;
  skinned.textureCount = 3;
  Seed("render_model", "skinned", tools::WriteRenderModel(skinned));
  tools::RenderModelImage chunked;
  chunked.kind = 4;
  chunked.meshes = {tools::CountedMesh(2)};
  chunked.meshes[0].chains = {strip, strip};
  Seed("render_model", "chunked", tools::WriteRenderModel(chunked));
  tools::RenderModelImage threeMatrix;
  threeMatrix.kind = 3;
  threeMatrix.meshes = {tools::CountedMesh(0), tools::CountedMesh(0, 0x20)};
  Seed("render_model", "three-matrix", tools::WriteRenderModel(threeMatrix));
}

void StateStreamSeeds() {
  // bool, byte, int, float, vector, string, block header, skip, leave, align
  const Bytes program = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  Bytes state(64);
  vrk::StateWriter w(state.data(), static_cast<uint32_t>(state.size()));
  w.WriteBool(true);
  w.WriteByte(0x7F);
  w.WriteInt(-5);
  w.WriteFloat(0.25f);
  w.WriteVector3(vrk::Vector3(1.0f, 2.0f, 3.0f));
  const char name[] = "gate";  // a string: its length byte, then its characters
  w.WriteByte(sizeof name - 1);
  for (size_t i = 0; i + 1 < sizeof name; ++i) w.WriteByte(static_cast<uint8_t>(name[i]));
  w.WriteInt(4);  // block header, then the block skipped by it
  w.WriteInt(0x0BADF00D);
  state.resize(w.GetOffset());
  for (const auto& [what, keep] : std::vector<std::pair<std::string, size_t>>{{"sample", state.size()},
                                                                              {"cut", state.size() - 6}}) {
    Bytes seed = {static_cast<uint8_t>(program.size())};
    seed.insert(seed.end(), program.begin(), program.end());
    seed.insert(seed.end(), state.begin(), state.begin() + static_cast<std::ptrdiff_t>(keep));
    Seed("state_stream", what, seed);
  }
}

// Pad scripts: every command on both ports, and a script with a bad line.
void PadScriptSeeds() {
  const auto text = [](const char* t) { return Bytes(t, t + std::strlen(t)); };
  Seed("pad_script", "commands", text("# both ports\n0 0 plug\n0 1 plug\n10 0 down cross start\n"
                                      "20 0 pressure cross 90\n30 0 stick left 255 128\n40 0 up cross\n"
                                      "50 1 digital\n60 1 analog\n70 1 unplug\n"));
  Seed("pad_script", "bad-line", text("0 0 plug\n5 2 down cross\n3 0 up cross\n"));
}

// Texture images: a mipmapped palette image, a pre-swizzled level, a 16-bit
// image and a mip-building image; and "texture" chunks.
void TextureImageSeeds() {
  tools::TextureImageDesc t8;
  t8.format = tools::kTexT8;
  t8.width = 32;
  t8.height = 16;
  for (uint32_t i = 0; i < 3; ++i) {
    tools::TextureLevelDesc level;
    level.pixels.assign((32 >> i) * (16 >> i), static_cast<uint8_t>(i * 40));
    t8.levels.push_back(level);
  }
  for (uint32_t i = 0; i < 256; ++i) t8.palette.push_back(0x80000000u | i * 0x010101u);
  Seed("texture_image", "t8-mipmapped", tools::WriteTextureImage(t8));

  tools::TextureImageDesc swizzled;
  swizzled.format = tools::kTexT4;
  swizzled.clutFormat = tools::kTexCT16;
  swizzled.width = swizzled.height = 128;
  tools::TextureLevelDesc level;
  level.pixels.assign(128 * 128 / 2, 0x5A);
  level.preSwizzled = true;
  level.sendWidth = 64;
  level.sendHeight = 32;
  swizzled.levels.push_back(level);
  for (uint32_t i = 0; i < 16; ++i) swizzled.palette.push_back(0x8000u | i);
  Seed("texture_image", "t4-preswizzled", tools::WriteTextureImage(swizzled));

  tools::TextureImageDesc ct16;
  ct16.format = tools::kTexCT16;
  ct16.width = 8;
  ct16.height = 4;
  tools::TextureLevelDesc plain;
  plain.pixels.assign(8 * 4 * 2, 0xFF);
  ct16.levels.push_back(plain);
  Seed("texture_image", "ct16", tools::WriteTextureImage(ct16));

  tools::MipBuildImageDesc mip;
  mip.width = mip.height = 16;
  mip.levels = 3;
  mip.pictureA.assign(16 * 16 / 2, 0x21);
  mip.pictureB.assign(4 * 4, 3);
  mip.clut256.assign(256, 0x80402010u);
  mip.clut16.assign(16, 0x40FFFFFFu);
  Seed("texture_image", "mip-building", tools::WriteMipBuildImage(mip));

  // "texture" chunks: the sample picture, an empty one, one whose size
  // disagrees with its image.
  Seed("texture_chunk", "sample", tools::TextureChunkBody(tools::SampleTextureImage(16), 16, 16));
  Seed("texture_chunk", "empty", tools::TextureChunkBody({}, 0, 0));
  Seed("texture_chunk", "wrong-size", tools::TextureChunkBody(tools::WriteTextureImage(ct16), 16, 16));
}

// ---- animation ----

void AnimSeeds() {
  using tools::LinearSegment;
  tools::AnimReelImage reel;
  reel.rate = 30.0f;
  reel.frames = 4;
  reel.events = {{"footstep", 0.05f}};
  tools::CubicSegment cubic;
  cubic.frames = 4;
  cubic.c[0] = 0x3C00;
  cubic.c[1] = 0x4000;
  reel.channels = {{3, 0, 0, tools::kReelUnc, tools::EncodeUncompressed({0, 1, 2, 3})},
                   {3, 0, 1, tools::kReel8bt, tools::Encode8bit(0.0f, 0.5f, {0, 4, 8, 12})},
                   {3, 0, 8, tools::kReelLsg, tools::EncodeLinear(0.0f, 0.25f, 0.0f, {LinearSegment(4, 1), LinearSegment(2, 2)})},
                   {3, 1, 2, tools::kReelCub, tools::EncodeCubic({cubic})},
                   {4, 20, 0, tools::ConstantChannelWord(1.0f), {}},
                   {0x1002, 0, 0, tools::kReelStm, tools::EncodeStream(5)}};
  // The body follows the symbol list at the position its writer gave it.
  auto placed = [](const std::function<Bytes(std::vector<std::string>&, uint32_t)>& write) {
    std::vector<std::string> locals;
    write(locals, 0);
    Bytes out;
    if (!tools::AppendSymbolList(out, locals)) g_ok = false;
    std::vector<std::string> again;
    const Bytes body = write(again, static_cast<uint32_t>(out.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  Seed("anim_reel", "v4", placed([&](std::vector<std::string>& l, uint32_t at) {
         return tools::WriteAnimReelBody(reel, 4, "", l, at);
       }));
  Seed("anim_reel", "v3", placed([&](std::vector<std::string>& l, uint32_t at) {
         return tools::WriteAnimReelBody(reel, 3, "chars/hero/walk", l, at);
       }));
  tools::AnimReelImage older = reel;
  older.flags = 2;
  Seed("anim_reel", "format7", placed([&](std::vector<std::string>& l, uint32_t at) {
         tools::ResourceWriter old(at);
         old.BeginChunk("animreel", 4);
         old.WriteI32(7);
         tools::AppendReelDataOld(old, 7,
                                  {{"chan_unc", 30.0f, 2, tools::EncodeUncompressed({1, 2})},
                                   {"chan_cst", 30.0f, 2, tools::EncodeUncompressed({3})},
                                   {"chan_cub", 30.0f, 2, tools::Bytes(12, 1)}},
                                  older, {1, 2.0f, 3.0f}, l);
         old.EndChunk();
         return old.Take();
       }));

  // A class with every row, its references pointing at each other.
  using tools::TaggedRef;
  tools::AnimClassImage cls;
  tools::ClassTransition go;
  go.condition = 1025;
  go.argument = TaggedRef(0);
  go.actions = {{1, 0, TaggedRef(0), TaggedRef(1), 0}, {2, 1, 0, 0, 0}, {5, 0, 0, 0, 0}, {6, 0, 0, 0, 4}};
  tools::ClassState idle;
  idle.transitions = {go};
  idle.holdCondition = 0;
  idle.holdTarget = 1;
  idle.name = "idle";
  tools::ClassState walk;
  walk.name = "walk";
  cls.states = {idle, walk};
  cls.conditions = {{TaggedRef(1), 0}, {0, 1024}};
  cls.sequences = {{TaggedRef(0), TaggedRef(0), "loop"}};
  cls.steps = {{0, TaggedRef(0)}, {1, 0}, {-1, 0}};
  cls.clips = {{0.0f, 1.0f, 1.0f, TaggedRef(0), TaggedRef(0), TaggedRef(0), TaggedRef(0), TaggedRef(0), TaggedRef(0), "a"},
               {0.0f, 0.5f, -1.0f, 0x8001, 0, 0, 0, 0, 0, "b"}};
  cls.combined = {{0, {"walk", ""}, {"walk", ""}}};
  cls.reels = {{"walk", ""}, {"gone", ""}};
  cls.params = {{1, 0, 2, 4, TaggedRef(0), ""}, {0, 1, 0, 0, 0, "bone"}};
  cls.blob = {1, 2, 3, 4};
  cls.namedIntegers = {{"speed", 1}};
  tools::ClassNoise noise;
  noise.node = 3;
  cls.noiseSets = {{noise}};
  cls.functionRecords = {{0, TaggedRef(1)}};
  cls.stateNames = {{"idle", 0}, {"walk", 1}};
  cls.integers = {5, 6};
  cls.strings = std::string("run\0", 4);
  cls.customs = {{0, {}}, {-1, {}}};
  cls.blends = {{0.2f, TaggedRef(0), TaggedRef(0), 3}};
  cls.triples = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
  cls.eventLists = {{{0.1f, 0, 0, TaggedRef(2)}}};
  tools::ClassValue fraction;
  fraction.type = 1;
  fraction.f = 0.5f;
  cls.values = {fraction, {3, TaggedRef(0)}, {12, TaggedRef(1)}, {6, TaggedRef(0)}, {8, TaggedRef(1)}, {11, TaggedRef(0)}};
  cls.lastWord = 1;
  Seed("anim_class", "full", placed([&](std::vector<std::string>& l, uint32_t at) {
         tools::ResourceWriter w(at);
         tools::AppendAnimClass(w, cls, l);
         return w.Take();
       }));
}

// Animation stream files: raw and delta channels, and records that wrap
// round a small ring.
// ---- bone dynamics ----
void BsdFileSeeds() {
  tools::BsdImage chain;
  chain.hasStep = 1;
  chain.step = 0.004f;
  chain.retention = 0.98f;
  chain.iterations = 3;
  chain.gravity[2] = -300.0f;
  chain.particles = {{2, 1, 1.0f, {0, 0, 0}}, {3, 0x18, 1.0f, {0, 0, 0}}, {4, 0x18, 0.0f, {0, 0, 0}}};
  chain.links = {{0, 1, 0, 0x100, 0.0f, 0.0f}, {1, 2, 0, 0x180, 0.0f, 0.0f}};
  chain.spheres = {{2, 2.0f, {0, 0, 0}}};
  chain.colliders = {{2, 0.5f}};
  Seed("bsdfile", "chain", tools::WriteBsdFile(chain));
  tools::BsdImage loose;
  loose.particles = {{0xFFFF, 0x20, 2.0f, {1, 2, 3}}, {9, 0x40, 1.0f, {0, 0, 0}}};
  loose.links = {{0, 1, 0, 0, 4.0f, 0.0f}};
  Seed("bsdfile", "loose", tools::WriteBsdFile(loose));
}
// ---- end bone dynamics ----

void AnimStreamSeeds() {
  tools::AnimStreamChannel raw, ones, ramp;
  raw.raw = {1.0f, 2.0f, 4.0f, 8.0f};
  ones.bias = 1.0f;
  ramp.scale = 0.5f;
  ramp.codes = {0, 2, 4, 255};
  Seed("anim_stream", "three-channels", tools::WriteAnimStream(tools::LayOutAnimStream(30.0f, 4, {raw, ones, ramp}, 4)));
  tools::AnimStreamChannel a, b, c;
  for (int k = 0; k < 800; ++k) {
    a.raw.push_back(static_cast<float>(k));
    b.raw.push_back(static_cast<float>(-k));
    c.raw.push_back(0.5f * static_cast<float>(k));
  }
  Seed("anim_stream", "wrapping", tools::WriteAnimStream(tools::LayOutAnimStream(30.0f, 800, {a, b, c}, 800)));
}

// "texfont" chunks: a font of two glyphs, an upper-case-only one, none.
void TexFontSeeds() {
  tools::TexFontDesc font;
  font.height = 16.0f;
  font.glyphs = {{'A', 0, 0, 8, 16}, {0x1801, 8, 0, 16, 16}};
  Seed("texfont_chunk", "two-glyphs", tools::TexFontChunkBody(font));
  font.upperCaseOnly = true;
  Seed("texfont_chunk", "upper-case", tools::TexFontChunkBody(font));
  Seed("texfont_chunk", "empty", tools::TexFontChunkBody(tools::TexFontDesc{}));
}

}  // namespace

// Sound batches: an effect set-up, then records as the sound driver's frame
// message carries them.
void SoundBatchSeeds() {
  auto record = [](Bytes& b, uint16_t func, uint16_t entry, uint32_t value) {
    for (uint32_t v : {uint32_t{func}, uint32_t{entry}}) b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  const uint16_t voice = iop::SdVoiceEntry(1, 3);
  Bytes frame = {1, 5, 0, 0, 0xFF, 0xFF, 0x1F, 0x00};  // core 1, hall, end 0x1FFFFF
  record(frame, iop::kSdBatchAddr, iop::kSdVoiceStart | voice, 0x5000);
  record(frame, iop::kSdBatchAddr, iop::kSdVoiceLoop | voice, 0x5000);
  record(frame, iop::kSdBatchParam, iop::kSdVoiceVolL | voice, 0x3FFF);
  record(frame, iop::kSdBatchParam, iop::kSdVoicePitch | voice, 0x1000);
  record(frame, iop::kSdBatchParam, iop::kSdVoiceAdsr1 | voice, 0x800F);
  record(frame, iop::kSdBatchParam, iop::kSdVoiceAdsr2 | voice, 0xDFE5);
  record(frame, iop::kSdBatchSwitch, iop::kSdMixEffectL | 1, 1u << 3);
  record(frame, iop::kSdBatchSwitch, iop::kSdKeyOn | 1, 1u << 3);
  Seed("sound_batch", "key-on", frame);
  Bytes echo = {0, 7, 64, 100, 0xFF, 0xFF, 0x01, 0x00};  // core 0, echo, end 0x1FFFF
  record(echo, iop::kSdBatchSwitch, iop::kSdKeyOn, 0xFFFFFF);
  record(echo, iop::kSdBatchAddr, iop::kSdVoiceNext | iop::SdVoiceEntry(0, 23), 0x1FFFF0);
  record(echo, iop::kSdBatchSwitch, iop::kSdKeyOff, 0xFFFFFF);
  Seed("sound_batch", "echo-and-jump", echo);
}

// Sound module messages: {uint8 id, uint16 length, uint8 cut, payload}; IOP
// addresses are offsets into the target's window.
void SoundMessage(Bytes& out, uint8_t id, const Bytes& payload, uint8_t cut) {
  out.push_back(id);
  out.push_back(static_cast<uint8_t>(payload.size()));
  out.push_back(static_cast<uint8_t>(payload.size() >> 8));
  out.push_back(cut);
  out.insert(out.end(), payload.begin(), payload.end());
}

template <typename Record>
Bytes SoundRecord(const Record& r) {
  Bytes b(Record::kSize);
  r.Encode(b.data());
  return b;
}

void SoundMessageSeeds() {
  using namespace audiodrv;
  Bytes good;
  SoundMessage(good, SNDMSG_INITSPU, {}, 0);
  Bytes upload = SoundRecord(UploadHeader{0x30000, 7});
  upload.resize(upload.size() + 256, 0x11);
  SoundMessage(good, SNDMSG_UPLOAD, upload, 3);
  FrameUpdateHeader frame;
  frame.reverbMode[1] = 5;
  frame.batchCount = 1;
  Bytes frameBytes = SoundRecord(frame);
  const uint8_t pitch[8] = {1, 0, 0x06, 0x02, 0x00, 0x10, 0, 0};  // voice 3 of core 0: pitch 0x1000
  frameBytes.insert(frameBytes.end(), pitch, pitch + 8);
  SoundMessage(good, SNDMSG_FRAME, frameBytes, 1);
  SoundMessage(good, SNDMSG_READIOPMEM, SoundRecord(IopMemRead{9, 124, 0x100}), 0);
  SoundMessage(good, SNDMSG_CLEARSRAM, SoundRecord(ClearSRamRecord{0x40000, 4096}), 5);
  SoundMessage(good, SNDMSG_CLEARIOPMEM, SoundRecord(ClearIopMemRecord{0x2000, 512}), 2);
  SoundMessage(good, SNDMSG_STREAMDATA, SoundRecord(StreamDataRecord{2, 0, 0, 4096, 0x4000, 0x8000, 100, 0x3F00, 0x4000}), 0);
  StreamUploadList list;
  list.count = 2;
  list.tag = 3;
  list.records[0] = {2048, 1000, 0x4000, 0x3C00, 0x100000, 0, 0x4000};
  list.records[1] = {8192, 8192, 0x8000, 0, 0x108000, 24576, 0x4000};
  Bytes both = SoundRecord(list);
  const Bytes mono = SoundRecord(StreamDataRecord{1, 0x1000, 16, 300, 0x4000, 0, 0x3FF0, 0, 0x4000});
  both.insert(both.end(), mono.begin(), mono.end());
  SoundMessage(good, SNDMSG_STREAMDATAUPLOAD, both, 9);
  SoundMessage(good, 200, Bytes(3000, 0x5A), 1);
  SoundMessage(good, SNDMSG_SETUPSPU, {}, 0);
  Seed("sound_messages", "every-message", good);

  Bytes bad;
  SoundMessage(bad, SNDMSG_UPLOAD, SoundRecord(UploadHeader{0x1FFFF0, 1}), 0);
  SoundMessage(bad, SNDMSG_CLEARSRAM, Bytes(4, 0), 0);
  SoundMessage(bad, SNDMSG_READIOPMEM, SoundRecord(IopMemRead{1, 125, 0}), 0);
  SoundMessage(bad, SNDMSG_FRAME, SoundRecord(FrameUpdateHeader{{0, 99}, 40}), 0);
  list.count = 3;
  SoundMessage(bad, SNDMSG_STREAMUPLOAD, SoundRecord(list), 0);
  SoundMessage(bad, SNDMSG_STREAMDATA, SoundRecord(StreamDataRecord{2, 0, 0, 63, 0, 0, 0, 0, 0x3000}), 0);
  Seed("sound_messages", "refused", bad);
}

// Model render data: "terrmodl" bodies (indexed, named with and without an
// image, a lying image length), "modldata" bodies (for the target's model
// "crate", for another, a lying length) and "model" bodies (a cooked model,
// another version).
void ModelSeeds() {
  tools::TerrainModelBody indexed;
  indexed.key = "dock";
  indexed.index = 7;
  indexed.image = tools::WriteRenderModel(tools::AnimatedRigidModel({{}}));
  indexed.textures = {"rock", ""};
  Seed("terrain_model", "indexed", tools::WriteTerrainModelStream(indexed));
  tools::TerrainModelBody named = indexed;
  named.index = -1;
  named.instanceName = "door01";
  named.instanceData = {1, 2, 3, 4};
  Seed("terrain_model", "named", tools::WriteTerrainModelStream(named));
  named.image.clear();
  Seed("terrain_model", "named-no-image", tools::WriteTerrainModelStream(named));
  indexed.imageLengthOverride = 0x7FFFFFF0;
  Seed("terrain_model", "lying-length", tools::WriteTerrainModelStream(indexed));

  tools::ModelDataBody streamed;
  streamed.model = "crate";
  streamed.mesh = tools::WriteRenderModel(tools::AnimatedRigidModel({{}}));
  streamed.textures = {"rock", ""};
  Seed("model_data", "crate", tools::WriteModelDataStream(streamed));
  streamed.model = "barrel";
  Seed("model_data", "not-loaded", tools::WriteModelDataStream(streamed));
  streamed.model = "crate";
  streamed.meshLengthOverride = 0x7FFFFFF0;
  Seed("model_data", "lying-length", tools::WriteModelDataStream(streamed));

  tools::CellGroupModel model;
  model.flagA = true;
  model.hasMesh = true;
  model.mesh = tools::WriteRenderModel(tools::AnimatedRigidModel({{}}));
  model.textures = {"rock"};
  model.renderSims = {{3, 0.5f}};
  model.points = {{{1, 2, 3}, {0, 0, 0}, 4, 0}};
  Seed("model_chunk", "rock", tools::WriteModelStream(model));
  const int16_t lo[3] = {-2, -2, 0}, hi[3] = {2, 2, 4};
  model.hasCollision = true;
  model.collisionModels = {tools::CollisionModelRecord::SolidBox(lo, hi)};
  Seed("model_chunk", "with-collision", tools::WriteModelStream(model));
  model.hasCollision = false;
  model.collisionModels.clear();
  model.version = 105;
  Seed("model_chunk", "other-version", tools::WriteModelStream(model));
  // ---- a skinned model whose bone records make its skeleton ----
  model.version = 106;
  model.mesh = tools::WriteRenderModel(tools::TwoBoneStripModel(1.0f, 0.25f));
  model.bones = {tools::SkeletonBone("root", 0, -1, {0, 0, 0}), tools::SkeletonBone("tip", 1, 0, {0, 1, 0})};
  Seed("model_chunk", "with-skeleton", tools::WriteModelStream(model));
  // ---- end of the skinned model ----
}

void SoundDefinitionSeeds() {
  tools::SymbolNames names;
  const Bytes dummy = tools::WriteKeywordChunk(
      tools::KeywordList().Symbols("type", {"Dummy"}).Symbols("group", {"sfx/doors/heavy"}), names);
  Seed("sound_definition", "dummy", AlignedWithLocals(names.Names(), dummy));
  tools::SymbolNames unknownNames;
  const Bytes unknown = tools::WriteKeywordChunk(
      tools::KeywordList().Symbols("type", {"nosuchtype"}).Float("volume", {0.5f}), unknownNames);
  Seed("sound_definition", "unknown-type", AlignedWithLocals(unknownNames.Names(), unknown));
}

// --- scripted sounds: records of the "birds" script with presets, layers
// and a maximum distance; one whose class is no sound script; one whose
// layer is missing.
void ScriptedSoundSeeds() {
  struct Record {
    const char* what;
    tools::KeywordList list;
  };
  const Record records[] = {
      {"birds", tools::KeywordList()
                    .Symbols("type", {"scripted"})
                    .Symbols("script", {"scripts/Ambient\\Birds"})
                    .Symbols("layers", {"tone", "tone"})
                    .Float("maxdist", {30.0f})
                    .Int8("mode", {3})
                    .Int32("count", {7})
                    .Float("gain", {0.25f})},
      {"not-a-sound-script", tools::KeywordList().Symbols("type", {"scripted"}).Symbols("script", {"plain"})},
      {"missing-layer",
       tools::KeywordList().Symbols("type", {"scripted"}).Symbols("script", {"birds"}).Symbols("layers", {"nosuch"})},
  };
  for (const Record& r : records) {
    tools::SymbolNames names;
    const Bytes chunk = tools::WriteKeywordChunk(r.list, names);
    Seed("scripted_sound", r.what, AlignedWithLocals(names.Names(), chunk));
  }
}
// --- end of scripted sounds

// Sample chunks: a short tone, one that loops, a rate out of range and a
// chunk cut inside its header. Effect definitions with every key set, and
// one with distance culling off and a sample that is not loaded.
void SampleSeeds() {
  tools::SampleChunk tone;
  tone.rate = 22050;
  tone.data = tools::SineAdpcm(440.0, 22050, 0.05, 0.5, false);
  Seed("sample_chunk", "tone", WithLocals({}, tools::WriteSampleBody(tone)));
  tone.loop = 1;
  tone.data = tools::SineAdpcm(1000.0, 24000, 0.05, 0.5, true);
  Seed("sample_chunk", "loop", WithLocals({}, tools::WriteSampleBody(tone)));
  tone.rate = 100000;
  Seed("sample_chunk", "bad-rate", WithLocals({}, tools::WriteSampleBody(tone)));
  const Bytes body = tools::WriteSampleBody(tone);
  Seed("sample_chunk", "cut-header", WithLocals({}, Bytes(body.begin(), body.begin() + 12)));

  tools::EffectDefinition effect;
  effect.wave = "FX\\Tone";
  effect.group = "sfx/guns";
  effect.priority = 200;
  effect.celldist = true;
  effect.attack = {false, true, false, false};
  effect.release = {true, false, false, true};
  effect.volume = 0.8f;
  effect.pitch = 12.0f;
  effect.pan = -0.5f;
  effect.maxdist = 90.0f;
  effect.reverb = 0.5f;
  tools::SymbolNames names;
  const Bytes full = tools::WriteEffectDefinition(effect, names);
  Seed("sound_definition", "effect", AlignedWithLocals(names.Names(), full));
  tools::EffectDefinition plain;
  plain.wave = "fx/none";
  plain.distcull = 0;
  tools::SymbolNames plainNames;
  const Bytes uncull = tools::WriteEffectDefinition(plain, plainNames);
  Seed("sound_definition", "effect-nocull", AlignedWithLocals(plainNames.Names(), uncull));
}

// The EE sound driver's answers: {flags, uint16 length, stretch}. Every
// reply kind whole in one answer; a voice report split across two answers;
// an unknown reply longer than the reply ring with a frame behind it; a
// lying reply count and a reply shorter than its kind.
void SoundAnswer(Bytes& out, uint8_t flags, const Bytes& stretch) {
  out.push_back(flags);
  out.push_back(static_cast<uint8_t>(stretch.size()));
  out.push_back(static_cast<uint8_t>(stretch.size() >> 8));
  out.insert(out.end(), stretch.begin(), stretch.end());
}

Bytes SoundReply(uint32_t id, const Bytes& payload) {
  Bytes m(audiodrv::kHeaderBytes + audiodrv::PaddedSize(static_cast<uint32_t>(payload.size())), 0);
  audiodrv::SoundMsgHeader{id, static_cast<uint32_t>(payload.size())}.Encode(m.data());
  std::copy(payload.begin(), payload.end(), m.begin() + audiodrv::kHeaderBytes);
  return m;
}

void SoundReplySeeds() {
  using namespace audiodrv;
  Bytes every;
  Bytes stretch;
  for (uint32_t id = 0; id < kNumReplyIds; ++id) {
    const Bytes r = SoundReply(id, Bytes(kReplyPayload[id], static_cast<uint8_t>(id + 1)));
    stretch.insert(stretch.end(), r.begin(), r.end());
  }
  SoundAnswer(every, 0, stretch);
  Seed("sound_replies", "every-reply", every);

  Bytes pieces;
  const Bytes voices = SoundReply(SNDREPLY_VOICEADDR, Bytes(kVoiceAddrPayload, 0x50));
  SoundAnswer(pieces, 0, Bytes(voices.begin(), voices.begin() + 100));
  SoundAnswer(pieces, 0, Bytes(voices.begin() + 100, voices.end()));
  const Bytes big = SoundReply(77, Bytes(6000, 0xEE));
  SoundAnswer(pieces, 0, Bytes(big.begin(), big.begin() + 4000));
  Bytes rest(big.begin() + 4000, big.end());
  const Bytes frame = SoundReply(SNDREPLY_FRAME, {});
  rest.insert(rest.end(), frame.begin(), frame.end());
  SoundAnswer(pieces, 0, rest);
  Seed("sound_replies", "pieces", pieces);

  Bytes bad;
  SoundAnswer(bad, 3, SoundReply(SNDREPLY_UPLOAD, Bytes(4, 1)));
  SoundAnswer(bad, 0, SoundReply(SNDREPLY_IOPMEM, Bytes(8, 2)));
  SoundAnswer(bad, 0, Bytes(70, 0xFF));
  Seed("sound_replies", "refused", bad);
}

// Full-screen effect seeds: "fsfx" bodies of a neutral-looking block with
// the colour-table pass on, and one cut short.
void FsfxSeeds() {
  std::vector<uint8_t> block(tools::kFsfxBlockBytes, 0);
  for (uint32_t i = 0; i < 256; ++i) block[i] = static_cast<uint8_t>(i);
  block[4878] = 1;
  const std::vector<uint8_t> data = tools::CompressFsfxLiterals(block);
  Seed("fsfx", "grade", tools::WriteFsfxBody(data));
  Seed("fsfx", "cut-short", tools::WriteFsfxBody(std::vector<uint8_t>(data.begin(), data.begin() + 300)));
}
// End of the full-screen effect seeds.

// --- movie seeds
void MovieSeeds() {
  const Bytes movie = tools::WriteSolidMovie(32, 32, {0xFF0000, 0x00FF00, 0x0000FF}, 440);
  Seed("movie_demux", "whole", Prefixed(0, movie));
  Seed("movie_demux", "pieces", Prefixed(2, movie));
  Seed("movie_demux", "cut", Prefixed(3, Bytes(movie.begin(), movie.begin() + movie.size() / 2 + 5)));
}
// --- end of movie seeds

// Cinematic seeds: every track kind with commands of every kind the
// compiler writes, behind the file symbols they index.
namespace {
// The seed of one cinematic behind its symbol list; the cinematic is
// compiled for the position the list leaves it at.
void CinematicSeed(const std::string& what, const tools::CinematicSource& source) {
  tools::CinematicCompiler compiler;
  Bytes cinematic;
  Bytes locals;
  bool ok = compiler.Compile(source, cinematic) && tools::AppendSymbolList(locals, compiler.Symbols());
  ok = ok && compiler.Compile(source, cinematic, static_cast<uint32_t>(locals.size()));
  if (!ok) {
    std::fprintf(stderr, "cinematic seed %s: %s\n", what.c_str(), compiler.Error().c_str());
    g_ok = false;
    return;
  }
  Seed("cinedata", what, WithLocals(compiler.Symbols(), cinematic));
}

void CinematicSeeds() {
  using tools::CinematicTrackSource;
  tools::CinematicSource s;
  s.duration = 3.0f;
  CinematicTrackSource director;
  director.kind = CinematicTrackSource::kDirector;
  director.events = {{0.0f, {"cameraselect cam", "fade screen 1 0 0 0 1 0 \"\""}}};
  CinematicTrackSource fov;
  fov.kind = CinematicTrackSource::kFov;
  fov.keys = {{60.0f, 0.0f, 0.0f}, {45.0f, 1.0f, 2.0f}};
  CinematicTrackSource command;
  command.kind = CinematicTrackSource::kCommand;
  command.events = {{0.5f, {"timescale 0.5 1", "fsfx fx/red 0 0.5", "camerashake 1 0.1 0.1 0.1 2 1"}},
                    {1.0f, {"shakeramp 0 1", "fsfxramp 0 1 1", "soundgroupfade main 0.2 1", "doorchange gate 1"}}};
  CinematicTrackSource actor;
  actor.kind = CinematicTrackSource::kActor;
  actor.name = "hero";
  actor.path = {{{0, 0, 0}, {1, 0, 0}, 0.0f, {"floor 1"}}, {{4, 0, 0}, {5, 0, 0}, 2.0f, {"hide 0"}}};
  actor.keys = {{0.0f, 0.0f, 0.0f}};
  actor.events = {{1.0f, {"soundonce steps 0 1", "augs 3 1 0", "headtrack hero", "flash 0.5 1 1 1 1 2 1"}}};
  actor.creatureClass = "soldier";
  s.tracks = {director, fov, command, actor};
  CinematicSeed("tracks", s);

  tools::CinematicSource every;
  CinematicTrackSource all;
  all.kind = CinematicTrackSource::kCommand;
  all.events = {{0.0f, {"endcinematic 1", "cinteractive -1 1 -1 1 0 1", "endcinteractive", "missionfailed 1",
                        "switchlevels next", "textdelete t", "textfade t 1 0", "rumble thud", "scriptmessage x 1",
                        "hideactor x 1", "debugtext hi", "sound2donce music 1 1", "soundstop 1",
                        "soundfade 1 0 1", "soundpitch 1 2 1", "linkcreature x", "rotateplayer",
                        "aimweapon \"\""}}};
  every.tracks = {all};
  CinematicSeed("commands", every);

  // ---- model, blur and stream commands ----
  tools::CinematicSource models;
  models.duration = 2.0f;
  CinematicTrackSource stream;
  stream.kind = CinematicTrackSource::kCommand;
  stream.events = {{0.0f, {"openanimstream hero.intro 8", "fullscreenblur 0.5 1"}}};
  CinematicTrackSource posed;
  posed.kind = CinematicTrackSource::kActor;
  posed.name = "hero";
  posed.path = {{{0, 0, 0}, {1, 0, 0}, 0.0f, {"modulate 1 1 0 0 1"}}, {{2, 0, 0}, {3, 0, 0}, 2.0f, {}}};
  posed.events = {{0.5f, {"streamanim walk", "attachtobone hero 1 2", "attachtobone hero -1 -1", "shadow 0",
                          "texturescroll 0.5 0.25 1", "textureanimate 10 1", "texturesetframe 2 1"}}};
  posed.creatureClass = "soldier";
  models.tracks = {stream, posed};
  CinematicSeed("models", models);
  // ---- end of model, blur and stream commands ----
}
}  // namespace
// --- streams: stream file headers, each after the file size it belongs to
void StreamHeaderSeeds() {
  auto seed = [](const std::string& what, int32_t fileSize, const tools::StreamFileHeader& h) {
    Bytes b(4);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(static_cast<uint32_t>(fileSize) >> (8 * i));
    const Bytes header = tools::WriteStreamHeader(h);
    b.insert(b.end(), header.begin(), header.begin() + 40);
    Seed("stream_header", what, b);
  };
  tools::StreamFileHeader mono;
  seed("mono", 100000, mono);
  tools::StreamFileHeader stereo;
  stereo.format = 0;
  stereo.channels = 2;
  stereo.startLoop = 28;
  seed("stereo-loop", 100000, stereo);
  tools::StreamFileHeader bad = mono;
  bad.channels = 3;
  seed("three-channels", 100000, bad);
  bad = mono;
  bad.startLoop = 0x7FFFFFF0;
  seed("loop-beyond", 100000, bad);
}
// --- end of streams

// Music banks: a song with loops, jumps, variables and notes; one whose
// image names tables past its end; one cut inside its sample data.
void MusicBankSeeds() {
  tools::MusicFileDef m;
  tools::MusicSampleDef sample;
  sample.name = "tone";
  sample.rate = 22050;
  sample.adpcm = tools::SineAdpcm(440.0, 22050, 0.05, 0.5, true);
  m.samples.push_back(sample);
  tools::MusicLayerDef layer;
  layer.release = 1.0f;
  layer.vibratoDepth = 30.0f;
  layer.vibratoRate = 5.0f;
  m.instruments.push_back({layer});
  tools::MusicProgramDef program;
  program.zones.push_back(tools::MusicZoneDef{});
  m.programs.push_back(program);
  tools::MusicTrackWriter t;
  t.Command(0, 46, {2}).NoteOn(0, 0, 60, 100).NoteOff(240, 0, 60).Command(0, 47);
  t.Command(0, 53, {1, 1}).Command(0, 57, {1, 3, 0}).Command(0, 65).Command(0, 51, {1, 2});
  t.Control(0, 0, 7, 90).PitchBend(0, 0, 4000).End(480);
  const uint32_t label = t.Position();
  t.Command(0, 24, {2, 60}).Command(0, 50, {0}).End();
  tools::MusicSequenceDef song;
  song.id = 1;
  song.tracks.push_back(t);
  m.sequences.push_back(song);
  m.labels.push_back(label);
  const Bytes body = tools::WriteMusicBankBody(m);
  Seed("music_bank", "song", WithLocals({}, body));
  Bytes damaged = body;
  damaged[4 + 24] = 0x40;  // the sequence count
  Seed("music_bank", "damaged-tables", WithLocals({}, damaged));
  Seed("music_bank", "cut-samples", WithLocals({}, Bytes(body.begin(), body.end() - 100)));
}

// ---- lip sync ----
#include "tools/LipSyncWriter.h"
#include "tools/StrStreamWriter.h"

// Lip sync chunks: version 0 and 1, a version that is not read and frames
// cut short; streamed-sound and lip-stream definitions.
void LipSyncSeeds() {
  tools::LipSyncChunk lips;
  for (uint8_t i = 0; i < 40; ++i) lips.frames.push_back(static_cast<uint8_t>(i * 5));
  Seed("lipsync", "v0", WithLocals({}, tools::WriteLipSync(lips)));
  lips.version = 1;
  lips.index = {0, 2, 4, 6, 8, 10, 1, 3, 5, 7, 9, 11};
  Seed("lipsync", "v1", WithLocals({}, tools::WriteLipSync(lips)));
  lips.version = 2;
  Seed("lipsync", "bad-version", WithLocals({}, tools::WriteLipSync(lips)));
  lips.version = 0;
  lips.dataSize = 4000;
  Seed("lipsync", "cut-frames", WithLocals({}, tools::WriteLipSync(lips)));

  tools::StrStreamDefinition stream;
  stream.wave = "Music\\Theme";
  stream.priority = 80;
  stream.looping = true;
  stream.channelcount = 2;
  stream.samplecount = 480000;
  stream.samplerate = 48000;
  stream.volume = 0.7f;
  tools::SymbolNames names;
  const Bytes looping = tools::WriteStrStreamDefinition(stream, names);
  Seed("sound_definition", "strstream", AlignedWithLocals(names.Names(), looping));
  stream.type = "lipstream";
  stream.looping = false;
  tools::SymbolNames lipNames;
  const Bytes line = tools::WriteStrStreamDefinition(stream, lipNames);
  Seed("sound_definition", "lipstream", AlignedWithLocals(lipNames.Names(), line));
}
// ---- end of lip sync ----
// >>> decal capture
// Receivers of a decal: a slab wider than the projection, and a strip
// long enough for two batches and more than one decal packet.
void DecalCaptureSeeds() {
  Seed("decal_capture", "slab", tools::WriteRenderModel(tools::TexturedBoxModel(8, 8, 1)));
  tools::RenderModelImage strip;
  strip.kind = 1;
  for (float& s : strip.vertexScale) s = 0.01f;
  tools::RenderModelChain chain;
  chain.strips.emplace_back();
  for (int32_t j = 0; j < 70; ++j) {
    tools::RenderModelVertex v;
    v.q[0][0] = 100 * (j / 2) - 1700;
    v.q[0][1] = 100 * (1 - j % 2);  // turned to the projection's eye above
    v.q[0][2] = 100;
    chain.strips.back().push_back(v);
  }
  tools::RenderModelMesh mesh;
  mesh.chains.push_back(chain);
  strip.meshes.push_back(mesh);
  Seed("decal_capture", "strip", tools::WriteRenderModel(strip));
}
// <<< decal capture

// Bit streams written by the kit's own writer, with plans that read them
// back field by field, byte by byte, by words and as buffers.
void KitBitStreamSeeds() {
  Kit::Buffer buffer;
  Kit::BitStream out(&buffer);
  out.WriteField(5, 3);
  out.WriteField(0x1F, 5);
  out.Write(uint32_t{0x11223344});
  Kit::Buffer inner;
  inner.Write("kit", 3);
  out.WriteBuffer(inner);
  out.Write(uint16_t{0xBEEF});
  const Bytes stream(buffer.GetData(), buffer.GetData() + buffer.GetSize());
  Seed("kit_bitstream", "fields", Prefixed(0x00, stream));
  Seed("kit_bitstream", "mixed", Prefixed(0xE4, stream));
  Seed("kit_bitstream", "buffers", Prefixed(0xFF, stream));
  Seed("kit_bitstream", "long-length", Prefixed(0xFF, Bytes{0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'}));
}

// ---- UI packages, records and animation sets ----
tools::UIAnimationSetDesc SeedSlide() {
  tools::UIAnimationSetDesc set;
  tools::UIAnimationDesc enter;
  enter.nameIndex = 0;
  enter.length = 0.5f;
  enter.tracks.push_back({"panel", {{0.0f, -200.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f, 0.0f}}});
  enter.colour.push_back({0.0f, {1.0f, 1.0f, 1.0f, 0.0f}});
  enter.colour.push_back({0.5f, {1.0f, 1.0f, 1.0f, 1.0f}});
  tools::UIAnimationDesc idle;
  idle.nameIndex = 1;
  idle.length = 1.0f;
  idle.tracks.push_back({"panel", {{0.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 8.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}}});
  set.animations = {enter, idle};
  return set;
}

void UISeeds() {
  auto tune = [](const tools::TuneBlockBuilder& block) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, block.Record(), locals);
    return WithLocals(locals, body.Data());
  };
  tools::TuneBlockBuilder slide;
  tools::AddUIAnimationSet(slide, SeedSlide());
  Seed("ui_animation", "slide", tune(slide));
  tools::TuneBlockBuilder empty;
  tools::AddUIAnimationSet(empty, tools::UIAnimationSetDesc{});
  Seed("ui_animation", "empty", tune(empty));
  Seed("ui_record", "slide", tune(slide));
  tools::TuneBlockBuilder strings;
  const uint32_t at = strings.Reserve(12);
  strings.PutPointer(at, strings.AddString("sample_font"));
  strings.PutU32(at + 4, 2);
  strings.PutPointer(at + 8, at);
  Seed("ui_record", "strings", tune(strings));

  tools::UIPackageDesc package;
  package.locators.push_back({"panel", -1, {0.0f, 0.0f, 0.0f}, {0.0f, 100.0f, 0.0f}});
  package.locators.push_back({"title", -1, {0.0f, 0.0f, 1.5f}, {-120.0f, 180.0f, 0.0f}});
  package.namedRecords.push_back({"panel", tools::AddUIAnimationSet(package.records, SeedSlide())});
  std::vector<std::string> locals;
  const Bytes body = tools::UIPackageBody(package, locals);
  Seed("ui_package", "locators", WithLocals(locals, body));
  tools::UIPackageDesc withModel;
  withModel.models = {"ui/sample_panel"};
  withModel.locators.push_back({"panel", 0, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}});
  locals.clear();
  const Bytes modelBody = tools::UIPackageBody(withModel, locals);
  Seed("ui_package", "model", WithLocals(locals, modelBody));
}
// ---- end of UI packages, records and animation sets ----
// The style sheet (every collection, duplicate names) and a package with
// the three flat shapes' records.
void UIWidgetSeeds() {
  tools::UIStyleSheetDesc sheet;
  tools::UIModelItemDesc panel;
  panel.model = "panel";
  sheet.modelStyles = {panel, panel};
  sheet.animationSetStyles.push_back({"slidein", SeedSlide()});
  tools::UIAnimationDesc blink;
  blink.nameIndex = 10;
  blink.length = 1.0f;
  sheet.animationStyles.push_back({"blink", blink});
  sheet.clanColours.push_back({"teams", {}});
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendTuneRecord(body, tools::UIStyleSheetRecord(sheet), locals);
  Seed("ui_stylesheet", "sheet", WithLocals(locals, body.Data()));

  tools::UIPackageDesc package;
  package.locators.push_back({"a", -1, {}, {-100.0f, 100.0f, 0.0f}});
  package.locators.push_back({"b", -1, {}, {100.0f, -100.0f, 0.0f}});
  package.locators.push_back({"c", -1, {}, {200.0f, 0.0f, 0.0f}});
  tools::UIFlatRectDesc rect;
  rect.cornerA = "a";
  rect.cornerB = "b";
  rect.frame = rect.bevelA = rect.bevelB = 1;
  rect.colour = {0.2f, 0.3f, 0.4f, 0.5f};
  rect.animation = SeedSlide();
  package.namedRecords.push_back({"rect", tools::AddUIFlatRect(package.records, rect)});
  tools::UIOutlineRectDesc outline;
  outline.cornerA = "a";
  outline.cornerB = "c";
  package.namedRecords.push_back({"outline", tools::AddUIOutlineRect(package.records, outline)});
  tools::UILinesDesc lines;
  lines.points = {"a", "b", "c", "a", "", ""};
  lines.skipThird = 1;
  package.namedRecords.push_back({"lines", tools::AddUILines(package.records, lines)});
  tools::UIScrollBarDesc bar;
  bar.top = "a";
  bar.bottom = "b";
  bar.minimumLength = 20.0f;
  package.namedRecords.push_back({"bar", tools::AddUIScrollBar(package.records, bar)});
  const uint32_t style = package.records.Reserve(36);
  tools::PutUITextStyle(package.records, style, {"sample_font", {1.0f, 1.0f, 1.0f, 1.0f}, 1, 0, 1.0f, 1.0f});
  package.namedRecords.push_back({"style", style});
  tools::UIStaticTextDesc label;
  label.name = "a";
  label.style.font = "sample_font";
  label.key = "title";
  label.table = "ui/menu";
  label.cursor = tools::UITextCursorDesc{};
  label.backdrop = tools::UITextBackdropDesc{};
  package.namedRecords.push_back({"label", tools::AddUIStaticText(package.records, label)});
  locals.clear();
  const Bytes shapes = tools::UIPackageBody(package, locals);
  Seed("ui_shapes", "shapes", WithLocals(locals, shapes));
}
// ---- the HUD's loading screen ----
#include "tools/HUDTuneWriter.h"
#include "tools/BehaviorFxWriter.h"  // travelling effects and projectiles
#include "tools/MissileWriter.h"  // travelling effects and projectiles
#include "tools/GrenadeWriter.h"  // travelling effects and projectiles
// Loading-screen descriptions: the sample's (its text's font is not loaded
// here), one of panels and marks only, and ones whose counts pass their
// array or cap; then message object records.
void HUDLoadingScreenSeeds() {
  auto seed = [](const char* name, const tools::HUDLoadingScreenDesc& screen, uint32_t panelCount) {
    tools::TuneBlockBuilder block;
    const uint32_t at = tools::AddHUDLoadingScreen(block, screen);
    if (panelCount != 0) block.PutU32(at + 20, panelCount);
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, block.Record(), locals);
    Seed("hud_loading_screen", name, WithLocals(locals, body.Data()));
  };
  const tools::HUDLoadingScreenDesc sample = *tools::SampleHUDTune().loadingScreen;
  seed("sample", sample, 0);
  tools::HUDLoadingScreenDesc plain = sample;
  plain.texts.clear();
  plain.panels.push_back({0.0f, 0.0f, 100.0f, -50.0f, {0.5f, 0.5f, 0.5f, 0.5f}});
  seed("panels-and-marks", plain, 0);
  seed("panel-count-past-its-array", plain, 16);
  plain.markCount = 33;
  seed("too-many-marks", plain, 0);
  // The message object's record: the sample's (its font is not loaded
  // here) and one with too many rows.
  auto box = [](const char* name, const tools::HUDMessageBoxDesc& desc) {
    tools::TuneBlockBuilder block;
    tools::AddHUDMessageBox(block, desc);
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, block.Record(), locals);
    Seed("hud_message_box", name, WithLocals(locals, body.Data()));
  };
  tools::HUDMessageBoxDesc messages = *tools::SampleHUDTune().messages;
  box("sample", messages);
  messages.rows = 9;
  box("too-many-rows", messages);
}
// ---- end of the HUD's loading screen ----
// A package with one record of each widget, item-list and menu type, named
// by its type.
void UIMenuSeeds() {
  tools::UIPackageDesc package;
  package.locators.push_back({"a", -1, {}, {-100.0f, 100.0f, 0.0f}});
  package.locators.push_back({"b", -1, {}, {100.0f, -100.0f, 0.0f}});
  tools::TuneBlockBuilder& block = package.records;
  block.Reserve(4);
  tools::UIStaticTextDesc text;
  text.name = "a";
  text.style.font = "sample_font";
  text.key = "title";
  text.table = "ui/menu";
  tools::UIQuadDesc quad;
  quad.width = quad.height = 0.1f;
  quad.graph = "{ q 1, 1, (0.2, 0.5, 1) }";
  tools::UIItemListDesc list;
  list.quads = {quad};
  list.texts = {text};
  tools::UIFlatRectDesc rect;
  rect.cornerA = "a";
  rect.cornerB = "b";
  list.flatRects = {rect};
  tools::UIModelItemDesc model;
  model.model = "a";
  list.models = {model};
  list.styleModels.push_back({"", "panel", ""});
  package.namedRecords.push_back({"uiitemlist", tools::AddUIItemList(block, list)});
  tools::UIMenuDesc menu;
  menu.bindings = {{0, 1}, {1, 0}, {2, 5}};
  menu.pairs = {{5, 6, 3}};
  menu.cursor = tools::UIItemListDesc{};
  menu.cursor->quads = {quad};
  menu.cursorLocators = {"a", "b"};
  tools::UIMenuItemDesc item;
  item.id = 1;
  item.normal.flatRects = {rect};
  menu.items = {item, item};
  auto sub = std::make_shared<tools::UIMenuDesc>();
  sub->items = {item};
  menu.items[1].id = 3;
  menu.items[1].submenu = sub;
  menu.commitOnAccept = 1;
  menu.revertOnBack = 1;
  package.namedRecords.push_back({"uimenu", tools::AddUIMenu(block, menu)});
  package.namedRecords.push_back({"uimodelitem", [&] {
    const uint32_t at = block.Reserve(56);
    tools::PutUIModelItem(block, at, model);
    return at;
  }()});
  tools::UIHUDIntegerDesc number;
  number.name = "a";
  number.font = "sample_font";
  package.namedRecords.push_back({"hudinteger", tools::AddUIHUDInteger(block, number)});
  tools::UIEditIntDesc edit;
  edit.number = number;
  edit.valueId = 1;
  edit.unitSelector = 2;
  edit.units = {{0, 1}, {1, 60}};
  package.namedRecords.push_back({"uieditint", tools::AddUIEditInt(block, edit)});
  tools::UIFloatItemDesc floating;
  floating.locator = "b";
  floating.style.font = "sample_font";
  package.namedRecords.push_back({"uifloatitem", tools::AddUIFloatItem(block, floating)});
  tools::UITextSelectorDesc selector;
  selector.text = text;
  selector.options = {{"title", 1}, {"title", 2, 3, 0}};
  package.namedRecords.push_back({"uitextselector", tools::AddUITextSelector(block, selector)});
  tools::UITextListSelectorDesc textList;
  textList.options = {{text, 1}, {text, 2}};
  textList.marker = model;
  package.namedRecords.push_back({"uitextlistselector", tools::AddUITextListSelector(block, textList)});
  tools::UIMeterBarSelectorDesc meter;
  meter.meterBar = block.Reserve(16);
  package.namedRecords.push_back({"uimeterbarselector", tools::AddUIMeterBarSelector(block, meter)});
  tools::UISliderDesc slider;
  slider.knob = model;
  slider.start = "a";
  slider.end = "b";
  package.namedRecords.push_back({"uislideritem", tools::AddUISlider(block, slider)});
  std::vector<std::string> locals;
  const Bytes widgets = tools::UIPackageBody(package, locals);
  Seed("ui_widgets", "widgets", WithLocals(locals, widgets));
}
// ---- the HUD value elements ----
// A package with a meter bar, an icon, a countdown timer and a list box
// named by their types, and one whose records end before their last fields.
void HUDElementSeeds() {
  auto package = [](bool cut) {
    tools::UIPackageDesc package;
    package.locators.push_back({"a", -1, {}, {-100.0f, 100.0f, 0.0f}});
    tools::TuneBlockBuilder& block = package.records;
    block.Reserve(4);
    tools::UIModelItemDesc model;
    model.model = "a";
    tools::HUDMeterBarDesc bar;
    bar.bar = model;
    bar.frame = model;
    tools::HUDCountdownTimerDesc timer;
    timer.text.name = "a";
    timer.text.font = "sample_font";
    timer.hundredths = 1;
    timer.alternative = model;
    const uint32_t end = cut ? block.Reserve(40) : 0;
    package.namedRecords.push_back({"hudmeterbar", cut ? end : tools::AddHUDMeterBar(block, bar)});
    package.namedRecords.push_back({"hudicon", cut ? end : tools::AddHUDIcon(block, model)});
    package.namedRecords.push_back({"hudcountdowntimer", cut ? end : tools::AddHUDCountdownTimer(block, timer)});
    tools::UIListBoxDesc list;
    list.row.text = tools::UIStaticTextDesc();
    list.row.text->name = "a";
    list.row.colourIndex = 0;
    list.visibleRows = 4;
    list.bindings = {{0, 1}, {1, 0}};
    list.colourSets = {{{0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f, 1.0f}}};
    package.namedRecords.push_back({"uilistbox", cut ? end : tools::AddUIListBox(block, list)});
    package.namedRecords.push_back({"hudweaponicon", cut ? end : tools::AddHUDIcon(block, model)});
    package.namedRecords.push_back({"iconset", cut ? end : tools::AddHUDIconSet(block, {{3, 1}, {8, 2}})});
    const uint32_t tags = block.Reserve(64);
    block.PutU32(tags, 40);  // more tags than the display takes
    tools::PutUIModelItem(block, tags + 4, model);
    package.namedRecords.push_back({"hudplayertagsgroup", cut ? end : tags});
    package.namedRecords.push_back({"hudcirclemeter", cut ? end : tools::AddHUDCircleMeter(block, model, 0.0f, 3.0f)});
    package.namedRecords.push_back({"hudcurvedmeter", cut ? end : tools::AddHUDIcon(block, model)});
    tools::HUDReticleDesc reticle;
    reticle.pieces.models = {model};
    package.namedRecords.push_back({"hudvehicleweaponreticle", cut ? end : tools::AddHUDReticle(block, reticle)});
    std::vector<std::string> locals;
    const Bytes body = tools::UIPackageBody(package, locals);
    return WithLocals(locals, body);
  };
  Seed("hud_elements", "elements", package(false));
  Seed("hud_elements", "cut", package(true));
}
// ---- end of the HUD value elements ----
// ---- the HUD markers, slot groups, text panel and message box ----
// One package holding each named by its type, and one whose records end
// before their last fields.
void HUDMarkerSeeds() {
  auto package = [](bool cut) {
    tools::UIPackageDesc package;
    package.locators.push_back({"a", -1, {}, {-100.0f, 100.0f, 0.0f}});
    tools::TuneBlockBuilder& block = package.records;
    block.Reserve(4);
    tools::UIModelItemDesc model;
    model.model = "a";
    model.colourable = 1;
    tools::HUDWeaponGroupDesc group;
    group.icons = {{3, 1}, {8, 2}};
    group.slots.assign(12, model);  // more than either group takes
    tools::HUDReticleDesc reticle;
    reticle.pieces.models = {model};
    tools::HUDTextPanelDesc panel;
    panel.style.font = "sample_font";
    panel.maxLines = 32;
    panel.frame.models = {model};
    tools::HUDMessageBoxDesc box;
    box.style.font = "sample_font";
    const uint32_t end = cut ? block.Reserve(40) : 0;
    package.namedRecords.push_back({"hudtaggroup", cut ? end : tools::AddHUDTagGroup(block, model, 9)});
    package.namedRecords.push_back({"hudtarget", cut ? end : tools::AddHUDTarget(block, model, 3.0f)});
    package.namedRecords.push_back({"hudvehicletarget", cut ? end : tools::AddHUDTarget(block, model, -3.0f)});
    const uint32_t groupAt = cut ? end : tools::AddHUDWeaponGroup(block, group);
    package.namedRecords.push_back({"hudprimaryweapongroup", groupAt});
    package.namedRecords.push_back({"hudsecondaryweapongroup", groupAt});
    package.namedRecords.push_back({"hudspinnerreticle", cut ? end : tools::AddHUDSpinnerReticle(block, reticle, 4.0f)});
    package.namedRecords.push_back({"hudplayerweaponreticle", cut ? end : tools::AddHUDReticle(block, reticle)});
    package.namedRecords.push_back({"hudtextpanel", cut ? end : tools::AddHUDTextPanel(block, panel)});
    package.namedRecords.push_back({"hudmessagebox", cut ? end : tools::AddHUDPackageMessageBox(block, box, {})});
    std::vector<std::string> locals;
    const Bytes body = tools::UIPackageBody(package, locals);
    return WithLocals(locals, body);
  };
  Seed("hud_elements", "markers", package(false));
  Seed("hud_elements", "markers_cut", package(true));
}
// ---- end of the HUD markers, slot groups, text panel and message box ----
// Replies of the client protocol (after the protocol byte), written with the
// kit's bit stream: a success with its results, an error, an unknown call,
// and cuts of each.
void KitReplySeeds() {
  auto reply = [](bool success, uint32_t error, uint32_t callId, const char* text) {
    Kit::Buffer buffer;
    Kit::BitStream out(&buffer);
    out.Write(uint8_t{success ? uint8_t{1} : uint8_t{0}});
    if (!success) out.Write(error);
    out.Write(callId);
    if (success) {
      out.Write(uint32_t{0x8002});
      const uint32_t length = static_cast<uint32_t>(std::strlen(text));
      out.Write(length);
      out.WriteBits(text, length * 8);
    }
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetSize());
  };
  const Bytes ok = reply(true, 0, 2, "welcome");
  const Bytes error = reply(false, 0x8068000Bu, 3, "");
  Seed("kit_reply", "success", ok);
  Seed("kit_reply", "error", error);
  Seed("kit_reply", "unknown-call", reply(true, 0, 77, "x"));
  Seed("kit_reply", "cut-success", Bytes(ok.begin(), ok.begin() + 11));
  Seed("kit_reply", "cut-error", Bytes(error.begin(), error.begin() + 6));
}

// The network: the card's configuration file, the network module's
// requests and the EE's receive-queue entries.
void NetworkSeeds() {
  using tools::NetConfigWriter;
  const auto ethernet = NetConfigWriter::Ethernet("Home", tools::Ipv4(127, 0, 0, 1), tools::Ipv4(255, 255, 255, 0));
  const auto modem = NetConfigWriter::Device("Dial-up", console::net::kVendorSce, console::net::kProductModem,
                                             console::net::kConnectionPpp, 3);
  const Bytes two = NetConfigWriter::FileBytes(console::net::kDefaultConsoleId, {ethernet, modem});
  Seed("net_config_file", "two", two);
  Seed("net_config_file", "other-console", NetConfigWriter::FileBytes("VX-CONSOLE-0002", {ethernet}));
  Seed("net_config_file", "cut", Bytes(two.begin(), two.begin() + 3000));

  auto request = [](std::initializer_list<std::pair<int, Bytes>> requests) {
    Bytes out;
    for (const auto& [command, body] : requests) {
      out.push_back(static_cast<uint8_t>(command));
      out.push_back(static_cast<uint8_t>(command >> 8));
      out.push_back(static_cast<uint8_t>(body.size()));
      out.push_back(static_cast<uint8_t>(body.size() >> 8));
      out.insert(out.end(), body.begin(), body.end());
    }
    return out;
  };
  auto words = [](std::initializer_list<int32_t> ws, size_t bytes = 0) {
    Bytes b(std::max(ws.size() * 4, bytes), 0);
    int i = 0;
    for (int32_t w : ws) tarn::SetWord(b.data(), i++, w);
    return b;
  };
  Bytes create(4 + 64, 0);
  tarn::SetWord(create.data(), 1, 2);  // a datagram socket on any port
  Seed("tarn_requests", "socket-life",
       request({{tarn::kCreate, create}, {tarn::kSetOption, words({1, tarn::kOptionPoll, 4, tarn::kOptionPollValue})},
                {tarn::kSetOption, words({1, tarn::kOptionEnable, 4, 1})},
                {tarn::kSendTo, words({1, 0, 4, 0, 0, 0x7F000001, 9, 0, 0, 0x64636261})},
                {tarn::kPoll, words({1, 10, 1, 1})}, {tarn::kClose, words({1, 0})}}));
  Seed("tarn_requests", "lengths", request({{tarn::kSend, words({1, 0, 5000, 0})}, {tarn::kPoll, words({300, 0})},
                                            {tarn::kInterfaceControl, words({1, 8, 4000})}, {99, words({0})}}));
  Seed("tarn_requests", "interfaces", request({{tarn::kInterfaceList, words({4})}, {tarn::kInterfaceControl, words({1, 8, 4, 0})},
                                               {tarn::kAddress2String, words({0x7F000001})}}));

  Bytes entries(2 * tarn::kEntryBytes, 0);
  tarn::QueueEntry{3, 5, 0x7F000001, 4659, 0}.EncodeHeader(entries.data());
  tarn::QueueEntry{7, 2000, 0x7F000001, 4659, 0}.EncodeHeader(entries.data() + tarn::kEntryBytes);
  Seed("tarn_receive_entries", "good-and-long", entries);
  Bytes unknown(tarn::kEntryBytes, 0);
  tarn::QueueEntry{9, 1024, 0x7F000002, 1, 0}.EncodeHeader(unknown.data());
  Seed("tarn_receive_entries", "unknown-socket", unknown);

  // SIF command packets to the module: ping, send-backs (one from IOP
  // memory to EE memory, one from nowhere to nowhere, one too long), a poll
  // of an unknown socket, queue signals and an unknown sub-type.
  auto packets = [](std::initializer_list<tarn::CommandPacket> ps) {
    Bytes out(ps.size() * tarn::kPacketBytes, 0);
    size_t at = 0;
    for (const tarn::CommandPacket& p : ps) {
      p.Encode(out.data() + at);
      at += tarn::kPacketBytes;
    }
    return out;
  };
  const auto iopAt = static_cast<uint32_t>(console::kIopBase);
  const auto eeAt = static_cast<uint32_t>(console::kEeBase);
  Seed("tarn_commands", "send-backs",
       packets({{tarn::kSubSendBack, 1, iopAt, eeAt, 64}, {tarn::kSubSendBack, 2, 0x10, 0x20, 64},
                {tarn::kSubSendBack, 3, iopAt, eeAt, 0x7FFFFFFF}}));
  Seed("tarn_commands", "signals",
       packets({{tarn::kSubPing, 7}, {tarn::kSubPollSocket, 0, 99}, {tarn::kSubData, 0}, {tarn::kSubDone, 0}, {77, 0}}));
}

// Kit messages written by the message writers (behind a plan byte for the
// kit_message target), station URL texts, and DO packets made by the DO
// transport from such messages, plain and under the do_packet target's key.
Bytes MessageBytes(const Kit::Message& m) {
  const Kit::Buffer* b = m.GetBuffer();
  return Bytes(b->GetData(), b->GetData() + b->GetSize());
}

void KitMessageSeeds() {
  Kit::Message inner;
  inner.AddString("nested");
  inner.AddInt32(-7);
  Kit::Message m;
  m.AddInt8(-1);
  m.AddUInt16(0xBEEF);
  m.AddInt32(0x12345678);
  m.AddInt64(-2);
  m.AddFloat(0.5f);
  m.AddString("ab");
  m.AddString("a longer kit string");
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
  m.AddUInt8Array(bytes, sizeof bytes);
  const uint32_t words[] = {1, 2, 3};
  m.AddUInt32Array(words, 3);
  Kit::Buffer carried;
  carried.Write("xyz", 3);
  m.AddBuffer(carried);
  m.AddBuffer(inner);
  m.AddBool(true);
  m.AddTime(Kit::Time(123456789));
  const Bytes all = MessageBytes(m);
  Seed("kit_message", "values", Prefixed(0x00, all));
  Seed("kit_message", "strings", Prefixed(0x05, all));
  Seed("kit_message", "nested", Prefixed(0x0A, all));
  Seed("kit_message", "long-lengths", Prefixed(0x05, Bytes{8, 0, 0, 0, 0xFF, 0xFF, 'a', 0, 0xFF, 0xFF, 0xFF, 0x7F}));

  Seed("station_url", "rudp", Text("rudp:/address=127.0.0.1;port=9103;sid=1"));
  Seed("station_url", "rudps", Text("rudps:/address=10.0.0.2;port=4660;stream=3;sid=1;PID=2;CID=1;type=2"));
  Seed("station_url", "messy", Text("RUDP:/;;port=0099;junk;=1;sid=3;port=2;SVCID=12"));
  Seed("station_url", "no-scheme", Text("address=1.2.3.4"));

  Kit::DOTransportProtocol plain;
  Kit::DOTransportProtocol encrypted;
  auto* rc4 = new Kit::RC4Encryption;
  rc4->SetKey(fuzz::kDoPacketKey, sizeof fuzz::kDoPacketKey);
  encrypted.SetEncryption(rc4);
  Kit::Message small;
  small.AddUInt32(3);
  small.AddString("dataset");
  Kit::Message large;
  large.AddUInt32(4);
  large.AddString("update");
  for (uint32_t i = 0; i < 512; ++i) large.AddUInt16(static_cast<uint16_t>(i % 9));
  const std::pair<const char*, Kit::Message*> messages[] = {{"small", &small}, {"large", &large}};
  for (const auto& [name, message] : messages) {
    for (Kit::DOTransportProtocol* protocol : {&plain, &encrypted}) {
      Kit::Buffer* packet = protocol->MessageToBuffer(*message);
      if (!packet) {
        g_ok = false;
        continue;
      }
      Seed("do_packet", std::string(name) + (protocol == &plain ? "" : "-rc4"),
           Bytes(packet->GetData(), packet->GetData() + packet->GetSize()));
      delete packet;
    }
  }
}
// Records {handle, class ID} for the do_store target: the store's own DOs,
// handles of no class or no object, and class IDs beyond the table.
void DoStoreSeeds() {
  auto records = [](std::initializer_list<std::pair<uint32_t, uint16_t>> list) {
    Kit::Message m;
    for (const auto& [handle, classId] : list) {
      Kit::DOHandle(handle).AddToMessage(&m);
      m.AddUInt16(classId);
    }
    const Bytes all = MessageBytes(m);
    return Bytes(all.begin() + Kit::Message::kHeaderSize, all.end());
  };
  Seed("do_store", "stored", records({{Kit::DOHandle::Make(2, 1), 2}, {Kit::DOHandle::Make(5, 2), 5},
                                      {Kit::DOHandle::Make(2, 7), 1}}));
  Seed("do_store", "strangers", records({{0, 0}, {0xFFFFFFFF, 0xFFFF}, {Kit::DOHandle::Make(1023, 9), 1023},
                                         {Kit::DOHandle::Make(2, 0), 1024}, {Kit::DOHandle::Make(5, 2), 2}}));
}

// Whole DO messages for the do_receive target: one of each type the kit
// receives, a bundle, a route holding a bundle, DO-protocol requests, and
// messages cut short or nested too deep.
void DoReceiveSeeds() {
  using W = tools::DOMessageWriter;
  const uint32_t s1 = 0x00C00001, s2 = 0x00C00002, duplica = 0x00800028, fresh = 0x00800029;
  W::Bytes health;
  W::U32(health, 7);
  const W::Bytes entries[] = {W::Update(duplica, 1, health), W::Delete(duplica), W::Action(duplica, 3, {1, 0, 0xC0, 0}),
                              W::CallOutcome(5, 0x80060004u), W::Fetch(6, duplica, s2), W::EOS(s2)};
  const char* names[] = {"update", "delete", "action", "outcome", "fetch", "eos"};
  for (size_t i = 0; i < 6; ++i) Seed("do_receive", names[i], entries[i]);
  Seed("do_receive", "bundle", W::Bundle({entries[0], entries[2], entries[3]}));
  Seed("do_receive", "route", W::Route(s1, s2, W::Bundle({entries[0]})));
  Seed("do_receive", "deep", W::Bundle({W::Bundle({W::Route(s1, s2, W::Bundle({entries[1]}))})}));
  Seed("do_receive", "creation", W::Creation(1, fresh, s2, 2, {1}));
  Seed("do_receive", "migration", W::Migration(2, 9, s2, duplica, s1, 3, {s1, s2}));
  Seed("do_receive", "join-response", W::JoinResponse(1, s2, s1));
  W::Bytes cut = W::Update(duplica, 1, {});
  cut.resize(cut.size() - 3);
  cut[0] = static_cast<uint8_t>(cut.size() - 4);
  Seed("do_receive", "cut", cut);
  Seed("do_receive", "type3", W::Message(3, {}));
}

// Remote method calls and replies for the rmc_receive target: calls of the
// test player's methods on the master and on a duplica, with role flags,
// arguments cut short or an unknown method, a postponed one; replies to the
// two pending calls, failed, longer than the method returns or for no call.
void RmcReceiveSeeds() {
  using W = tools::DOMessageWriter;
  const uint32_t s2 = 0x00C00002, leader = 0x08C00005, duplica = 0x08C00028, hit = 5, move = 6;
  W::Bytes damage, negative, position, success, value;
  W::U32(damage, 30);
  W::U32(negative, 0xFFFFFFF6u);
  for (int i = 0; i < 3; ++i) position.push_back(static_cast<uint8_t>(i)), position.push_back(0);
  W::U32(success, 0x00060001u);
  value = success;
  W::U32(value, 70);
  Seed("rmc_receive", "call-hit", W::RMCCall(1, 0x400 | 0x40, s2, leader, hit, damage));
  Seed("rmc_receive", "call-move-oneway", W::RMCCall(2, 0x4, s2, leader, move, position));
  Seed("rmc_receive", "call-duplica-role", W::RMCCall(3, 0x400 | 0x80, s2, duplica, hit, damage));
  Seed("rmc_receive", "call-cut", W::RMCCall(4, 0x400, s2, leader, move, {1, 0}));
  Seed("rmc_receive", "call-unknown", W::RMCCall(5, 0x400, s2, leader, 0x7FFF, damage));
  Seed("rmc_receive", "call-postponed", W::RMCCall(6, 0x400, s2, leader, hit, negative));
  Seed("rmc_receive", "reply-value", W::RMCResponse(1, value));
  W::Bytes longer = value;
  W::U32(longer, 5);
  Seed("rmc_receive", "reply-longer", W::RMCResponse(1, longer));
  W::Bytes failed;
  W::U32(failed, 0x80060005u);
  Seed("rmc_receive", "reply-failed", W::RMCResponse(2, failed));
  Seed("rmc_receive", "reply-move", W::RMCResponse(2, success));
  Seed("rmc_receive", "reply-unknown", W::RMCResponse(99, success));
}

// ---- path planner ----
// Plan data: a grid with a shape and an action link, one without blocks,
// one of another version and one whose used list loops.
void PlanInfoSeeds() {
  tools::PlanInfoImage grid = tools::BuildPlanGrid({3, 2, 0, 0, 0, 200});
  grid.nodes[0].name = "door";
  grid.links[0].word |= 0x1;
  grid.links[1].word = (grid.links[1].word & ~(0x3FFFu << 18)) | (1u << 17);
  grid.shapes.push_back({{0, 0, 0, 5, 1, "jump"}, {100, 10, 0, 1, 2, ""}, {200, 0, 0, 0, 0, ""}});
  Seed("plan_info", "grid", tools::WritePlanInfo(grid));
  tools::PlanInfoImage noBlocks = grid;
  noBlocks.withBlocks = false;
  Seed("plan_info", "noblocks", tools::WritePlanInfo(noBlocks));
  tools::PlanInfoImage old = grid;
  old.version = 77;
  Seed("plan_info", "version77", tools::WritePlanInfo(old));
  tools::PlanInfoImage loop = grid;
  loop.nodes[5].next = 0;
  Seed("plan_info", "loop", tools::WritePlanInfo(loop));
}
// Planner source texts: the sample's statements, and a grid whose counts
// overflow a product.
void PlanTextSeeds() {
  auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
  Seed("plan_text", "sample",
       text("grid 7 7 -180,-180,0 60\nvolume -30,-30,0 30,30,60 0x02\n"
            "helperline -120,150,0 0,150,0 120,150,0\nroute -180,-6,0 180,6,0\n"));
  Seed("plan_text", "overflow", text("grid 65536 65536 0,0,0 60\n"));
}
// ---- end of path planner ----

// RUDP datagrams made by the packet writer, behind the seed byte of the
// rudp_datagram target, and a connection information message.
void RudpSeeds() {
  using tools::RUDPPacketWriter;
  const uint8_t seed = Kit::ChecksumSeedOfText("abc");
  Seed("rudp_datagram", "lan-query", Prefixed(seed, RUDPPacketWriter::User(6, 1, 1, Bytes(24, 0x5A), seed)));
  Kit::RUDPHeader fragment;
  fragment.source = Kit::StreamByte(1, 1);
  fragment.destination = Kit::StreamByte(1, 2);
  fragment.type = Kit::RUDPPacketType::kData;
  fragment.flags = Kit::kRUDPFlagReliable | Kit::kRUDPFlagHasAck;
  fragment.sequence = 0x0102;
  fragment.ack = 0x0304;
  fragment.fragment = 1;
  fragment.fragmentCount = 3;
  fragment.connection = 0xC0FFEE01;
  fragment.cumulative = 0x0300;
  fragment.selective = 0x80000005;
  Seed("rudp_datagram", "data-fragment", Prefixed(0, RUDPPacketWriter::Datagram(fragment, Bytes(1004, 7), 0)));
  Seed("rudp_datagram", "ack", Prefixed(0x26, RUDPPacketWriter::Ack(3, 0x12345678, 9, 7, 0x5, 0x26)));
  Seed("rudp_datagram", "connect", Prefixed(0, RUDPPacketWriter::Connect(3, 0xA1B2C3D4, {}, {1, 2, 3}, 0)));
  Kit::RUDPHeader challenge;
  challenge.source = challenge.destination = Kit::StreamByte(3, 1);
  challenge.type = Kit::RUDPPacketType::kChallenge;
  challenge.connection = 0xA1B2C3D4;
  Seed("rudp_datagram", "challenge", Prefixed(0, RUDPPacketWriter::Datagram(challenge, Bytes(8, 0xC5), 0)));
  Kit::ConnectionInfo info;
  info.AddStationURL("rudp:/address=127.0.0.1;port=4659;sid=1");
  info.AddStationURL("rudp:/address=10.0.0.2;port=9103;sid=1");
  info.m_uiInputLatency = 40;
  info.m_uiOutputBandwidth = 0x10000;
  Kit::Message infoMessage;
  info.AddToMessage(infoMessage);
  const Bytes infoBytes = MessageBytes(infoMessage);
  Seed("connection_info", "two-urls", Bytes(infoBytes.begin() + 4, infoBytes.end()));
  Seed("rudp_datagram", "wrong-seed", Prefixed(0x27, RUDPPacketWriter::User(6, 1, 1, Bytes(24, 0x5A), seed)));
}

// Voice packets of source 7 as the voice_stream target reads them: records
// [length, packet], 0xFF and a step in ms playing what is due.
void VoiceStreamSeeds() {
  Bytes run;
  auto add = [&run](uint8_t sequence, uint8_t source) {
    const Bytes p = tools::VoicePacketWriter::Packet(source, sequence, {1, 2, 3, 4});
    run.push_back(static_cast<uint8_t>(p.size()));
    run.insert(run.end(), p.begin(), p.end());
  };
  auto play = [&run](uint8_t ms) { run.insert(run.end(), {0xFF, ms}); };
  for (uint8_t s : {0, 2, 1}) add(s, 7);
  play(20);
  play(2);
  add(200, 7);  // a wrap back
  add(3, 9);    // another source
  for (int i = 0; i < 6; ++i) play(2);
  Seed("voice_stream", "lost-late-wrap", run);
  run.clear();
  for (int s = 250; s < 262; ++s) add(static_cast<uint8_t>(s), 7), play(2);
  Seed("voice_stream", "sequence-wrap", run);
}

// Remote log requests: a line, an empty line, another method, a line cut
// short and one without its NUL.
// Service-protocol packets for the protocol_broker target: requests of
// protocol 20's two methods, an unknown method and protocol, the DO
// protocol's ID, replies to calls 2 and 3, and cuts.
void ProtocolBrokerSeeds() {
  using tools::ProtocolWriter;
  ProtocolWriter::Bytes text;
  ProtocolWriter::U32(text, 40);
  text.insert(text.end(), {3, 0, 'a', 'b', 0});
  ProtocolWriter::Bytes numbers;
  for (uint32_t v : {3u, 1u, 2u, 3u}) ProtocolWriter::U32(numbers, v);
  ProtocolWriter::Bytes value;
  ProtocolWriter::U32(value, 7);
  const Bytes request = ProtocolWriter::Request(20, 1, 1, text);
  Seed("protocol_broker", "request-text", request);
  Seed("protocol_broker", "request-numbers", ProtocolWriter::Request(20, 2, 2, numbers));
  Seed("protocol_broker", "request-unknown-method", ProtocolWriter::Request(20, 3, 9, {}));
  Seed("protocol_broker", "request-unknown-protocol", ProtocolWriter::Request(40, 1, 1, {}));
  Seed("protocol_broker", "request-do-protocol", ProtocolWriter::Request(1, 1, 1, {}));
  Seed("protocol_broker", "request-cut", Bytes(request.begin(), request.begin() + 7));
  const Bytes reply = ProtocolWriter::SuccessReply(20, 2, 1, value);
  Seed("protocol_broker", "reply-success", reply);
  Seed("protocol_broker", "reply-failure", ProtocolWriter::FailureReply(20, 0x80010002u, 3));
  Seed("protocol_broker", "reply-unknown-client", ProtocolWriter::FailureReply(21, 0x80010002u, 3));
  Seed("protocol_broker", "reply-cut", Bytes(reply.begin(), reply.begin() + 9));
}

void RemoteLogSeeds() {
  using tools::RemoteLogWriter;
  const Bytes line = RemoteLogWriter::Request(1, "PID:3|CID:1|station joined");
  Seed("remote_log", "line", line);
  Seed("remote_log", "empty-line", RemoteLogWriter::Request(1, ""));
  Seed("remote_log", "other-method", RemoteLogWriter::Request(2, "ignored"));
  Seed("remote_log", "cut-line", Bytes(line.begin(), line.end() - 5));
  Bytes noNul = line;
  noNul.back() = 'x';
  Seed("remote_log", "no-nul", noNul);
}

// ---- the weapon list: two weapons with names, a scope and zoom levels, a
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
// ---- end of the weapon list ----

// ---- travelling effects and projectiles: effect variant lists ----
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
// ---- end of travelling effects and projectiles ----
// ---- mines and barbs: herf barb, ice-pick barb, mine and mine payload records ----
#include "tools/MineBarbWriter.h"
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
// ---- end of mines and barbs ----
// ---- grenade bodies ----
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
// ---- end of grenade bodies ----
// Records (16-bit length, datagram) that a peer sends to an RUDP transport
// that accepted its connection (connection number 0 stands for the
// acceptor's): a split message, an ack, duplicates and reordering, a
// fragment that disagrees, a disconnection, and packets for numbers that
// are not the connection's.
void RudpEndPointSeeds() {
  using tools::RUDPPacketWriter;
  auto records = [](const std::vector<Bytes>& datagrams) {
    Bytes out;
    for (const Bytes& d : datagrams) {
      out.push_back(static_cast<uint8_t>(d.size()));
      out.push_back(static_cast<uint8_t>(d.size() >> 8));
      out.insert(out.end(), d.begin(), d.end());
    }
    return out;
  };
  std::vector<Bytes> split = RUDPPacketWriter::Message(3, 0, 1, Bytes(2500, 0x33), 0);
  Seed("rudp_endpoint", "split-message", records(split));
  std::vector<Bytes> shuffled = {split[2], split[0], split[0], split[1], RUDPPacketWriter::Ack(3, 0, 0, 1, 0, 0)};
  Seed("rudp_endpoint", "reordered", records(shuffled));
  Seed("rudp_endpoint", "disagreeing-fragment",
       records({split[0], RUDPPacketWriter::Reliable(3, Kit::RUDPPacketType::kData, 0, 2, Bytes(10, 1), 0, 1, 7),
                RUDPPacketWriter::Reliable(3, Kit::RUDPPacketType::kDisconnect, 0, 3, {}, 0)}));
  Seed("rudp_endpoint", "strangers",
       records({RUDPPacketWriter::Reliable(3, Kit::RUDPPacketType::kData, 0x5EED, 1, Bytes(10, 1), 0),
                RUDPPacketWriter::Ack(3, 0x5EED, 0, 40, 0xFFFFFFFF, 0), RUDPPacketWriter::Ack(3, 0, 0, 40, 0, 0),
                RUDPPacketWriter::Connect(3, 0x7777, Bytes(8, 0x42), {}, 0),
                RUDPPacketWriter::Reliable(3, Kit::RUDPPacketType::kData, 0, 1, Bytes(10, 1), 0)}));
}

// ---- loadouts ----
#include "tools/LoadoutWriter.h"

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
// ---- end of loadouts ----
// ---- deployables and sticky objects ----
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
// ---- end of deployables and sticky objects ----
// ---- damage volumes and team objects ----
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
  Seed("object_tune", "team-base", tune(14, tools::TeamBaseRecord(base)));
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
// ---- end of damage volumes and team objects ----

// ---- attack drones and the car camera ----
#include "tools/AttackDroneWriter.h"
#include "tools/GameCameraWriter.h"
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
// ---- end of attack drones and the car camera ----
// ---- cloth flags and clan-tinted guns ----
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
// ---- end of cloth flags and clan-tinted guns ----

// ---- missile payloads ----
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
// ---- end of missile payloads ----

// ---- the player HUD's segment descriptions ----
#include "tools/PlayerHUDWriter.h"
void PlayerHUDSeeds() {
  auto tune = [](uint8_t pick, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    return Prefixed(pick, WithLocals(locals, body.Data()));
  };
  // The fuzz target's art: every element on its "knob" locator; the
  // message box and panels need a loaded font, which the target has not.
  tools::PlayerHUDDesc hud = tools::SamplePlayerHUD("fuzz/art");
  tools::UIModelItemDesc knob;
  knob.model = "knob";
  hud.status.health->bar = hud.status.bioEnergy->bar = knob;
  hud.status.damageDirection = hud.status.bombWarning = hud.status.marker = knob;
  for (auto& slot : hud.panel.slots->slots) slot = knob;
  hud.panel.reticle->pieces.models = {knob};
  tools::UIModelItemDesc divider = knob;
  divider.model = "hud_divider_biomod";
  hud.panel.decoration->models = {divider, knob};
  hud.message.messages.reset();
  hud.message.prompt.reset();
  hud.itemDescription.panel.reset();
  tools::MultiplayerSegmentDesc mp;
  mp.art = "fuzz/art";
  Seed("player_hud_segments", "five", tune(0, tools::PlayerHUDRecord(hud)));
  Seed("player_hud_segments", "six", tune(1, tools::PlayerHUDRecordMP(hud, mp)));
  Seed("player_hud_segments", "five-read-as-six", tune(1, tools::PlayerHUDRecord(hud)));
  tools::PlayerHUDDesc missing = hud;
  missing.leftOut = {3};
  Seed("player_hud_segments", "missing-segment", tune(0, tools::PlayerHUDRecord(missing)));
  tools::PlayerHUDDesc bare;
  Seed("player_hud_segments", "no-art", tune(0, tools::PlayerHUDRecord(bare)));
}
// ---- end of the player HUD's segment descriptions ----

// ---- gun classes: the weapon list with the pistol's charge, the shotgun's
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


// ---- lock-on, scope and rail weapons: a launcher with its lock-on record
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
// ---- end of lock-on, scope and rail weapons ----
// ---- player state records ----
#include "game/player/PlayerNetState.h"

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
// ---- end of player state records ----
// ---- puppet: the puppet descriptor ----
#include "tools/PuppetTuneWriter.h"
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
// ---- end of the puppet descriptor ----
// ---- biomods ----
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
// ---- end of biomods ----

// ---- the weapon list's HERF and flechette sub-records ----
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
// ---- end of the weapon list's HERF and flechette sub-records ----

// ---- detonation pack and kicker ----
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
// ---- end of detonation pack and kicker ----


// ---- vehicles: the vehicle class record ----
#include "tools/VehicleRecordWriter.h"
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
}
// ---- end of vehicles ----

// ---- drive records: car, tank, hover and legged controllers, gun,
// launcher, horn and walker records, and a car whose top speed is 0 ----
#include "tools/DriveRecordWriter.h"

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
// ---- end of drive records ----

// ---- dialogs ----
#include "tools/UIDialogsWriter.h"
// The dialogs' record: every section named, one too short, and one whose
// package name points past the block; texts with pause markers.
void DialogSeeds() {
  auto seed = [](const char* name, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    Seed("ui_dialogs", name, WithLocals(locals, body.Data()));
  };
  tools::UIDialogsDesc desc;
  for (auto& section : desc.sections) section.package = "dialogs";
  desc.sections[tools::kDialogProgress].package = "progress";
  seed("named", tools::UIDialogsRecord(desc));
  tools::TuneBlockBuilder shortBlock;
  shortBlock.Reserve(tools::kUIDialogsBlockSize - 4);
  seed("short-block", shortBlock.Record());
  tools::TuneBlockBuilder outside;
  tools::PutUIDialogs(outside, desc);
  outside.PutU32(tools::UIDialogSectionOffset(tools::kDialogOk), 0x7FFFFFF0u);
  seed("name-outside", outside.Record());

  const std::string marker = "\xE1\xA0\x9D";  // the pause marker, U+181D
  for (const auto& [name, text] : std::vector<std::pair<const char*, std::string>>{
           {"two-parts", "one" + marker + "3%two"},
           {"final-drop", "a" + marker + "6%"},
           {"no-percent", "a" + marker + "2b"},
           {"decimals", marker + "1.2.3%b" + marker + "%c"}}) {
    Seed("ui_text_pauses", name, Bytes(text.begin(), text.end()));
  }
}
// ---- end of dialogs ----

// ---- keyboard ----
#include "tools/UIKeyboardWriter.h"
// The keyboard's record: complete, cut short, and with its package name
// pointing past the block.
void KeyboardSeeds() {
  auto seed = [](const char* name, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    Seed("ui_keyboard", name, WithLocals(locals, body.Data()));
  };
  tools::UIKeyboardDesc desc;
  desc.package = "keyboard";
  desc.rows.typeName = "uikeyrowmenu";
  seed("named", tools::UIKeyboardRecord(desc));
  tools::TuneBlockBuilder shortBlock;
  shortBlock.Reserve(tools::kUIKeyboardRecordSize - 4);
  seed("short-block", shortBlock.Record());
  tools::TuneBlockBuilder outside;
  tools::PutUIKeyboard(outside, desc);
  outside.PutU32(0, 0x7FFFFFF0u);
  seed("name-outside", outside.Record());
}
// ---- end of keyboard ----

// ---- rope definitions: a three-bone rope, two ropes back to back, one cut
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
// ---- end of rope definitions ----
// ---- game networks ----
#include "tools/GameNetWriter.h"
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
// ---- end of game networks ----

// ---- profile options: the option record of a player profile ----
#include <limits>

#include "tools/ProfileOptionWriter.h"
void ProfileOptionSeeds() {
  Seed("profile_options", "defaults", tools::WriteProfileOptions({}));
  tools::ProfileOptions odd;
  odd.flags = 0xFFFFFFFFu;
  odd.onFootLayout = -5;
  odd.vehicleLayout = 1 << 30;
  odd.musicVolume = std::numeric_limits<float>::quiet_NaN();
  odd.colourScale = std::numeric_limits<float>::infinity();
  Seed("profile_options", "odd-values", tools::WriteProfileOptions(odd));
  Bytes cut = tools::WriteProfileOptions({});
  cut.resize(31);
  Seed("profile_options", "cut-short", cut);
}
// ---- end of profile options ----

// ---- campaign's screens ----
#include "tools/CampaignScreensWriter.h"
void CampaignScreenSeeds() {
  // The first byte picks the record: 0 in-game screens, 1 front end, 2
  // credits, 3 memorial wall.
  auto seed = [](const char* name, uint8_t pick, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    Bytes bytes{pick};
    const Bytes rest = WithLocals(locals, body.Data());
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    Seed("campaign_screens", name, bytes);
  };
  tools::InGameScreensDesc ig;
  ig.pause.package = ig.objectives.package = "ui/ingame";
  ig.objectives.firstRows.resize(2);
  ig.objectives.secondRows.resize(1);
  seed("in-game", 0, tools::InGameScreensRecord(ig));
  tools::TuneBlockBuilder shortBlock;
  shortBlock.Reserve(tools::kInGameScreensSize - 4);
  seed("in-game-short", 0, shortBlock.Record());
  tools::FrontEndSettingsDesc fe;
  fe.marketingPackage = fe.startPackage = fe.menuPackage = "ui/title";
  fe.pages.resize(2);
  fe.fadeGraph = "1 0,0.5 1,0";
  fe.attractMovies = {"attract1", "attract2"};
  fe.missions[0] = {"training", "gate"};
  seed("front-end", 1, tools::FrontEndSettingsRecord(fe));
  tools::CreditsDesc credits;
  credits.package = "ui/ingame";
  credits.sections = {"credits_a", "credits_b"};
  seed("credits", 2, tools::CreditsRecord(credits));
  tools::MemorialWallDesc wall;
  wall.package = "ui/ingame";
  wall.left.style.font = wall.right.style.font = "sample_font";
  wall.left.maxLines = wall.right.maxLines = 40;
  seed("memorial-wall", 3, tools::MemorialWallRecord(wall));
}
// ---- end of campaign's screens ----

// ---- screen sets and the multiplayer profile ----
#include "tools/MPProfileWriter.h"
#include "tools/ScreenSetWriter.h"
void ScreenSetSeeds() {
  // The first byte picks the record: 0 shared, 1 net shared, 2 in-game.
  auto seed = [](const char* name, uint8_t pick, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    Bytes bytes{pick};
    const Bytes rest = WithLocals(locals, body.Data());
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    Seed("screen_sets", name, bytes);
  };
  tools::SharedScreensDesc shared;
  shared.options.package = "ui/options";
  shared.controls.package = "ui/options";
  seed("shared", 0, tools::SharedScreensRecord(shared));
  seed("net-shared", 1, tools::NetSharedScreensRecord("ui/netfriends"));
  seed("in-game", 2, tools::InGameNetScreensRecord("ui/igmenus", "ui/igscores"));
  tools::TuneBlockBuilder shortBlock;
  shortBlock.Reserve(tools::kSharedScreensSize - 4);
  seed("shared-short", 0, shortBlock.Record());
  tools::TuneBlockBuilder outside;
  outside.Reserve(tools::kInGameNetScreensSize);
  outside.PutU32(2776, 0x7FFFFFF0u);
  seed("in-game-name-outside", 2, outside.Record());

  tools::MPProfileFile profile;
  profile.name = "player";
  profile.options.musicVolume = 0.25f;
  Seed("mp_profile", "stored", tools::WriteMPProfile(profile));
  Bytes empty = tools::WriteMPProfile({});
  empty[0] = 0;
  empty.resize(4);
  Seed("mp_profile", "empty-slot", empty);
  Bytes cut = tools::WriteMPProfile(profile);
  cut.resize(100);
  Seed("mp_profile", "cut-short", cut);
}
// ---- end of screen sets and the multiplayer profile ----
// ---- shadow records and feedback cues: a blob with and without a texture,
// a projected shadow, a cue with sounds and a rumble, one without either,
// and a cue whose count runs past its data ----
#include "tools/CreatureShadowWriter.h"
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
// ---- end of shadow records and feedback cues ----

// ---- vehicle shadow: a car whose shadow record names a blob texture ----
void VehicleShadowSeeds() {
  tools::VehicleClassDefinition car;
  car.kind = 1;
  car.shadow = {3, "effects/shadows/oval", 40.0f, 0.5f, 60.0f, 4};
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendTuneRecord(body, tools::VehicleClassRecord(car), locals);
  Seed("vehicle_records", "shadowed_car", WithLocals(locals, body.Data()));
}
// ---- end of vehicle shadow ----
// ---- muzzle effect list: weapon effects naming two muzzle effects and a gap ----
void MuzzleListSeeds() {
  tools::WeaponEffectsDefinition effects;
  effects.muzzleEffects = {"weapons/muzzle_smoke", "", "weapons/muzzle_sparks"};
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendTuneRecord(body, tools::WeaponEffectsRecordOf(effects), locals);
  Seed("weapon_effects", "muzzle-list", WithLocals(locals, body.Data()));
}
// ---- end of muzzle effect list ----

// ---- text pop-up ----
#include "tools/TextPopupWriter.h"
// Packages whose "hudtextpopup" record is whole (with a frame), asks for a
// scroll bar it does not hold, names a missing entry, or ends before its
// last fields.
void TextPopupSeeds() {
  auto seed = [](const char* name, const tools::TextPopupDesc& popup, uint32_t scrollBar, uint32_t cut) {
    tools::UIPackageDesc package;
    package.locators.push_back({"a", -1, {}, {0.0f, 0.0f, 0.0f}});
    tools::TuneBlockBuilder& block = package.records;
    block.Reserve(4);
    const uint32_t at = tools::AddTextPopup(block, popup);
    block.PutU32(at + 200, scrollBar);
    package.namedRecords.push_back({"hudtextpopup", at + cut});
    std::vector<std::string> locals;
    const Bytes body = tools::UIPackageBody(package, locals);
    Seed("text_popup", name, WithLocals(locals, body));
  };
  tools::TextPopupDesc popup;
  popup.name = "a";
  popup.font = "sample_font";
  popup.autoAdvance = 0.5f;
  popup.pausesGame = 1;
  tools::UIQuadDesc quad;
  quad.width = quad.height = 0.1f;
  quad.graph = "{ q 1, 1, (0.2, 0.5, 1) }";
  popup.frame.quads = {quad};
  seed("whole", popup, 0, 0);
  seed("scroll-bar-without-record", popup, 1, 0);
  tools::TextPopupDesc missing = popup;
  missing.name = "no_entry";
  seed("missing-entry", missing, 0, 0);
  seed("cut-short", popup, 0, 16);
}
// ---- end of text pop-up ----
// ---- saved animation objects: value and pair objects with a state, one
// without, one naming a state past the owner's and one cut short ----
#include "tools/GameAnimObjectWriter.h"
void GameAnimObjectSeeds() {
  Seed("game_anim_objects", "value", Prefixed(0, tools::GameAnimValueObjectBytes({9, 2})));
  Seed("game_anim_objects", "value-no-state", Prefixed(0, tools::GameAnimValueObjectBytes({9, -1})));
  Seed("game_anim_objects", "pair", Prefixed(1, tools::GameAnimPairObjectBytes({-3, 11, 1})));
  Seed("game_anim_objects", "pair-past-owner", Prefixed(1, tools::GameAnimPairObjectBytes({1, 2, 40})));
  const Bytes cut = tools::GameAnimPairObjectBytes({1, 2, 0});
  Seed("game_anim_objects", "pair-cut", Prefixed(1, Bytes(cut.begin(), cut.begin() + 6)));
}
// ---- end of saved animation objects ----
// ---- pview: the puppet descriptor with an aim driver ----
void PuppetAimSeeds() {
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::PuppetTuneDef def;
  def.weapons = {{2, "pistol_model", ""}};
  def.aim = tools::PuppetAimDef{4, 4, 3.0f, {{3, 1.0f, {-0.5f, -0.5f, -1.0f}, {0.5f, 0.5f, 1.0f}}, {7, 0.5f, {}, {}}}};
  tools::AppendTuneRecord(body, tools::PuppetTuneRecord(def), locals);
  Seed("puppet_tune", "aim-driver", WithLocals(locals, body.Data()));
}
// ---- end of pview ----
// ---- collectibles: placement tunes and class data ----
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
// ---- end of collectibles ----
// ---- roped player gun: a gun for the player whose entries are ropes ----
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
// ---- end of roped player gun ----
// ---- view effect descriptors: the weapon's light and charge colours ----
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
// ---- end of view effect descriptors ----
// ---- surface texture decal: an impact element whose decal record names a texture ----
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
// ---- end of surface texture decal ----

#include "net/ddl/GameDDL.h"  // the game's dataset types

namespace {

// Dataset encodings for the ddl_types target, written by the types
// themselves: a bomb with a carrier, a projectile stuck to an object, the
// scores with players, a match description with its map cycle, and a
// vehicle with seats.
void DdlTypeSeeds() {
  auto payload = [](const auto& value) {
    Kit::Message m;
    value.Write(m);
    const Bytes all = MessageBytes(m);
    return Bytes(all.begin() + Kit::Message::kHeaderSize, all.end());
  };
  DDBombState bomb;
  bomb.m_hCarrier = Kit::DOHandle::Make(36, 4);
  bomb.m_nCarrierTeam = 1;
  bomb.m_pos.Set(10.5f, -3.0f, 700.0f);
  bomb.m_stateTime = 123456;
  Seed("ddl_types", "bomb", payload(bomb));
  DDProjectileState projectile;
  projectile.m_initRot = {{1, -2, 3}};
  projectile.m_stickyPos.kind = 4;
  projectile.m_stickyPos.attached = Kit::DOHandle::Make(36, 2);
  projectile.m_stickyPos.attachIndex = 3;
  Seed("ddl_types", "projectile", payload(projectile));
  DDScores scores;
  scores.m_players[Kit::DOHandle::Make(35, 1)].kills = 3;
  scores.m_players[Kit::DOHandle::Make(35, 2)].deaths = 2;
  scores.m_teams[1].objectives = 5;
  Seed("ddl_types", "scores", payload(scores));
  DDSessionDesc desc;
  for (int32_t map : {3, 1, 4}) desc.m_mapCycle.Append(map);
  desc.m_nTimeLimit = 600;
  Seed("ddl_types", "session-desc", payload(desc));
  DDVehicleType vehicle;
  vehicle.m_hSeats = {Kit::DOHandle::Make(38, 1), Kit::DOHandle::Make(39, 1)};
  Seed("ddl_types", "vehicle", payload(vehicle));
  DDPersonaDescription persona;
  persona.m_userName = "player";
  persona.m_clanTag.text = vrk::UTF8String("clan");
  Seed("ddl_types", "persona", payload(persona));
}

// Calls of the game's remote methods for the game_rmc target: the method's
// number among all the game's, master (1) or copy (0), then the arguments:
// a hit and a shotgun burst on a player, a seat change, a door opened, the
// statistics returned to the session, and a hit cut short.
void GameRmcSeeds() {
  auto number = [](const char* cls, const char* method) {
    size_t n = 0;
    for (size_t i = 0; i < kGameDDLClassCount; ++i) {
      const ddl::ClassInfo& c = kGameDDLClasses[i];
      for (size_t j = 0; j < c.methodCount; ++j, ++n)
        if (std::string(c.name) == cls && std::string(c.methods[j]) == method) return static_cast<uint8_t>(n);
    }
    std::fprintf(stderr, "fuzz_seeds: no method %s::%s\n", cls, method);
    std::exit(1);
  };
  auto call = [&](const char* cls, const char* method, bool master, const auto& fill) {
    Kit::Message m;
    fill(m);
    const Bytes all = MessageBytes(m);
    Bytes out{number(cls, method), static_cast<uint8_t>(master ? 1 : 0)};
    out.insert(out.end(), all.begin() + Kit::Message::kHeaderSize, all.end());
    return out;
  };
  const uint32_t persona = Kit::DOHandle::Make(36, 1), player = Kit::DOHandle::Make(35, 1);
  auto hit = [&](Kit::Message& m) {
    m.AddInt8(1), m.AddFloat(25.0f), m.AddUInt32(7), m.AddInt16(-3), m.AddInt16(4), m.AddInt16(5);
    m.AddUInt32(persona);
  };
  Seed("game_rmc", "player-hit", call("DOPlayer", "RMCGetHit", true, hit));
  Seed("game_rmc", "player-hit-copy", call("DOPlayer", "RMCGetHit", false, hit));
  Seed("game_rmc", "player-shotgun", call("DOPlayer", "RMCShotgunAltFire", true, [](Kit::Message& m) {
         ShotgunAltFireHits hits;
         hits.hits.resize(2);
         hits.hits[0].kind = 4;
         hits.hits[1].kind = 1;
         hits.Write(m);
       }));
  Seed("game_rmc", "vehicle-seat", call("DOVehicle", "RMCChangeSeatOccupant", true, [&](Kit::Message& m) {
         m.AddInt8(-1), m.AddInt8(0), m.AddUInt32(player), m.AddUInt8(1);
       }));
  Seed("game_rmc", "door-open", call("DODoor", "RMCOpen", true, [](Kit::Message& m) { m.AddInt8(0); }));
  Seed("game_rmc", "session-stats", call("DOSession", "RMCReturnStatsCapture", true, [](Kit::Message& m) {
         for (int i = 0; i < 25; ++i) m.AddInt32(i);
       }));
  Bytes cut = call("DOPlayer", "RMCGetHit", true, hit);
  cut.resize(6);
  Seed("game_rmc", "player-hit-cut", cut);
}

}  // namespace

#include "tools/net/DiscoveryWriter.h"  // session descriptions and discovery datagrams

// The joining messages' payloads (first byte: 0 a JOIN_REQUEST, 1 a
// JOIN_RESPONSE), session descriptions and LAN discovery datagrams.
void SessionSeeds() {
  using W = tools::DOMessageWriter;
  using D = tools::DiscoveryWriter;
  auto payload = [](const Bytes& message) { return Bytes(message.begin() + 8, message.end()); };
  W::Authentication a;
  a.accessKeyChecksum = 676;
  Seed("join_payloads", "request", Prefixed(0, payload(W::JoinRequest(a, "token", "skirmish", 1, 0x10000))));
  a.optionFlags = 8;
  Seed("join_payloads", "request-unknown-option", Prefixed(0, payload(W::JoinRequest(a, "", "", 0, 0))));
  Seed("join_payloads", "welcome", Prefixed(1, payload(W::JoinResponse(1, 0x00C00002u, 0x00C00001u))));
  Seed("join_payloads", "refused", Prefixed(1, payload(W::JoinResponse(3, 0, 0))));
  D::Description d;
  d.accessKey = "VX2LANKEY";
  d.sessionName = "Harbour";
  d.sessionID = 0x2468ACE0u;
  d.discoveryProtocol = "LAN";
  d.hostStationURL = "rudp:/address=127.0.0.5;port=4659;sid=1;stream=1";
  d.attributes = {{"gt", "ctf"}, {"mi", "1f"}, {"mp", "8"}, {"np", "2"}};
  Seed("session_description", "harbour", D::DescriptionBytes(d));
  d.attributes = {{"a", std::string(127, 'v')}, {"b=", "x"}, {"c", "y|"}};
  Seed("session_description", "limits", D::DescriptionBytes(d));
  // The LAN discovery datagrams: sealed under the kit's LAN key, and plain
  // (first byte 1: the target seals them) without their length and digest.
  const Bytes key = D::DeriveKey("LANSessionDiscovery", 16);
  d.attributes = {{"gt", "ctf"}, {"mp", "8"}};
  const Bytes reply = D::Reply(d);
  Seed("lan_discovery", "query", Prefixed(0, D::Encrypt(D::Query(), key)));
  Seed("lan_discovery", "reply", Prefixed(0, D::Encrypt(reply, key)));
  Seed("lan_discovery", "query-other-key", Prefixed(0, D::Encrypt(D::Query(), D::DeriveKey("other", 16))));
  Seed("lan_discovery", "plain-reply", Prefixed(1, Bytes(reply.begin() + 4, reply.end() - 16)));
  d.hostStationURL = "rudp:/sid=1";
  const Bytes noAddress = D::Reply(d);
  Seed("lan_discovery", "plain-reply-no-address", Prefixed(1, Bytes(noAddress.begin() + 4, noAddress.end() - 16)));
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seeds <corpus folder> <data folder>\n");
    return 2;
  }
  g_corpus = argv[1];
  const fs::path data = argv[2];
  KeywordSeeds();
  KitBitStreamSeeds();
  KitReplySeeds();
  NetworkSeeds();
  KitMessageSeeds();
  DoStoreSeeds();
  DdlTypeSeeds();  // the game's dataset types
  GameRmcSeeds();  // the game's remote methods
  DoReceiveSeeds();
  RmcReceiveSeeds();
  RudpSeeds();
  VoiceStreamSeeds();
  RudpEndPointSeeds();
  SymbolSeeds();
  OptionSeeds(data);
  DirSeeds();
  ValueGraphSeeds();
  ResourceSeeds();
  CreatureFactorySeeds();
  RegionSeeds();
  CellGroupSeeds();
  CollisionModelSeeds();
  ArchiveSeeds();
  LzssSeeds();
  MemoryCardSeeds();
  ChunkSeeds(data);
  GifSeeds();
  VifSeeds();
  DmaSeeds();
  FileServerSeeds();
  SoundMessageSeeds();
  FileServiceSeeds();
  ModuleFileSeeds();
  WaypointSeeds();
  EffectSeeds();
  NativePackageSeeds(data);
  HandleConstantSeeds();
  MapListSeeds();
  GameFlowSeeds();
  DialogScriptSeeds();
  AITuneSeeds();
  CampaignSaveSeeds();
  ControllerLayoutSeeds();
  PadScriptSeeds();
  TextureImageSeeds();
  ControllerSeeds();
  CameraTuneSeeds();  // cameras
  GameTuneSeeds();  // the game's tune records
  InteractiveControlsSeeds();  // interactive cinematic camera
  VisionTuneSeeds();  // vision mode
  EnvironmentTuneSeeds();  // environment behaviours
  StateStreamSeeds();
  DecalCaptureSeeds();  // decal capture
  RenderModelSeeds();
  AnimSeeds();
  CinematicSeeds();
  SoundBatchSeeds();
  TexFontSeeds();
  ModelSeeds();
  SoundDefinitionSeeds();
  ScriptedSoundSeeds();  // scripted sounds
  SampleSeeds();
  SoundReplySeeds();
  FsfxSeeds();  // full-screen effects
  MovieSeeds();  // movie seeds
  UIWidgetSeeds();  // the UI style sheet and flat shapes
  UIMenuSeeds();  // the widget, item-list and menu records
  AnimStreamSeeds();
  StreamHeaderSeeds();  // streams
  BsdFileSeeds();  // bone dynamics
  MusicBankSeeds();
  LipSyncSeeds();  // lip sync
  UISeeds();  // UI packages, records and animation sets
  PlanInfoSeeds();  // path planner
  PlanTextSeeds();
  ObjectTuneSeeds();  // stations, usable objects, hazards and volumes
  BreakableSeeds();  // breakable and composite objects
  PhysicsRecordSeeds();  // surfaces and movers
  HUDLoadingScreenSeeds();  // the HUD's loading screen
  WeaponListSeeds();  // the weapon list
  HUDElementSeeds();  // the HUD value elements
  ProjectileRecordSeeds();  // travelling effects and projectiles
  MineBarbSeeds();  // mines and barbs
  GrenadeBodySeeds();  // grenade bodies
  HUDMarkerSeeds();  // the HUD markers, slot groups, text panel and message box
  LoadoutSeeds();  // loadouts
  DeployableSeeds();  // deployables and sticky objects
  PeripheryTuneSeeds();  // damage volumes and team objects
  DroneCameraSeeds();  // attack drones and the car camera
  FlagGunSeeds();  // cloth flags and clan-tinted guns
  MissilePayloadSeeds();  // missile payloads
  ProtocolBrokerSeeds();  // service-protocol packets
  RemoteLogSeeds();  // remote log requests
  PlayerHUDSeeds();  // the player HUD's segment descriptions
  GunClassSeeds();  // the gun classes' sub-records
  LockScopeRailSeeds();  // lock-on, scope and rail weapons
  PlayerStateSeeds();  // player state records
  PuppetTuneSeeds();  // the puppet descriptor
  BiomodTuneSeeds();  // biomods
  HerfFlechetteSeeds();  // the weapon list's HERF and flechette sub-records
  PunchTuneSeeds();  // the punch's tune fields
  DetpackKickerSeeds();  // the detonation pack's poses and the kicker
  ObjectiveSeeds();  // objectives
  WeaponEffectsSeeds();  // weapon effects
  VehicleRecordSeeds();  // vehicles
  DriveRecordSeeds();  // the vehicles' drive and weapon records
  DialogSeeds();  // the dialogs' record and paged text
  KeyboardSeeds();  // the keyboard's record
  RopeDefinitionSeeds();  // rope definitions
  GameNetSeeds();  // game networks
  ProfileOptionSeeds();  // the profile's option record
  ScreenSetSeeds();  // the screen-set records and the multiplayer profile
  CampaignScreenSeeds();
  ShadowCueSeeds();  // shadow records and feedback cues
  VehicleShadowSeeds();  // a vehicle with a blob shadow
  TextPopupSeeds();  // the text pop-up's record
  GameAnimObjectSeeds();  // saved animation objects
  PuppetAimSeeds();  // the puppet's aim driver
  CollectibleSeeds();  // collectibles
  MuzzleListSeeds();  // weapon effects with a muzzle effect list
  RopedGunSeeds();  // a gun for the player with a rope
  ViewEffectSeeds();  // the weapon's light descriptors
  SurfaceDecalSeeds();  // a surface table with a texture decal
  SessionSeeds();  // joining payloads, session descriptions and LAN discovery
  return g_ok ? 0 : 1;
}
