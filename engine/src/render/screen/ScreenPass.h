// Screen passes: render-state objects of the render device that, when the
// render queue reaches them, draw a sequence of GS operations over the whole
// draw buffer (scaled copies between screen-sized and half-sized buffers,
// blurs, colour lookups through CLUTs, composites back into the draw buffer).
// This file holds what they share: the settings life of a pass (Configure
// any number of times with a weight, BeginPass at every SetView, Flush at
// FlushDrawLists), the screen buffers in GS memory, the batches sent to the
// full-screen pass program on VU1 and the blit, blur and lookup helpers.
//
// Screen work runs with XYOFFSET_1 at (1000, 1000) pixels, so a destination
// pixel (x, y) has window coordinates (1000 + x, 1000 + y).
#pragma once
#include <cstdint>

#include "render/device/RenderFrame.h"
#include "render/device/RenderQueue.h"

// A 32-bit (PSMCT32) buffer in GS memory: its frame width is width / 64
// pages (at least 1).
struct ScreenBuffer {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t page = 0;  // first GS page (2048 words)
  uint32_t frameWidth = 0;  // pages per row when the buffer shares rows with others (0: width / 64)
  uint32_t FrameWidth() const { return frameWidth ? frameWidth : width / 64 ? width / 64 : 1; }
};

namespace screenwork {

inline constexpr uint32_t kOrigin = 1000;  // XYOFFSET_1 of screen work, in pixels
inline constexpr uint32_t kDrawWidth = 512, kDrawHeight = 448;

// Batch header modes of the full-screen pass program.
enum Mode : uint32_t { kByte0 = 0, kByte1 = 1, kByte2 = 2, kByte3 = 3, kScaledCopy = 4, kDepthLookup = 5, kAffineCopy = 6 };

// Quadwords of a batch in the program's input buffer.
inline constexpr uint32_t kHeaderQw = 0, kFrameQw = 1, kTexQw = 2, kThirdQw = 3, kGeometryQw = 4, kCountQw = 6,
                          kRegistersQw = 7;

// The A+D register list a helper carries before its primitives.
struct RegisterWrite {
  uint8_t reg;
  uint64_t value;
};

// FRAME_1 of a buffer: page, width / 64 pages (at least 1), PSMCT32, no mask.
uint64_t FrameRegister(const ScreenBuffer& b);
// TEX0_1 of a buffer read with the one-page margin (texel (0, 0) at texture
// coordinates (64, 32)): TBW = width / 64, PSMCT32, 512 x 512, RGBA.
uint64_t MarginTex0(const ScreenBuffer& b);
uint64_t MarginClamp(const ScreenBuffer& b);
// Region clamp 0..w-1 x 0..h-1.
uint64_t RegionClamp(uint32_t w, uint32_t h);
// TEX0_1 of one 32-bit page read as a 128 x 64 PSMT8 texture through the
// 32-bit CLUT at clutBlock (loaded).
uint64_t LookupTex0(uint32_t page, uint32_t clutBlock);
// The pieces of a batch: a scaled copy (mode 4, one row of k strips) with
// explicit registers, and a lookup (modes 0-3, 5); both end with MSCNT after
// the register list (n = 0: none).
struct CopyGeometry {
  float x, y, stripWidth, height;              // destination, screen-work pixels
  float u, v, stripTexWidth, stripTexHeight;   // source, texels
};
void CopyBatch(RenderFrame& frame, uint64_t frame1, uint64_t tex0, uint64_t clamp, const CopyGeometry& g, uint32_t k,
               uint32_t n, const RegisterWrite* registers);
void LookupBatch(RenderFrame& frame, uint32_t mode, uint64_t frame1, uint64_t tex0, uint64_t zbuf, uint32_t n,
                 const RegisterWrite* registers);
// XYOFFSET_1 and SCISSOR_1 values.
uint64_t XyOffsetRegister(uint32_t x, uint32_t y);
uint64_t ScissorRegister(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1);
// ALPHA_1 with the fixed factor FIX.
inline constexpr uint64_t AlphaFix(uint64_t alpha, uint32_t fix) { return alpha | uint64_t{fix & 0xFF} << 32; }

}  // namespace screenwork

// --- The helpers; each appends quadwords to the frame's DMA memory, so a
// pass's packet is contiguous from its tag to its end.

