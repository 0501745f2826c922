// The engine's seeds: keywords, symbols, options, directory files, value
// graphs, resources, creature factories, regions, cell groups, collision
// models, archives, LZSS, chunk files and scripts, waypoints, handle
// constants, state streams, path plans and the controllers' files.
#include "SeedWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Vector.h"
#include "tools/AnimReelWriter.h"
#include "tools/ArchiveWriter.h"
#include "tools/CellGroupWriter.h"
#include "tools/ChunkFileWriter.h"
#include "tools/CinematicCompiler.h"
#include "tools/ClassTemplateWriter.h"
#include "tools/CollisionModelWriter.h"
#include "tools/ControllerAxisResponseWriter.h"
#include "tools/ControllerPlaybackWriter.h"
#include "tools/CreatureFactoryWriter.h"
#include "tools/DirFileWriter.h"
#include "tools/KeywordWriter.h"
#include "tools/LzssWriter.h"
#include "tools/PlanInfoWriter.h"
#include "tools/RegionWriter.h"
#include "tools/ResourceWriter.h"
#include "tools/RumbleDatabaseWriter.h"
#include "tools/ScriptAssembler.h"
#include "tools/StringTableWriter.h"
#include "tools/SymbolListWriter.h"
#include "tools/TuneDataWriter.h"
#include "tools/ValueGraphWriter.h"
#include "tools/WaypointsWriter.h"
#include "world/creatures/StateStream.h"

namespace seeds {

namespace {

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

// Collision models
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

// Native-type constants of the script handles: a local symbol list, then
// 16-bit indexes into it (one past the list too).
void HandleConstantSeeds() {
  const std::vector<std::string> locals = {"tone", "ambient/birds", "fx\\blur", "missing"};
  const Bytes indexes = {0, 0, 1, 0, 2, 0, 3, 0, 9, 0};
  for (uint8_t type = 0; type < 3; ++type) {
    Seed("handle_constants", std::string("type-") + std::to_string(type), Prefixed(type, WithLocals(locals, indexes)));
  }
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

// Path planner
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

// Planner source texts: the sample's statements, walls that give cover,
// and a grid whose counts overflow a product.
void PlanTextSeeds() {
  auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
  Seed("plan_text", "sample",
       text("grid 7 7 -180,-180,0 60\nvolume -30,-30,0 30,30,60 0x02\n"
            "helperline -120,150,0 0,150,0 120,150,0\nroute -180,-6,0 180,6,0\n"));
  Seed("plan_text", "overflow", text("grid 65536 65536 0,0,0 60\n"));
  Seed("plan_text", "cover",
       text("grid 5 5 -120,-120,0 60\nwall -100,25,0 100,35,40\nwall -15,-75,0 15,-45,80\n"));
}

}  // namespace

void EngineSeeds(const fs::path& data) {
  KeywordSeeds();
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
  ChunkSeeds(data);
  WaypointSeeds();
  NativePackageSeeds(data);
  HandleConstantSeeds();
  ControllerSeeds();
  StateStreamSeeds();
  PlanInfoSeeds();
  PlanTextSeeds();
}

}  // namespace seeds
