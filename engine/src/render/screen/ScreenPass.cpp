#include "render/screen/ScreenPass.h"

#include <cstring>

#include "console/core/Address.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"
#include "render/screen/BuiltinPasses.h"
#include "render/device/RenderDevice.h"
#include "render/device/Vu1CodeImage.h"

using namespace rchain;
namespace gs = console::gs;

namespace screenwork {

uint64_t FrameRegister(const ScreenBuffer& b) { return uint64_t{b.page & 0x1FF} | uint64_t{b.FrameWidth()} << 16; }

uint64_t MarginTex0(const ScreenBuffer& b) {
  const uint32_t tbw = b.frameWidth ? b.frameWidth : b.width / 64;
  const uint32_t tbp = (b.page - tbw - 1) * 32;
  return uint64_t{tbp & 0x3FFF} | uint64_t{tbw & 0x3F} << 14 | uint64_t{9} << 26 | uint64_t{9} << 30 |
         uint64_t{1} << 34;
}

namespace {

uint64_t Clamp(uint32_t u0, uint32_t u1, uint32_t v0, uint32_t v1) {
  return 2 | 2 << 2 | uint64_t{u0 & 0x3FF} << 4 | uint64_t{u1 & 0x3FF} << 14 | uint64_t{v0 & 0x3FF} << 24 |
         uint64_t{v1 & 0x3FF} << 34;
}

}  // namespace

uint64_t MarginClamp(const ScreenBuffer& b) { return Clamp(64, 63 + b.width, 32, 31 + b.height); }

uint64_t RegionClamp(uint32_t w, uint32_t h) { return Clamp(0, w - 1, 0, h - 1); }

uint64_t XyOffsetRegister(uint32_t x, uint32_t y) { return uint64_t{x << 4} | uint64_t{y << 4} << 32; }

uint64_t ScissorRegister(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
  return uint64_t{x0} | uint64_t{x1} << 16 | uint64_t{y0} << 32 | uint64_t{y1} << 48;
}

}  // namespace screenwork

using namespace screenwork;

// ---------------------------------------------------------------------------
// Batch writing: every piece is whole quadwords of VIF codes and data.

namespace {

constexpr uint32_t kStcycl11 = VifCode(kVifStcycl, 0, 0x0101);
constexpr uint32_t kUnpackFlg = 1u << 15;
constexpr uint32_t kS32 = 0x0, kV2_32 = 0x4, kV4_32 = 0xC;
constexpr uint32_t kVifMscal = 0x14, kVifMscnt = 0x17;

uint32_t Unpack(uint32_t format, uint32_t num, uint32_t addr) {
  return VifCode(kVifUnpack | format, num, (addr & 0x3FF) | kUnpackFlg);
}

// STCYCL and UNPACK V4-32 of n quadwords to addr; gives the data quadwords.
uint32_t* UnpackQwords(RenderFrame& frame, uint32_t addr, uint32_t n) {
  uint32_t* q = frame.AllocQwords(1 + n);
  if (!q) return nullptr;
  q[0] = q[1] = VifCode(kVifNop);
  q[2] = kStcycl11;
  q[3] = Unpack(kV4_32, n, addr);
  return q + 4;
}

void UnpackWord(RenderFrame& frame, uint32_t addr, uint32_t value) {
  uint32_t* q = frame.AllocQwords(1);
  if (!q) return;
  q[0] = kStcycl11;
  q[1] = Unpack(kS32, 1, addr);
  q[2] = value;
  q[3] = VifCode(kVifNop);
}

// UNPACK V2-32 of 64-bit values (one per quadword of VU memory).
void UnpackPairs(RenderFrame& frame, uint32_t addr, const uint64_t* values, uint32_t n) {
  uint32_t* q = frame.AllocQwords(1 + (n + 1) / 2);
  if (!q) return;
  q[0] = q[1] = VifCode(kVifNop);
  q[2] = kStcycl11;
  q[3] = Unpack(kV2_32, n, addr);
  std::memset(q + 4, 0, ((n + 1) / 2) * 16);
  std::memcpy(q + 4, values, n * 8);
}

void Continue(RenderFrame& frame) {
  uint32_t* q = frame.AllocQwords(1);
  if (!q) return;
  q[0] = q[1] = q[2] = VifCode(kVifNop);
  q[3] = VifCode(kVifMscnt);
}

void PutFloats(uint32_t* q, float a, float b, float c, float d) {
  const float f[4] = {a, b, c, d};
  std::memcpy(q, f, 16);
}

// The register list: its count at quadword 6 and its A+D quadwords at 7.
void SendRegisters(RenderFrame& frame, uint32_t n, const RegisterWrite* registers) {
  if (n == 0) return;
  UnpackWord(frame, kCountQw, n);
  uint32_t* q = UnpackQwords(frame, kRegistersQw, n);
  if (!q) return;
  for (uint32_t i = 0; i < n; ++i) WriteAd(q + 4 * i, registers[i].reg, registers[i].value);
}

}  // namespace

