// Preset collision shapes: three standard bodies made of spheres, built once
// at start-up and shared by everyone who asks whether a body of a kind fits
// or can move somewhere (path planning, players, weapons, the polywalker).
// Each kind has a normal variant and one with radii 0.1 smaller for
// embedding tests. The origin of a shape is the body's foot point; z is up.
//
//   kind 0 (and any kind but 1 and 2): one sphere of radius 20 at height 40
//   kind 1: two spheres of radius 40 at heights 60 and 80
//   kind 2: one sphere of radius 10 at height 20
#pragma once
#include <cstdint>

#include "collision/CollisionModel.h"
#include "foundation/Vector.h"

namespace vrk {

// Builds the six chains (kinds 0, 1, 2, then their shrunk variants); a
// second call first deletes the chains it made before.
void CreatePresetShapes();
void DestroyPresetShapes();
// The chain of a kind, and of its shrunk variant (null before creation).
CollisionModel* GetPresetShape(int32_t kind);
CollisionModel* GetPresetShapeShrunk(int32_t kind);
// The sphere around a kind's shape: its bounding sphere when it has one,
// else its first sphere, else (or before creation) the origin with radius 0.
void GetPresetShapeSphere(Vector3& centre, float& radius, int32_t kind);
// A new chain of a kind's spheres with radiusOffset added to each radius.
CollisionModel* BuildPresetShape(int32_t kind, float radiusOffset);

}  // namespace vrk
