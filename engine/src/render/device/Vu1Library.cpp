#include "render/device/Vu1Library.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "console/vu1/Programs.h"
#include "render/models/Vu1Lighting.h"

namespace {

using console::vu1::ProgramContext;

constexpr float kAdcOffset = 2048.0f;  // F +- 2048 sets bit 15 of the F word and keeps F in bits 4-11

float Abs(float v) { return v < 0.0f ? -v : v; }

// Screen values that the program left as floats at `qw`, converted in place:
// X and Y to 12.4 fixed point, Z and F shifted by four bits, F moved by
// `adc` to set the drawing-kick bit.
void ConvertXyzf(ProgramContext& ctx, uint32_t qw, const float screen[4], float adc) {
  uint32_t* out = ctx.Words(qw);
  out[0] = static_cast<uint32_t>(Vu1Ftoi4(screen[0]));
  out[1] = static_cast<uint32_t>(Vu1Ftoi4(screen[1]));
  out[2] = static_cast<uint32_t>(Vu1Ftoi4(screen[2]));
  out[3] = static_cast<uint32_t>(Vu1Ftoi4(screen[3] + adc));
}

struct VertexFlags {
  bool winding;
  bool restart;
};

VertexFlags FlagsOf(ProgramContext& ctx, uint32_t input, uint32_t k) {
  const uint32_t* w = ctx.Words(input + 3 + 3 * k);
  return {(w[1] & 1) != 0, (w[2] & 1) != 0};
}

bool FrontFacing(bool negative, bool winding, uint32_t flags) {
  return negative == (winding != ((flags & vu1flag::kReversedFacing) != 0));
}

// Every vertex inside the clip volume: the facing test on the projected
// screen positions; triangles not drawn get ADC on their last vertex.
void FastPath(ProgramContext& ctx, const Vu1StripBatch& b, uint32_t n) {
  bool doubleSided = (b.flags & vu1flag::kDoubleSided) != 0;
  float window[3][4] = {};  // screen floats of vertices k - 2, k - 1, k
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t qw = b.output + 3 + 3 * k;
    std::memcpy(window[0], window[1], sizeof window[0]);
    std::memcpy(window[1], window[2], sizeof window[0]);
    std::memcpy(window[2], ctx.Floats(qw), sizeof window[0]);
    float adc = 0.0f;
    if (k >= 2) {
      VertexFlags f = FlagsOf(ctx, b.input, k);
      bool draw = !f.restart;
      if (draw && !doubleSided) {
        const float* s = window[2];
        float ax = s[0] - window[1][0], ay = s[1] - window[1][1];
        float bx = s[0] - window[0][0], by = s[1] - window[0][1];
        float ab = ax * by;
        float ba = ay * bx;
        draw = FrontFacing(ab - ba < 0.0f, f.winding, b.flags);
      }
      if (!draw) adc = doubleSided ? kAdcOffset : -kAdcOffset;
    }
    ConvertXyzf(ctx, qw, window[2], adc);
  }
}

void LoadCorner(ProgramContext& ctx, const Vu1StripBatch& b, uint32_t k, Vu1ClipVertex& v) {
  std::memcpy(v.position, ctx.Floats(b.input + 1 + 3 * k), sizeof v.position);
  std::memcpy(v.texture, ctx.Floats(b.input + 2 + 3 * k), sizeof v.texture);
  const uint32_t* rgba = ctx.Words(b.output + 2 + 3 * k);
  for (int i = 0; i < 4; ++i) v.colour[i] = static_cast<float>(static_cast<int32_t>(rgba[i]));
}

// Some vertex leaves the clip volume: every triangle is tested on its own
// and the clipper draws those that cross the guard band.
void ClipPath(ProgramContext& ctx, const Vu1StripBatch& b, uint32_t n) {
  bool doubleSided = (b.flags & vu1flag::kDoubleSided) != 0;
  float m32 = ctx.Floats(vu1mem::kProjectionMatrix + 3)[2];
  for (uint32_t k = 0; k < 2 && k < n; ++k) {
    float screen[4];
    std::memcpy(screen, ctx.Floats(b.output + 3 + 3 * k), sizeof screen);
    ConvertXyzf(ctx, b.output + 3 + 3 * k, screen, 0.0f);
  }
  Vu1ClipAreas areas;
  for (uint32_t k = 0; k + 2 < n; ++k) {
    uint32_t last = b.output + 3 + 3 * (k + 2);
    float screen[4];
    std::memcpy(screen, ctx.Floats(last), sizeof screen);
    ConvertXyzf(ctx, last, screen, kAdcOffset);
    VertexFlags f = FlagsOf(ctx, b.input, k + 2);
    if (f.restart) continue;
    const float* p[3];
    for (uint32_t i = 0; i < 3; ++i) p[i] = ctx.Floats(b.input + 1 + 3 * (k + i));
    if (!doubleSided && !FrontFacing(Vu1ClipSpaceNegative(p[0], p[1], p[2], m32), f.winding, b.flags)) continue;
    if ((Vu1ClipCode(p[0]) | Vu1ClipCode(p[1]) | Vu1ClipCode(p[2])) == 0) {
      ConvertXyzf(ctx, last, screen, 0.0f);
      continue;
    }
    Vu1ClipVertex corners[3];
    for (uint32_t i = 0; i < 3; ++i) LoadCorner(ctx, b, k + i, corners[i]);
    Vu1ClipTriangle(ctx, corners, b.gifTag, areas);
  }
}

