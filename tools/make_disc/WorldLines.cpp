// The archive source's world lines: creature classes, models, textures,
// animation, cells, portals, terrains, cell groups and regions, creatures,
// streamed cells and the cell bigfiles, and a level's resources.
#include "ArchiveLines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tools/AnimClassWriter.h"
#include "tools/AnimReelWriter.h"
#include "tools/ClassTemplateWriter.h"
#include "tools/CreatureFactoryWriter.h"
#include "tools/RenderModelWriter.h"
#include "tools/TerrainModelWriter.h"
#include "tools/TextureImageWriter.h"
#include "tools/TuneDataWriter.h"

namespace disc {

namespace {

bool ParseClass(const std::vector<std::string>& args, tools::ClassTemplate& t, std::string& level, std::string& why) {
  for (size_t i = 1; i < args.size(); ++i) {
    const size_t eq = args[i].find('=');
    const std::string key = args[i].substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : args[i].substr(eq + 1);
    bool ok = true;
    if (eq == std::string::npos) {
      ok = false;
    } else if (key == "behavior") {
      t.behaviorType = value;
    } else if (key == "alternate") {
      t.alternateBehaviorType = value;
    } else if (key == "script") {
      t.scriptClassPath = value;
    } else if (key == "model") {
      // Models joined by ',' are the class's variants, one model set each.
      t.modelSets.clear();
      std::istringstream in(value);
      for (std::string model; ok && std::getline(in, model, ',');) {
        ok = !model.empty();
        t.modelSets.push_back({tools::ClassModelEntry{model}});
      }
      ok = ok && !value.empty() && value.back() != ',';
    } else if (key == "level") {
      level = value;
      ok = !value.empty();
    } else if (key == "limit") {
      ok = ParseInt(value, t.birthLimit);
    } else if (key == "priority") {
      char* end = nullptr;
      t.groupPriority = std::strtof(value.c_str(), &end);
      ok = !value.empty() && *end == '\0';
    } else if (key == "model") {
      t.modelSets = {{tools::ClassModelEntry{value, 0.0f, 0}}};
      ok = !value.empty();
    } else if (key == "animclass") {
      t.animClassNames.push_back(value);
      ok = !value.empty();
    } else if (key == "flags") {
      std::istringstream in(value);
      for (std::string item; ok && std::getline(in, item, ',');) {
        int32_t flag = 0;
        ok = ParseInt(item, flag) && flag >= 0 && flag <= 16;
        if (ok) (flag == 16 ? t.flag16 : t.flags[flag]) = true;
      }
    } else {
      ok = false;
    }
    if (!ok) {
      why = "\"" + args[i] + "\" is not behavior=, alternate=, script=, model=, limit=N, priority=F, flags=N,..., animclass= or level=REGION";
      return false;
    }
  }
  return true;
}

}  // namespace

// The cell group args[1] of region args[0], added when it is new; null
// (with why) when the group belongs to another region.
CellGroupLines* FindCellGroup(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  size_t g = 0;
  while (g < lines.cellGroups.size() && lines.cellGroups[g].name != args[1]) ++g;
  if (g == lines.cellGroups.size()) {
    lines.cellGroups.push_back({args[0], args[1], {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}});
    lines.Region(args[0]).cellGroups.push_back(args[1]);
  }
  CellGroupLines& group = lines.cellGroups[g];
  if (group.region != args[0]) {
    why = "cell group " + args[1] + " belongs to region " + group.region;
    return nullptr;
  }
  return &group;
}

namespace {

// cellfog REGION GROUP CELL NEAR FAR R,G,B
bool CellFogLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  float nearDistance = 0.0f, farDistance = 0.0f, colour[3];
  if (args.size() != 6 || !ParseNumber(args[3], nearDistance) || !ParseNumber(args[4], farDistance) ||
      !ParseVector(args[5], colour)) {
    why = "cell fog is REGION GROUP CELL NEAR FAR R,G,B";
    return false;
  }
  CellGroupLines* group = FindCellGroup(args, lines, why);
  if (group == nullptr) return false;
  for (tools::CellGroupCell& cell : group->cells) {
    if (cell.name != args[2]) continue;
    std::vector<int32_t> bytes;
    for (float c : colour) bytes.push_back(static_cast<int32_t>(std::clamp(c, 0.0f, 255.0f)));
    cell.hasAttributes = true;
    cell.attributes.Int8("FogEnable", {1}).Float("FogNear", {nearDistance}).Float("FogFar", {farDistance});
    cell.attributes.Int8("FogColor", bytes);
    return true;
  }
  why = "cell group " + args[1] + " has no cell " + args[2];
  return false;
}

// camera REGION GROUP NAME X,Y,Z RX,RY,RZ FOV NEAR FAR
bool CameraLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  tools::CellGroupCamera c;
  float position[3], rotation[3];
  if (args.size() != 8 || !ParseVector(args[3], position) || !ParseVector(args[4], rotation) ||
      !ParseNumber(args[5], c.fieldOfView) || !ParseNumber(args[6], c.nearDistance) ||
      !ParseNumber(args[7], c.farDistance)) {
    why = "a camera is REGION GROUP NAME X,Y,Z RX,RY,RZ FOV NEAR FAR";
    return false;
  }
  CellGroupLines* group = FindCellGroup(args, lines, why);
  if (group == nullptr) return false;
  c.name = args[2];
  c.position = {position[0], position[1], position[2]};
  c.rotation = {rotation[0], rotation[1], rotation[2]};
  group->cameras.push_back(c);
  return true;
}

