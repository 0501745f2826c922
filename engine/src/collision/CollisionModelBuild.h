// Building collision models at run time (creature and avatar collision):
// from descriptions of triangles and spheres, or from vertices and build
// items. Vertices round to whole units, equal ones weld, degenerate and
// repeated faces drop, exposed edges are marked and the box tree is built
// over the faces; the spheres stay outside the tree, which only grows to
// hold them.
#pragma once
#include <cstdint>

#include "collision/CollisionModel.h"
#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/Vector.h"

namespace vrk {

struct CollisionTriangle {
  Vector3 corner[3];
};

// The triangles and spheres of one model part and the bone it follows.
struct CollisionMeshDesc {
  Array<CollisionTriangle> triangles{kMemCollTemp};
  Array<CollisionContact> spheres{kMemCollTemp};
  int16_t boneId = 0;
  int16_t secondId = 0;
};

// A sphere as a build item gives it: centre, radius and (kind 4) material.
struct CollisionBuildSphere {
  Vector3 centre;
  float radius = 0.0f;
  int16_t material = -1;
};

// One face or sphere to build. Faces point at three vertex indices (u16),
// kind 3 at a fourth u16, the material index; spheres point at a
// CollisionBuildSphere and carry their flags in the low byte of packed and
// their tag in the next.
struct CollisionBuildItem {
  static constexpr uint32_t kFace = 0;
  static constexpr uint32_t kSphere = 1;
  static constexpr uint32_t kFaceWithMaterial = 3;
  static constexpr uint32_t kSphereWithMaterial = 4;

  uint32_t kind = kFace;
  uint32_t packed = 0;
  console::Ptr32<const void> data;
};

// A run of build items that makes one model of a chain.
struct CollisionBuildPart {
  int32_t itemCount = 0;
  int16_t boneId = 0;
  int16_t secondId = 0;
};

// One model from a description (an empty one without triangles or spheres).
CollisionModel* BuildCollisionModel(const CollisionMeshDesc& desc);
// One model per description, chained in order, the primary one marked; an
// empty list gives one empty model.
CollisionModel* CreateCollisionModelChain(const CollisionMeshDesc* descs, int32_t count);
// The general builder. Without parts, one model of all items; with parts,
// one model per part whose item count is positive, from its run of items,
// chained with the primary one marked. Null when memory is short.
CollisionModel* CreateCollisionModels(int32_t vertexCount, const Vector3* vertices, int32_t itemCount,
                                      const CollisionBuildItem* items, const CollisionBuildPart* parts = nullptr,
                                      int32_t partCount = 0);

}  // namespace vrk