// A polygon in a clipper work area: positions, texture values with the clip
// code in w, colours.
struct Area {
  ProgramContext& ctx;
  uint32_t base;
  float* Position(uint32_t i) const { return ctx.Floats(base + i); }
  float* Texture(uint32_t i) const { return ctx.Floats(base + vu1mem::kClipAreaTexture + i); }
  float* Colour(uint32_t i) const { return ctx.Floats(base + vu1mem::kClipAreaColour + i); }
  uint32_t& Code(uint32_t i) const { return ctx.Words(base + vu1mem::kClipAreaTexture + i)[3]; }
};

void PutVertex(const Area& a, uint32_t i, const float* pos, const float* tex, const float* colour, uint32_t code) {
  std::memcpy(a.Position(i), pos, 16);
  std::memcpy(a.Texture(i), tex, 12);
  std::memcpy(a.Colour(i), colour, 16);
  a.Code(i) = code;
}

struct Plane {
  uint32_t code;
  int axis;
  bool positive;  // the plane c = +w (else c = -w)
};
constexpr Plane kPlanes[6] = {{kClipNegZ, 2, false}, {kClipPosZ, 2, true}, {kClipNegY, 1, false},
                              {kClipPosY, 1, true},  {kClipNegX, 0, false}, {kClipPosX, 0, true}};

// Distance inside the plane (negative beyond it).
float Inside(const Plane& plane, const float* pos) {
  return plane.positive ? pos[3] - pos[plane.axis] : pos[3] + pos[plane.axis];
}

float Lerp(float a, float b, float t) {
  float d = b - a;
  float s = t * d;
  return a + s;
}

// Appends to `dst` the intersection of the edge from A (beyond the plane) to B.
void AppendIntersection(const Area& src, uint32_t a, uint32_t b, const Plane& plane, const Area& dst, uint32_t at) {
  float da = Inside(plane, src.Position(a));
  float db = Inside(plane, src.Position(b));
  float t = da / (da - db);
  float pos[4], tex[3], colour[4];
  for (int i = 0; i < 4; ++i) pos[i] = Lerp(src.Position(a)[i], src.Position(b)[i], t);
  for (int i = 0; i < 3; ++i) tex[i] = Lerp(src.Texture(a)[i], src.Texture(b)[i], t);
  for (int i = 0; i < 4; ++i) colour[i] = Lerp(src.Colour(a)[i], src.Colour(b)[i], t);
  PutVertex(dst, at, pos, tex, colour, Vu1ClipCode(pos));
}

// One plane: the polygon in `src` cut into `dst`; gives the corner count and
// the OR of the new corners' codes.
uint32_t ClipAgainst(const Area& src, uint32_t m, const Plane& plane, const Area& dst, uint32_t* codes) {
  uint32_t out = 0;
  *codes = 0;
  auto append = [&](auto&& write) {
    if (out == kVu1MaxClipVertices) return;  // more than a triangle can give: numerical noise, dropped
    write(out);
    *codes |= dst.Code(out);
    ++out;
  };
  for (uint32_t prev = m - 1, cur = 0; cur < m; prev = cur++) {
    bool prevBeyond = (src.Code(prev) & plane.code) != 0;
    bool curBeyond = (src.Code(cur) & plane.code) != 0;
    if (prevBeyond != curBeyond) {
      uint32_t a = prevBeyond ? prev : cur, b = prevBeyond ? cur : prev;
      append([&](uint32_t at) { AppendIntersection(src, a, b, plane, dst, at); });
    }
    if (!curBeyond)
      append([&](uint32_t at) { PutVertex(dst, at, src.Position(cur), src.Texture(cur), src.Colour(cur), src.Code(cur)); });
  }
  return out;
}