// light REGION GROUP NAME point|spot|directional X,Y,Z R,G,B INTENSITY [RX,RY,RZ]
bool LightLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  static const char* const kKinds[] = {"point", "spot", "directional"};
  tools::CellGroupLight l;
  float position[3], colour[3], angles[3] = {};
  const auto kind = args.size() < 4 ? std::end(kKinds) : std::find(std::begin(kKinds), std::end(kKinds), args[3]);
  if (args.size() < 7 || args.size() > 8 || kind == std::end(kKinds) || !ParseVector(args[4], position) ||
      !ParseVector(args[5], colour) || !ParseNumber(args[6], l.intensity) ||
      (args.size() == 8 && !ParseVector(args[7], angles))) {
    why = "a light is REGION GROUP NAME point|spot|directional X,Y,Z R,G,B INTENSITY [RX,RY,RZ]";
    return false;
  }
  CellGroupLines* group = FindCellGroup(args, lines, why);
  if (group == nullptr) return false;
  l.name = args[2];
  l.type = static_cast<uint8_t>(kind - std::begin(kKinds));
  l.position = {position[0], position[1], position[2]};
  l.colour = {colour[0], colour[1], colour[2], 1.0f};
  l.typeVector = {angles[0], angles[1], angles[2]};
  group->lights.push_back(l);
  return true;
}

// marker REGION GROUP NAME X,Y,Z RX,RY,RZ [CELL]: a marker without models,
// listed by the cell CELL when one is named.
bool MarkerLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  float position[3], rotation[3];
  if (args.size() < 5 || args.size() > 6 || !ParseVector(args[3], position) || !ParseVector(args[4], rotation)) {
    why = "a marker is REGION GROUP NAME X,Y,Z RX,RY,RZ [CELL]";
    return false;
  }
  CellGroupLines* group = FindCellGroup(args, lines, why);
  if (group == nullptr) return false;
  tools::CellGroupMarker m;
  m.name = args[2];
  m.position = {position[0], position[1], position[2]};
  m.rotation = {rotation[0], rotation[1], rotation[2]};
  group->markers.push_back(m);
  group->markerCells.push_back(args.size() == 6 ? args[5] : std::string());
  return true;
}

// Box placement and markers
// The trailing KEY=VALUE words of a box, panel or body line, taken off
// args: surface=KIND, centre=X,Y,Z (the box moved off the model's origin)
// and marker=ID:X,Y,Z (a model point of that id; any number of them).
// False (with why) for a malformed one.
bool BoxModelWords(std::vector<std::string>& args, std::string& surface, float (&centre)[3],
                   std::vector<tools::CellGroupModelPoint>& points, std::string& why) {
  while (args.size() > 6 && args.back().find('=') != std::string::npos) {
    const std::string word = args.back();
    const size_t colon = word.find(':');
    float at[3];
    int32_t id = 0;
    if (word.rfind("surface=", 0) == 0) {
      surface = word.substr(8);
    } else if (word.rfind("centre=", 0) == 0) {
      if (!ParseVector(word.substr(7), centre)) {
        why = "centre= takes X,Y,Z";
        return false;
      }
    } else if (word.rfind("marker=", 0) == 0) {
      if (colon == std::string::npos || !ParseInt(word.substr(7, colon - 7), id) || id < 1 || id > 0xFFFF ||
          !ParseVector(word.substr(colon + 1), at)) {
        why = "marker= takes ID:X,Y,Z (ID 1 to 65535)";
        return false;
      }
      tools::CellGroupModelPoint point;
      point.position = {at[0], at[1], at[2]};
      point.id = static_cast<uint16_t>(id);
      points.insert(points.begin(), point);
    } else {
      return true;
    }
    args.pop_back();
  }
  return true;
}