void BeginScreenWork(RenderFrame& frame) {
  uint32_t* q = UnpackQwords(frame, 0, 6);
  if (!q) return;
  WriteGifTag(q, 4, false, 0, false, 1, gs::kGifAd);
  WriteGifTag(q + 4, 96, true, 0x156, true, 4, 0x4343);
  q[8] = gs::TEX0_1;
  q[9] = gs::FRAME_1;
  q[10] = q[11] = 0;
  WriteAd(q + 12, gs::CLAMP_1, 0x3F73);
  WriteAd(q + 16, gs::CLAMP_1, 0x23F73);
  WriteAd(q + 20, gs::ZBUF_1, 0x131000000ull);
  uint32_t* c = frame.AllocQwords(1);
  if (!c) return;
  c[0] = c[1] = VifCode(kVifNop);
  c[2] = VifCode(kVifMscal, 0, 0);
  c[3] = VifCode(kVifFlushe);
}

void EndScreenWork(RenderFrame& frame) {
  PS2RenderDevice* device = GetRenderDevice();
  uint32_t* q = frame.AllocQwords(4);
  if (!q) return;
  q[0] = q[1] = VifCode(kVifNop);
  q[2] = VifCode(kVifFlush);
  q[3] = VifCode(kVifDirect, 0, 3);
  WriteGifTag(q + 4, 2, true, 0, false, 1, gs::kGifAd);
  WriteAd(q + 8, gs::XYOFFSET_1, device ? device->GetViewState().XyOffset() : XyOffsetRegister(1792, 1824));
  WriteAd(q + 12, gs::SCISSOR_1, device ? device->GetViewState().Scissor() : ScissorRegister(0, 511, 0, 447));
}

void screenwork::CopyBatch(RenderFrame& frame, uint64_t frame1, uint64_t tex0, uint64_t clamp, const CopyGeometry& g,
                           uint32_t k, uint32_t n, const RegisterWrite* registers) {
  uint32_t* h = UnpackQwords(frame, kHeaderQw, 1);
  if (!h) return;
  h[0] = kScaledCopy;
  h[1] = 0x8000 | k;
  h[2] = k;
  h[3] = 1;
  const uint64_t regs[3] = {frame1, tex0, clamp};
  UnpackPairs(frame, kFrameQw, regs, 3);
  uint32_t* q = UnpackQwords(frame, kGeometryQw, 2);
  if (!q) return;
  PutFloats(q, g.x, g.y, g.stripWidth, g.height);
  PutFloats(q + 4, g.u, g.v, g.stripTexWidth, g.stripTexHeight);
  SendRegisters(frame, n, registers);
  Continue(frame);
}

