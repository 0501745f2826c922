// Writer of stored collision models: the models of a "collmodc" chunk
// (a u32 count and one record per model) and the whole chunk body with the
// part properties and materials in front. Every field is written as given,
// so damaged records can be made on purpose.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/KeywordWriter.h"
#include "tools/ResourceWriter.h"

namespace tools {

struct CollisionFaceRecord {
  int16_t corner[3][3] = {};
  uint16_t bits = 0x3FF;  // material index (0x3FF none) and edge bits
};

struct CollisionSphereRecord {
  float x = 0.0f, y = 0.0f, z = 0.0f, radius = 0.0f;
  uint32_t flags = 0;
  uint16_t tag = 0;
  uint16_t material = 0xFFFF;
};

struct CollisionNodeRecord {
  int16_t min[3] = {};
  int16_t max[3] = {};
  uint32_t left = 0, right = 0;  // child indices of an inner node
  uint16_t flags = 0;            // bit 0 leaf
  uint16_t faceCount = 0;
  int32_t firstFace = -1;        // byte offset into the faces; negative none
};

struct CollisionModelRecord {
  std::vector<CollisionFaceRecord> faces;
  int64_t faceBytes = -1;  // negative: 20 per face
  bool boundingSphereValid = false;
  CollisionSphereRecord boundingSphere;
  std::vector<CollisionSphereRecord> spheres;
  std::vector<CollisionNodeRecord> nodes;
  uint16_t root = 0;
  int16_t boneId = 0;
  int16_t secondId = 0;
  bool primary = false;
  uint32_t faceClass = 1;
  uint32_t classUnion = 0;
  uint32_t category = 0;
  uint32_t mask = 0;

  // A model of no faces or spheres whose tree is one leaf with that box.
  static CollisionModelRecord Box(const int16_t min[3], const int16_t max[3]);
  // A model of the faces of a box (two triangles a side, facing out, or
  // with inward facing in) in one leaf; sides whose bit (1 << side, sides
  // -x, +x, -y, +y, -z, +z) is clear in `sides` are left open. It carries
  // the category and mask of a solid part without attributes.
  static CollisionModelRecord SolidBox(const int16_t min[3], const int16_t max[3], uint32_t sides = 0x3F,
                                       bool inward = false);
  // A moving body's model: SolidBox's box with no faces, colliding as one
  // solid sphere of the given radius at its centre (the collision step
  // sweeps spheres against the world).
  static CollisionModelRecord Body(const int16_t min[3], const int16_t max[3], float radius);
  // Sets the class union as a built model has it: the face class when
  // there are faces, joined with every sphere's flags. World queries skip a
  // model whose union lacks the classes they ask for.
  void UniteClasses();
};

struct CollisionChunkBody {
  KeywordList properties;
  std::vector<KeywordList> materials;
  std::vector<CollisionModelRecord> models;
};

// The model count and the records.
void WriteCollisionModelRecords(ResourceWriter& out, const std::vector<CollisionModelRecord>& models);
// The body of a "collmodc" chunk: properties, materials, models. Keys and
// symbol values are added to names (the chunk's symbol list).
void WriteCollisionChunkBody(ResourceWriter& out, const CollisionChunkBody& body, SymbolNames& names);

}  // namespace tools
