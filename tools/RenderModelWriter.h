// Render model images: the 64-byte header, the mesh table, the sub-block
// records (skinned) or chunk records (chunked), the bone table (skinned),
// the material table, the texture table (zero placeholders), the distance
// ranges when the header asks for them, then, 16-aligned, one DMA chain per
// sub-block, chunk or unshared mesh, then the vertex data that chains send
// by reference. A variant image (built against a source model) has no bone,
// material, texture or range tables. Little-endian throughout.
//
// A chain sends its strips in batches of at most 58 vertices of three
// quadwords, all in one cnt packet (or, for a referenced chain, one ref tag
// to the data area per batch): per batch STCYCL 1,1 and an UNPACK V4-32 of
// the batch header to quadword 0, then STCYCL 3,1 and three UNPACKs of n
// elements to quadwords 1, 2 and 3 (so that vertex k's quadwords land at
// 1 + 3k, 2 + 3k and 3 + 3k), each with the double-buffer flag, then the
// program start (MSCAL of the chain's entry for the first batch, MSCNT for
// the others). Each stream takes the smallest format that gives the
// quadwords exactly: the first two V3-16, V3-32, V4-16 or V4-32 (three
// components when every w is 0, which is what they unpack to); the third
// V4-8 unsigned when all its values are bytes, else V3-8 signed when they
// are small and w is 0, else as the others. A rigid chain (kind 1) starts
// with the model's vertex scale unpacked to quadword 179. The chain ends
// with a ret tag carrying no data, whose VIF codes set STCYCL 1,1 again.
// The batch header is a GIF tag: NLOOP n with EOP, the strip's tag high
// word 0x302E4000, the registers ST, RGBAQ, XYZF2 and the batch flags in w.
// In each vertex's third quadword the writer sets bit 0 of y (winding: the
// vertex's parity along its strip) and bit 0 of z (restart: the first two
// vertices of a strip). So a strip's first triangle is the one drawn when
// it turns counter-clockwise toward the eye. A strip that does not fit in a
// batch goes on in the next one, which repeats its last two vertices as a
// restart.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace tools {

inline constexpr uint32_t kRenderModelBatchVertices = 58;

struct RenderModelVertex {
  int32_t q[3][4] = {};  // the three quadwords, unpacked as integers
};

struct RenderModelChain {
  std::vector<std::vector<RenderModelVertex>> strips;
  uint32_t batchFlags = 0;   // w of every batch header
  uint16_t entry = 0;        // MSCAL address of the first batch (0 main entry, 2 second entry)
  bool referenced = false;   // batches sent by ref tags from the data area (own images only)
};

struct RenderModelMesh {
  uint16_t flags = 0;
  uint16_t gsState = 0;
  float depthBias = 0.0f;
  // Skinned: sub-blocks; chunked: chunks (each with an empty chain unless
  // chains gives it one); other kinds: unused.
  uint32_t count = 0;
  // Kinds 1, 3: chains[0] is the mesh's chain (an empty one when absent);
  // kinds 2, 4: one per sub-block or chunk.
  std::vector<RenderModelChain> chains;
  uint32_t sharedOffset = 0;  // kinds 1, 3 with flag 0x20: the chain's offset in the base image
  std::vector<std::vector<uint16_t>> subBlockBones;   // skinned: model bone numbers per sub-block
  std::vector<std::array<int16_t, 6>> chunkBoxes;     // chunked: min xyz, max xyz per chunk
  float nearDistance = 0.0f, farDistance = 1000.0f;   // with header flag 0x40
};

// A mesh of count sub-blocks or chunks (empty chains) with the given flags.
inline RenderModelMesh CountedMesh(uint32_t count, uint16_t flags = 0) {
  RenderModelMesh mesh;
  mesh.flags = flags;
  mesh.count = count;
  return mesh;
}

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
  float vertexScale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  std::vector<RenderModelMesh> meshes;
  // One per mesh; missing ones are written with the defaults.
  std::vector<RenderModelMaterial> materials;
  std::vector<uint32_t> bones;  // skinned: skeleton matrix of each model bone (at most 255)
  bool variant = false;         // built against a source model: no tables of its own
};

// The image; chainOffsets (when given) receives the byte offset of every
// chain in the order written.
std::vector<uint8_t> WriteRenderModel(const RenderModelImage& image, std::vector<uint32_t>* chainOffsets = nullptr);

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

// A rigid box of half extents (hx, hy, hz) around the origin, one strip of
// four vertices per face, wound outwards, with texture values running 0 to
// 1 across each face and the vertex colour grey; its one material uses
// texture 0 in the given colour.
RenderModelImage TexturedBoxModel(float hx, float hy, float hz, uint32_t colour = 0x80808080);
// The same box with its centre at `centre` from the model's origin, for an
// object whose origin lies outside its shape (a ladder's stands in front of
// its face).
RenderModelImage TexturedBoxModelAt(const float (&centre)[3], float hx, float hy, float hz,
                                    uint32_t colour = 0x80808080);

// A skinned strip along y of two bones, each length long and halfWidth to
// either side in x: model bone 0 (skeleton matrix 0) holds the lower half,
// model bone 1 (skeleton matrix 1) the upper half; one sub-block.
RenderModelImage TwoBoneStripModel(float length, float halfWidth);
// A textured box of half extents hx, hy, hz standing on the origin (z from
// 0 to 2 hz), skinned: every vertex follows model bone `bone` of a
// skeleton of boneCount bones; one sub-block (and chain) a face.
RenderModelImage SkinnedBoxModel(float hx, float hy, float hz, int32_t bone, int32_t boneCount);
// The same strip of count bones (2 to 4) in a line along y, each length
// long: the vertices of row r (at r * length) follow bone max(r - 1, 0).
RenderModelImage BoneStripModel(int32_t count, float length, float halfWidth);

}  // namespace tools