// The fan packet: tag with NLOOP m and EOP, PRIM strip -> fan, then ST, RGBAQ
// and XYZF2 per corner.
void WriteFan(ProgramContext& ctx, const Area& poly, uint32_t m, const uint32_t gifTag[4], uint32_t packet) {
  uint32_t* tag = ctx.Words(packet);
  tag[0] = m | 0x8000u;
  tag[1] = gifTag[1] + 0x8000u;
  tag[2] = gifTag[2];
  tag[3] = gifTag[3];
  const float* scale = ctx.Floats(vu1mem::kScreenScale);
  const float* offset = ctx.Floats(vu1mem::kScreenOffset);
  for (uint32_t i = 0; i < m; ++i) {
    const float* pos = poly.Position(i);
    const float* tex = poly.Texture(i);
    const float* colour = poly.Colour(i);
    float r = 1.0f / pos[3];
    float* st = ctx.Floats(packet + 1 + 3 * i);
    float stq[4] = {tex[0] * r, tex[1] * r, tex[2] * r, 0.0f};
    uint32_t rgba[4];
    for (int c = 0; c < 4; ++c) rgba[c] = static_cast<uint32_t>(Vu1Ftoi0(colour[c]));
    float fog = offset[3] + scale[3] * pos[3];
    fog = fog < 0.0f ? 0.0f : (fog > 255.0f ? 255.0f : fog);
    float screen[4];
    for (int c = 0; c < 3; ++c) {
      float p = pos[c] * r;
      float s = scale[c] * p;
      screen[c] = offset[c] + s;
    }
    screen[3] = fog;
    std::memcpy(st, stq, sizeof stq);
    std::memcpy(ctx.Words(packet + 2 + 3 * i), rgba, sizeof rgba);
    ConvertXyzf(ctx, packet + 3 + 3 * i, screen, 0.0f);
  }
}

}  // namespace

uint32_t Vu1ClipCode(const float p[4]) {
  float w = Abs(p[3]);
  uint32_t code = 0;
  if (p[0] > w) code |= kClipPosX;
  if (p[0] < -w) code |= kClipNegX;
  if (p[1] > w) code |= kClipPosY;
  if (p[1] < -w) code |= kClipNegY;
  if (p[2] > w) code |= kClipPosZ;
  if (p[2] < -w) code |= kClipNegZ;
  return code;
}

int32_t Vu1Ftoi0(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t Vu1Ftoi4(float v) { return Vu1Ftoi0(v * 16.0f); }

void Vu1StripOutput(ProgramContext& ctx, const Vu1StripBatch& b) {
  uint32_t n = ctx.Words(b.input)[0] & 0x7FFF;
  if (b.flags & vu1flag::kPointLights) Vu1PointLights(ctx, b.input, b.output, n, b.flags);
  if (b.flags & vu1flag::kDistanceFade) Vu1DistanceFade(ctx, b.input, b.output, n);
  std::memcpy(ctx.Words(b.output), b.gifTag, 16);
  if (b.clipUnion == 0)
    FastPath(ctx, b, n);
  else
    ClipPath(ctx, b, n);
  ctx.Xgkick(b.output);
}

uint32_t Vu1ClipTriangle(ProgramContext& ctx, const Vu1ClipVertex corners[3], const uint32_t gifTag[4],
                         Vu1ClipAreas& areas) {
  uint32_t c[3];
  for (int i = 0; i < 3; ++i) c[i] = Vu1ClipCode(corners[i].position);
  if (c[0] & c[1] & c[2]) return 0;
  Area src{ctx, areas.source}, dst{ctx, areas.destination};
  for (uint32_t i = 0; i < 3; ++i)
    PutVertex(src, i, corners[i].position, corners[i].texture, corners[i].colour, c[i]);
  uint32_t u = c[0] | c[1] | c[2];
  uint32_t m = 3;
  for (const Plane& plane : kPlanes) {
    if (!(u & plane.code)) continue;
    m = ClipAgainst(src, m, plane, dst, &u);
    std::swap(src.base, dst.base);
    std::swap(areas.source, areas.destination);
    if (m == 0) return 0;
  }
  WriteFan(ctx, src, m, gifTag, areas.packet);
  ctx.Xgkick(areas.packet);
  std::swap(areas.packet, areas.destination);
  return m;
}

// The facing of a triangle in clip space, seen from the eye point (0, 0, m32).
bool Vu1ClipSpaceNegative(const float* p0, const float* p1, const float* p2, float m32) {
  float a[3] = {p0[0] - p2[0], p0[1] - p2[1], p0[2] - p2[2]};
  float c[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
  float ay = a[1] * c[2], az = a[2] * c[1];
  float bz = a[2] * c[0], bx = a[0] * c[2];
  float cx = a[0] * c[1], cy = a[1] * c[0];
  float cross[3] = {ay - az, bz - bx, cx - cy};
  float e[3] = {0.0f - p2[0], 0.0f - p2[1], m32 - p2[2]};
  float d0 = e[0] * cross[0], d1 = e[1] * cross[1], d2 = e[2] * cross[2];
  return (d0 + d1) + d2 < 0.0f;
}
