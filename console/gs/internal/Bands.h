// Primitives drawn by several host threads at once. Rows fall in bands of
// kRowBand rows dealt in turn to kMaxParts parts; each posted primitive (a
// job) is kMaxParts tasks, one per part, which the drawing thread and helper
// threads claim in order. Part p of a job is drawn only after part p of the
// job before it, so each pixel sees the primitives in the order they came and
// the result is the same as drawing alone; parts of successive jobs overlap.
// The caller decides which primitives may be split (their buffers lie apart
// and their rows cannot alias) and which are worth it, and waits for the
// posted jobs (FinishBands) before anything else reads or writes the GS's
// memory or the draw state the jobs use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace console::gs::raster {

constexpr int kRowBand = 8;
// At most this many threads draw at once: up to kMaxThreads - 1 helpers, and
// the drawing thread while it waits for them. Each primitive is drawn in
// kMaxParts parts.
constexpr int kMaxThreads = 7;
constexpr int kMaxParts = 12;

// Whether part `part` of `parts` has a row in rows [y0, y1) (never negative).
inline bool PartMeets(int part, int parts, int y0, int y1) {
  if (y1 <= y0) return false;
  const int b0 = y0 / kRowBand, b1 = (y1 - 1) / kRowBand;
  if (b1 - b0 + 1 >= parts) return true;
  return (part - b0 % parts + parts) % parts <= b1 - b0;  // its first band from b0 on comes by b1
}

// Whether rows walked downwards, one after another, fall in part `part` of
// `parts` (rows never negative): the band's part is worked out once a band.
class PartWalk {
 public:
  PartWalk(int part, int parts) : part_(part), parts_(parts) {}
  bool Has(int y) {
    if (y >= bandEnd_) {
      const int band = y / kRowBand;
      in_ = parts_ == 1 || band % parts_ == part_;
      bandEnd_ = (band + 1) * kRowBand;
    }
    return in_;
  }
  // Where the run of this part's rows from y (one of them, just asked of
  // Has) ends, at most at `limit`: the end of y's band (the next band is
  // another part's), or `limit` when there is one part.
  int RunEnd(int limit) const { return parts_ == 1 || bandEnd_ > limit ? limit : bandEnd_; }

 private:
  int part_, parts_;
  int bandEnd_ = -1;
  bool in_ = false;
};

// A primitive with at least this many pixels is split even when nothing else
// is being drawn; a smaller one is split only to follow the jobs in flight
// without waiting for them.
constexpr int64_t kSplitPixels = 2048;

// The number of parts a split primitive is drawn in: 1 when the host has
// one CPU, splitting is turned off, or no helper thread could start.
int DrawParts();
// Turns splitting off or back on (tests compare the two). Only while no job
// is in flight.
void SetBands(bool on);
// Whether the helpers may pause (see Bands.cpp); on by default.
void SetPausable(bool on);
// Whether the drawing thread is running a transfer to the GS (see
// Bands.cpp): helpers then keep spinning for work between batches.
void SetFeeding(bool on);

// The primitive this thread draws now: the span loops' per-thread caches are
// keyed on it, since the draw state's counter may already be further on.
inline thread_local uint64_t t_primitive = 0;
inline uint64_t CurrentPrimitive() { return t_primitive; }
inline void SetCurrentPrimitive(uint64_t primitive) { t_primitive = primitive; }

// The bytes a job keeps of its row-drawing function object.
constexpr size_t kJobBytes = 768;
using RowsFn = uint64_t (*)(const void* rows, int part, int parts);

// Posts rows(part, parts) of a primitive of about `pixels` pixels in rows
// [y0, y1) for each part that has rows there, on a copy of `rows` each,
// returning the pixels drawn; gives the number (from 1) of the job that
// draws it. Jobs are batches of primitives:
// a batch is handed to the drawing threads once it holds enough pixels, or
// when someone waits for it. Returns at once: the helpers draw it while the
// calling thread goes on (it draws parts itself only while it waits).
// Requires DrawParts() > 1.
uint64_t PostJob(RowsFn draw, const void* rows, size_t bytes, uint64_t primitive, int64_t pixels, int y0, int y1);
// Whether posted jobs (or a batch being filled) may still be drawing.
bool JobsInFlight();
// Whether job n (and every job before it) is drawn.
bool JobDrawn(uint64_t n);
// Waits until job n (and every job before it) is drawn, drawing parts
// meanwhile.
void FinishJob(uint64_t n);
// Waits until every posted job is drawn, drawing parts meanwhile; returns
// the pixels drawn by the jobs finished since the last call.
uint64_t FinishBands();

template <typename Rows>
uint64_t PostRows(const Rows& rows, uint64_t primitive, int64_t pixels, int y0, int y1) {
  static_assert(std::is_trivially_copyable_v<Rows> && std::is_trivially_destructible_v<Rows>);
  static_assert(sizeof(Rows) <= kJobBytes && alignof(Rows) <= 16);
  return PostJob(
      [](const void* r, int part, int parts) {
        Rows own = *std::launder(static_cast<const Rows*>(r));  // each part steps its own copy
        return static_cast<uint64_t>(own(part, parts));
      },
      &rows, sizeof(Rows), primitive, pixels, y0, y1);
}

}  // namespace console::gs::raster
