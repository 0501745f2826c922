#include "render/screen/BuiltinPasses.h"

#include <cmath>
#include <cstring>

#include "console/core/Address.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"
#include "render/device/RenderDevice.h"

using namespace rchain;
using namespace screenwork;
namespace gs = console::gs;

namespace {

constexpr float kMainDepth = -20000000.0f;

uint64_t ProgramKey(uint32_t state) { return rstate::Key(console::ToAddr(ScreenPassProgram()), state); }

float FloatAt(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

int32_t IntAt(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

float Cap(float v, float limit) { return v > limit ? limit : v; }

// RGBAQ with Q 1.0.
uint64_t Rgbaq(uint32_t rgba) { return uint64_t{rgba} | uint64_t{0x3F800000} << 32; }
uint32_t Rgba(const uint8_t* c) { return c[0] | uint32_t{c[1]} << 8 | uint32_t{c[2]} << 16 | uint32_t{c[3]} << 24; }

// The registers every screen-work pass starts from.
void ScreenWorkRegisters(uint32_t* regs, uint64_t rgbaq) {
  if (!regs) return;
  WriteAd(regs, gs::RGBAQ, rgbaq);
  WriteAd(regs + 4, gs::XYOFFSET_1, XyOffsetRegister(kOrigin, kOrigin));
  WriteAd(regs + 8, gs::SCISSOR_1, ScissorRegister(0, kDrawWidth - 1, 0, kDrawHeight - 1));
  WriteAd(regs + 12, gs::TEXFLUSH, 0);
}

ScreenBuffer DrawBuffer(const RenderFrame& frame) { return ScreenBuffer{kDrawWidth, kDrawHeight, frame.drawBuffer / 2048}; }

// A CNT tag and the five quadwords of a host-to-local transfer of w x h
// 32-bit pixels to block dbp, then a REF tag of the image's quadwords.
uint32_t* ImageTransfer(uint32_t* q, uint32_t dbp, uint32_t w, uint32_t h, const void* image) {
  const uint32_t qwords = w * h / 4;
  WriteTag(q, kCnt, 5, 0, 0, 0);
  WriteGifTag(q + 4, 3, false, 0, false, 1, gs::kGifAd);
  WriteAd(q + 8, gs::BITBLTBUF, uint64_t{dbp & 0x3FFF} << 32 | uint64_t{1} << 48);
  WriteAd(q + 12, gs::TRXREG, uint64_t{w} | uint64_t{h} << 32);
  WriteAd(q + 16, gs::TRXDIR, 0);
  WriteGifTag(q + 20, qwords, true, 0, false, 0, 0);
  q[21] |= 2u << 26;  // FLG IMAGE
  WriteTag(q + 24, kRef, qwords, console::ToAddr(image), 0, 0);
  return q + 28;
}

}  // namespace

// ---------------------------------------------------------------------------
// NoisePass

NoisePass::NoisePass() : ScreenPass(1, rstate::Key(0, 0x64), kMainDepth) {
  noise_ = static_cast<uint32_t*>(AllocRender((kNoiseWords + kClutWords) * 4, 16, vrk::kMemVrkRender));
  if (!noise_) return;
  uint32_t x = 1;  // the C library's generator from its initial seed
  auto next = [&x] {
    x = x * 1103515245u + 12345u;
    return x & 0x7FFFFFFFu;
  };
  for (uint32_t i = 0; i < kNoiseWords; ++i) {
    const uint32_t r1 = next(), r2 = next();
    noise_[i] = ((r1 >> 8) & 0xFFFF) << 16 | ((r2 >> 8) & 0xFFFF);
  }
  for (uint32_t i = 0; i < kClutWords; ++i) noise_[kNoiseWords + i] = i << 24 | 0xFFFFFF;
}

NoisePass::~NoisePass() { FreeRender(noise_); }

void NoisePass::ResetSettings() {
  std::memset(colour_, 0, sizeof colour_);
  opacity_ = window_ = 0;
}

void NoisePass::Configure(const uint8_t* block, float w) {
  used_ = true;
  opacity_ += static_cast<int32_t>(static_cast<float>(IntAt(block + 8)) * w);
  window_ += static_cast<int32_t>(static_cast<float>(IntAt(block + 16)) * w);
  AddHalfColour(colour_, block + 4, static_cast<int32_t>(w * 128.0f));
  total_ += w;
}

bool NoisePass::Complete() {
  if (opacity_ > 255) opacity_ = 255;
  if (opacity_ < 0) opacity_ = 0;
  if (total_ < 1.0f) {
    window_ += static_cast<int32_t>((1.0f - total_) * 64.0f);
    const uint8_t grey[4] = {0x80, 0x80, 0x80, 0x80};
    AddHalfColour(colour_, grey, static_cast<int32_t>((1.0f - total_) * 256.0f));
  }
  return noise_ != nullptr;
}

void NoisePass::Upload(RenderFrame& frame, float) {
  if (!noise_) return;
  uint32_t* q = frame.AllocQwords(14);
  if (!q) return;
  const uint32_t block = Page() * 32;
  q = ImageTransfer(q, block, 32, 32, noise_);
  ImageTransfer(q, block + 16, 16, 16, noise_ + kNoiseWords);
}

uint32_t NoisePass::EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t* regs, uint32_t, uint32_t) {
  const uint32_t block = Page() * 32;
  if (regs) {
    const uint32_t alpha = static_cast<uint32_t>(opacity_ / 4);
    WriteAd(regs, gs::RGBAQ, Rgba(colour_) | alpha << 24);
    WriteAd(regs + 4, gs::PRIM, 0x156);
    const uint64_t tex0 = uint64_t{block} | uint64_t{1} << 14 | uint64_t{gs::PSMT8} << 20 | uint64_t{6} << 26 |
                          uint64_t{6} << 30 | uint64_t{1} << 34 | uint64_t{block + 16} << 37 | uint64_t{1} << 61;
    WriteAd(regs + 8, gs::TEX0_1, tex0);
    WriteAd(regs + 12, gs::TEX1_1, 0x221);
  }
  uint32_t* q = frame.AllocQwords(142);
  if (!q || !noise_) return patchSlot;
  WriteTag(q, kNext, 141, 0, VifCode(kVifNop), VifCode(kVifDirect, 0, 141));
  WriteGifTag(q + 4, 70, true, 0, false, 4, 0x4343);
  q[5] |= 1u << 26;  // FLG REGLIST
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(noise_);
  uint64_t* out = reinterpret_cast<uint64_t*>(q + 8);
  uint32_t at = readOffset_;
  const uint32_t window = static_cast<uint32_t>(window_ < 0 ? 0 : window_);
  for (uint32_t i = 0; i < 7; ++i) {
    for (uint32_t j = 0; j < 10; ++j, at = (at + 5) & 1023) {
      const uint32_t u0 = bytes[at], v0 = bytes[(at + 1) & 1023];
      const uint32_t x0 = 1792 * 16 + 819 * j, y0 = 1824 * 16 + 1024 * i;
      *out++ = uint64_t{(u0 * 16) & 0x3FFF} | uint64_t{(v0 * 16) & 0x3FFF} << 16;
      *out++ = uint64_t{x0} | uint64_t{y0} << 16;
      *out++ = uint64_t{((u0 + window) * 16) & 0x3FFF} | uint64_t{((v0 + window) * 16) & 0x3FFF} << 16;
      *out++ = uint64_t{x0 + 819} | uint64_t{y0 + 1024} << 16;
    }
  }
  readOffset_ = (readOffset_ + 7) & 1023;
  if (patchSlot) *console::FromAddr<uint32_t>(patchSlot) = RenderFrame::AddrOf(q) & kAddrMask;
  return RenderFrame::AddrOf(q + 1);
}

// ---------------------------------------------------------------------------
// ColourGradePass

namespace {

constexpr uint32_t kFullTables = 0, kCopyTables = 9, kDepthTable = 18;
constexpr uint32_t kCopyClut = 12, kDepthClut = 24;  // blocks within page P
constexpr uint64_t kAlphaMaskBits = uint64_t{0xFF000000} << 32;
constexpr uint64_t kColourMaskBits = uint64_t{0x00FFFFFF} << 32;

// Scales (first) or adds (later) a group of tables by w256.
void Accumulate(uint8_t* dest, const uint8_t* src, uint32_t bytes, uint32_t w256, bool* used, uint32_t* sum) {
  if (*used) AddScaledTables(dest, src, w256, bytes);
  else ScaleTables(dest, src, w256, bytes);
  *used = true;
  *sum += w256;
}

// Identity on the diagonal tables of a matrix for the missing weight.
void FillDiagonal(uint8_t* matrix, uint32_t sum) {
  if (sum >= 256) return;
  for (uint32_t t : {0u, 4u, 8u}) AddRamp(matrix + 256 * t, 256 - sum, 0, 1);
}

}  // namespace

ColourGradePass::ColourGradePass() : ScreenPass(57, ProgramKey(0x800000), kMainDepth) {}

void ColourGradePass::ResetSettings() {
  fullSum_ = copySum_ = depthSum_ = 0;
  fullUsed_ = copyUsed_ = depthUsed_ = false;
  blur_ = strength_ = 0.0f;
  std::memset(colour_, 0, sizeof colour_);
}

void ColourGradePass::Configure(const uint8_t* block, float w) {
  const uint32_t w256 = Weight256(w);
  used_ = true;
  Accumulate(tables_ + 256 * kCopyTables, block + 256 * kCopyTables, 9 * 256, w256, &copyUsed_, &copySum_);
  strength_ += FloatAt(block + 4868) * w;
  blur_ += FloatAt(block + 4864) * w;
  AddHalfColour(colour_, block + 4872, static_cast<int32_t>(w256 / 2));
  if (block[4877]) Accumulate(tables_, block, 9 * 256, w256, &fullUsed_, &fullSum_);
  if (block[4876])
    Accumulate(tables_ + 256 * kDepthTable, block + 256 * kDepthTable, 256, w256, &depthUsed_, &depthSum_);
  total_ += w;
}

bool ColourGradePass::Complete() {
  if (depthUsed_ && depthSum_ < 256) AddRamp(tables_ + 256 * kDepthTable, 256 - depthSum_, 255, 0);
  if (fullUsed_) FillDiagonal(tables_, fullSum_);
  FillDiagonal(tables_ + 256 * kCopyTables, copySum_);
  if (copySum_ < 256) {
    const uint8_t grey[4] = {0x80, 0x80, 0x80, 0x80};
    AddHalfColour(colour_, grey, static_cast<int32_t>(256 - copySum_));
  }
  blur_ = Cap(blur_, 4.0f);
  strength_ = Cap(strength_, 1.0f);
  return true;
}

void ColourGradePass::Upload(RenderFrame& frame, float) {
  const uint32_t base = Page() * 32;
  if (depthUsed_) {
    // The depth table as CLUT alphas, reversed: depth byte b gives the
    // strength table[255 - b].
    uint8_t alphaTables[768] = {};
    uint32_t* q = frame.AllocQwords(70);
    if (!q) return;
    uint8_t alpha[256];
    for (uint32_t i = 0; i < 256; ++i) alpha[i] = tables_[256 * kDepthTable + 255 - i];
    UploadColourClut(alphaTables, q, 0, base + kDepthClut);
    uint32_t* entries = q + 24;
    for (uint32_t p = 0; p < 256; ++p) entries[p] = uint32_t{alpha[(p & 0xE7) | ((p & 8) << 1) | ((p & 16) >> 1)]} << 24;
  }
  const uint32_t groups = fullUsed_ ? 2 : 1;
  uint32_t* q = frame.AllocQwords(groups * 3 * 70);
  if (!q) return;
  if (fullUsed_)
    for (uint32_t k = 0; k < 3; ++k) q = UploadColourClut(tables_ + 768 * k, q, 0, base + 4 * k);
  const uint8_t copyAlpha = depthUsed_ ? tables_[256 * kDepthTable] : 255;
  for (uint32_t k = 0; k < 3; ++k)
    q = UploadColourClut(tables_ + 256 * kCopyTables + 768 * k, q, copyAlpha, base + kCopyClut + 4 * k);
}

// The matrix of tables 0-8 over the draw buffer, a 128-pixel slice at a
// time through buffer B.
void ColourGradePass::FullResolutionMatrix(RenderFrame& frame) {
  const uint32_t p = Page(), drawPage = frame.drawBuffer / 2048, b = p + 29;
  const RegisterWrite first[3] = {{gs::TEX1_1, 0x201}, {gs::ALPHA_1, 0}, {gs::TEXFLUSH, 0}};
  const RegisterWrite add[1] = {{gs::ALPHA_1, AlphaFix(0x68, 0x80)}};
  const RegisterWrite copyBack[2] = {{gs::ALPHA_1, 0}, {gs::TEXFLUSH, 0}};
  for (uint32_t slice = 0; slice < 4; ++slice) {
    for (uint32_t channel = 0; channel < 3; ++channel) {
      for (uint32_t i = 0; i < 28; ++i) {
        const uint32_t source = drawPage + (i / 2) * 8 + 2 * slice + (i % 2);
        const uint32_t n = i > 0 ? 0 : channel == 0 ? 3 : channel == 1 ? 1 : 0;
        LookupBatch(frame, channel, uint64_t{b + i} | uint64_t{1} << 16 | kAlphaMaskBits,
                    LookupTex0(source, p * 32 + 4 * channel), 0, n, channel == 0 ? first : add);
      }
    }
    const uint64_t frame1 = uint64_t{drawPage + 2 * slice} | uint64_t{8} << 16;
    const uint64_t tex0 = uint64_t{b * 32} | uint64_t{2} << 14 | uint64_t{7} << 26 | uint64_t{9} << 30 | uint64_t{1} << 34;
    const CopyGeometry g{static_cast<float>(kOrigin), static_cast<float>(kOrigin), 32.0f, 448.0f,
                         0.5f, 0.5f, 32.0f, 448.0f};
    CopyBatch(frame, frame1, tex0, RegionClamp(128, 448), g, 4, 2, copyBack);
  }
}

// Levels of halving of B with their own blur, added back up with the last
// level's fraction.
void ColourGradePass::LevelChain(RenderFrame& frame) {
  const int32_t a = static_cast<int32_t>(blur_ * 256.0f);
  if (a <= 0) return;
  const int32_t n = (a + 255) / 256;
  const uint32_t fraction = static_cast<uint32_t>(a - 256 * (n - 1));
  const uint32_t p = Page();
  const ScreenBuffer levels[5] = {{256, 224, p + 29, 4}, {128, 112, p + 1, 4}, {64, 56, p + 3, 4},
                                  {32, 28, p + 4, 4}, {16, 14, p + 8, 4}};
  const RegisterWrite halve[3] = {{gs::ALPHA_1, AlphaFix(0xA8, 0x80)}, {gs::TEX1_1, 0x261}, {gs::TEXFLUSH, 0}};
  const RegisterWrite spread[2] = {{gs::ALPHA_1, AlphaFix(0x64, 96)}, {gs::TEXFLUSH, 0}};
  for (int32_t i = 1; i <= n; ++i) {
    ScreenBlit(levels[i], levels[i - 1], frame, 3, halve, nullptr, -1.5f, -1.5f);
    ScreenBlit(levels[i], levels[i], frame, 2, spread, nullptr, 1.8333f, 0.0f);
    ScreenBlit(levels[i], levels[i], frame, 1, spread + 1, nullptr, 0.0f, 1.8333f);
  }
  for (int32_t i = n; i >= 1; --i) {
    const uint32_t weight = i == n ? fraction : 256;
    const RegisterWrite up[2] = {{gs::ALPHA_1, AlphaFix(0x64, weight / 2)}, {gs::TEXFLUSH, 0}};
    ScreenBlit(levels[i - 1], levels[i], frame, 2, up, nullptr, -0.25f, -0.25f);
  }
}

// B's alpha from the depth: the Z buffer reduced into A (as 32-bit depth),
// then each of A's pages looked up through the reversed depth table.
void ColourGradePass::DepthLookup(RenderFrame& frame) {
  PS2RenderDevice* device = GetRenderDevice();
  const uint32_t zPage = device ? static_cast<uint32_t>(device->GetPassZbufRegister() & 0x1FF) : 0;
  const uint32_t p = Page(), a = p + 1, b = p + 29;
  const ScreenBuffer z{512, 448, zPage};
  const RegisterWrite point[2] = {{gs::TEX1_1, 0x201}, {gs::ALPHA_1, 0}};
  const CopyGeometry g{static_cast<float>(kOrigin), static_cast<float>(kOrigin), 32.0f, 224.0f,
                       64.5f + 0.5f, 32.5f + 0.5f, 64.0f, 448.0f};
  CopyBatch(frame, uint64_t{a} | uint64_t{4} << 16 | uint64_t{gs::PSMZ32} << 24,
            MarginTex0(z) | uint64_t{gs::PSMZ32} << 20, MarginClamp(z), g, 8, 2, point);
  const RegisterWrite depthTest[2] = {{gs::TEST_1, 0x70000}, {gs::TEXFLUSH, 0}};
  for (uint32_t i = 0; i < 28; ++i) {
    LookupBatch(frame, kDepthLookup, uint64_t{b + i} | uint64_t{1} << 16 | kColourMaskBits,
                LookupTex0(a + i, p * 32 + kDepthClut), uint64_t{a + i} | uint64_t{1} << 24 | uint64_t{1} << 32,
                i == 0 ? 2 : 0, depthTest);
  }
}

uint32_t ColourGradePass::EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t* regs, uint32_t, uint32_t) {
  if (regs) {
    WriteAd(regs, gs::RGBAQ, 0x80808080);
    WriteAd(regs + 4, gs::ZBUF_1, 0x101000000ull);
    WriteAd(regs + 8, gs::TEST_1, 0x30000);
    WriteAd(regs + 12, gs::XYOFFSET_1, XyOffsetRegister(kOrigin, kOrigin));
    WriteAd(regs + 16, gs::SCISSOR_1, ScissorRegister(0, kDrawWidth - 1, 0, kDrawHeight - 1));
    WriteAd(regs + 20, gs::TEXFLUSH, 0);
  }
  const uint32_t p = Page();
  const ScreenBuffer draw = DrawBuffer(frame);
  uint32_t* tag = OpenPacket(frame, patchSlot);
  BeginScreenWork(frame);
  ScreenBuffer a{256, 224, p + 1, 4};
  if (strength_ > 0.0f) {
    const RegisterWrite reduce[2] = {{gs::TEX1_1, 0x261}, {gs::ALPHA_1, 0}};
    ScreenBlit(a, draw, frame, 2, reduce, nullptr, 0.5f, 0.5f);
  }
  if (fullUsed_) FullResolutionMatrix(frame);
  if (strength_ > 0.0f) {
    ChannelLookup(a, frame, p * 32 + kCopyClut, p + 29);
    LevelChain(frame);
    if (depthUsed_) DepthLookup(frame);
    const RegisterWrite over[5] = {
        {gs::TEX1_1, 0x261},
        {gs::ALPHA_1, 0x44},
        {gs::TEST_1, 0x30000},
        {gs::RGBAQ, (Rgba(colour_) & 0xFFFFFF) | static_cast<uint32_t>(strength_ * 64.0f) << 24},
        {gs::TEXFLUSH, 0}};
    const uint64_t tex0 = uint64_t{((p + 29) * 32) & 0x3FFF} | uint64_t{4} << 14 | uint64_t{8} << 26 |
                          uint64_t{8} << 30 | uint64_t{1} << 34;
    const CopyGeometry g{static_cast<float>(kOrigin), static_cast<float>(kOrigin), 64.0f, 448.0f,
                         0.25f, 0.25f, 32.0f, 224.0f};
    CopyBatch(frame, FrameRegister(draw) | kAlphaMaskBits, tex0, RegionClamp(256, 224), g, 8, 5, over);
  }
  EndScreenWork(frame);
  const uint32_t slot = ClosePacket(frame, tag);
  TexturePageCache::FlushPending();
  return slot ? slot : patchSlot;
}