// The program's start batch: STCYCL, UNPACK of the six start quadwords, MSCAL
// 0, FLUSHE.
void BeginScreenWork(RenderFrame& frame);
// FLUSH and a DIRECT packet restoring XYOFFSET_1 and SCISSOR_1 to the
// current pass's images.
void EndScreenWork(RenderFrame& frame);
// A scaled copy of S into D (mode 4). rect (x, y, w, h) in D's pixels, or
// null for the whole of D; du, dv offset the source sampling.
void ScreenBlit(const ScreenBuffer& d, const ScreenBuffer& s, RenderFrame& frame, uint32_t n,
                const screenwork::RegisterWrite* registers, const uint32_t* rect, float du, float dv);
// A copy through an affine map (mode 6): destination fractions (x, y) sample
// the source at u = c0 + c2 x + c4 y, v = c1 + c3 x + c5 y (fractions of the
// source's size). sourceWidthPages is the source's frame width.
void AffineBlit(const ScreenBuffer& d, const ScreenBuffer& s, RenderFrame& frame, const float* coefficients,
                uint32_t sourceWidthPages, uint32_t n, const screenwork::RegisterWrite* registers);
// Blurs b in place by amount 0-4 (levels of halving, the last one mixed by
// its fraction), using workPage as the other buffer.
void BlurChain(ScreenBuffer& b, RenderFrame& frame, uint32_t workPage, float amount);
// The colour matrix of three CLUTs (at blocks clutBlock, + 4, + 8) applied to
// every pixel of b into destPage; b then names destPage.
void ChannelLookup(ScreenBuffer& b, RenderFrame& frame, uint32_t clutBlock, uint32_t destPage);
// A CLUT upload (DMA CNT tag and GIF packets) of three 256-entry tables as
// one 32-bit CLUT with the given alpha at GS block gsBlock, written at cursor
// (70 quadwords); gives the quadword after it.
uint32_t* UploadColourClut(const uint8_t* tables, uint32_t* cursor, uint8_t alpha, uint32_t gsBlock);

// Table arithmetic on bytes (weights 0-256).
void ScaleTables(uint8_t* dest, const uint8_t* src, uint32_t weight, uint32_t bytes);
void AddScaledTables(uint8_t* dest, const uint8_t* src, uint32_t weight, uint32_t bytes);
void AddRamp(uint8_t* table, uint32_t weight, uint32_t start, uint32_t step);

// The full-screen pass program's descriptor (registers its VU1 function on
// first use).
struct VU1ProgramDescriptor;
VU1ProgramDescriptor* ScreenPassProgram();

// The base of the device's screen passes.
class ScreenPass : public RenderState {
 public:
  // pages: GS pages held in the texture page cache while drawn (0 when the
  // pass reserves its pages at draw time); key and depth of its queue entry.
  ScreenPass(uint32_t pages, uint64_t key, float depth);

  // Adds the weighted settings (the pass's part of the effect block).
  virtual void Configure(const uint8_t* block, float weight) = 0;
  // At the start of every device pass: zeroes the settings when they were
  // used, and clears the used flag.
  virtual void BeginPass();
  // At the end of the pass: when used (and it has something to draw), fills
  // the missing weight with neutral values, clamps, and files the pass.
  virtual void Flush(RenderFrame& frame);

  bool IsUsed() const { return used_; }
  float TotalWeight() const { return total_; }
  uint64_t Key() const { return key_; }
  float Depth() const { return depth_; }

 protected:
  // Zeroes the accumulators.
  virtual void ResetSettings() = 0;
  // Neutral fill and clamps; false when there is nothing to draw.
  virtual bool Complete() = 0;

  // Opens the pass's packet: a NEXT tag with FLUSH, linked at patchSlot.
  uint32_t* OpenPacket(RenderFrame& frame, uint32_t patchSlot);
  // Patches the open packet's QWC; gives its ADDR slot.
  uint32_t ClosePacket(RenderFrame& frame, uint32_t* tag);

  bool used_ = false;
  float total_ = 0.0f;

 private:
  uint64_t key_;
  float depth_;
};

// Weight conversions: w256 for byte tables, half-scale for colours.
inline uint32_t Weight256(float w) { return static_cast<uint32_t>(static_cast<int32_t>(w * 256.0f + 0.5f)); }
// Adds colour (half scale, 4 bytes) times scale / 256 to acc, each byte
// capped at 0x80.
void AddHalfColour(uint8_t* acc, const uint8_t* colour, int32_t scale);
