#include "tools/UIPackageWriter.h"

#include "tools/RenderModelWriter.h"
#include "tools/ResourceWriter.h"
#include "tools/TerrainModelWriter.h"
#include "tools/TuneDataWriter.h"

namespace tools {

namespace {

const char* const kNames[] = {"enter",   "default", "exit",     "select",    "heal", "movenext",
                              "moveprev", "alphain", "alphaout", "quillmark", "pulse"};

// An array of count records of size bytes; its offset (none for 0).
uint32_t Records(TuneBlockBuilder& block, size_t count, uint32_t size) {
  return count ? block.Reserve(static_cast<uint32_t>(count) * size) : 0;
}

void PutArray(TuneBlockBuilder& block, uint32_t countSlot, uint32_t pointerSlot, size_t count, uint32_t at) {
  block.PutU32(countSlot, static_cast<uint32_t>(count));
  if (count) block.PutPointer(pointerSlot, at);
}

void AddAnimation(TuneBlockBuilder& block, uint32_t at, const UIAnimationDesc& a) {
  block.PutU32(at, a.nameIndex);
  block.PutF32(at + 4, a.length);
  const uint32_t tracks = Records(block, a.tracks.size(), 12);
  PutArray(block, at + 8, at + 12, a.tracks.size(), tracks);
  for (size_t t = 0; t < a.tracks.size(); ++t) {
    const UINodeTrackDesc& track = a.tracks[t];
    const uint32_t slot = tracks + static_cast<uint32_t>(t) * 12;
    block.PutPointer(slot, block.AddString(track.node));
    const uint32_t keys = Records(block, track.keys.size(), 16);
    PutArray(block, slot + 4, slot + 8, track.keys.size(), keys);
    for (size_t k = 0; k < track.keys.size(); ++k) {
      const uint32_t key = keys + static_cast<uint32_t>(k) * 16;
      block.PutF32(key, track.keys[k].time);
      block.PutF32(key + 4, track.keys[k].x);
      block.PutF32(key + 8, track.keys[k].y);
      block.PutF32(key + 12, track.keys[k].z);
    }
  }
  const uint32_t colours = Records(block, a.colour.size(), 20);
  PutArray(block, at + 16, at + 20, a.colour.size(), colours);
  for (size_t c = 0; c < a.colour.size(); ++c) {
    const uint32_t key = colours + static_cast<uint32_t>(c) * 20;
    block.PutF32(key, a.colour[c].time);
    for (int j = 0; j < 4; ++j) block.PutF32(key + 4 + 4 * j, a.colour[c].rgba[j]);
  }
}

}  // namespace

int32_t UIAnimationNameIndex(const std::string& name) {
  for (int32_t i = 0; i < 11; ++i) {
    if (name == kNames[i]) return i;
  }
  return -1;
}

uint32_t AddUIAnimationSet(TuneBlockBuilder& block, const UIAnimationSetDesc& set) {
  const uint32_t at = block.Reserve(12);
  PutUIAnimationSet(block, at, set);
  return at;
}

void PutUIAnimationSet(TuneBlockBuilder& block, uint32_t at, const UIAnimationSetDesc& set) {
  block.PutU32(at, set.version);
  const uint32_t list = Records(block, set.animations.size(), 24);
  PutArray(block, at + 4, at + 8, set.animations.size(), list);
  for (size_t i = 0; i < set.animations.size(); ++i) {
    AddAnimation(block, list + static_cast<uint32_t>(i) * 24, set.animations[i]);
  }
}

void PutUIAnimation(TuneBlockBuilder& block, uint32_t at, const UIAnimationDesc& animation) {
  AddAnimation(block, at, animation);
}

std::vector<uint8_t> UIPackageBody(const UIPackageDesc& package, std::vector<std::string>& locals) {
  ResourceWriter out;
  out.WriteU32(package.version);
  out.WriteU32(static_cast<uint32_t>(package.models.size()));
  for (const std::string& model : package.models) out.WriteSymbolIndex(Local(locals, model));
  out.WriteU32(static_cast<uint32_t>(package.locators.size()));
  for (const UILocatorDesc& l : package.locators) {
    out.WriteSymbolIndex(Local(locals, l.name));
    out.WriteI32(l.model);
    out.WriteVector3(l.angles[0], l.angles[1], l.angles[2]);
    out.WriteVector3(l.position[0], l.position[1], l.position[2]);
  }
  AppendTuneRecord(out, package.records.Record(), locals);
  out.WriteU32(static_cast<uint32_t>(package.namedRecords.size()));
  for (const auto& [name, offset] : package.namedRecords) {
    out.WriteSymbolIndex(Local(locals, name));
    out.WriteU32(offset);
  }
  return out.Take();
}

ChunkFileResource UIPackageResource(const std::string& name, const UIPackageDesc& package) {
  ChunkFileResource res;
  res.tag = "uipackag";
  res.name = name;
  res.body = UIPackageBody(package, res.locals);
  return res;
}

std::vector<ChunkFileResource> SampleUIPackage(const std::string& name) { return SampleUIPackage(name, {}); }

std::vector<ChunkFileResource> SampleUIPackage(const std::string& name, const std::vector<UILocatorDesc>& more) {
  const std::string panel = name + "/panel";
  CellGroupModel model;
  model.hasMesh = true;
  model.mesh = WriteRenderModel(TexturedBoxModel(80.0f, 40.0f, 4.0f, 0x80A06040));
  UIPackageDesc package;
  package.models = {panel};
  package.locators.push_back({"panel", 0, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -40.0f}});
  package.locators.push_back({"title", -1, {0.0f, 0.0f, 0.0f}, {0.0f, 160.0f, 0.0f}});
  package.locators.insert(package.locators.end(), more.begin(), more.end());
  UIAnimationSetDesc set;
  UIAnimationDesc enter{0, 0.5f, {{"panel", {{0.0f, -480.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f, 0.0f}}}},
                        {{0.0f, {1.0f, 1.0f, 1.0f, 0.0f}}, {0.5f, {1.0f, 1.0f, 1.0f, 1.0f}}}};
  UIAnimationDesc idle{1, 1.0f, {{"panel", {{0.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 12.0f, 0.0f},
                                             {1.0f, 0.0f, 0.0f, 0.0f}}}}, {}};
  UIAnimationDesc leave{2, 0.5f, {{"panel", {{0.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 480.0f, 0.0f, 0.0f}}}},
                        {{0.0f, {1.0f, 1.0f, 1.0f, 1.0f}}, {0.5f, {1.0f, 1.0f, 1.0f, 0.0f}}}};
  set.animations = {enter, idle, leave};
  package.namedRecords.push_back({"samplescreen", AddUIAnimationSet(package.records, set)});
  return {ModelResource(panel, model), UIPackageResource(name, package)};
}

}  // namespace tools