// ---------------------------------------------------------------------------
// BloomPass

BloomPass::BloomPass() : ScreenPass(57, ProgramKey(0x800430), kMainDepth) {}

void BloomPass::ResetSettings() {
  tableSum_ = 0;
  tablesUsed_ = false;
  blur_ = intensity_ = 0.0f;
}

void BloomPass::Configure(const uint8_t* block, float w) {
  if (block[7192 - fsfx::kBloom]) {
    const uint32_t w256 = Weight256(w);
    if (tablesUsed_) AddScaledTables(tables_, block, w256, kTableBytes);
    else ScaleTables(tables_, block, w256, kTableBytes);
    tableSum_ += w256;
    tablesUsed_ = true;
  }
  used_ = true;
  intensity_ += FloatAt(block + 7188 - fsfx::kBloom) * w;
  total_ += w;
  blur_ += FloatAt(block + 7184 - fsfx::kBloom) * w;
}

bool BloomPass::Complete() {
  if (tablesUsed_ && tableSum_ < 256)
    for (uint32_t t : {0u, 4u, 8u}) AddRamp(tables_ + 256 * t, 256 - tableSum_, 0, 1);
  blur_ = Cap(blur_, 4.0f);
  intensity_ = Cap(intensity_, 2.0f);
  return true;
}

