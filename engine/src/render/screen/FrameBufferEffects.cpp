#include "render/screen/FrameBufferEffects.h"

#include <cmath>

#include "console/core/Address.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"
#include "foundation/Random.h"
#include "render/device/RenderQueue.h"
#include "render/screen/ScreenPass.h"

namespace vrk {

namespace gs = console::gs;
using namespace rchain;
using namespace screenwork;

namespace {

constexpr uint64_t kTex1Bilinear = 0xFF0800000060ull;
constexpr uint64_t kZbuf24 = uint64_t{0x31} << 24;
constexpr uint64_t kZMask = uint64_t{1} << 32;
constexpr uint64_t kTexaHalf = 0x80 | uint64_t{0x80} << 32;
constexpr uint64_t kGifSprite = 0x6, kGifTextured = 1u << 4, kGifGouraud = 1u << 3, kGifBlend = 1u << 6,
                   kGifUvCoords = 1u << 8, kGifStrip = 0x4;

// Packed-mode quadword writers.
uint32_t* Ad(uint32_t* q, uint8_t reg, uint64_t value) {
  WriteAd(q, reg, value);
  return q + 4;
}
uint32_t* Put(uint32_t* q, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  q[0] = a;
  q[1] = b;
  q[2] = c;
  q[3] = d;
  return q + 4;
}
uint32_t* Rgba(uint32_t* q, uint32_t rgba) {
  return Put(q, rgba & 0xFF, (rgba >> 8) & 0xFF, (rgba >> 16) & 0xFF, rgba >> 24);
}
uint32_t* Uv(uint32_t* q, uint32_t u, uint32_t v) { return Put(q, u & 0x3FFF, v & 0x3FFF, 0, 0); }
uint32_t* Xyz(uint32_t* q, uint32_t x, uint32_t y) { return Put(q, x & 0xFFFF, y & 0xFFFF, 0, 0); }

uint64_t Frame1(uint32_t page, uint32_t width, uint32_t psm) {
  return uint64_t{page & 0x1FF} | uint64_t{width & 0x3F} << 16 | uint64_t{psm & 0x3F} << 24;
}
uint64_t Tex0(uint32_t block, uint32_t width, uint32_t psm, uint32_t tw, uint32_t th, uint32_t tfx) {
  return uint64_t{block & 0x3FFF} | uint64_t{width & 0x3F} << 14 | uint64_t{psm & 0x3F} << 20 |
         uint64_t{tw & 15} << 26 | uint64_t{th & 15} << 30 | uint64_t{1} << 34 | uint64_t{tfx & 3} << 35;
}
// WMS clamp, WMT region clamp between MINV 1 and maxV.
uint64_t GridClamp(uint32_t maxV) { return 1 | 2u << 2 | uint64_t{1} << 24 | uint64_t{maxV & 0x3FF} << 34; }

// A screen or texture coordinate in 12.4 fixed point; outside values (and
// NaN) are kept within the GS's coordinate range.
uint32_t Fixed4(float pixels) {
  if (!(pixels > 0.0f)) return 0;
  return pixels >= 4095.0f ? 4095u * 16 : static_cast<uint32_t>(pixels * 16.0f);
}

uint32_t Answer(ScreenGridQueryFn callback, void* user, int32_t code) {
  return static_cast<uint32_t>(callback(code, user));
}

}  // namespace

// ---------------------------------------------------------------------------
// The draw-callback object.

DrawCallbackObject::DrawCallbackObject(ScreenGridQueryFn callback, void* userData)
    : RenderState(MakeHandle(fbfx::kFullCopyPages, Residency::Cached)), callback_(callback), userData_(userData) {}

bool DrawCallbackObject::IsActive() const {
  return callback_(screengrid::kActive, userData_) != 0 && callback_(screengrid::kActiveToo, userData_) != 0;
}

uint32_t DrawCallbackObject::PageCount() const {
  if (callback_(screengrid::kActive, userData_) == 0) return fbfx::kFullCopyPages;
  const uint32_t h = Answer(callback_, userData_, screengrid::kHalvings) & 15;
  return fbfx::kFullCopyPages >> (2 * (h > fbfx::kMaxHalvings ? fbfx::kMaxHalvings : h));
}

DrawCallbackAnswers DrawCallbackObject::Ask() const {
  DrawCallbackAnswers a;
  auto ask = [this](int32_t code) { return Answer(callback_, userData_, code); };
  const uint32_t mode = ask(screengrid::kPassMode);
  a.mode = mode > 3 ? 1 : mode;
  a.active = ask(screengrid::kActive) != 0;
  // Inactive owners get the defaults for everything but the grid's size.
  auto get = [&](int32_t code) {
    return a.active ? ask(code) : static_cast<uint32_t>(GetScreenGridDefault(code));
  };
  a.depthTest = get(screengrid::kDepthTest);
  a.destAlphaTest = get(screengrid::kDestAlphaTest);
  a.alphaTest = get(screengrid::kAlphaTest);
  if (a.active) callback_(screengrid::kEffect, userData_);
  a.depthWrite = get(screengrid::kDepthWrite) != 0;
  const uint32_t h = get(screengrid::kHalvings) & 15;
  a.halvings = h > fbfx::kMaxHalvings ? fbfx::kMaxHalvings : h;
  a.copyBackColour = get(screengrid::kFillColour);
  a.copy32 = get(screengrid::kFillSwitch) != 0;
  for (int32_t i = 0; i < 5; ++i) a.blend[i] = get(screengrid::kBlendA + i);
  a.textureFunction = get(screengrid::kTextureFunction);
  a.vertex = a.active ? reinterpret_cast<GridVertexFn>(callback_(screengrid::kVertexFunction, userData_)) : nullptr;
  a.columns = screengrid::ClampSide(ask(screengrid::kColumns));
  a.rows = screengrid::ClampSide(ask(screengrid::kRows));
  return a;
}

// Called with the quadword already written.
void DrawCallbackObject::AddPatch(uint32_t* word, uint32_t kind) {
  if (patchCount_ < kMaxPatches) patches_[patchCount_++] = Patch{word, kind, word[0], word[2]};
}

// A packet the queue dropped, or a frame thrown away and rebuilt, leaves
// patches behind: only words of the frame being built that still hold what
// was written are patched.
bool DrawCallbackObject::PatchStillOurs(const Patch& p, const RenderFrame& frame) const {
  return &frame == patchFrame_ && p.word[0] == p.written && p.word[2] == p.reg;
}

// The A+D block that sets up a copy between the draw buffer and the copy
// (step 3's registers; the copy's page is patched in later).
uint32_t* DrawCallbackObject::WriteCopyBlock(uint32_t* q, const DrawCallbackAnswers& a, uint64_t test,
                                             uint32_t drawBuffer) {
  const uint32_t psm = a.copy32 ? gs::PSMCT32 : gs::PSMCT24;
  WriteGifTag(q, 10, false, 0, false, 1, gs::kGifAd);
  q += 4;
  q = Ad(q, gs::TEXFLUSH, 0);
  q = Ad(q, gs::TEXA, kTexaHalf);
  q = Ad(q, gs::CLAMP_1, GridClamp(447));
  q = Ad(q, gs::ALPHA_1, 0x44);
  q = Ad(q, gs::TEX1_1, kTex1Bilinear);
  q = Ad(q, gs::TEX0_1, Tex0(drawBuffer / 64, 8, psm, 9, 9, 0));
  q = Ad(q, gs::FRAME_1, Frame1(0, a.CopyWidth() / 64, psm));
  AddPatch(q - 4, 0);
  q = Ad(q, gs::TEST_1, test);
  q = Ad(q, gs::ZBUF_1, kZbuf24 | kZMask);
  return Ad(q, gs::FBA_1, 0);
}

bool DrawCallbackObject::Draw(PS2RenderDevice* device) {
  if (device == nullptr || !device->InFrame() || device->BuildingFrame() == nullptr) return false;
  RenderFrame& frame = *device->BuildingFrame();
  const DrawCallbackAnswers a = Ask();
  if (a.vertex == nullptr) return false;
  if (patchFrame_ != &frame) patchCount_ = 0;
  patchFrame_ = &frame;
  if (patchCount_ + 3 > kMaxPatches) return false;
  const bool copy = a.mode == 1 || (a.mode >= 2 && firstDraw_);
  const bool copyBack = a.mode == 2 && !firstDraw_;
  const uint32_t vertices = 2 * static_cast<uint32_t>(a.columns + 1) * static_cast<uint32_t>(a.rows);
  const uint32_t qwords = (copy ? 17 : 0) + 11 + 1 + 3 * vertices + (copyBack ? 17 : 0) + 5;
  uint32_t* tag = frame.AllocQwords(1 + qwords);
  if (tag == nullptr || !frame.ok) return false;
  handle = (handle & ~kSizeMask) | (PageCount() & 0xFFu) << kSizeShift;
  WriteTag(tag, kNext, qwords, 0, VifCode(kVifFlush), VifCode(kVifDirect, 0, qwords));
  uint32_t* q = tag + 4;

  const uint32_t x0 = fbfx::kOriginX, y0 = fbfx::kOriginY + fbfx::kLineOffset;
  const uint32_t w = a.mode == 0 ? 512 : a.CopyWidth(), h = a.mode == 0 ? 448 : a.CopyHeight();
  const uint32_t o = a.halvings ? 16 : 8;  // texel centre of the copy's source
  // The copy's sprite covers the copy exactly (halved copies are smaller).
  if (copy) {
    q = WriteCopyBlock(q, a, 0x30000, frame.drawBuffer);
    WriteGifTag(q, 1, false, kGifSprite | kGifTextured | kGifUvCoords, true, 5,
                gs::kGifRgbaq | gs::kGifUv << 4 | gs::kGifXyz2 << 8 | gs::kGifUv << 12 | uint64_t{gs::kGifXyz2} << 16);
    q = Rgba(q + 4, 0x80808080);
    q = Uv(q, o, o);
    q = Xyz(q, x0, y0);
    q = Uv(q, o + 511 * 16, o + 447 * 16);
    q = Xyz(q, x0 + w * 16, y0 + h * 16);
  }

  // The grid's set-up.
  uint64_t test = uint64_t{1} << 16 | uint64_t{(a.depthTest + 1) & 3} << 17;
  if (a.destAlphaTest < 256) test |= uint64_t{1} << 14 | uint64_t{a.destAlphaTest & 1} << 15;
  if (a.alphaTest <= 0xFFFF) test |= 1 | uint64_t{(a.alphaTest >> 8) & 7} << 1 | uint64_t{a.alphaTest & 0xFF} << 4;
  else test |= uint64_t{1} << 1;
  const uint32_t psm = a.copy32 ? gs::PSMCT32 : gs::PSMCT24;
  WriteGifTag(q, 10, false, 0, false, 1, gs::kGifAd);
  q += 4;
  q = Ad(q, gs::FRAME_1, Frame1(frame.drawBuffer / 2048, 8, gs::PSMCT32));
  q = Ad(q, gs::TEST_1, test);
  q = Ad(q, gs::ZBUF_1, kZbuf24 | (a.depthWrite ? 0 : kZMask));
  q = Ad(q, gs::TEXFLUSH, 0);
  q = Ad(q, gs::TEXA, kTexaHalf);
  q = Ad(q, gs::CLAMP_1, GridClamp(h - 1));
  q = Ad(q, gs::ALPHA_1,
         uint64_t{a.blend[0] & 3} | uint64_t{a.blend[1] & 3} << 2 | uint64_t{a.blend[2] & 3} << 4 |
             uint64_t{a.blend[3] & 3} << 6 | uint64_t{a.blend[4] & 0xFF} << 32);
  q = Ad(q, gs::TEX1_1, kTex1Bilinear);
  if (a.mode == 0) {
    q = Ad(q, gs::TEX0_1, Tex0(frame.displayBuffer / 64, 8, psm, 9, 8, a.textureFunction));
  } else {
    q = Ad(q, gs::TEX0_1, Tex0(0, (w + 63) / 64, psm, 9 - a.halvings, 9 - a.halvings, a.textureFunction));
    AddPatch(q - 4, 1);
  }
  q = Ad(q, gs::FBA_1, 0);

  // The grid: one triangle strip per row.
  WriteGifTag(q, vertices, false, kGifStrip | kGifGouraud | kGifTextured | kGifBlend | kGifUvCoords, true, 3,
              gs::kGifRgbaq | gs::kGifUv << 4 | gs::kGifXyzf2 << 8);
  q += 4;
  for (int32_t r = 0; r < a.rows; ++r) {
    for (int32_t c = 0; c <= a.columns; ++c) {
      for (int32_t k = 0; k < 2; ++k) {
        float x = static_cast<float>(c) / static_cast<float>(a.columns);
        float y = static_cast<float>(r + k) / static_cast<float>(a.rows);
        float t = 0.0f, u = x, v = y;
        float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        a.vertex(&x, &y, &t, &u, &v, rgba);
        u = screengrid::Clamp01(u);
        v = screengrid::Clamp01(v);
        q = Rgba(q, screengrid::ColourByte(rgba[0]) | screengrid::ColourByte(rgba[1]) << 8 |
                        screengrid::ColourByte(rgba[2]) << 16 | screengrid::ColourByte(rgba[3]) << 24);
        q = Uv(q, Fixed4(u * static_cast<float>(w) + 0.5f), Fixed4(v * static_cast<float>(h) + 1.0f));
        const float depth = screengrid::Clamp01(t);
        const uint32_t z = 0xFFFFFFu - static_cast<uint32_t>(depth * 16777215.0f);
        // Screen positions are kept within a screen's width of the screen.
        const float sx = std::isfinite(x) ? std::fmax(-1.0f, std::fmin(2.0f, x)) : 0.0f;
        const float sy = std::isfinite(y) ? std::fmax(-1.0f, std::fmin(2.0f, y)) : 0.0f;
        q = Put(q, Fixed4(static_cast<float>(fbfx::kOriginX / 16) + sx * 512.0f),
                Fixed4(static_cast<float>(fbfx::kOriginY / 16) + sy * 448.0f), z << 4,
                c == 0 ? 1u << 15 : 0u);
      }
    }
  }

  // The finished picture back into the copy for the next frame.
  if (copyBack) {
    q = WriteCopyBlock(q, a, 0x30002, frame.drawBuffer);
    WriteGifTag(q, 1, false, kGifSprite | kGifTextured | kGifUvCoords | (a.copy32 ? kGifBlend : 0), true, 5,
                gs::kGifRgbaq | gs::kGifUv << 4 | gs::kGifXyz2 << 8 | gs::kGifUv << 12 | uint64_t{gs::kGifXyz2} << 16);
    q = Rgba(q + 4, a.copyBackColour);
    q = Uv(q, o, o);
    q = Xyz(q, x0, y0);
    q = Uv(q, o + 8176, o + 7152);
    q = Xyz(q, x0 + w * 16, y0 + h * 16);
  }

  // The device's registers again.
  WriteGifTag(q, 4, true, 0, false, 1, gs::kGifAd);
  q += 4;
  q = Ad(q, gs::FRAME_1, Frame1(frame.drawBuffer / 2048, 8, gs::PSMCT32));
  q = Ad(q, gs::TEST_1, 0x3001D);
  q = Ad(q, gs::ZBUF_1, kZbuf24 | kZMask);
  Ad(q, gs::FBA_1, 0);

  const uint32_t start = RenderFrame::AddrOf(tag);
  RenderQueue::AddTextured(frame, start & kAddrMask, start + 4, a.mode == 0 ? nullptr : this, fbfx::kKey,
                           fbfx::kLayer, fbfx::kDepth, 0.0f);
  firstDraw_ = false;
  return true;
}

uint32_t DrawCallbackObject::EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t*, uint32_t, uint32_t) {
  const uint32_t page = Page();
  for (uint32_t i = 0; i < patchCount_; ++i) {
    if (!PatchStillOurs(patches_[i], frame)) continue;
    uint32_t& word = *patches_[i].word;
    if (patches_[i].kind == 0) word = (word & ~0x1FFu) | (page & 0x1FF);
    else word = (word & ~0x3FFFu) | ((page * 32) & 0x3FFF);
  }
  patchCount_ = 0;
  patchFrame_ = nullptr;
  return patchSlot;
}

