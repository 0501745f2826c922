// Writer of "bsdfile " chunk bodies (bone-dynamics tuning): the step (only
// when has-step is above 0), retention, iterations, gravity and second
// vector, then counted particle, link, sphere and collider entries. Every
// field is written as given, so that tests can build bad data.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/ResourceWriter.h"

namespace tools {

struct BsdParticle {
  uint16_t node = 0xFFFF;  // none
  uint16_t flags = 0;
  float mass = 1.0f;
  float offset[3] = {0, 0, 0};
};
struct BsdLink {
  uint16_t a = 0, b = 0, third = 0, flags = 0;
  float rest = 0.0f;
  float second = 0.0f;
};
struct BsdSphere {
  int32_t node = 0;
  float radius = 0.0f;
  float offset[3] = {0, 0, 0};
};
struct BsdCollider {
  int32_t particle = 0;
  float radius = 0.0f;
};

struct BsdImage {
  int32_t hasStep = 0;
  float step = 0.004f;
  float retention = 1.0f;
  int32_t iterations = 1;
  float gravity[3] = {0, 0, 0};
  float second[3] = {0, 0, 0};
  std::vector<BsdParticle> particles;
  std::vector<BsdLink> links;
  std::vector<BsdSphere> spheres;
  std::vector<BsdCollider> colliders;
};

// Appends the body to w.
void AppendBsdFile(ResourceWriter& w, const BsdImage& image);
// The body alone, starting at stream position 0.
std::vector<uint8_t> WriteBsdFile(const BsdImage& image);

}  // namespace tools