void BloomPass::Upload(RenderFrame& frame, float) {
  if (!tablesUsed_) return;
  uint32_t* q = frame.AllocQwords(3 * 70);
  if (!q) return;
  for (uint32_t k = 0; k < 3; ++k) q = UploadColourClut(tables_ + 768 * k, q, 0, Page() * 32 + 4 * k);
}

uint32_t BloomPass::EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t* regs, uint32_t, uint32_t) {
  ScreenWorkRegisters(regs, 0x80808080);
  const uint32_t p = Page();
  uint32_t* tag = OpenPacket(frame, patchSlot);
  BeginScreenWork(frame);
  const ScreenBuffer draw = DrawBuffer(frame);
  ScreenBuffer a{256, 224, p + 1};
  const RegisterWrite reduce[2] = {{gs::TEX1_1, 0x261}, {gs::ALPHA_1, 0x2A}};
  ScreenBlit(a, draw, frame, 2, reduce, nullptr, 0.5f, 0.5f);
  uint32_t work = p + 29;
  if (tablesUsed_) {
    ChannelLookup(a, frame, p * 32, p + 29);
    work = p + 1;
  }
  BlurChain(a, frame, work, blur_);
  const uint32_t fix = intensity_ * 128.0f >= 255.0f ? 255 : static_cast<uint32_t>(intensity_ * 128.0f);
  const RegisterWrite add[2] = {{gs::ALPHA_1, AlphaFix(0x68, fix)}, {gs::TEXFLUSH, 0}};
  ScreenBlit(draw, a, frame, 2, add, nullptr, -0.25f, -0.25f);
  EndScreenWork(frame);
  const uint32_t slot = ClosePacket(frame, tag);
  if (tablesUsed_) TexturePageCache::FlushPending();
  return slot ? slot : patchSlot;
}

