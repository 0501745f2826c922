// The movie's display: a queue of at most two pictures' upload packets, and
// the VSync handler that, paced by the video mode, sends the next picture to
// GS memory and draws it to the display buffer as a textured sprite centred
// on the screen.
#pragma once
#include <cstdint>

namespace MovieDisplay {

// Video modes: 0 interlaced 640 x 256, 1 NTSC 640 x 240 (both swap on the
// field change), 2 PAL with the pacing accumulator, 3 progressive 704 x 480
// (a swap every second VSync).
inline constexpr int32_t kModeNtsc = 1;
inline constexpr int32_t kModePal = 2;
inline constexpr int kMaxVSyncCallbacks = 8;

// When the next queued picture goes up, VSync by VSync.
class Pacing {
 public:
  Pacing() = default;
  explicit Pacing(int32_t mode) : mode_(mode) {}
  // One VSync, with the field now displayed and whether a picture waits:
  // true when it is to be shown now.
  bool Tick(bool oddField, bool pictureWaiting);
  int32_t Hold() const { return hold_; }

 private:
  int32_t mode_ = kModeNtsc;
  int32_t counter_ = 0;
  int32_t hold_ = 2;
  int32_t accumulator_ = 0;
  bool lastOdd_ = false;
};

// The GS and the VSync handler for the mode.
void Init(int32_t mode);
// The display for pictures of width x height (aspect 0: kept).
bool Setup(uint32_t width, uint32_t height, int32_t aspect);
// Queues a picture's upload packet; while two are queued (once started) it
// keeps filling the decoder until the older one has gone up.
void Show(void* packet);
void Start();
bool IsDrained();
void Stop();

// The VSync callback table (called from the interrupt); false when full.
bool AddVSyncCallback(void (*callback)());
void RemoveVSyncCallback(void (*callback)());

// Pictures sent to the screen since Init.
uint32_t PicturesShown();

}  // namespace MovieDisplay
