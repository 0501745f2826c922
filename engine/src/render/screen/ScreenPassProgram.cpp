// The full-screen pass program on VU1. Entry 0 (the MSCAL of
// BeginScreenWork) keeps the six start quadwords in registers; every MSCNT
// then turns the batch in the current input buffer into GIF packets: an A+D
// packet of the batch's registers, then the primitives of its mode (strips
// of sprites for a scaled copy, a triangle strip for an affine copy, or the
// sprites that pick one byte of every 32-bit pixel of a page for a lookup).
#include <cstring>

#include "console/gs/Gif.h"
#include "console/gs/Gs.h"
#include "console/vu1/Programs.h"
#include "render/device/RenderFrame.h"
#include "render/screen/ScreenPass.h"
#include "render/device/Vu1CodeImage.h"

namespace {

namespace cvu1 = console::vu1;
namespace gs = console::gs;
using namespace screenwork;

// Registers that hold the start quadwords.
enum StartRegister { kAdTag = 1, kSpriteTag = 2, kAddresses = 3, kClampFix0 = 4, kClampFix8 = 5, kZbufPair = 6 };
// Batches carry a handful of registers; a count beyond this is not a batch.
constexpr uint32_t kMaxRegisters = 32;
constexpr uint32_t kSpritesPerTag = 96;
constexpr uint32_t kLookupZ = 0xFFFFFF;

// --- The lookup sprites. A 32-bit page (64 x 32 pixels) viewed as an 8-bit
// texture is 128 x 64 texels; each byte of a pixel is one texel. The sprites
// of a lookup cover the page so that pixel (x, y) samples the texel holding
// the chosen byte of pixel (x, y), with the region-repeat clamp forcing bit
// 3 of U where every texel of that byte agrees on it.
struct LookupRect {
  uint8_t x, y, w, h, u, v;
};
struct LookupTable {
  LookupRect rects[2048];
  uint32_t count = 0;
  uint64_t clamp = 0;
};

LookupTable BuildTable(uint32_t psm, uint32_t byte) {
  static uint16_t where[8192];  // byte offset in the page -> texel (u | v << 7)
  for (int v = 0; v < 64; ++v)
    for (int u = 0; u < 128; ++u) where[gs::PixelOffset(0, 1, gs::PSMT8, u, v) & 8191] = static_cast<uint16_t>(u | v << 7);
  auto texel = [&](int x, int y) { return where[(gs::PixelOffset(0, 1, psm, x, y) + byte) & 8191]; };
  uint32_t bit3 = texel(0, 0) & 8;
  bool uniform = true;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) uniform = uniform && (texel(x, y) & 8) == bit3;
  const uint32_t mask = uniform ? 0x3F7 : 0x3FF, fix = uniform ? bit3 : 0;
  auto wrap = [&](uint32_t u) { return ((u & mask) | fix) & 1023; };

  LookupTable t;
  t.clamp = 3 | uint64_t{mask} << 4 | uint64_t{fix} << 14;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64;) {
      const uint32_t a = texel(x, y);
      int len = 1;
      while (x + len < 64) {
        const uint32_t b = texel(x + len, y);
        if (wrap((a & 127) + len) != (b & 127) || (b >> 7) != (a >> 7)) break;
        ++len;
      }
      bool merged = false;
      for (uint32_t i = 0; i < t.count && !merged; ++i) {
        LookupRect& r = t.rects[i];
        if (r.x == x && r.w == len && r.y + r.h == y && r.u == (a & 127) && r.v + r.h == static_cast<int>(a >> 7)) {
          ++r.h;
          merged = true;
        }
      }
      if (!merged)
        t.rects[t.count++] = LookupRect{static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(len), 1,
                                        static_cast<uint8_t>(a & 127), static_cast<uint8_t>(a >> 7)};
      x += len;
    }
  }
  return t;
}

// Modes 0-3 read bytes 0-3 of 32-bit colour; mode 5 reads depth written as
// PSMZ32, through its bits 16-23 (the coarse part of a 24-bit depth).
const LookupTable& TableFor(uint32_t mode) {
  static const LookupTable* tables[5] = {};
  const uint32_t index = mode == kDepthLookup ? 4 : mode;
  if (!tables[index]) {
    static LookupTable storage[5];
    storage[index] = mode == kDepthLookup ? BuildTable(gs::PSMZ32, 2) : BuildTable(gs::PSMCT32, mode);
    tables[index] = &storage[index];
  }
  return *tables[index];
}