// ---------------------------------------------------------------------------
// FeedbackPass

FeedbackPass::FeedbackPass() : ScreenPass(42, ProgramKey(0x800430), kMainDepth) {}

void FeedbackPass::ResetSettings() {
  std::memset(values_, 0, sizeof values_);
  std::memset(colour_, 0, sizeof colour_);
}

void FeedbackPass::Configure(const uint8_t* block, float w) {
  used_ = true;
  for (int i = 0; i < kValues; ++i) values_[i] += FloatAt(block + 4 + 4 * i) * w;
  AddHalfColour(colour_, block + 32, static_cast<int32_t>(Weight256(w) / 2));
  total_ += w;
}

bool FeedbackPass::Complete() {
  if (total_ < 1.0f) {
    const float m = 1.0f - total_;
    values_[kRemaining] += m;
    values_[kScaleX] += m;
    values_[kScaleY] += m;
    const uint8_t full[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    AddHalfColour(colour_, full, static_cast<int32_t>(m * 128.0f));
  }
  values_[kStrength] = Cap(values_[kStrength], 1.0f);
  values_[kRemaining] = Cap(values_[kRemaining], 1.0f);
  values_[kBlur] = Cap(values_[kBlur], 4.0f);
  return true;
}

uint32_t FeedbackPass::EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t* regs, uint32_t, uint32_t) {
  ScreenWorkRegisters(regs, Rgbaq(0x80808080));
  const uint32_t p = Page();
  uint32_t* tag = OpenPacket(frame, patchSlot);
  BeginScreenWork(frame);
  const bool pal = frame.setup && frame.setup->pal;
  const float h = pal ? 512.0f : 448.0f;
  ScreenBuffer a{256, 224, p};
  const ScreenBuffer shown{512, pal ? 512u : 448u, frame.displayBuffer / 2048};
  const double pi = 3.14159265358979323846;
  const float ca = static_cast<float>(std::cos(values_[kAngleA] * pi));
  const float sa = static_cast<float>(std::sin(values_[kAngleA] * pi));
  const float cb = static_cast<float>(std::cos(values_[kAngleB] * pi));
  const float sb = static_cast<float>(std::sin(values_[kAngleB] * pi));
  const float sx = values_[kScaleX], sy = values_[kScaleY];
  float c[6];
  c[2] = ca / sx;
  c[4] = -0.75f * sa / sx;
  c[3] = (4.0f / 3.0f) * sb / sy;
  c[5] = cb / sy;
  c[0] = 0.50097656f - (0.5f * ca / sx - 0.375f * sa / sx);
  c[1] = 0.5f + (h - 224.0f) / (450.0f * h) - (0.5f * cb / sy + (2.0f / 3.0f) * sb / sy);
  AffineBlit(a, shown, frame, c, 8, 0, nullptr);
  BlurChain(a, frame, p + 28, values_[kBlur]);
  const int32_t scale = static_cast<int32_t>(values_[kStrength] * 256.0f);
  uint8_t tint[4] = {};
  const uint8_t colour[4] = {colour_[0], colour_[1], colour_[2], 0};
  AddHalfColour(tint, colour, scale);
  const RegisterWrite over[3] = {{gs::RGBAQ, Rgbaq(Rgba(tint))},
                                 {gs::ALPHA_1, AlphaFix(0x29, static_cast<uint32_t>(values_[kRemaining] * 128.0f))},
                                 {gs::TEXFLUSH, 0}};
  ScreenBlit(DrawBuffer(frame), a, frame, 3, over, nullptr, -0.25f, -0.25f);
  EndScreenWork(frame);
  const uint32_t slot = ClosePacket(frame, tag);
  return slot ? slot : patchSlot;
}