void screenwork::LookupBatch(RenderFrame& frame, uint32_t mode, uint64_t frame1, uint64_t tex0, uint64_t zbuf,
                             uint32_t n, const RegisterWrite* registers) {
  SendRegisters(frame, n, registers);
  UnpackWord(frame, kHeaderQw, mode);
  const uint64_t regs[3] = {frame1, tex0, zbuf};
  UnpackPairs(frame, kFrameQw, regs, mode == kDepthLookup ? 3 : 2);
  Continue(frame);
}

void ScreenBlit(const ScreenBuffer& d, const ScreenBuffer& s, RenderFrame& frame, uint32_t n,
                const RegisterWrite* registers, const uint32_t* rect, float du, float dv) {
  const uint32_t k = d.width > 31 ? d.width / 32 : 1;
  const float kf = static_cast<float>(k);
  const float w = static_cast<float>(rect ? rect[2] : d.width);
  const CopyGeometry g{static_cast<float>(kOrigin + (rect ? rect[0] : 0)),
                       static_cast<float>(kOrigin + (rect ? rect[1] : 0)),
                       w / kf,
                       static_cast<float>(rect ? rect[3] : d.height),
                       64.5f + du,
                       32.5f + dv,
                       static_cast<float>(s.width) / kf,
                       static_cast<float>(s.height)};
  CopyBatch(frame, FrameRegister(d), MarginTex0(s), MarginClamp(s), g, k, n, registers);
}

void AffineBlit(const ScreenBuffer& d, const ScreenBuffer& s, RenderFrame& frame, const float* c,
                uint32_t sourceWidthPages, uint32_t n, const RegisterWrite* registers) {
  const uint32_t k = d.width > 31 ? d.width / 32 : 1;
  const float kf = static_cast<float>(k);
  const float sx = static_cast<float>(s.width) / 512.0f, sy = static_cast<float>(s.height) / 512.0f;
  uint32_t* h = UnpackQwords(frame, kHeaderQw, 1);
  if (!h) return;
  h[0] = kAffineCopy;
  h[1] = 0x8000 | (k + 1);
  const float bottom[2] = {c[4] * sx, c[5] * sy};
  std::memcpy(h + 2, bottom, 8);
  const uint64_t tex0 = uint64_t{(s.page * 32) & 0x3FFF} | uint64_t{sourceWidthPages & 0x3F} << 14 |
                        uint64_t{9} << 26 | uint64_t{9} << 30 | uint64_t{1} << 34;
  const uint64_t regs[3] = {FrameRegister(d), tex0, RegionClamp(s.width, s.height)};
  UnpackPairs(frame, kFrameQw, regs, 3);
  uint32_t* g = UnpackQwords(frame, kGeometryQw, 2);
  if (!g) return;
  PutFloats(g, static_cast<float>(kOrigin), static_cast<float>(kOrigin), static_cast<float>(d.width) / kf,
            static_cast<float>(d.height));
  PutFloats(g + 4, c[0] * sx + 1.0f / 1024, c[1] * sy + 1.0f / 1024, c[2] * sx / kf, c[3] * sy / kf);
  SendRegisters(frame, n, registers);
  Continue(frame);
}

void BlurChain(ScreenBuffer& b, RenderFrame& frame, uint32_t workPage, float amount) {
  const int32_t a = static_cast<int32_t>(amount * 256.0f);
  if (a <= 0) return;
  const int32_t n = (a + 255) / 256;
  RegisterWrite list[3] = {{gs::ALPHA_1, 0x2A}, {gs::TEX1_1, 0x261}, {gs::TEXFLUSH, 0}};
  // Level i lies on the buffer's own page for even i, on the work page for odd.
  ScreenBuffer level = b;
  for (int32_t i = 1; i <= n; ++i) {
    const ScreenBuffer next{level.width / 2, level.height / 2, (i & 1) ? workPage : b.page};
    ScreenBlit(next, level, frame, i == 1 ? 3 : 0, list, nullptr, 0.5f, 0.5f);
    level = next;
  }
  list[0].value = AlphaFix(0x64, static_cast<uint32_t>((a - 256 * n + 256) / 2));
  const RegisterWrite spread[2] = {{gs::ALPHA_1, AlphaFix(0x64, 96)}, {gs::TEXFLUSH, 0}};
  for (int32_t i = n - 1; i >= 0; --i) {
    ScreenBlit(level, level, frame, 2, spread, nullptr, 1.333333f, 0.0f);
    ScreenBlit(level, level, frame, 1, spread + 1, nullptr, 0.0f, 1.333333f);
    const ScreenBuffer up{level.width * 2, level.height * 2, (i & 1) ? workPage : b.page};
    ScreenBlit(up, level, frame, 3, list, nullptr, -1.25f, -1.25f);
    list[0].value = 0x2A;
    level = up;
  }
}

