// Pieces the collision tests share: placements and a floor model.
#pragma once
#include <vector>

#include "collision/CollisionModel.h"
#include "collision/CollisionModelBuild.h"
#include "foundation/Matrix.h"
#include "foundation/Vector.h"

namespace collision_test {

// A placement at (x, y, z), turned about x by turnX radians.
inline vrk::Matrix At(float x, float y, float z, float turnX = 0.0f) {
  vrk::Matrix m;
  vrk::Matrix::FromEuler(m, vrk::Vector3(turnX, 0, 0));
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// The square +-20 in the plane z = 0 facing +z (unless faces is false), and
// spheres.
inline vrk::CollisionModel* Floor(const std::vector<vrk::CollisionContact>& spheres = {}, bool faces = true) {
  vrk::CollisionMeshDesc desc;
  const vrk::Vector3 tris[2][3] = {
      {vrk::Vector3(-20, -20, 0), vrk::Vector3(20, -20, 0), vrk::Vector3(-20, 20, 0)},
      {vrk::Vector3(20, 20, 0), vrk::Vector3(-20, 20, 0), vrk::Vector3(20, -20, 0)}};
  for (const auto& tri : tris) {
    vrk::CollisionTriangle t;
    for (int k = 0; k < 3; ++k) t.corner[k] = tri[k];
    if (faces) desc.triangles.Add(t);
  }
  for (const vrk::CollisionContact& s : spheres) desc.spheres.Add(s);
  return vrk::BuildCollisionModel(desc);
}

}  // namespace collision_test