DrawCallbackObject* CreateDrawCallback(ScreenGridQueryFn callback, void* userData) {
  if (callback == nullptr) return nullptr;
  return new DrawCallbackObject(callback, userData);
}

// ---------------------------------------------------------------------------
// The vision effects.

namespace {

// Where entry i of a 256-entry CSM1 CLUT is stored: within each 32 entries,
// entries 8-15 and 16-23 exchange places.
constexpr uint32_t Csm1Slot(uint32_t i) { return (i & 0xE7) | ((i & 8) << 1) | ((i & 16) >> 1); }

constexpr uint32_t kClutPageOffset = 0, kCopyPageOffset = 1, kRemapPageOffset = 33;
constexpr uint32_t kCopyWidth = 256, kCopyHeight = 224;

}  // namespace

VisionEffect::VisionEffect(Kind kind)
    : RenderState(MakeHandle(kPages, Residency::Cached)), kind_(kind), brightness_(192.0f) {
  BuildClut();
}

uint32_t VisionEffect::RampEntry(uint32_t i) const {
  const uint32_t c = static_cast<uint32_t>(brightness_);
  const uint32_t above = i <= 89 ? 0 : (166 * i - 14940) >> 8;
  if (kind_ == kBlue) {
    const uint32_t a = i <= 89 ? i * 192 / 90 : above + 192;
    return (a / 8) << 8 | (a / 4) << 16 | 0x80u << 24;
  }
  const uint32_t e = i <= 89 ? i * c / 90 : c + above;
  return (e / 4) | (e / 2) << 8 | (e / 4) << 16 | 0x80u << 24;
}

