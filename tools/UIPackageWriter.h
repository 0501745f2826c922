// Writers of the UI's data: animation sets (docs/ui-animation.md) laid into
// a tune-record block at a given offset, and UI packages ("uipackag"
// chunks: models by name, locators, the description-record block and its
// directory of named records).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ChunkFileWriter.h"
#include "tools/TuneBlockBuilder.h"

namespace tools {

struct UINodeKeyDesc {
  float time = 0.0f;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};
struct UIColourKeyDesc {
  float time = 0.0f;
  std::array<float, 4> rgba{1.0f, 1.0f, 1.0f, 1.0f};
};
struct UINodeTrackDesc {
  std::string node;
  std::vector<UINodeKeyDesc> keys;
};
struct UIAnimationDesc {
  uint32_t nameIndex = 0;  // into the eleven-name table ("enter" = 0 ...)
  float length = 0.0f;
  std::vector<UINodeTrackDesc> tracks;
  std::vector<UIColourKeyDesc> colour;
};
struct UIAnimationSetDesc {
  uint32_t version = 1;
  std::vector<UIAnimationDesc> animations;
};

// Lays the set out in the block; the offset of its record.
uint32_t AddUIAnimationSet(TuneBlockBuilder& block, const UIAnimationSetDesc& set);
// The set's 12-byte record, or one 24-byte animation record, written at a
// place already reserved (its arrays are appended).
void PutUIAnimationSet(TuneBlockBuilder& block, uint32_t at, const UIAnimationSetDesc& set);
void PutUIAnimation(TuneBlockBuilder& block, uint32_t at, const UIAnimationDesc& animation);
// The index of an animation name in the table, or -1.
int32_t UIAnimationNameIndex(const std::string& name);

struct UILocatorDesc {
  std::string name;
  int32_t model = -1;  // index into the package's models
  std::array<float, 3> angles{};
  std::array<float, 3> position{};
};
struct UIPackageDesc {
  uint32_t version = 1;
  std::vector<std::string> models;  // names of loaded models
  std::vector<UILocatorDesc> locators;
  TuneBlockBuilder records;
  std::vector<std::pair<std::string, uint32_t>> namedRecords;  // name, offset in the block
};

// The package's chunk body; names go to locals.
std::vector<uint8_t> UIPackageBody(const UIPackageDesc& package, std::vector<std::string>& locals);
ChunkFileResource UIPackageResource(const std::string& name, const UIPackageDesc& package);

// The sample screen's package: a "model" chunk NAME/panel (a flat box) and
// the package NAME with the locators "panel" (showing that model, at the
// screen's centre) and "title", and the record "samplescreen": the screen's
// animation set, whose "enter" slides the panel in from the left over half a
// second, "default" lets it bob, and "exit" slides it out to the right.
std::vector<ChunkFileResource> SampleUIPackage(const std::string& name);
// The same with more locators after those two.
std::vector<ChunkFileResource> SampleUIPackage(const std::string& name, const std::vector<UILocatorDesc>& more);

}  // namespace tools