// ---------------------------------------------------------------------------
// The mesh-carrying passes.

void PassMeshList::Add(uint32_t first, uint32_t start, uint32_t tailSlot, RenderState* state, uint64_t key) {
  key |= rstate::kColourMasked | rstate::kZMasked;
  start &= kAddrMask;
  for (uint32_t i = first; i < count_; ++i) {
    if (entries_[i].state != state) continue;
    RenderQueueEntry* e = &entries_[i];
    for (;;) {
      if (e->key == key) {
        if (!start) return;
        if (!e->start) e->start = start;
        else *console::FromAddr<uint32_t>(e->tailSlot) = start;
        e->tailSlot = tailSlot;
        return;
      }
      if (!e->next) break;
      e = &entries_[e->next - 1];
    }
    if (spareTop_ <= count_) return;  // full: the mesh is not drawn again
    --spareTop_;
    entries_[spareTop_] = RenderQueueEntry{key, start, tailSlot, state, 0.0f, 0, 0};
    e->next = spareTop_ + 1;
    return;
  }
  if (count_ >= spareTop_) return;
  entries_[count_++] = RenderQueueEntry{key, start, tailSlot, state, 0.0f, 0, 0};
}

namespace {

constexpr uint32_t kMeshState = 0x530;
constexpr uint32_t kScreenWorkPages = 36;

// A sprite over the draw buffer that writes alpha 0 (the key masks colour).
uint32_t LinkAlphaClear(RenderFrame& frame, uint32_t patchSlot) {
  uint32_t* q = frame.AllocQwords(5);
  if (!q) return patchSlot;
  WriteTag(q, kNext, 4, 0, VifCode(kVifFlush), VifCode(kVifDirect, 0, 4));
  WriteGifTag(q + 4, 1, true, 0x106, true, 3, uint64_t{gs::XYZF2} << 8 | uint64_t{gs::XYZF2} << 4 | gs::RGBAQ);
  std::memset(q + 8, 0, 48);
  q[12] = 1792 * 16, q[13] = 1824 * 16;
  q[16] = 2304 * 16, q[17] = 2272 * 16;
  if (patchSlot) *console::FromAddr<uint32_t>(patchSlot) = RenderFrame::AddrOf(q) & kAddrMask;
  return RenderFrame::AddrOf(q + 1);
}

// The full-screen pass program made current and the pages of the screen
// work reserved (waiting for the uploads when that flushed them).
uint32_t PrepareScreenWork(RenderFrame& frame, uint32_t* slot) {
  if (GetVu1ChainHooks().select)
    *slot = GetVu1ChainHooks().select(frame, console::ToAddr(ScreenPassProgram()), *slot);
  int flushed = 0;
  const uint32_t first = TexturePageCache::ReservePages(kScreenWorkPages, &flushed);
  if (flushed) *slot = RenderQueue::LinkSyncBlock(frame, *slot);
  return first;
}

// The registers of the half-size copy that opens the screen work.
void ReduceDrawBuffer(RenderFrame& frame, const ScreenBuffer& a, uint64_t alpha, uint64_t rgbaq) {
  const RegisterWrite reduce[6] = {{gs::TEX1_1, 0x261},
                                   {gs::ALPHA_1, alpha},
                                   {gs::RGBAQ, rgbaq},
                                   {gs::XYOFFSET_1, XyOffsetRegister(kOrigin, kOrigin)},
                                   {gs::TEST_1, 0x30000},
                                   {gs::TEXFLUSH, 0}};
  ScreenBlit(a, DrawBuffer(frame), frame, 6, reduce, nullptr, 0.5f, 0.5f);
}

uint32_t IntensityFix(float intensity) {
  return intensity * 128.0f >= 255.0f ? 255 : static_cast<uint32_t>(intensity * 128.0f);
}

}  // namespace

