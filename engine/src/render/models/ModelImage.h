// The layout of a render model image: one block that the asset tools lay out
// so that the meshes' DMA chains can be sent to VU1 as they stand. All
// values are little-endian; the image starts on a 16-byte boundary.
//
//   header (64 bytes), mesh table (12 bytes per mesh), then by kind:
//   1, 3: materials, texture table, distance ranges (flag 0x40), align,
//         the chains of the unshared meshes in mesh order
//   2:    sub-block records (68 bytes each, unshared meshes only), bone
//         table, materials, texture table, distance ranges, align, the
//         sub-block chains in record order
//   4:    chunk records (16 bytes each), materials, texture table, align,
//         the chunk chains in record order
// An image built against a source model has no bone, material, texture or
// distance tables of its own: its chains follow the records, aligned.
#pragma once
#include <cstdint>

namespace vrk {

struct ModelHeader {
  uint8_t kind;             // 1 rigid, 2 skinned, 3 three-matrix, 4 chunked; other values draw nothing
  uint8_t boneCount;        // skinned: entries of the bone table
  uint8_t meshCount;        // meshes, and materials
  uint8_t renderAnimCount;  // material animations reported to instances
  uint16_t reserved0;
  uint16_t textureCount;    // entries of the texture table
  uint32_t flags;           // ModelFlag bits
  float value;              // reported on request, not drawn
  float boundsMin[3];
  float radius;             // of the sphere around the box centre
  float boundsMax[3];
  uint32_t reserved1;
  float vertexScale[4];     // sent ahead of the meshes of kinds 2-4; kind 4: chunk box scale
};
static_assert(sizeof(ModelHeader) == 64);

enum ModelKind : uint8_t { kModelRigid = 1, kModelSkinned = 2, kModelThreeMatrix = 3, kModelChunked = 4 };

enum ModelFlag : uint32_t {
  kModelFogable = 0x01,
  kModelUnlit = 0x02,
  kModelScreenScaled = 0x04,
  kModelDisplaced = 0x08,
  kModelFacesCameraZ = 0x10,
  kModelFacesCamera = 0x20,
  kModelDistanceRanges = 0x40,
};

struct ModelMesh {
  uint16_t flags;    // MeshFlag bits
  uint16_t gsState;  // low word of the mesh's sort key
  float depthBias;   // added to the instance's view depth when sorted
  uint32_t chain;    // kinds 1, 3: chain address (an offset in the file); kinds 2, 4: sub-block or chunk count
};
static_assert(sizeof(ModelMesh) == 12);

enum MeshFlag : uint16_t {
  kMeshProgramMask = 0x0007,  // program kind 0-4; 5 overlay
  kMeshNoLighting = 0x0008,
  kMeshOverlayInMode = 0x0010,
  kMeshShared = 0x0020,       // kinds 1, 3: chain in the base image; kind 2: the previous mesh's sub-blocks
  kMeshBlendClass = 0x00C0,
  kMeshNoPointLights = 0x0100,
  kMeshNoCapture = 0x0200,
  kMeshHasRange = 0x0400,
  kMeshNearRange = 0x0800,
  kMeshGlowPass = 0x1000,
  kMeshHazePass = 0x2000,
  kMeshPassOnly = 0x4000,
  kMeshHidden = 0x8000,
};

struct ModelMaterial {
  uint32_t colour;        // RGBA bytes, red first, 0x80 = 1.0
  uint16_t textureIndex;  // texture-table entry of frame 0
  uint16_t frameCount;    // consecutive entries the material steps through
  uint32_t animId;        // low byte: bits 0-6 animation id, bit 7 group
  uint32_t flags;         // bits 0-2 pairing kind; bits 4-5 and 9 pair colour rules
};
static_assert(sizeof(ModelMaterial) == 16);

struct ModelSubBlock {
  uint32_t chain;       // filled in at load
  uint16_t bones[32];   // model bone numbers, ended by 0xFFFF
};
static_assert(sizeof(ModelSubBlock) == 68);

struct ModelChunk {
  int16_t boxMin[3];  // times vertexScale: the chunk's model-space box
  int16_t boxMax[3];
  uint32_t chain;     // filled in at load
};
static_assert(sizeof(ModelChunk) == 16);

struct ModelDistanceRange {
  float nearDistance, farDistance;
};
static_assert(sizeof(ModelDistanceRange) == 8);

inline constexpr uint16_t kSubBlockBonesEnd = 0xFFFF;

}  // namespace vrk