// model LEVEL NAME box|panel HX,HY,HZ TEXTURE SIDE [R,G,B [R,G,B]] | model
// LEVEL NAME strip LENGTH,HALFWIDTH [TEXTURE SIDE]: a model (and its
// texture) of the level's bigfile.
bool ModelLine(const std::vector<std::string>& argsIn, CreatureLines& lines, std::string& why) {
  // A box's last words: surface=KIND names the game surface of its faces;
  // centre= and marker= place it and its points.
  std::vector<std::string> args = argsIn;
  std::string surface;
  float centre[3] = {0.0f, 0.0f, 0.0f};
  std::vector<tools::CellGroupModelPoint> points;
  if (args.size() > 2 && (args[2] == "box" || args[2] == "body" || args[2] == "panel") &&
      !BoxModelWords(args, surface, centre, points, why))
    return false;
  if (!surface.empty() && args[2] == "panel") {
    why = "a panel has no collision faces to give a surface";
    return false;
  }
  const std::string kForm =
      "a model is LEVEL NAME box|panel|figure HX,HY,HZ TEXTURE SIDE [R,G,B [R,G,B]] or LEVEL NAME strip|chain "
      "LENGTH,HALFWIDTH [TEXTURE SIDE]";
  std::vector<tools::ChunkFileResource>& to = lines.levelModels[args.empty() ? std::string() : args[0]];
  tools::CellGroupModel model;
  model.hasMesh = true;
  // The texture of args[4] with args[5] as its side: the sample picture, or
  // a checker of the colours given from args[6] on (one colour: plain).
  // False unless the side is a power of two from 2 to 256 and the colours
  // are 0-255.
  const auto texture = [&]() {
    int32_t side = 0;
    uint32_t colours[2] = {};
    for (size_t c = 6; c < args.size(); ++c)
      if (!ParseColour(args[c], colours[c - 6])) return false;
    if (!ParseInt(args[5], side) || side < 2 || side > 256 || (side & (side - 1)) != 0) return false;
    const uint32_t s = static_cast<uint32_t>(side);
    if (args.size() <= 6) {
      to.push_back(tools::TextureResource(args[4], tools::SampleTextureImage(s), s, s));
    } else {
      const uint32_t second = args.size() == 8 ? colours[1] : colours[0];
      to.push_back(tools::TextureResource(args[4], tools::CheckerTextureImage(s, colours[0], second), s, s));
    }
    model.textures = {args[4]};
    return true;
  };
  std::vector<float> size;
  const bool panel = args.size() > 2 && args[2] == "panel";
  const bool body = args.size() > 2 && args[2] == "body";
  if (args.size() >= 6 && args.size() <= 8 && (args[2] == "box" || panel || body) && ParseFloats(args[3], size) &&
      size.size() == 3) {
    bool fits = true;
    for (int a = 0; a < 3; ++a) fits = fits && size[a] > 0 && std::fabs(centre[a]) + size[a] < 256;
    if (!fits || !texture()) {
      why = kForm + " (half extents above 0, the box within 256 of the origin, SIDE a power of two from 2 to 256, "
                    "colours 0-255)";
      return false;
    }
    model.mesh = tools::WriteRenderModel(tools::TexturedBoxModelAt(centre, size[0], size[1], size[2]));
    model.points = points;
    if (!panel) {
      int16_t min[3], max[3];
      for (int a = 0; a < 3; ++a) {
        max[a] = static_cast<int16_t>(std::ceil(centre[a] + size[a]));
        min[a] = static_cast<int16_t>(std::floor(centre[a] - size[a]));
      }
      model.hasCollision = true;
      // A moving body collides as the sphere inside its box.
      model.collisionModels = {body ? tools::CollisionModelRecord::Body(min, max, std::min({size[0], size[1], size[2]}))
                                    : tools::CollisionModelRecord::SolidBox(min, max)};
      if (body) model.collisionModels[0].spheres[0].material = surface.empty() ? 0xFFFF : 0;
      if (!surface.empty()) {
        // One material, "GameSurface" = KIND, on every face.
        model.moreCollision = {tools::KeywordList().Symbols("GameSurface", {surface})};
        for (tools::CollisionFaceRecord& face : model.collisionModels[0].faces)
          face.bits = static_cast<uint16_t>(face.bits & ~0x3FFu);
      }
    }
  } else if ((args.size() == 7 || args.size() == 8) && args[2] == "figure" && ParseFloats(args[3], size) &&
             size.size() == 3 && size[0] > 0 && size[1] > 0 && size[2] > 0 && size[0] < 128 && size[1] < 128 &&
             size[2] < 128) {
    // A figure: the box standing on the origin, drawn skinned to its body
    // bone, colliding as a solid box, with a skeleton of four bones.
    if (!texture()) {
      why = kForm + " (SIDE a power of two from 2 to 256, colours 0-255)";
      return false;
    }
    model.mesh = tools::WriteRenderModel(tools::SkinnedBoxModel(size[0], size[1], size[2], 1, 4));
    model.bones = {tools::SkeletonBone(args[1] + "_root", 0, -1, {0.0f, 0.0f, 0.0f}),
                   tools::SkeletonBone(args[1] + "_body", 1, 0, {0.0f, 0.0f, 0.0f}),
                   tools::SkeletonBone(args[1] + "_hand", 2, 1, {size[0] * 1.2f, 0.0f, size[2] * 1.3f}),
                   tools::SkeletonBone(args[1] + "_head", 3, 1, {0.0f, 0.0f, size[2] * 1.8f})};
    int16_t min[3], max[3];
    for (int a = 0; a < 3; ++a) {
      max[a] = static_cast<int16_t>(std::ceil(size[a] * (a == 2 ? 2.0f : 1.0f)));
      min[a] = static_cast<int16_t>(a == 2 ? 0.0f : std::floor(-size[a]));
    }
    model.hasCollision = true;
    model.collisionModels = {tools::CollisionModelRecord::SolidBox(min, max)};
  } else if ((args.size() == 4 || args.size() == 6) && (args[2] == "strip" || args[2] == "chain") &&
             ParseFloats(args[3], size) && size.size() == 2 && size[0] > 0 && size[1] > 0 && size[0] < 256 &&
             size[1] < 256) {
    // A chain is a strip of three bones (NAME_root, NAME_mid, NAME_tip).
    const bool chain = args[2] == "chain";
    tools::RenderModelImage strip = tools::BoneStripModel(chain ? 3 : 2, size[0], size[1]);
    if (args.size() == 6) {
      if (!texture()) {
        why = kForm + " (SIDE a power of two from 2 to 256)";
        return false;
      }
      strip.textureCount = 1;  // its one material draws with texture 0
    }
    model.mesh = tools::WriteRenderModel(strip);
    model.bones = {tools::SkeletonBone(args[1] + "_root", 0, -1, {0.0f, 0.0f, 0.0f})};
    if (chain) model.bones.push_back(tools::SkeletonBone(args[1] + "_mid", 1, 0, {0.0f, size[0], 0.0f}));
    const int32_t tip = chain ? 2 : 1;
    model.bones.push_back(tools::SkeletonBone(args[1] + "_tip", tip, tip - 1, {0.0f, size[0] * tip, 0.0f}));
  } else {
    why = kForm;
    return false;
  }
  to.push_back(tools::ModelResource(args[1], model));
  return true;
}