// ---------------------------------------------------------------------------
// GlowPass

GlowPass::GlowPass() : ScreenPass(0, rstate::Key(0, 0x800530), kMainDepth) {}

void GlowPass::ResetFrame() {
  groupCount_ = 0;
  groupOpen_ = false;
  meshes_.Reset();
}

void GlowPass::BeginPass(uint32_t viewBlock) {
  ScreenPass::BeginPass();
  groupOpen_ = groupCount_ < kMaxGroups;
  if (groupOpen_) groups_[groupCount_] = Group{viewBlock, meshes_.Count(), meshes_.Count()};
}

void GlowPass::ResetSettings() { blur_ = intensity_ = 0.0f; }

void GlowPass::AddMesh(uint32_t start, uint32_t tailSlot, RenderState* state, uint64_t key) {
  if (!groupOpen_) return;
  meshes_.Add(groups_[groupCount_].first, start, tailSlot, state, key);
}

void GlowPass::Configure(const uint8_t* block, float w) {
  used_ = true;
  blur_ += FloatAt(block + 4) * w;
  intensity_ += FloatAt(block + 8) * w;
  total_ += w;
}

void GlowPass::Flush(RenderFrame& frame) {
  if (groupOpen_ && meshes_.Count() > groups_[groupCount_].first) {
    groups_[groupCount_].end = meshes_.Count();
    ++groupCount_;
  }
  groupOpen_ = false;
  ScreenPass::Flush(frame);
}