void ChannelLookup(ScreenBuffer& b, RenderFrame& frame, uint32_t clutBlock, uint32_t destPage) {
  const uint32_t pages = (b.width / 64 ? b.width / 64 : 1) * (b.height / 32 ? b.height / 32 : 1);
  const RegisterWrite first[3] = {{gs::TEX1_1, 0x201}, {gs::ALPHA_1, 0}, {gs::TEXFLUSH, 0}};
  const RegisterWrite add[1] = {{gs::ALPHA_1, AlphaFix(0x68, 0x80)}};
  for (uint32_t channel = 0; channel < 3; ++channel) {
    for (uint32_t i = 0; i < pages; ++i) {
      const uint32_t n = i > 0 ? 0 : channel == 0 ? 3 : channel == 1 ? 1 : 0;
      LookupBatch(frame, channel, uint64_t{(destPage + i) & 0x1FF} | uint64_t{1} << 16,
                  LookupTex0(b.page + i, clutBlock + 4 * channel), 0, n, channel == 0 ? first : add);
    }
  }
  b.page = destPage;
}

uint64_t screenwork::LookupTex0(uint32_t page, uint32_t clutBlock) {
  return uint64_t{(page * 32) & 0x3FFF} | uint64_t{1} << 14 | uint64_t{gs::PSMT8} << 20 | uint64_t{7} << 26 |
         uint64_t{6} << 30 | uint64_t{1} << 34 | uint64_t{clutBlock & 0x3FFF} << 37 | uint64_t{1} << 61;
}

uint32_t* UploadColourClut(const uint8_t* tables, uint32_t* cursor, uint8_t alpha, uint32_t gsBlock) {
  WriteTag(cursor, kCnt, 69, 0, 0, 0);
  WriteGifTag(cursor + 4, 3, false, 0, false, 1, gs::kGifAd);
  WriteAd(cursor + 8, gs::BITBLTBUF, uint64_t{gsBlock & 0x3FFF} << 32 | uint64_t{1} << 48);
  WriteAd(cursor + 12, gs::TRXREG, uint64_t{16} | uint64_t{16} << 32);
  WriteAd(cursor + 16, gs::TRXDIR, 0);
  WriteGifTag(cursor + 20, 64, true, 0, false, 0, 0);
  cursor[21] |= 2u << 26;  // FLG IMAGE
  uint32_t* entries = cursor + 24;
  for (uint32_t p = 0; p < 256; ++p) {
    const uint32_t e = (p & 0xE7) | ((p & 8) << 1) | ((p & 16) >> 1);  // CSM1 order
    entries[p] = tables[e] | uint32_t{tables[256 + e]} << 8 | uint32_t{tables[512 + e]} << 16 |
                 uint32_t{alpha} << 24;
  }
  return cursor + 70 * 4;
}

void ScaleTables(uint8_t* dest, const uint8_t* src, uint32_t weight, uint32_t bytes) {
  for (uint32_t i = 0; i < bytes; ++i) dest[i] = static_cast<uint8_t>(src[i] * weight / 256);
}

