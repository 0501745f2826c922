// Skinned mesh programs 0-6 of the VU1 code image: the meshes of skinned
// models. They compute the texture values and colours of the rigid programs
// of the same number, but every vertex is a blend of two bone transforms of
// the current bone group, and normals follow the vertex's first bone.
//
// MSCAL 0 sets up the draw from its header, then the bone group, then the
// first batch; MSCAL 2 (the second entry) sets up a new bone group and draws
// its first batch with the draw's header set-up; MSCNT draws the next batch
// with the same bones.
#pragma once
#include <cstdint>

#include "render/models/Vu1RigidPrograms.h"

inline constexpr uint32_t kVu1SkinnedMeshPrograms = 7;

// The function of skinned program `index` (0-6), or null.
Vu1ProgramFunction Vu1SkinnedProgram(uint32_t index);

// Registers skinned programs 0-6 with VU1 under the code image's ids; false
// when an id already names another function.
bool RegisterVu1SkinnedPrograms();
