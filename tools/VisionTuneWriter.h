// Writer of the vision mode's tune record "vision": effect names with their
// weight graph, the ambient switch, a texture name, six overlay lists, the
// colour block with its graph, the vision range and the world intensity.
// Empty texts are written as null pointers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/TuneDataWriter.h"

namespace tools {

struct VisionOverlayEntry {
  float r = 1.0f, g = 1.0f, b = 1.0f;
  uint32_t blendType = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float phase = 0.0f;
  float width = 0.0f, height = 0.0f;
  std::string graph;
  uint32_t flagA = 0, flagB = 0;
  float uExtent = 1.0f, vExtent = 1.0f;
  std::string texture;
  std::string model;
};

struct VisionTune {
  std::vector<std::string> effects;  // an empty name is a null entry
  std::string weightGraph;
  uint32_t keepAmbient = 0;
  std::string texture;
  std::vector<VisionOverlayEntry> lists[6];  // A .. F
  float colour[3] = {1.0f, 1.0f, 1.0f};
  std::string colourGraph;
  float visionRange = 100.0f;
  float worldIntensity = 0.5f;
};

TuneRecord VisionRecord(const VisionTune& tune);
ChunkFileResource VisionResource(const VisionTune& tune);

}  // namespace tools
