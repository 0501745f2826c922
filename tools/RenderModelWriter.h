// Render model images: the 64-byte header, the mesh table, the sub-block
// records (skinned) or chunk records (chunked), the bone table (skinned),
// the material table, the texture table (zero placeholders), the distance
// ranges when the header asks for them, then, 16-aligned, one DMA chain per
// sub-block, chunk or unshared mesh: a single ret tag that carries nothing.
// Little-endian throughout.
#pragma once
#include <cstdint>
#include <vector>

namespace tools {

struct RenderModelMesh {
  uint16_t flags = 0;
  uint16_t gsState = 0;
  float depthBias = 0.0f;
  uint32_t count = 0;  // skinned: sub-blocks; chunked: chunks; other kinds: unused
};

struct RenderModelMaterial {
  uint32_t colour = 0x80808080;  // RGBA bytes, red first
  uint16_t textureIndex = 0;
  uint16_t frameCount = 0;
  uint8_t animId = 0;  // bits 0-6 animation id, bit 7 group
  uint32_t flags = 0;
};

struct RenderModelImage {
  uint8_t kind = 1;  // 1 rigid, 2 skinned, 3 three-matrix, 4 chunked
  uint8_t renderAnimCount = 0;
  uint16_t textureCount = 0;
  uint32_t flags = 0;
  float headerValue = 0.0f;
  float boundsMin[3] = {-1.0f, -1.0f, -1.0f};
  float radius = 1.7320508f;
  float boundsMax[3] = {1.0f, 1.0f, 1.0f};
  std::vector<RenderModelMesh> meshes;
  // One per mesh; missing ones are written with the defaults.
  std::vector<RenderModelMaterial> materials;
  std::vector<uint32_t> bones;  // skinned: skeleton matrix of each model bone (at most 255)
};

std::vector<uint8_t> WriteRenderModel(const RenderModelImage& image);

// A rigid model of one mesh per (animation, group) material: materials[i]
// animates id anims[i].id in group anims[i].group with anims[i].frames
// texture frames; renderAnimCount is the number of distinct ids.
struct RenderAnimMaterial {
  uint8_t id = 0;
  uint8_t group = 0;
  uint16_t frames = 1;
  uint32_t flags = 0;
};
RenderModelImage AnimatedRigidModel(const std::vector<RenderAnimMaterial>& anims);

}  // namespace tools