void VisionEffect::BuildClut() {
  for (uint32_t i = 0; i < 256; ++i) {
    clut_[Csm1Slot(i)] = RampEntry(i);
    clut_[256 + Csm1Slot(i)] = i | i << 8 | i << 16 | 0xFF000000u;
  }
}

void VisionEffect::Flicker() {
  float c = brightness_ + RandomFloat(-5.0f, 5.0f);
  c = c < kMinBrightness ? kMinBrightness : c > kMaxBrightness ? kMaxBrightness : c;
  brightness_ = c;
  BuildClut();
}

bool VisionEffect::Draw(PS2RenderDevice* device) {
  if (device == nullptr || !device->InFrame() || device->BuildingFrame() == nullptr) return false;
  RenderQueue::Add(*device->BuildingFrame(), 0, 0, this, fbfx::kKey, fbfx::kDepth);
  return true;
}

void VisionEffect::Upload(RenderFrame& frame, float) {
  uint32_t* q = frame.AllocQwords(6 + kClutBytes / 16);
  if (q == nullptr || !frame.ok) return;
  // The table is copied into the frame: the effect may rebuild it while the
  // frame is still on its way to the GS.
  WriteTag(q, kCnt, 5 + kClutBytes / 16, 0, 0, 0);
  WriteGifTag(q + 4, 3, false, 0, false, 1, gs::kGifAd);
  WriteAd(q + 8, gs::BITBLTBUF, uint64_t{(Page() + kClutPageOffset) * 32 & 0x3FFF} << 32 | uint64_t{1} << 48);
  WriteAd(q + 12, gs::TRXREG, uint64_t{16} | uint64_t{32} << 32);
  WriteAd(q + 16, gs::TRXDIR, 0);
  WriteGifTag(q + 20, kClutBytes / 16, true, 0, false, 0, 0);
  q[21] |= 2u << 26;  // FLG IMAGE
  for (uint32_t i = 0; i < kClutBytes / 4; ++i) q[24 + i] = clut_[i];
}