// --- Packet writing into VU data memory.

uint64_t Pair(const cvu1::ProgramContext& ctx, uint32_t qw) {
  const uint32_t* w = ctx.Words(qw);
  return uint64_t{w[0]} | uint64_t{w[1]} << 32;
}

uint64_t RegisterPair(const cvu1::ProgramContext& ctx, int reg, int half) {
  uint64_t v;
  std::memcpy(&v, &ctx.vf[reg][2 * half], 8);
  return v;
}

void PutAd(uint32_t* q, uint64_t reg, uint64_t value) {
  q[0] = static_cast<uint32_t>(value);
  q[1] = static_cast<uint32_t>(value >> 32);
  q[2] = static_cast<uint32_t>(reg);
  q[3] = 0;
}

// A GIF tag from a template with a new NLOOP and EOP set.
void PutTag(uint32_t* q, uint64_t lo, uint64_t hi, uint32_t nloop) {
  lo = (lo & ~uint64_t{0x7FFF}) | (nloop & 0x7FFF) | uint64_t{1} << 15;
  q[0] = static_cast<uint32_t>(lo);
  q[1] = static_cast<uint32_t>(lo >> 32);
  q[2] = static_cast<uint32_t>(hi);
  q[3] = static_cast<uint32_t>(hi >> 32);
}

void PutUv(uint32_t* q, float u, float v) {
  q[0] = static_cast<uint32_t>(static_cast<int32_t>(u * 16.0f)) & 0x3FFF;
  q[1] = static_cast<uint32_t>(static_cast<int32_t>(v * 16.0f)) & 0x3FFF;
  q[2] = q[3] = 0;
}

void PutXyz(uint32_t* q, float x, float y, uint32_t z, bool noKick = false) {
  q[0] = static_cast<uint32_t>(static_cast<int32_t>(x * 16.0f)) & 0xFFFF;
  q[1] = static_cast<uint32_t>(static_cast<int32_t>(y * 16.0f)) & 0xFFFF;
  q[2] = (z & 0xFFFFFF) << 4;
  q[3] = noKick ? 1u << 15 : 0;
}

void PutSt(uint32_t* q, float s, float t) {
  const float f[3] = {s, t, 1.0f};
  std::memcpy(q, f, 12);
  q[3] = 0;
}

// --- The program.

void Start(cvu1::ProgramContext& ctx) {
  const VU1ProgramDescriptor* d = VU1FullScreenPassProgram();
  ctx.Words(d->base + kCountQw)[0] = 0;
  ctx.Words(d->base + d->offset + kCountQw)[0] = 0;
  for (int r = 0; r < 6; ++r) std::memcpy(ctx.vf[kAdTag + r], ctx.Words(ctx.Top() + r), 16);
}