void AddScaledTables(uint8_t* dest, const uint8_t* src, uint32_t weight, uint32_t bytes) {
  for (uint32_t i = 0; i < bytes; ++i) {
    const uint32_t v = dest[i] + src[i] * weight / 256;
    dest[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
  }
}

void AddRamp(uint8_t* table, uint32_t weight, uint32_t start, uint32_t step) {
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t v = table[i] + (start * weight * 256 + i * step * weight * 256) / 65536;
    table[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
  }
}

void AddHalfColour(uint8_t* acc, const uint8_t* colour, int32_t scale) {
  for (int i = 0; i < 4; ++i) {
    const int32_t v = acc[i] + colour[i] * scale / 256;
    acc[i] = static_cast<uint8_t>(v > 0x80 ? 0x80 : v < 0 ? 0 : v);
  }
}

// ---------------------------------------------------------------------------
// The screen pass base.

ScreenPass::ScreenPass(uint32_t pages, uint64_t key, float depth)
    : RenderState(MakeHandle(pages, Residency::Cached)), key_(key), depth_(depth) {
  ScreenPassProgram();
}

void ScreenPass::BeginPass() {
  if (used_) {
    ResetSettings();
    total_ = 0.0f;
  }
  used_ = false;
}

void ScreenPass::Flush(RenderFrame& frame) {
  if (!used_ || !Complete()) return;
  RenderQueue::Add(frame, 0, 0, this, key_, depth_);
}

uint32_t* ScreenPass::OpenPacket(RenderFrame& frame, uint32_t patchSlot) {
  uint32_t* tag = frame.AllocQwords(1);
  if (!tag) return nullptr;
  WriteTag(tag, kNext, 0, 0, VifCode(kVifNop), VifCode(kVifFlush));
  if (patchSlot) *console::FromAddr<uint32_t>(patchSlot) = RenderFrame::AddrOf(tag) & kAddrMask;
  return tag;
}

uint32_t ScreenPass::ClosePacket(RenderFrame& frame, uint32_t* tag) {
  if (!tag) return 0;
  const uint32_t start = RenderFrame::AddrOf(tag) + 16;
  const uint32_t at = frame.cursor & kAddrMask;
  const uint32_t qwc = frame.ok && at >= (start & kAddrMask) ? (at - (start & kAddrMask)) / 16 : 0;
  tag[0] = TagWord(kNext, qwc);
  return RenderFrame::AddrOf(tag + 1);
}

// ---------------------------------------------------------------------------
// The device's side.

void PS2RenderDevice::ApplyRenderSettings(const uint8_t* block, float weight) {
  if (screenPasses_) screenPasses_->ApplyRenderSettings(block, weight);
}

void PS2RenderDevice::ApplyOverlaySettings(const uint8_t* overlay, float weight) {
  if (screenPasses_) screenPasses_->ApplyOverlaySettings(overlay, weight);
}

void PS2RenderDevice::ClearScreenChannels(uint32_t flags, float depth) {
  if (!inFrame_ || !building_) return;
  RenderFrame& frame = *building_;
  uint32_t* q = frame.AllocQwords(5);
  if (!q) return;
  WriteTag(q, kNext, 4, 0, VifCode(kVifFlush), VifCode(kVifDirect, 0, 4));
  WriteGifTag(q + 4, 1, true, 0x106, true, 3, uint64_t{gs::XYZF2} << 8 | uint64_t{gs::XYZF2} << 4 | 1);
  q[8] = q[9] = q[10] = q[11] = 0;  // RGBAQ 0
  const uint32_t lo = 1792 * 16, hi = 2304 * 16;
  q[12] = lo, q[13] = lo, q[14] = q[15] = 0;
  q[16] = hi, q[17] = hi, q[18] = q[19] = 0;
  uint32_t state = 0x430;
  if (flags & 0x80) state |= rstate::kAlphaMasked;
  if (flags & 0x100) state |= rstate::kColourMasked;
  RenderQueue::AddTextured(frame, RenderFrame::AddrOf(q) & kAddrMask, RenderFrame::AddrOf(q + 1), nullptr, state, 3,
                           depth, 0.0f);
}