uint32_t VisionEffect::EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t* regs, uint32_t, uint32_t) {
  if (kind_ == kGreen) Flicker();
  if (regs) {
    WriteAd(regs, gs::RGBAQ, 0x80808080);
    WriteAd(regs + 4, gs::XYOFFSET_1, XyOffsetRegister(kOrigin, kOrigin));
    WriteAd(regs + 8, gs::SCISSOR_1, ScissorRegister(0, kDrawWidth - 1, 0, kDrawHeight - 1));
    WriteAd(regs + 12, gs::TEXFLUSH, 0);
  }
  uint32_t slot = patchSlot;
  if (GetVu1ChainHooks().select) slot = GetVu1ChainHooks().select(frame, console::ToAddr(ScreenPassProgram()), slot);
  const uint32_t p = Page();
  uint32_t* tag = frame.AllocQwords(1);
  if (tag == nullptr) return slot;
  WriteTag(tag, kNext, 0, 0, VifCode(kVifNop), VifCode(kVifFlush));
  *console::FromAddr<uint32_t>(slot) = RenderFrame::AddrOf(tag) & kAddrMask;
  BeginScreenWork(frame);
  const ScreenBuffer draw{kDrawWidth, kDrawHeight, frame.drawBuffer / 2048};
  const ScreenBuffer copy{kCopyWidth, kCopyHeight, p + kCopyPageOffset};
  const ScreenBuffer remap{kCopyWidth, kCopyHeight, p + kRemapPageOffset};
  const RegisterWrite reduce[2] = {{gs::TEX1_1, 0x261}, {gs::ALPHA_1, AlphaFix(0x2A, 0x80)}};
  ScreenBlit(copy, draw, frame, 2, reduce, nullptr, 0.5f, 0.5f);
  // Each selected channel's byte looks up the ramp; the first replaces,
  // the others add.
  const uint32_t pages = (kCopyWidth / 64) * (kCopyHeight / 32);
  bool first = true;
  for (uint32_t channel = 0; channel < 3; ++channel) {
    if (!(channels_ & (1u << channel))) continue;
    const RegisterWrite replace[3] = {{gs::TEX1_1, 0x201}, {gs::ALPHA_1, AlphaFix(0x2A, 0x80)}, {gs::TEXFLUSH, 0}};
    const RegisterWrite add[1] = {{gs::ALPHA_1, AlphaFix(0x68, 0x80)}};
    for (uint32_t i = 0; i < pages; ++i) {
      const uint32_t n = i > 0 ? 0 : first ? 3 : 1;
      LookupBatch(frame, channel, uint64_t{(remap.page + i) & 0x1FF} | uint64_t{1} << 16,
                  LookupTex0(copy.page + i, (p + kClutPageOffset) * 32), 0, n, first ? replace : add);
    }
    first = false;
  }
  // Back over the frame, mixed by the blend value (0x80: the remapped
  // picture alone).
  const RegisterWrite over[3] = {{gs::TEX1_1, 0x261}, {gs::ALPHA_1, AlphaFix(0x64, 0x80)}, {gs::TEXFLUSH, 0}};
  ScreenBlit(draw, channels_ ? remap : copy, frame, 3, over, nullptr, -0.25f, -0.25f);
  EndScreenWork(frame);
  const uint32_t start = (RenderFrame::AddrOf(tag) + 16) & kAddrMask;
  const uint32_t at = frame.cursor & kAddrMask;
  tag[0] = TagWord(kNext, frame.ok && at >= start ? (at - start) / 16 : 0);
  TexturePageCache::FlushPending();
  return RenderFrame::AddrOf(tag + 1);
}

VisionEffect* CreateBlueVision() { return new VisionEffect(VisionEffect::kBlue); }
VisionEffect* CreateGreenVision() { return new VisionEffect(VisionEffect::kGreen); }

}  // namespace vrk
