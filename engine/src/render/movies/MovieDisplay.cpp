#include "render/movies/MovieDisplay.h"

#include <algorithm>
#include <cstring>

#include "console/core/Console.h"
#include "console/dma/Dmac.h"
#include "console/ee/Kernel.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"
#include "foundation/DebugOutput.h"
#include "render/movies/MovieDecoder.h"
#include "render/movies/MovieDma.h"
#include "render/movies/MoviePlayer.h"

namespace MovieDisplay {
namespace {

namespace gs = console::gs;
namespace dma = console::dma;

constexpr int kIntcVBlankStart = 2;
constexpr uint32_t kMaxSpins = 1u << 20;
// The display: a 640-pixel-wide 32-bit buffer at GS page 0, shown as the
// console's default display for each video standard.
constexpr uint32_t kScreenWidth = 640;
constexpr uint64_t DisplayRegister(uint64_t dx, uint64_t dy, uint64_t lines) {
  // Four video clocks a pixel: 2560 clocks show 640 pixels.
  return dx | dy << 12 | uint64_t{3} << 23 | uint64_t{4 * kScreenWidth - 1} << 32 | (lines - 1) << 44;
}
constexpr uint64_t kDisplayNtsc = DisplayRegister(636, 50, 448);
constexpr uint64_t kDisplayPal = DisplayRegister(656, 72, 512);
constexpr uint32_t kDrawRegs = 19;  // A+D writes of the draw packet

struct State {
  int32_t mode = kModeNtsc;
  Pacing pacing;
  uint32_t screenHeight = 448;
  uint8_t* drawPacket = nullptr;
  void* queue[2] = {};
  volatile uint32_t head = 0, count = 0;
  volatile bool started = false;
  volatile uint32_t shown = 0;
  int handler = 0;
  void (*callbacks[kMaxVSyncCallbacks])() = {};
};

State g_state;

void PutQword(uint8_t*& at, uint64_t lo, uint64_t hi) {
  std::memcpy(at, &lo, 8);
  std::memcpy(at + 8, &hi, 8);
  at += 16;
}

uint64_t Log2Ceil(uint32_t v) {
  uint64_t n = 0;
  while ((1u << n) < v) ++n;
  return n;
}

void RunChain(const void* chain) {
  MovieDma::StartChain(dma::kChannelGif, chain);
  for (uint32_t spins = 0; MovieDma::ChannelRunning(dma::kChannelGif) && spins < kMaxSpins; ++spins)
    console::SpinHook();
}

// Sends the oldest queued picture up and draws it.
void ShowNext() {
  void* packet = g_state.queue[g_state.head];
  g_state.head = g_state.head ^ 1;
  g_state.count = g_state.count - 1;
  RunChain(packet);
  RunChain(g_state.drawPacket);
  g_state.shown = g_state.shown + 1;
}

void OnDisplayVSync() {
  if (!g_state.started) return;
  const bool odd = gs::ReadPriv(gs::Priv::CSR) & gs::kCsrField;
  if (g_state.pacing.Tick(odd, g_state.count > 0)) ShowNext();
}

int OnVSync(int) {
  for (auto* callback : g_state.callbacks)
    if (callback) callback();
  return -1;
}

// The clear and the picture's sprite: A+D writes of the drawing environment,
// a black full-screen sprite, then the textured sprite scaled to the screen
// width (height kept in proportion) and centred.
void BuildDrawPacket(uint8_t* packet, uint32_t width, uint32_t height, bool sixteenBit) {
  const uint32_t h = g_state.screenHeight;
  // Pictures are square-pixelled at 640 x 480; the screen has h lines.
  const uint32_t drawHeight = std::min<uint32_t>(h, height * kScreenWidth / width * h / 480);
  const uint32_t top = (h - drawHeight) / 2;
  const uint64_t psm = sixteenBit ? gs::PSMCT16 : gs::PSMCT32;
  const uint64_t bufferWidth = (width + 15) / 16 * 16;
  uint8_t* at = packet;
  PutQword(at, dma::MakeTag(dma::kTagEnd, kDrawRegs + 1, 0), 0);
  gs::GifTag tag;
  tag.nloop = kDrawRegs;
  tag.eop = true;
  tag.nreg = 1;
  tag.regs = gs::kGifAd;
  gs::EncodeGifTag(tag, at);
  at += 16;
  PutQword(at, 0, gs::TEXFLUSH);
  PutQword(at, uint64_t{kScreenWidth / 64} << 16, gs::FRAME_1);
  PutQword(at, uint64_t{kScreenWidth - 1} << 16 | uint64_t{h - 1} << 48, gs::SCISSOR_1);
  PutQword(at, 0, gs::XYOFFSET_1);
  PutQword(at, 0x30000, gs::TEST_1);  // depth test always passes
  PutQword(at, uint64_t{1} << 32, gs::ZBUF_1);  // no depth writes
  PutQword(at, 1, gs::PRMODECONT);  // primitives' attributes from PRIM
  PutQword(at, 6, gs::PRIM);  // sprite
  PutQword(at, 0, gs::RGBAQ);
  PutQword(at, 0, gs::XYZ2);
  PutQword(at, uint64_t{kScreenWidth << 4} | uint64_t{h << 4} << 16, gs::XYZ2);
  PutQword(at,
           MovieDecoder::kPictureBlock | ((bufferWidth + 63) / 64) << 14 | psm << 20 | Log2Ceil(width) << 26 |
               Log2Ceil(height) << 30 | uint64_t{1} << 35,
           gs::TEX0_1);  // decal
  PutQword(at, 0, gs::TEX1_1);
  PutQword(at, 5, gs::CLAMP_1);
  PutQword(at, 6 | 1 << 4 | 1 << 8, gs::PRIM);  // textured sprite, UV coordinates
  PutQword(at, 0, gs::UV);
  PutQword(at, uint64_t{top << 4} << 16, gs::XYZ2);
  PutQword(at, uint64_t{width << 4} | uint64_t{height << 4} << 16, gs::UV);
  PutQword(at, uint64_t{kScreenWidth << 4} | uint64_t{(top + drawHeight) << 4} << 16, gs::XYZ2);
}

}  // namespace

bool Pacing::Tick(bool oddField, bool pictureWaiting) {
  switch (mode_) {
    case 0:
    case 1: {
      // A frame starts with the even field.
      const bool frameStart = lastOdd_ && !oddField;
      lastOdd_ = oddField;
      return frameStart && pictureWaiting;
    }
    case 2:
      accumulator_ += 1988;
      ++counter_;
      if (counter_ < hold_ || !pictureWaiting) return false;
      counter_ = 0;
      if (accumulator_ > 10000) {
        hold_ = 1;
        accumulator_ -= 10000;
      } else {
        hold_ = 2;
      }
      return true;
    default:
      ++counter_;
      if (counter_ < 2 || !pictureWaiting) return false;
      counter_ = 0;
      return true;
  }
}

void Init(int32_t mode) {
  Stop();
  g_state.mode = mode;
  g_state.pacing = Pacing(mode);
  g_state.screenHeight = mode == kModePal ? 512 : 448;
  // The movie has the GS to itself: the vector path reset and idle, the GIF
  // fed by chains from memory.
  MovieDma::ResetVif1();
  MovieDma::WaitUntilIdle("movie");
  MovieDma::SetChannelTemplate(dma::kChannelGif, 1, false, false, false);
  // GS reset at a VBlank, in the mode's video standard.
  gs::WritePriv(gs::Priv::CSR, gs::kCsrVsint);
  for (uint32_t spins = 0; !(gs::ReadPriv(gs::Priv::CSR) & gs::kCsrVsint) && spins < kMaxSpins; ++spins)
    console::SpinHook();
  gs::WritePriv(gs::Priv::CSR, gs::kCsrReset);
  gs::WritePriv(gs::Priv::SMODE2, 1);
  gs::WritePriv(gs::Priv::PMODE, 0);
  AddVSyncCallback(OnDisplayVSync);
  g_state.handler = AddIntcHandler(kIntcVBlankStart, OnVSync, 0);
  EnableIntc(kIntcVBlankStart);
}

bool Setup(uint32_t width, uint32_t height, int32_t) {
  g_state.drawPacket = static_cast<uint8_t*>(AllocMovieMemory(64, (kDrawRegs + 2) * 16));
  if (!g_state.drawPacket || width == 0 || height == 0) return false;
  BuildDrawPacket(g_state.drawPacket, width, height, MovieDecoder::Is16Bit());
  gs::WritePriv(gs::Priv::PMODE, 0xFFA1);
  gs::WritePriv(gs::Priv::DISPFB1, (kScreenWidth / 64) << 9);
  gs::WritePriv(gs::Priv::DISPLAY1, g_state.mode == kModePal ? kDisplayPal : kDisplayNtsc);
  gs::WritePriv(gs::Priv::BGCOLOR, 0);
  return true;
}

void Show(void* packet) {
  for (;;) {
    DI();
    if (g_state.count < 2) {
      g_state.queue[(g_state.head + g_state.count) % 2] = packet;
      g_state.count = g_state.count + 1;
      EI();
      break;
    }
    EI();
    MovieDecoder::Fill(false);
    console::SpinHook();
  }
  while (g_state.started && g_state.count == 2) {
    MovieDecoder::Fill(false);
    console::SpinHook();
  }
}

void Start() { g_state.started = true; }

bool IsDrained() { return g_state.count == 0; }

void Stop() {
  if (g_state.handler > 0) RemoveIntcHandler(kIntcVBlankStart, g_state.handler);
  MovieDma::WaitUntilIdle("movie");
  g_state = State{};
}

bool AddVSyncCallback(void (*callback)()) {
  for (auto& slot : g_state.callbacks) {
    if (slot) continue;
    slot = callback;
    return true;
  }
  return false;
}

void RemoveVSyncCallback(void (*callback)()) {
  for (auto& slot : g_state.callbacks)
    if (slot == callback) slot = nullptr;
}

uint32_t PicturesShown() { return g_state.shown; }

}  // namespace MovieDisplay