// leveltexture LEVEL NAME SIDE R,G,B
bool LevelTextureLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  int32_t side = 0;
  uint32_t colour = 0;
  if (args.size() != 4 || !ParseInt(args[2], side) || side < 2 || side > 256 || (side & (side - 1)) != 0 ||
      !ParseColour(args[3], colour)) {
    why = "a level texture is LEVEL NAME SIDE R,G,B (SIDE a power of two from 2 to 256, colours 0-255)";
    return false;
  }
  const uint32_t s = static_cast<uint32_t>(side);
  lines.levelModels[args[0]].push_back(tools::TextureResource(args[1], tools::CheckerTextureImage(s, colour, colour), s, s));
  return true;
}

// animreel LEVEL NAME RATE NODE GROUP AXIS T,V ...: a reel of one channel
// sampled from its keys.
bool AnimReelLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  static const std::vector<std::string> kGroups = {"rotation", "translation", "scale"};
  static const std::vector<std::string> kAxes = {"x", "y", "z"};
  why = "an animation reel is LEVEL NAME RATE NODE rotation|translation|scale x|y|z T,V ... (RATE above 0, "
        "NODE 0 to 4095, key times rising from 0)";
  if (args.size() < 7) return false;
  float rate = 0.0f;
  int32_t node = 0;
  const auto group = std::find(kGroups.begin(), kGroups.end(), args[4]);
  const auto axis = std::find(kAxes.begin(), kAxes.end(), args[5]);
  if (!ParseNumber(args[2], rate) || !(rate > 0.0f) || rate > 1000.0f || !ParseInt(args[3], node) || node < 0 ||
      node > 0xFFF || group == kGroups.end() || axis == kAxes.end()) {
    return false;
  }
  std::vector<tools::ReelKey> keys;
  for (size_t i = 6; i < args.size(); ++i) {
    std::vector<float> key;
    if (!ParseFloats(args[i], key) || key.size() != 2 || !(key[0] >= 0.0f) || key[0] > 600.0f ||
        !std::isfinite(key[1])) {
      return false;
    }
    if (!keys.empty() && !(key[0] > keys.back().time)) return false;
    keys.push_back({key[0], key[1]});
  }
  tools::AnimReelImage reel;
  reel.rate = rate;
  const std::vector<float> samples = tools::SampleKeys(keys, rate);
  reel.frames = static_cast<int32_t>(samples.size());
  reel.channels.push_back({static_cast<uint16_t>(node), static_cast<uint8_t>(group - kGroups.begin()),
                           static_cast<uint8_t>(axis - kAxes.begin()), tools::kReelUnc,
                           tools::EncodeUncompressed(samples)});
  lines.levelModels[args[0]].push_back(tools::AnimReelResourceChunk(args[1], reel));
  why.clear();
  return true;
}

// animclass LEVEL NAME STATE REEL SECONDS: a class that loops one reel.
bool AnimClassLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  float seconds = 0.0f;
  if (args.size() != 5 || !ParseNumber(args[4], seconds) || !(seconds > 0.0f)) {
    why = "an animation class is LEVEL NAME STATE REEL SECONDS (SECONDS above 0)";
    return false;
  }
  lines.levelModels[args[0]].push_back(
      tools::AnimClassResourceChunk(args[1], tools::LoopingReelClass(args[2], args[3], seconds)));
  return true;
}

// The game's event function that sends its text to the creature as an
// animation text event.
constexpr int32_t kTextEventFunction = 12;
// The game's event function that tells the creature its weapon fires
// (0x70026): a state's TEXT "!fire" sends it instead of a text.
constexpr int32_t kFireEventFunction = 22;

// STATE:REEL:SECONDS[:TIME:TEXT], SECONDS above 0 and TIME within them.
bool ParseReelState(const std::string& word, tools::ReelState& state) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = word.find(':', from)) != std::string::npos; from = at + 1) parts.push_back(word.substr(from, at - from));
  parts.push_back(word.substr(from));
  if ((parts.size() != 3 && parts.size() != 5) || parts[0].empty() || parts[1].empty()) return false;
  state.name = parts[0];
  state.reel = parts[1];
  if (!ParseNumber(parts[2], state.seconds) || !(state.seconds > 0.0f) || state.seconds > 600.0f) return false;
  if (parts.size() == 3) return true;
  state.text = parts[4];
  return ParseNumber(parts[3], state.time) && state.time >= 0.0f && state.time <= state.seconds && !state.text.empty();
}

// animstates LEVEL NAME STATE:REEL:SECONDS[:TIME:TEXT] ...: a class of
// states that each play a reel, some sending a text event on the way.
bool AnimStatesLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  std::vector<tools::ReelState> states(args.size() > 2 ? args.size() - 2 : 0);
  bool ok = !states.empty();
  for (size_t i = 0; ok && i < states.size(); ++i) {
    ok = ParseReelState(args[i + 2], states[i]);
    for (size_t j = 0; ok && j < i; ++j) ok = states[j].name != states[i].name;
  }
  if (!ok) {
    why = "an animation class of states is LEVEL NAME STATE:REEL:SECONDS[:TIME:TEXT] ... (SECONDS above 0 and at "
          "most 600, TIME within them, names unique)";
    return false;
  }
  lines.levelModels[args[0]].push_back(tools::AnimClassResourceChunk(
      args[1], tools::ReelStatesClass(states, kTextEventFunction, kFireEventFunction)));
  return true;
}

