// Large primitives drawn by two host threads at once. Rows fall in bands of
// kRowBand rows that alternate between the drawing thread (half 0) and a
// helper thread (half 1): each pixel is drawn by one thread, primitives in
// the order they come, so the result is the same as drawing alone. The caller
// decides which primitives may be split (their buffers lie apart and their
// rows cannot alias) and which are worth it.
#pragma once
#include <cstdint>

namespace console::gs::raster {

constexpr int kRowBand = 8;

// Whether row y (never negative) falls in half `half` (0 or 1).
inline bool InHalf(int y, int half) { return ((y / kRowBand) & 1) == half; }

// A primitive with at least this many pixels is split.
constexpr int64_t kSplitPixels = 4096;

// Runs draw(ctx, 0) here and draw(ctx, 1) on the helper thread and returns
// when both are done. Without a helper (one host CPU, turned off, or its
// thread could not start) runs both here, half 0 first.
void DrawHalves(void (*draw)(void* ctx, int half), void* ctx);

// Whether DrawHalves uses the helper thread.
bool HalvesOn();
// Turns the helper off or back on (tests compare the two).
void SetHalves(bool on);

// Runs f(half) for both halves as DrawHalves does.
template <typename F>
void DrawHalvesOf(F& f) {
  DrawHalves([](void* ctx, int half) { (*static_cast<F*>(ctx))(half); }, &f);
}

}  // namespace console::gs::raster
