// A plain scalar rasteriser of bench_gs's textured, depth-tested triangles
// and sprites, written tight, as the fair reference the GS is timed against.
// Its body (GsPlainReference.inc) is compiled twice: at the project's flags
// (GsPlainReference.cpp) and at -O3 for the host's own instruction set
// (GsPlainReferenceNative.cpp), which runs only where the host has what that
// build was made for (NativeReferenceRuns).
#pragma once
#include <cstddef>
#include <cstdint>

namespace gsplain {

constexpr int kW = 640, kH = 448;

struct Vertex {
  int x, y;     // 12.4
  float u, v;   // texels
  uint32_t z;
  uint32_t rgba;
};

// Linear 640 x 448 frame and depth arrays and a linear 256 x 256 texture.
struct Target {
  uint32_t* frame;
  uint32_t* depth;
  const uint32_t* texture;
};

// One pass: the depth cleared, then every triangle (three vertices each) or
// sprite (two corners each) of prims drawn.
namespace plain {
void TrianglePass(const Target& t, const Vertex* prims, size_t count);
void SpritePass(const Target& t, const Vertex* prims, size_t count);
}  // namespace plain
namespace native {
void TrianglePass(const Target& t, const Vertex* prims, size_t count);
void SpritePass(const Target& t, const Vertex* prims, size_t count);
}  // namespace native

// Whether this host runs the native build's code (it has every instruction
// set extension that build was compiled for).
bool NativeReferenceRuns();
// The extensions the native build was compiled for, as a list of names.
const char* NativeReferenceTarget();

}  // namespace gsplain