// place REGION GROUP CELL NAME MODEL X,Y,Z [RX,RY,RZ]
bool PlaceLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  float position[3], rotation[3] = {};
  if (args.size() < 6 || args.size() > 7 || !ParseVector(args[5], position) ||
      (args.size() == 7 && !ParseVector(args[6], rotation))) {
    why = "a placed model is REGION GROUP CELL NAME MODEL X,Y,Z [RX,RY,RZ]";
    return false;
  }
  CellGroupLines* group = FindCellGroup(args, lines, why);
  if (group == nullptr) return false;
  tools::CellGroupTerrain t;
  t.name = args[3];
  t.modelName = args[4];
  t.position = {position[0], position[1], position[2]};
  t.rotation = {rotation[0], rotation[1], rotation[2]};
  group->terrains.push_back(t);
  group->terrainCells.push_back(args[2]);
  return true;
}

// terrain REGION GROUP CELL NAME HX,HY,HZ X,Y,Z
bool TerrainLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  CellGroupLines::TerrainBox box;
  if (args.size() != 6 || !ParseVector(args[4], box.half) || !ParseVector(args[5], box.position) ||
      !(box.half[0] > 0 && box.half[1] > 0 && box.half[2] > 0 && box.half[0] < 256 && box.half[1] < 256 &&
        box.half[2] < 256)) {
    why = "a terrain model is REGION GROUP CELL NAME HX,HY,HZ X,Y,Z (half extents above 0 and below 256)";
    return false;
  }
  CellGroupLines* group = FindCellGroup(args, lines, why);
  if (group == nullptr) return false;
  box.cell = args[2];
  box.name = args[3];
  group->terrainBoxes.push_back(box);
  return true;
}

// door REGION GROUP CELL TARGET MIN MAX
bool DoorLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  CellGroupLines::Door door;
  if (args.size() != 6 || !ParseVector(args[4], door.min) || !ParseVector(args[5], door.max) ||
      !(door.min[0] <= door.max[0] && door.min[1] <= door.max[1] && door.min[2] <= door.max[2])) {
    why = "a door is REGION GROUP CELL TARGET MINX,MINY,MINZ MAXX,MAXY,MAXZ with min <= max";
    return false;
  }
  CellGroupLines* group = FindCellGroup(args, lines, why);
  if (group == nullptr) return false;
  door.cell = args[2];
  door.target = args[3];
  group->doors.push_back(door);
  return true;
}

// cellsolid REGION GROUP CELL
bool CellSolidLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  if (args.size() != 3) {
    why = "a solid cell is REGION GROUP CELL";
    return false;
  }
  CellGroupLines* group = FindCellGroup(args, lines, why);
  if (group == nullptr) return false;
  group->solidCells.push_back(args[2]);
  return true;
}

// cell REGION GROUP NAME MIN MAX [TARGET ...]: a cell of cell group GROUP,
// which region REGION uses.
bool CellLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  float min[3], max[3];
  if (args.size() < 5 || !ParseVector(args[3], min) || !ParseVector(args[4], max) || !(min[0] <= max[0]) ||
      !(min[1] <= max[1]) || !(min[2] <= max[2])) {
    why = "a cell is REGION GROUP NAME MINX,MINY,MINZ MAXX,MAXY,MAXZ [TARGET ...] with min <= max";
    return false;
  }
  CellGroupLines* found = FindCellGroup(args, lines, why);
  if (found == nullptr) return false;
  CellGroupLines& group = *found;
  for (const tools::CellGroupCell& cell : group.cells) {
    if (cell.name == args[2]) {
      why = "cell group " + args[1] + " already has a cell " + args[2];
      return false;
    }
  }
  tools::CellGroupCell cell;
  cell.name = args[2];
  cell.min = {min[0], min[1], min[2]};
  cell.max = {max[0], max[1], max[2]};
  group.cells.push_back(cell);
  group.targets.push_back(std::vector<std::string>(args.begin() + 5, args.end()));
  return true;
}

// A portal from one cell to another: the face their boxes share, its normal
// pointing back into the cell it leaves (a portal is seen through only from
// the side its normal points to). False when the boxes do not meet in a face.
bool MakePortal(const tools::CellGroupCell& from, const tools::CellGroupCell& to, tools::CellGroupPortal& portal,
                const CellGroupLines::Door* door = nullptr) {
  tools::Float3 lo, hi;
  int flat = -1;
  for (int a = 0; a < 3; ++a) {
    lo[a] = std::max(from.min[a], to.min[a]);
    hi[a] = std::min(from.max[a], to.max[a]);
    if (lo[a] > hi[a]) return false;
    if (lo[a] == hi[a]) {
      if (flat >= 0) return false;  // an edge or a corner, not a face
      flat = a;
    }
  }
  if (flat < 0) return false;  // overlapping boxes
  if (door != nullptr) {
    // The doorway: the face cut down to the door's box; it must keep an area.
    if (door->min[flat] > lo[flat] || door->max[flat] < lo[flat]) return false;
    for (int a = 0; a < 3; ++a) {
      if (a == flat) continue;
      lo[a] = std::max(lo[a], door->min[a]);
      hi[a] = std::min(hi[a], door->max[a]);
      if (!(lo[a] < hi[a])) return false;
    }
  }
  const int u = (flat + 1) % 3, v = (flat + 2) % 3;
  for (int corner = 0; corner < 4; ++corner) {
    tools::Float3 p = lo;
    p[u] = (corner == 1 || corner == 2) ? hi[u] : lo[u];
    p[v] = corner >= 2 ? hi[v] : lo[v];
    portal.points.push_back(p);
  }
  portal.normal = {};
  portal.normal[flat] = to.max[flat] > from.max[flat] ? -1.0f : 1.0f;
  portal.name = from.name + "_to_" + to.name;
  portal.target = to.name;
  return true;
}

