#include "render/models/MeshPacket.h"

#include <cmath>
#include <cstring>

#include "console/vu1/Programs.h"
#include "render/device/Vu1Library.h"

using console::vu1::ProgramContext;

Vu1Matrix Vu1ReadMatrix(const ProgramContext& ctx, uint32_t qw) {
  Vu1Matrix m;
  for (uint32_t i = 0; i < 4; ++i) std::memcpy(m.r[i], ctx.Floats(qw + i), 16);
  return m;
}

void Vu1WriteMatrix(const ProgramContext& ctx, uint32_t qw, const Vu1Matrix& m) {
  for (uint32_t i = 0; i < 4; ++i) std::memcpy(ctx.Floats(qw + i), m.r[i], 16);
}

namespace {

// x X + y Y + z Z (+ w T), one rounding per step as the vector unit's
// multiply-add chain gives.
void Combine(const float v[4], const Vu1Matrix& m, float out[4]) {
  for (int c = 0; c < 4; ++c) {
    float acc = v[0] * m.r[0][c];
    float t = v[1] * m.r[1][c];
    acc = acc + t;
    t = v[2] * m.r[2][c];
    acc = acc + t;
    t = v[3] * m.r[3][c];
    out[c] = acc + t;
  }
}

}  // namespace

Vu1Matrix Vu1Multiply(const Vu1Matrix& a, const Vu1Matrix& b) {
  Vu1Matrix out;
  for (int i = 0; i < 4; ++i) Combine(a.r[i], b, out.r[i]);
  return out;
}

void Vu1TransformPoint(const float p[3], const Vu1Matrix& m, float out[4]) {
  const float v[4] = {p[0], p[1], p[2], 1.0f};
  Combine(v, m, out);
}

void Vu1TransformDirection(const float d[3], const Vu1Matrix& m, float out[4]) {
  const float v[4] = {d[0], d[1], d[2], 0.0f};
  Combine(v, m, out);
}

Vu1Matrix Vu1ScaleRows(const Vu1Matrix& m, const float scale[3]) {
  Vu1Matrix out = m;
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 4; ++c) out.r[i][c] = m.r[i][c] * scale[i];
  return out;
}

float Vu1Dot3(const float a[3], const float b[3]) {
  float acc = a[0] * b[0];
  float t = a[1] * b[1];
  acc = acc + t;
  t = a[2] * b[2];
  return acc + t;
}

Vu1ScreenTransform Vu1LoadScreenTransform(const ProgramContext& ctx, bool farDepth) {
  Vu1ScreenTransform s;
  std::memcpy(s.scale, ctx.Floats(vu1mem::kScreenScale), 16);
  std::memcpy(s.offset, ctx.Floats(vu1mem::kScreenOffset), 16);
  if (farDepth) {
    s.offset[2] = s.offset[2] + s.scale[2];
    s.scale[2] = 0.0f;
  }
  return s;
}

uint32_t Vu1EmitVertex(const ProgramContext& ctx, uint32_t input, uint32_t output, uint32_t k, const Vu1VertexOut& v,
                       const Vu1ScreenTransform& screen) {
  const float r = 1.0f / v.clip[3];
  std::memcpy(ctx.Floats(input + 1 + 3 * k), v.clip, 16);
  std::memcpy(ctx.Floats(input + 2 + 3 * k), v.stq, 12);
  const float st[4] = {v.stq[0] * r, v.stq[1] * r, v.stq[2] * r, 0.0f};
  std::memcpy(ctx.Floats(output + 1 + 3 * k), st, 16);
  std::memcpy(ctx.Words(output + 2 + 3 * k), v.rgba, 16);
  float xyzf[4];
  for (int c = 0; c < 3; ++c) {
    float p = v.clip[c] * r;
    float s = screen.scale[c] * p;
    xyzf[c] = screen.offset[c] + s;
  }
  float fog = screen.scale[3] * v.fogW;
  fog = screen.offset[3] + fog;
  xyzf[3] = fog < 0.0f ? 0.0f : (fog > 255.0f ? 255.0f : fog);
  std::memcpy(ctx.Floats(output + 3 + 3 * k), xyzf, 16);
  return Vu1ClipCode(v.clip);
}

void Vu1IntVector(const ProgramContext& ctx, uint32_t qw, float out[4]) {
  const uint32_t* w = ctx.Words(qw);
  for (int c = 0; c < 4; ++c) out[c] = static_cast<float>(static_cast<int32_t>(w[c]));
}

void Vu1ModulateColour(const uint32_t c[4], const uint32_t mesh[4], uint32_t out[4]) {
  for (int i = 0; i < 4; ++i) {
    float v = static_cast<float>(static_cast<int32_t>(c[i])) * static_cast<float>(static_cast<int32_t>(mesh[i]));
    out[i] = static_cast<uint32_t>(Vu1Ftoi0(v * (1.0f / 128.0f)));
  }
}

void Vu1HalfReflection(const float v[3], const float n[3], float h[3]) {
  float len2 = Vu1Dot3(v, v);
  float inv = len2 > 0.0f ? 1.0f / std::sqrt(len2) : 0.0f;
  const float u[3] = {v[0] * inv, v[1] * inv, v[2] * inv};
  float d = Vu1Dot3(n, u);
  for (int c = 0; c < 3; ++c) {
    float a = 0.5f * u[c];
    float b = n[c] * d;
    h[c] = a - b;
  }
}

uint32_t Vu1BatchCount(const ProgramContext& ctx, uint32_t input, uint32_t maxVertices) {
  uint32_t* header = ctx.Words(input);
  uint32_t n = header[0] & 0x7FFFu;
  if (n > maxVertices) {
    // More than the buffer half holds: only what fits is drawn, and the
    // header says so for the strip output.
    n = maxVertices;
    header[0] = (header[0] & ~0x7FFFu) | n;
  }
  return n;
}

void Vu1BatchTag(const ProgramContext& ctx, uint32_t input, uint32_t n, uint32_t gifHigh, bool keepHeaderTag,
                 uint32_t tag[4]) {
  std::memcpy(tag, ctx.Words(input), 16);
  tag[0] = (tag[0] & ~0x7FFFu) | n;
  if (!keepHeaderTag) tag[1] = gifHigh;
}

void Vu1SaveState(ProgramContext& ctx, const void* state, uint32_t bytes) {
  std::memcpy(&ctx.vf[1][0], state, bytes < kVu1StateBytes ? bytes : kVu1StateBytes);
}

void Vu1LoadState(const ProgramContext& ctx, void* state, uint32_t bytes) {
  std::memcpy(state, &ctx.vf[1][0], bytes < kVu1StateBytes ? bytes : kVu1StateBytes);
}