void RunBatch(cvu1::ProgramContext& ctx) {
  const uint32_t top = ctx.Top();
  const uint32_t* header = ctx.Words(top + kHeaderQw);
  const uint32_t mode = header[0];
  uint32_t n = ctx.Words(top + kCountQw)[0];
  if (n > kMaxRegisters) n = 0;
  const uint64_t frame = Pair(ctx, top + kFrameQw), tex = Pair(ctx, top + kTexQw), third = Pair(ctx, top + kThirdQw);
  const uint64_t zbufPair = RegisterPair(ctx, kZbufPair, 0);
  const uint64_t addresses = RegisterPair(ctx, kAddresses, 0);
  const uint64_t tex0Reg = addresses & 0xFFFFFFFF, frameReg = addresses >> 32;
  const bool copy = mode == kScaledCopy || mode == kAffineCopy;
  if (!copy && mode > kDepthLookup) return;

  // The A+D packet: the batch's registers in reverse order, Z buffer and
  // clamp, then the destination and the source.
  const uint32_t out = top + kRegistersQw + n;
  uint32_t* q = ctx.Words(out);
  PutTag(q, RegisterPair(ctx, kAdTag, 0), RegisterPair(ctx, kAdTag, 1), n + 4);
  uint32_t at = 1;
  for (uint32_t i = n; i-- > 0;) std::memcpy(ctx.Words(out + at++), ctx.Words(top + kRegistersQw + i), 16);
  if (copy) {
    PutAd(ctx.Words(out + at++), gs::ZBUF_1, zbufPair);
    PutAd(ctx.Words(out + at++), gs::CLAMP_1, third);
  } else {
    PutAd(ctx.Words(out + at++), gs::CLAMP_1, TableFor(mode).clamp);
    PutAd(ctx.Words(out + at++), gs::ZBUF_1, mode == kDepthLookup ? third : zbufPair);
  }
  PutAd(ctx.Words(out + at++), frameReg, frame);
  PutAd(ctx.Words(out + at++), tex0Reg, tex);
  ctx.Xgkick(out);

  const uint64_t spriteLo = RegisterPair(ctx, kSpriteTag, 0), spriteHi = RegisterPair(ctx, kSpriteTag, 1);
  float g0[4], g1[4];
  std::memcpy(g0, ctx.Words(top + kGeometryQw), 16);
  std::memcpy(g1, ctx.Words(top + kGeometryQw + 1), 16);
  if (mode == kScaledCopy) {
    const uint32_t k = header[2] == 0 ? 1 : header[2] > kSpritesPerTag ? kSpritesPerTag : header[2];
    const uint32_t rows = header[3] > kSpritesPerTag / k ? kSpritesPerTag / k : header[3];
    uint32_t* p = ctx.Words(out);
    PutTag(p, spriteLo, spriteHi, k * rows);
    p += 4;
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t j = 0; j < k; ++j, p += 16) {
        const float x = g0[0] + static_cast<float>(j) * g0[2], y = g0[1] + static_cast<float>(r) * g0[3];
        const float u = g1[0] + static_cast<float>(j) * g1[2], v = g1[1] + static_cast<float>(r) * g1[3];
        PutUv(p, u, v);
        PutXyz(p + 4, x, y, 0);
        PutUv(p + 8, u + g1[2], v + g1[3]);
        PutXyz(p + 12, x + g0[2], y + g0[3], 0);
      }
    }
    ctx.Xgkick(out);
  } else if (mode == kAffineCopy) {
    const uint32_t columns = header[1] & 0x7FFF;
    const uint32_t k = columns == 0 ? 0 : columns > kSpritesPerTag ? kSpritesPerTag - 1 : columns - 1;
    float bottom[2];
    std::memcpy(bottom, header + 2, 8);
    uint32_t* p = ctx.Words(out);
    // The sprite tag turned into a textured, blended triangle strip with ST.
    const uint64_t stripLo = (spriteLo & ~(uint64_t{0x7FF} << 47)) | uint64_t{0x54} << 47;
    PutTag(p, stripLo, 0x4242, k + 1);
    p += 4;
    for (uint32_t j = 0; j <= k; ++j, p += 16) {
      const float x = g0[0] + static_cast<float>(j) * g0[2];
      const float s = g1[0] + static_cast<float>(j) * g1[2], t = g1[1] + static_cast<float>(j) * g1[3];
      PutSt(p, s, t);
      PutXyz(p + 4, x, g0[1], 0);
      PutSt(p + 8, s + bottom[0], t + bottom[1]);
      PutXyz(p + 12, x, g0[1] + g0[3], 0);
    }
    ctx.Xgkick(out);
  } else {
    const LookupTable& table = TableFor(mode);
    const float origin = static_cast<float>(kOrigin);
    for (uint32_t first = 0; first < table.count; first += kSpritesPerTag) {
      const uint32_t count = table.count - first < kSpritesPerTag ? table.count - first : kSpritesPerTag;
      uint32_t* p = ctx.Words(out);
      PutTag(p, spriteLo, spriteHi, count);
      p += 4;
      for (uint32_t i = 0; i < count; ++i, p += 16) {
        const LookupRect& r = table.rects[first + i];
        PutUv(p, r.u + 0.5f, r.v + 0.5f);
        PutXyz(p + 4, origin + r.x, origin + r.y, kLookupZ);
        PutUv(p + 8, r.u + r.w + 0.5f, r.v + r.h + 0.5f);
        PutXyz(p + 12, origin + r.x + r.w, origin + r.y + r.h, kLookupZ);
      }
      ctx.Xgkick(out);
    }
  }
  ctx.Words(top + kCountQw)[0] = 0;
}

void FullScreenPassProgram(cvu1::ProgramContext& ctx) {
  if (ctx.continued) RunBatch(ctx);
  else Start(ctx);
}

}  // namespace

VU1ProgramDescriptor* ScreenPassProgram() {
  static const bool registered = cvu1::RegisterProgram(vu1code::kFullScreenPassProgramId, &FullScreenPassProgram);
  (void)registered;
  return VU1FullScreenPassProgram();
}