// The door between two cells (either way round), or null.
const CellGroupLines::Door* FindDoor(const CellGroupLines& group, const std::string& a, const std::string& b) {
  for (const CellGroupLines::Door& door : group.doors) {
    if ((door.cell == a && door.target == b) || (door.cell == b && door.target == a)) return &door;
  }
  return nullptr;
}

// The index of the cell of that name in the group, or -1.
int FindCell(const CellGroupLines& group, const std::string& name) {
  for (size_t c = 0; c < group.cells.size(); ++c) {
    if (group.cells[c].name == name) return static_cast<int>(c);
  }
  return -1;
}

tools::CellGroupModel CookedBox(const int16_t min[3], const int16_t max[3], uint32_t sides, bool inward, bool render);

// The collision model of a solid cell's floor and walls, facing into the
// cell; walls the cell leads through by a portal stay open.
tools::CellGroupModel SolidCellModel(const tools::CellGroupCell& cell) {
  int16_t min[3], max[3];
  for (int a = 0; a < 3; ++a) {
    min[a] = static_cast<int16_t>(std::floor(cell.min[a]));
    max[a] = static_cast<int16_t>(std::ceil(cell.max[a]));
  }
  uint32_t sides = 0x1F;  // all but the ceiling
  for (const tools::CellGroupPortal& portal : cell.portals) {
    for (int a = 0; a < 3; ++a) {
      if (portal.normal[a] != 0.0f) sides &= ~(1u << (2 * a + (portal.normal[a] < 0.0f ? 1 : 0)));
    }
  }
  return CookedBox(min, max, sides, true, false);
}

// A cooked model of the group: its collision box and, with render, the
// renderable flag (its render data come from a terrain model).
tools::CellGroupModel CookedBox(const int16_t min[3], const int16_t max[3], uint32_t sides, bool inward, bool render) {
  tools::CellGroupModel model;
  model.flagA = render;
  model.hasCollision = true;
  model.collisionModels = {tools::CollisionModelRecord::SolidBox(min, max, sides, inward)};
  return model;
}

// The group's placed instances, terrain boxes (their "terrmodl" chunks to
// out) and solid cells, each instance listed by its cell; false (with why)
// when a line names no cell of the group.
bool PlaceTerrains(const CellGroupLines& group, tools::CellGroupBody& body, std::vector<tools::ChunkFileResource>& out,
                   std::string& why) {
  for (const CellGroupLines::TerrainBox& box : group.terrainBoxes) {
    const int c = FindCell(group, box.cell);
    if (c < 0) {
      why = "cell group " + group.name + ": terrain model " + box.name + " names no cell " + box.cell;
      return false;
    }
    int16_t min[3], max[3];
    for (int a = 0; a < 3; ++a) {
      max[a] = static_cast<int16_t>(std::ceil(box.half[a]));
      min[a] = static_cast<int16_t>(-max[a]);
    }
    tools::TerrainModelBody data;
    data.key = group.name;
    data.index = static_cast<int16_t>(body.models.size());
    data.image = tools::WriteRenderModel(tools::TexturedBoxModel(box.half[0], box.half[1], box.half[2]));
    out.push_back(tools::TerrainModelResource(group.name + "_" + box.name, data));
    tools::CellGroupTerrain t;
    t.name = box.name;
    t.modelIndex = data.index;
    t.position = {box.position[0], box.position[1], box.position[2]};
    body.models.push_back(CookedBox(min, max, 0x3F, false, true));
    body.cells[c].terrains.push_back(static_cast<int32_t>(body.terrains.size()));
    body.terrains.push_back(t);
  }
  for (size_t t = 0; t < group.terrains.size(); ++t) {
    const int c = FindCell(group, group.terrainCells[t]);
    if (c < 0) {
      why = "cell group " + group.name + ": placed model " + group.terrains[t].name + " names no cell " +
            group.terrainCells[t];
      return false;
    }
    body.cells[c].terrains.push_back(static_cast<int32_t>(body.terrains.size()));
    body.terrains.push_back(group.terrains[t]);
  }
  for (const std::string& name : group.solidCells) {
    const int c = FindCell(group, name);
    if (c < 0) {
      why = "cell group " + group.name + ": solid cell " + name + " is not a cell of the group";
      return false;
    }
    tools::CellGroupTerrain t;
    t.name = name + "_walls";
    t.modelIndex = static_cast<int32_t>(body.models.size());
    body.models.push_back(SolidCellModel(body.cells[c]));
    body.cells[c].terrains.push_back(static_cast<int32_t>(body.terrains.size()));
    body.terrains.push_back(t);
  }
  return true;
}

