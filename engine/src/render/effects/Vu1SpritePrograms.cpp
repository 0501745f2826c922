#include "render/effects/Vu1SpritePrograms.h"

#include <cstring>

#include "console/vu1/Programs.h"
#include "render/models/MeshPacket.h"
#include "render/device/Vu1CodeImage.h"
#include "render/device/Vu1Library.h"

namespace {

using console::vu1::ProgramContext;

constexpr float kAdcOffset = 2048.0f;  // F + 2048 sets the XYZF2 word's ADC bit (bit 15 of its top word)

// What a sprite batch needs besides its own quadwords: the projection's
// scale, the view-projection and the screen transform.
struct SpriteFrame {
  Vu1Matrix toClip;
  float scaleX, scaleY;
  Vu1ScreenTransform screen;
};

SpriteFrame LoadFrame(const ProgramContext& ctx, float half) {
  SpriteFrame f;
  f.toClip = Vu1ReadMatrix(ctx, vu1mem::kViewProjection);
  f.scaleX = ctx.Floats(vu1mem::kProjectionMatrix)[0] * half;
  f.scaleY = ctx.Floats(vu1mem::kProjectionMatrix + 1)[1] * half;
  f.screen = Vu1LoadScreenTransform(ctx, false);
  return f;
}

// One sprite's four corners in clip space: the centre plus the rotated
// offsets (ox, oy) scaled by the projection, with the centre's z and w.
struct Corners {
  float clip[4][4];
  uint32_t outside = 0;  // OR of the corners' clip codes
};

Corners MakeCorners(const SpriteFrame& f, const float centre[4], const float size[4], const float offsets[4][2]) {
  Corners c;
  const float cosine = size[2], sine = size[3];
  for (int i = 0; i < 4; ++i) {
    const float ox = offsets[i][0] * size[0], oy = offsets[i][1] * size[1];
    const float a = cosine * ox, b = sine * oy;
    const float d = sine * ox, e = cosine * oy;
    c.clip[i][0] = centre[0] + f.scaleX * (a - b);
    c.clip[i][1] = centre[1] + f.scaleY * (d + e);
    c.clip[i][2] = centre[2];
    c.clip[i][3] = centre[3];
    c.outside |= Vu1ClipCode(c.clip[i]);
  }
  return c;
}

// XYZF2 of a corner: screen X, Y in 12.4 fixed point, Z and F shifted by
// four bits, ADC when asked.
void PutXyzf(ProgramContext& ctx, uint32_t qw, const SpriteFrame& f, const float clip[4], float fog, bool adc) {
  const float r = 1.0f / clip[3];
  uint32_t* out = ctx.Words(qw);
  for (int c = 0; c < 3; ++c) {
    const float p = clip[c] * r;
    const float s = f.screen.scale[c] * p;
    out[c] = static_cast<uint32_t>(Vu1Ftoi4(f.screen.offset[c] + s));
  }
  out[3] = static_cast<uint32_t>(Vu1Ftoi4(fog + (adc ? kAdcOffset : 0.0f)));
}

void PutFloats(ProgramContext& ctx, uint32_t qw, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  std::memcpy(ctx.Floats(qw), v, 16);
}

void PutAd(ProgramContext& ctx, uint32_t qw, uint32_t lo, uint32_t hi, uint32_t reg) {
  const uint32_t v[4] = {lo, hi, reg, 0};
  std::memcpy(ctx.Words(qw), v, 16);
}

// The batch's GIF tag copied to the output with its NLOOP limited to what
// the buffer holds.
uint32_t CopyTag(ProgramContext& ctx, uint32_t b, uint32_t output, uint32_t maxLoops) {
  uint32_t tag[4];
  std::memcpy(tag, ctx.Words(b), 16);
  uint32_t loops = tag[0] & 0x7FFF;
  if (loops > maxLoops) loops = maxLoops;
  tag[0] = (tag[0] & ~0x7FFFu) | loops;
  std::memcpy(ctx.Words(output), tag, 16);
  return loops;
}

// ---------------------------------------------------------------------------
// Program 0: camera-facing sprites.

// Kept in the VU1 registers from MSCAL to MSCNT: the unfogged template's
// high word arrives with the first batch only.
struct CameraSpriteState {
  uint32_t unfoggedHigh;
};

constexpr float kStripCorners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
constexpr float kStripSt[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

void CameraSprites(ProgramContext& ctx) {
  using namespace vu1sprite;
  const uint32_t b = ctx.Top();
  CameraSpriteState state{};
  if (ctx.continued) {
    Vu1LoadState(ctx, &state, sizeof state);
  } else {
    state.unfoggedHigh = ctx.Words(b + kUnfoggedTag)[1];
    Vu1SaveState(ctx, &state, sizeof state);
  }
  const SpriteFrame f = LoadFrame(ctx, 0.5f);
  const uint32_t out = b + kOutput;
  const uint32_t n = CopyTag(ctx, b, out, kMaxSprites);
  float nearestFog = 0.0f;
  for (uint32_t i = 0; i < n; ++i) {
    float centre[4];
    Vu1TransformPoint(ctx.Floats(b + kCentres + i), f.toClip, centre);
    const Corners c = MakeCorners(f, centre, ctx.Floats(b + kSizes + i), kStripCorners);
    const float fogged = f.screen.offset[3] + f.screen.scale[3] * centre[3];
    if (i == 0 || fogged < nearestFog) nearestFog = fogged;
    const float fog = fogged < 0.0f ? 0.0f : (fogged > 255.0f ? 255.0f : fogged);
    const uint32_t q = out + 1 + 9 * i;
    std::memcpy(ctx.Words(q + 1), ctx.Words(b + kColours + i), 16);
    // ST, RGBAQ, XYZF2, then ST, XYZF2 three times.
    const uint32_t st[4] = {q, q + 3, q + 5, q + 7};
    for (int k = 0; k < 4; ++k) {
      PutFloats(ctx, st[k], kStripSt[k][0], kStripSt[k][1], 1.0f, 0.0f);
      const bool adc = k < 2 || c.outside != 0;
      PutXyzf(ctx, st[k] + (k == 0 ? 2 : 1), f, c.clip[k], fog, adc);
    }
  }
  if (n != 0 && !(nearestFog < 255.0f)) ctx.Words(out)[1] = state.unfoggedHigh;
  ctx.Xgkick(out);
}

// ---------------------------------------------------------------------------
// Program 1: sprites drawn with their texture, then with the screen copy.

constexpr float kBufferCorners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};

void BufferSprites(ProgramContext& ctx) {
  using namespace vu1bufsprite;
  const uint32_t b = ctx.Top();
  const SpriteFrame f = LoadFrame(ctx, 1.0f);
  const float* g = ctx.Floats(vu1mem::kGuardBandScale);
  const float* o = ctx.Floats(vu1mem::kGuardBandOffset);
  const uint32_t* regs = ctx.Words(b + kRegisters);
  const uint32_t* frame = ctx.Words(b + kFrame);
  const uint32_t* copy = ctx.Words(kScreenCopyTexture);
  const uint32_t* own = ctx.Words(kOwnTexture);
  const uint32_t out = b + kOutput;
  const uint32_t n = CopyTag(ctx, b, out, 2 * kMaxSprites) / 2;
  for (uint32_t i = 0; i < n; ++i) {
    float centre[4];
    Vu1TransformPoint(ctx.Floats(b + kCentres + i), f.toClip, centre);
    const Corners c = MakeCorners(f, centre, ctx.Floats(b + kSizes + i), kBufferCorners);
    const float* shift = ctx.Floats(b + kOffsets + i);
    for (uint32_t pass = 0; pass < 2; ++pass) {
      const uint32_t q = out + 1 + 24 * i + 12 * pass;
      std::memcpy(ctx.Words(q + 1), ctx.Words(b + kColours + i), 16);
      const uint32_t st[4] = {q, q + 3, q + 5, q + 7};
      for (int k = 0; k < 4; ++k) {
        const float* p = c.clip[k];
        if (pass == 0) {
          PutFloats(ctx, st[k], kStripSt[k][0], kStripSt[k][1], 1.0f, 0.0f);
        } else {
          const float sx = g[0] * p[0], sy = g[1] * p[1];
          const float ox = (o[0] + shift[0]) * p[3], oy = (o[1] + shift[1]) * p[3];
          PutFloats(ctx, st[k], sx + ox, sy + oy, p[3], 0.0f);
        }
        const bool adc = k < 2 || c.outside != 0;
        PutXyzf(ctx, st[k] + (k == 0 ? 2 : 1), f, p, k < 2 ? 255.0f : 0.0f, adc);
      }
      // The first quad leaves all channels written and the screen copy
      // bound for the second; the second writes alpha only and restores
      // the sprites' own texture.
      const uint32_t* tex = pass == 0 ? copy : own;
      PutAd(ctx, q + 9, frame[0], pass == 0 ? 0u : frame[1], frame[2]);
      PutAd(ctx, q + 10, tex[0], tex[1], regs[0]);
      PutAd(ctx, q + 11, tex[2], tex[3], regs[2]);
    }
  }
  ctx.Xgkick(out);
}

constexpr Vu1ProgramFunction kPrograms[kVu1SpritePrograms] = {CameraSprites, BufferSprites};

}  // namespace

Vu1ProgramFunction Vu1SpriteProgram(uint32_t index) {
  return index < kVu1SpritePrograms ? kPrograms[index] : nullptr;
}

bool RegisterVu1SpritePrograms() {
  bool ok = true;
  for (uint32_t i = 0; i < kVu1SpritePrograms; ++i)
    ok = console::vu1::RegisterProgram(vu1code::kSpriteProgramId + i, kPrograms[i]) && ok;
  return ok;
}