bool GlowPass::Complete() {
  blur_ = Cap(blur_, 4.0f);
  intensity_ = Cap(intensity_, 2.0f);
  return groupCount_ > 0;
}

uint32_t GlowPass::EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t*, uint32_t, uint32_t) {
  uint32_t slot = LinkAlphaClear(frame, patchSlot);
  for (uint32_t g = 0; g < groupCount_; ++g) {
    // The group's view constants back in VU1 memory, then its meshes.
    uint32_t* q = frame.AllocQwords(3);
    if (!q) return slot;
    WriteTag(q, kCnt, 0, 0, VifCode(kVifNop), VifCode(kVifFlushe));
    WriteTag(q + 4, kRef, 17, groups_[g].viewBlock, VifCode(kVifStcycl, 0, 0x0101),
             VifCode(kVifUnpack | 0xC, 17, 1007));
    WriteTag(q + 8, kNext, 0, 0, VifCode(kVifNop), VifCode(kVifNop));
    *console::FromAddr<uint32_t>(slot) = RenderFrame::AddrOf(q) & kAddrMask;
    slot = RenderQueue::EmitList(frame, meshes_.Entries(), groups_[g].first, groups_[g].end, kMeshState,
                                 RenderFrame::AddrOf(q + 9));
  }
  const uint32_t first = PrepareScreenWork(frame, &slot);
  uint32_t* tag = OpenPacket(frame, slot);
  BeginScreenWork(frame);
  ScreenBuffer a{256, 224, first};
  ReduceDrawBuffer(frame, a, 0x88, 0x80808080);
  BlurChain(a, frame, first + 28, blur_);
  const RegisterWrite add[2] = {{gs::ALPHA_1, AlphaFix(0x68, IntensityFix(intensity_))}, {gs::TEXFLUSH, 0}};
  ScreenBlit(DrawBuffer(frame), a, frame, 2, add, nullptr, -0.25f, -0.25f);
  EndScreenWork(frame);
  const uint32_t closed = ClosePacket(frame, tag);
  return closed ? closed : slot;
}

// ---------------------------------------------------------------------------
// HazePass

HazePass::HazePass() : ScreenPass(0, rstate::Key(0, 0x800530), 12500000.0f) {}

void HazePass::Advance(float dt) {
  const float p = phase_ + dt * rateInUse_;
  phase_ = p - std::floor(p);
}

void HazePass::BeginPass() {
  ScreenPass::BeginPass();
  meshes_.Reset();
}

void HazePass::ResetSettings() {
  amplitude_ = blur_ = rate_ = 0.0f;
  std::memset(colour_, 0, sizeof colour_);
}

void HazePass::AddMesh(uint32_t start, uint32_t tailSlot, RenderState* state, uint64_t key) {
  meshes_.Add(0, start, tailSlot, state, key);
}

void HazePass::Configure(const uint8_t* block, float w) {
  total_ += w;
  amplitude_ += FloatAt(block + 8) * w;
  blur_ += FloatAt(block + 4) * w;
  rate_ += FloatAt(block + 12) * w;
  AddHalfColour(colour_, block + 16, static_cast<int32_t>(Weight256(w) / 2));
  used_ = true;
}