// The "cellgrup" resources of a region's cell groups, their portals built;
// false (with why) when a portal names no cell of its group or its cells do
// not meet.
bool CellGroupResources(const CreatureLines& lines, const std::string& region,
                        std::vector<tools::ChunkFileResource>& out, std::string& why) {
  for (const CellGroupLines& group : lines.cellGroups) {
    if (group.region != region) continue;
    tools::CellGroupBody body;
    body.cells = group.cells;
    body.cameras = group.cameras;
    if (const auto plans = lines.mapPlans.find(group.name); plans != lines.mapPlans.end())
      body.mapPlanes = plans->second;  // map plans
    body.lights = group.lights;
    body.markers = group.markers;
    for (size_t m = 0; m < group.markers.size(); ++m) {
      if (group.markerCells[m].empty()) continue;
      size_t c = 0;
      while (c < group.cells.size() && group.cells[c].name != group.markerCells[m]) ++c;
      if (c == group.cells.size()) {
        why = "cell group " + group.name + ": marker " + group.markers[m].name + " names no cell " + group.markerCells[m];
        return false;
      }
      body.cells[c].markers.push_back(static_cast<int32_t>(m));
    }
    for (const CellGroupLines::Door& door : group.doors) {
      const int a = FindCell(group, door.cell), b = FindCell(group, door.target);
      const auto leads = [&](int from, const std::string& to) {
        return std::find(group.targets[from].begin(), group.targets[from].end(), to) != group.targets[from].end();
      };
      if (a < 0 || b < 0 || !(leads(a, door.target) || leads(b, door.cell))) {
        why = "cell group " + group.name + ": the door of " + door.cell + " names no portal to " + door.target;
        return false;
      }
    }
    for (size_t c = 0; c < group.cells.size(); ++c) {
      for (const std::string& target : group.targets[c]) {
        size_t t = 0;
        while (t < group.cells.size() && group.cells[t].name != target) ++t;
        tools::CellGroupPortal portal;
        const CellGroupLines::Door* door = FindDoor(group, group.cells[c].name, target);
        if (t == group.cells.size() || !MakePortal(group.cells[c], group.cells[t], portal, door)) {
          why = "cell group " + group.name + ": cell " + group.cells[c].name + " has no face shared with a cell " +
                target + (door != nullptr ? " inside its door" : "");
          return false;
        }
        body.cells[c].portals.push_back(portal);
      }
    }
    if (!PlaceTerrains(group, body, out, why)) return false;
    out.push_back(tools::CellGroupResource(group.name, body));
  }
  return true;
}

}  // namespace

// 1 when the line was a creature line, 0 when it is not one, -1 (with why)
// when it is malformed.
int CreatureLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                 std::vector<tools::ChunkFileResource>& records, std::string& why) {
  if (word == "class") {
    tools::ClassTemplate t;
    std::string level;
    if (args.empty() || !ParseClass(args, t, level, why)) {
      if (args.empty()) why = "a class is NAME [KEY=VALUE ...]";
      return -1;
    }
    lines.classes.push_back({tools::ClassTemplateResource(args[0], t), tools::CreatureFactoryResource(args[0]), level});
    return 1;
  }
  if (word == "defintro") {
    tools::TuneRecord record;
    for (size_t i = 1; i < args.size(); ++i) {
      int32_t v = 0;
      if (!ParseInt(args[i], v)) {
        why = "\"" + args[i] + "\" is not a 32-bit integer";
        return -1;
      }
      for (int b = 0; b < 4; ++b) record.data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
    }
    if (args.empty()) {
      why = "a defintro record is NAME WORD ...";
      return -1;
    }
    records.push_back(tools::TuneRecordResource("defintro", args[0], record));
    return 1;
  }
  if (word == "level") {
    if (args.size() != 1) {
      why = "a level is REGION";
      return -1;
    }
    if (!lines.IsLevel(args[0])) lines.levels.push_back(args[0]);
    lines.Region(args[0]);  // a level without entities is still a region
    return 1;
  }
  if (word == "levelstart") {
    // The region's intro and outro cinematics ("-" for none), and whether
    // the screen fades in when the intro ends.
    const bool fade = args.size() == 4 && args[3] == "fade";
    if (args.size() < 2 || args.size() > 4 || (args.size() == 4 && !fade)) {
      why = "a levelstart is REGION INTRO [OUTRO] [fade] (\"-\" for no cinematic)";
      return -1;
    }
    tools::RegionChunk& region = lines.Region(args[0]);
    region.headerSymbols[0] = args[1] == "-" ? "" : args[1];
    region.headerSymbols[1] = args.size() < 3 || args[2] == "-" ? "" : args[2];
    region.headerFlag = fade;
    return 1;
  }
  if (word == "entity") {
    tools::RegionEntity e;
    const bool conditional = args.size() >= 5 && args.back() == "conditional";
    const size_t vectors = args.size() - (conditional ? 1 : 0);
    if (args.size() < 4 || vectors > 5 || !ParseVector(args[3], e.position) ||
        (vectors == 5 && !ParseVector(args[4], e.rotation))) {
      why = "an entity is REGION CLASS NAME X,Y,Z [RX,RY,RZ] [conditional]";
      return -1;
    }
    e.className = args[1];
    e.name = args[2];
    e.conditional = conditional;
    lines.Region(args[0]).entities.push_back(e);
    return 1;
  }
  if (word == "spawnmarker") {
    // A match's spawn marker: its placement record's first word names the
    // spawn list (0 and 1 the teams', 2 the free list).
    tools::RegionEntity e;
    float list = 0.0f;
    if (args.size() != 6 || !ParseVector(args[3], e.position) || !ParseVector(args[4], e.rotation) ||
        !ParseNumber(args[5], list) || (list != 0.0f && list != 1.0f && list != 2.0f)) {
      why = "a spawnmarker is REGION CLASS NAME X,Y,Z RX,RY,RZ LIST (0, 1 or 2)";
      return -1;
    }
    e.className = args[1];
    e.name = args[2];
    tools::TuneBlockBuilder parameters;
    parameters.Reserve(4);
    parameters.PutI32(0, static_cast<int32_t>(list));
    e.properties = parameters.Record();
    lines.Region(args[0]).entities.push_back(e);
    return 1;
  }
  if (word == "cell") return CellLine(args, lines, why) ? 1 : -1;
  if (word == "cellfog") return CellFogLine(args, lines, why) ? 1 : -1;
  if (word == "camera") return CameraLine(args, lines, why) ? 1 : -1;
  if (word == "light") return LightLine(args, lines, why) ? 1 : -1;
  if (word == "marker") return MarkerLine(args, lines, why) ? 1 : -1;
  if (word == "model") return ModelLine(args, lines, why) ? 1 : -1;
  if (word == "place") return PlaceLine(args, lines, why) ? 1 : -1;
  if (word == "animreel") return AnimReelLine(args, lines, why) ? 1 : -1;
  if (word == "animclass") return AnimClassLine(args, lines, why) ? 1 : -1;
  if (word == "animstates") return AnimStatesLine(args, lines, why) ? 1 : -1;
  if (word == "cellsolid") return CellSolidLine(args, lines, why) ? 1 : -1;
  if (word == "door") return DoorLine(args, lines, why) ? 1 : -1;
  if (word == "leveltexture") return LevelTextureLine(args, lines, why) ? 1 : -1;
  if (word == "terrain") return TerrainLine(args, lines, why) ? 1 : -1;
  return 0;
}

