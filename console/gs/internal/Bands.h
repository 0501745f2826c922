// Large primitives drawn by several host threads at once. Rows fall in bands
// of kRowBand rows dealt in turn to kMaxParts parts, which the drawing thread
// and helper threads claim one at a time: each pixel is drawn by one thread,
// primitives in the order they come, so the result is the same as drawing
// alone. The caller decides which primitives may be split (their buffers
// lie apart and their rows cannot alias) and which are worth it.
#pragma once
#include <cstdint>

namespace console::gs::raster {

constexpr int kRowBand = 8;
// At most this many threads (the drawing thread and helpers) draw one
// primitive, in this many parts.
constexpr int kMaxThreads = 6;
constexpr int kMaxParts = 12;

// Whether row y (never negative) falls in part `part` of `parts`.
inline bool InPart(int y, int part, int parts) { return (y / kRowBand) % parts == part; }

// A primitive with at least this many pixels is split.
constexpr int64_t kSplitPixels = 2048;

// The number of parts a split primitive is drawn in: 1 when the host has
// one CPU, splitting is turned off, or no helper thread could start.
int DrawParts();
// Turns splitting off or back on (tests compare the two).
void SetBands(bool on);

// Runs draw(ctx, p) for p = 0 .. DrawParts() - 1, each once, on this thread
// and the helpers, and returns when all are done.
void DrawBands(void (*draw)(void* ctx, int part), void* ctx);

// Runs f(part) for each part as DrawBands does.
template <typename F>
void DrawBandsOf(F& f) {
  DrawBands([](void* ctx, int part) { (*static_cast<F*>(ctx))(part); }, &f);
}

}  // namespace console::gs::raster
