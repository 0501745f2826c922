// Rigid mesh programs 0-6 of the VU1 code image: they draw the meshes of
// rigid and chunked models and the render device's immediate triangles.
// Each transforms one batch of vertices by the instance's model-to-clip
// matrix, builds texture values and colours in its own way (vertex colours,
// irradiance, sphere, reflection and screen-refraction maps), applies the
// shared vertex displacement, and hands the batch to the strip output.
//
// MSCAL 0 runs the set-up from the per-draw quadwords (kept in VU1
// registers) and the first batch; MSCNT the next batch with the same set-up;
// flag 0x0010 (chunk continuation) keeps the previous set-up at MSCAL 0.
#pragma once
#include <cstdint>

namespace console::vu1 {
struct ProgramContext;
}

inline constexpr uint32_t kVu1RigidMeshPrograms = 7;

// The function of rigid program `index` (0-6), or null.
using Vu1ProgramFunction = void (*)(console::vu1::ProgramContext& ctx);
Vu1ProgramFunction Vu1RigidProgram(uint32_t index);

// Registers rigid programs 0-6 with VU1 under the code image's ids; false
// when an id already names another function.
bool RegisterVu1RigidPrograms();
