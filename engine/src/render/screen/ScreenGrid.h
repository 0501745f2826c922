// The screen-grid pass: the frame drawn so far is captured (at half size or
// smaller), the screen is covered with a grid of cells, and each cell is
// drawn back from the capture at the sample point that a per-vertex
// function gives for the cell's top-left vertex, modulated by that vertex's
// colour. The owner of the pass answers query codes: whether it is active,
// the grid's columns and rows, the halvings of the capture and the vertex
// function. Scenes run it from a draw callback (screen warps, first-person
// effects).
#pragma once
#include <cstdint>

#include "render/device/RenderDevice.h"

namespace vrk {

namespace screengrid {
enum Code : int32_t {
  kDepthTest = 0,       // ZTST - 1
  kDestAlphaTest = 1,   // DATM when below 256
  kAlphaTest = 2,       // ATST << 8 | AREF when at most 0xFFFF
  kHalvings = 3,        // halvings of the captured 512 x 448 frame (at least 1 is used)
  kPassMode = 4,        // 0-3
  kEffect = 5,          // called for its effect
  kDepthWrite = 6,      // non-zero: the grid writes Z
  kFillSwitch = 7,      // colour fill on
  kFillColour = 8,      // red bits 0-7 .. alpha bits 24-31
  kColumns = 9,
  kRows = 10,
  kBlendA = 12,         // ALPHA_1 A, B, C, D and FIX: codes 12-16
  kTextureFunction = 17, // TFX
  kActiveToo = 18,      // second active test
  kVertexFunction = 19, // a ScreenGridVertexFn
  kActive = 20,         // 0: the pass does nothing
};
inline constexpr int32_t kMaxCells = 64;  // per side
inline constexpr uint32_t kCapturePages = 28;  // a 256 x 224 capture

// A grid side as asked of the owner, kept within 1..kMaxCells.
inline int32_t ClampSide(uintptr_t answer) {
  const auto n = static_cast<int32_t>(answer);
  return n < 1 ? 1 : n > kMaxCells ? kMaxCells : n;
}
// A sample coordinate clamped to 0..1 (NaN gives 0).
inline float Clamp01(float v) {
  if (!(v > 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}
// A colour factor (1.0 = unchanged) as a GS colour byte (0x80 = 1.0).
inline uint32_t ColourByte(float v) {
  const float scaled = v * 128.0f;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}
}  // namespace screengrid

// The answer of a query code: a number, a packed colour or a function.
using ScreenGridQueryFn = uintptr_t (*)(int32_t code, void* user);
// Per grid vertex (x, y in screen units 0..1, t seconds): the sample point
// (u, v, clamped to 0..1 by the pass), one further value and an RGBA colour
// (1.0 = unchanged).
using ScreenGridVertexFn = int32_t (*)(float x, float y, float t, float* u, float* v, float* extra, float* rgba);

// The answers for codes an owner does not give: -1 for 1, 2 and 8; 1 for 9,
// 10, 13 and 15; 0 otherwise.
int32_t GetScreenGridDefault(int32_t code);

// Samples the owner's vertex function over the grid now and files the pass
// into the device's current pass. False (nothing filed) outside a frame, or
// when the owner is inactive or gives no vertex function.
bool DrawScreenGrid(PS2RenderDevice* device, ScreenGridQueryFn query, void* user, float seconds);

}  // namespace vrk
