#include "render/BuiltinPasses.h"

#include <cmath>
#include <cstring>

#include "console/core/Address.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"
#include "render/RenderDevice.h"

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

void ScreenPasses::BeginPass() {
  noise.BeginPass();
  bloom.BeginPass();
  feedback.BeginPass();
}

void ScreenPasses::Flush(RenderFrame& frame) {
  bloom.Flush(frame);
  noise.Flush(frame);
  feedback.Flush(frame);
}

void ScreenPasses::ApplyRenderSettings(const uint8_t* block, float weight) {
  if (!block) return;
  if (block[fsfx::kNoise]) noise.Configure(block + fsfx::kNoise, weight);
  if (block[fsfx::kBloomEnable]) bloom.Configure(block + fsfx::kBloom, weight);
  if (block[fsfx::kFeedback]) feedback.Configure(block + fsfx::kFeedback, weight);
}