bool HazePass::Complete() {
  if (meshes_.Count() == 0) return false;
  if (total_ < 1.0f) {
    const uint8_t full[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    AddHalfColour(colour_, full, static_cast<int32_t>((1.0f - total_) * 128.0f));
  }
  blur_ = Cap(blur_, 4.0f);
  amplitude_ = Cap(amplitude_, 0.1f);
  rate_ = Cap(rate_, 1.0f);
  rateInUse_ = rate_;
  return true;
}

uint32_t HazePass::EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t*, uint32_t, uint32_t) {
  uint32_t slot = LinkAlphaClear(frame, patchSlot);
  slot = RenderQueue::EmitList(frame, meshes_.Entries(), 0, meshes_.Count(), kMeshState, slot);
  const uint32_t first = PrepareScreenWork(frame, &slot);
  uint32_t* tag = OpenPacket(frame, slot);
  BeginScreenWork(frame);
  ScreenBuffer a{256, 224, first};
  ReduceDrawBuffer(frame, a, 0x2A, Rgbaq(0x80808080));
  BlurChain(a, frame, first + 28, blur_);

  uint32_t* q = frame.AllocQwords(961);
  if (q) {
    q[0] = q[1] = VifCode(kVifNop);
    q[2] = VifCode(kVifFlush);
    q[3] = VifCode(kVifDirect, 0, 960);
    WriteGifTag(q + 4, 6, true, 0, false, 1, gs::kGifAd);
    const uint64_t tex0 = uint64_t{(first * 32) & 0x3FFF} | uint64_t{4} << 14 | uint64_t{8} << 26 |
                          uint64_t{8} << 30 | uint64_t{1} << 34;
    const uint8_t colour[4] = {colour_[0], colour_[1], colour_[2], 0x80};
    WriteAd(q + 8, gs::FRAME_1, FrameRegister(DrawBuffer(frame)));
    WriteAd(q + 12, gs::TEX0_1, tex0);
    WriteAd(q + 16, gs::CLAMP_1, RegionClamp(256, 224));
    WriteAd(q + 20, gs::ALPHA_1, 0x54);
    WriteAd(q + 24, gs::TEXFLUSH, 0);
    WriteAd(q + 28, gs::RGBAQ, Rgbaq(Rgba(colour)));
    WriteGifTag(q + 32, 238, true, 0x54, true, 4, 0x4242);
    uint32_t* v = q + 36;
    const double twoPiPhase = 2.0 * 3.14159265358979323846 * phase_;
    auto put = [&v](float s, float t, uint32_t x, uint32_t y, bool noKick) {
      const float st[3] = {s, t, 1.0f};
      std::memcpy(v, st, 12);
      v[3] = 0;
      v[4] = (kOrigin + x) * 16, v[5] = (kOrigin + y) * 16, v[6] = 0, v[7] = noKick ? 1u << 15 : 0;
      v += 8;
    };
    for (uint32_t row = 0; row < 14; ++row) {
      for (uint32_t col = 0; col < 17; ++col) {
        const uint32_t x = 32 * col, y = 32 * row;
        const float s = static_cast<float>(x) / 512.0f, t = static_cast<float>(y) / 512.0f;
        const float waveT = amplitude_ * static_cast<float>(std::sin(twoPiPhase + 5.0 * s));
        const float upperS = s + amplitude_ * static_cast<float>(std::sin(twoPiPhase + 8.0 * t));
        const float lowerS = s + amplitude_ * static_cast<float>(std::sin(twoPiPhase + 8.0 * (t + 0.0625)));
        put(upperS, t + waveT, x, y, col == 0);
        put(lowerS, t + 0.0625f + waveT, x, y + 32, col == 0);
      }
    }
  }
  EndScreenWork(frame);
  const uint32_t closed = ClosePacket(frame, tag);
  return closed ? closed : slot;
}

// ---------------------------------------------------------------------------

void ScreenPasses::BeginPass(uint32_t viewBlock) {
  haze.BeginPass();
  grade.BeginPass();
  glow.BeginPass(viewBlock);
  noise.BeginPass();
  bloom.BeginPass();
  feedback.BeginPass();
}

void ScreenPasses::Flush(RenderFrame& frame) {
  haze.Flush(frame);
  grade.Flush(frame);
  glow.Flush(frame);
  bloom.Flush(frame);
  noise.Flush(frame);
  feedback.Flush(frame);
}

void ScreenPasses::BeginFrame(float dt) {
  haze.Advance(dt);
  glow.ResetFrame();
}

void ScreenPasses::ApplyRenderSettings(const uint8_t* block, float weight) {
  if (!block) return;
  if (block[fsfx::kNoise]) noise.Configure(block + fsfx::kNoise, weight);
  if (block[fsfx::kGradeEnable]) grade.Configure(block, weight);
  if (block[fsfx::kGlow]) glow.Configure(block + fsfx::kGlow, weight);
  if (block[fsfx::kBloomEnable]) bloom.Configure(block + fsfx::kBloom, weight);
  if (block[fsfx::kFeedback]) feedback.Configure(block + fsfx::kFeedback, weight);
}

void ScreenPasses::ApplyOverlaySettings(const uint8_t* overlay, float weight) {
  if (overlay && overlay[0]) haze.Configure(overlay, weight);
}