namespace {

// The cell CELL of the group named in args, or null (with why).
tools::CellGroupCell* FindGroupCell(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  CellGroupLines* group = FindCellGroup(args, lines, why);
  if (group == nullptr) return nullptr;
  for (tools::CellGroupCell& cell : group->cells) {
    if (cell.name == args[2]) return &cell;
  }
  why = "cell group " + args[1] + " has no cell " + args[2];
  return nullptr;
}

}  // namespace

// 1 when the line was a streamed-cell line, 0 when it is not one, -1 (with
// why) when it is malformed.
int StreamedCellLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                     std::vector<CellBigFile>& bigFiles, std::string& why) {
  if (word == "predict") {
    tools::CellGroupCell* cell = args.size() >= 4 ? FindGroupCell(args, lines, why) : nullptr;
    if (args.size() < 4) why = "a prediction is REGION GROUP CELL TARGET ...";
    if (cell == nullptr) return -1;
    cell->predicted.insert(cell->predicted.end(), args.begin() + 3, args.end());
    return 1;
  }
  if (word == "cellbigfile") {
    tools::CellGroupCell* cell = args.size() == 3 ? FindGroupCell(args, lines, why) : nullptr;
    if (args.size() != 3) why = "a cell bigfile is REGION GROUP CELL";
    if (cell == nullptr) return -1;
    bigFiles.push_back({args[1], args[2]});
    return 1;
  }
  return 0;
}

namespace {

// The archive entry the game opens for a cell's bigfile: the group's file
// name (levels/GROUP.chn without its folder and extension), "_", then the
// cell's name, or for a name with a '/' "_" and the cell's number in the
// group in three digits.
std::string CellBigFileEntry(const std::string& group, const std::string& cell, size_t number) {
  std::string entry = group.substr(group.find_last_of('/') + 1) + "_";
  if (cell.find('/') == std::string::npos) return entry + cell;
  char digits[16];
  std::snprintf(digits, sizeof digits, "_%03zu", number);
  return entry + digits;
}

}  // namespace

// An entry for each cell bigfile; false (with why) when two cells would
// share one. The bigfiles hold no resources yet: the cell's own data still
// come with its group.
bool AddCellBigFiles(const CreatureLines& lines, const std::vector<CellBigFile>& bigFiles,
                     tools::ArchiveWriter& archive, std::string& why) {
  std::vector<std::string> names;
  for (const CellBigFile& file : bigFiles) {
    for (const CellGroupLines& group : lines.cellGroups) {
      if (group.name != file.group) continue;
      const int c = FindCell(group, file.cell);
      const std::string name = CellBigFileEntry(group.name, file.cell, static_cast<size_t>(c));
      if (std::find(names.begin(), names.end(), name) != names.end()) {
        why = "cell group " + group.name + ": two cell bigfiles named " + name;
        return false;
      }
      names.push_back(name);
    }
  }
  std::vector<uint8_t> empty;
  if (!names.empty() && !tools::ChunkFileWriter().Write(empty, &why)) return false;
  for (const std::string& name : names) archive.AddEntry(name, "null", empty);
  return true;
}

bool LevelResources(const CreatureLines& lines, const std::string& level, std::vector<tools::ChunkFileResource>& out,
                    std::string& why) {
  if (const auto scripts = lines.levelScripts.find(level); scripts != lines.levelScripts.end())
    out.insert(out.end(), scripts->second.begin(), scripts->second.end());
  // Models come before the cell groups that place them.
  if (const auto models = lines.levelModels.find(level); models != lines.levelModels.end())
    out.insert(out.end(), models->second.begin(), models->second.end());
  for (const CreatureClass& c : lines.classes) {
    if (c.level == level) out.push_back(c.classTemplate);
  }
  for (const CreatureClass& c : lines.classes) {
    if (c.level == level) out.push_back(c.factory);
  }
  for (const auto& [name, region] : lines.regions) {
    if (lines.IsLevel(name) != !level.empty() || (!level.empty() && name != level)) continue;
    if (!CellGroupResources(lines, name, out, why)) return false;
    out.push_back(tools::RegionResource(name, region));
  }
  return true;
}

}  // namespace disc
