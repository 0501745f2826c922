#include "render/decals/Vu1DecalPrograms.h"

#include <cstring>

#include "console/vu1/Programs.h"
#include "render/models/MeshPacket.h"
#include "render/device/Vu1CodeImage.h"
#include "render/device/Vu1Library.h"

namespace {

using console::vu1::ProgramContext;

// Kept in the VU1 registers from MSCAL to MSCNT: the colour arrives with
// the first packet only.
struct DecalState {
  uint32_t colour[4];
};
static_assert(sizeof(DecalState) <= kVu1StateBytes);

void Decal(ProgramContext& ctx) {
  using namespace vu1decal;
  const uint32_t b = ctx.Top();
  DecalState s{};
  if (ctx.continued) {
    Vu1LoadState(ctx, &s, sizeof s);
  } else {
    std::memcpy(s.colour, ctx.Words(b + kColour), 16);
    Vu1SaveState(ctx, &s, sizeof s);
  }
  Vu1ScreenTransform screen = Vu1LoadScreenTransform(ctx, false);
  screen.scale[2] = screen.scale[2] * kDepthScale;
  const Vu1Matrix toClip = Vu1ReadMatrix(ctx, vu1mem::kViewProjection);

  Vu1StripBatch batch;
  batch.input = b;
  batch.output = b + kOutput;
  batch.flags = 0;  // neither double-sided nor reversed
  const uint32_t n = Vu1BatchCount(ctx, b, kMaxVertices);
  std::memcpy(batch.gifTag, ctx.Words(b), 16);
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t v = b + 1 + 3 * k;
    Vu1VertexOut out;
    Vu1TransformPoint(ctx.Floats(v), toClip, out.clip);
    std::memcpy(out.stq, ctx.Floats(v + 1), 12);
    Vu1ModulateColour(ctx.Words(v + 2), s.colour, out.rgba);
    out.fogW = out.clip[3];
    batch.clipUnion |= Vu1EmitVertex(ctx, b, batch.output, k, out, screen);
  }
  Vu1StripOutput(ctx, batch);
}

}  // namespace

Vu1ProgramFunction Vu1DecalProgram() { return Decal; }

bool RegisterVu1DecalProgram() { return console::vu1::RegisterProgram(vu1code::kDecalProgramId, Decal); }
