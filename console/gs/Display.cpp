// The display: the picture the CRT shows, merged from the two read circuits
// as PMODE says; screenshots and the window follow VBlank.
#include <png.h>
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "console/gs/State.h"
#include "console/host/Clock.h"
#include "console/host/Events.h"
#include "console/host/RunStatus.h"
#include "console/host/Scheduler.h"
#include "console/host/Settings.h"

namespace console::gs {
namespace {

struct Circuit {
  bool on = false;
  uint32_t fbp = 0, fbw = 0, psm = 0, dbx = 0, dby = 0;
  int dx = 0, dy = 0, magh = 1, magv = 1, w = 0, h = 0;  // w, h in picture pixels
};

Circuit ReadCircuit(const GsState& g, int i) {
  Circuit c;
  c.on = (g.pmode >> i) & 1;
  uint64_t fb = g.dispfb[i], d = g.display[i];
  c.fbp = static_cast<uint32_t>(Bits(fb, 0, 9)) * 32;
  c.fbw = static_cast<uint32_t>(Bits(fb, 9, 6));
  c.psm = static_cast<uint32_t>(Bits(fb, 15, 5));
  c.dbx = static_cast<uint32_t>(Bits(fb, 32, 11));
  c.dby = static_cast<uint32_t>(Bits(fb, 43, 11));
  c.magh = static_cast<int>(Bits(d, 23, 4)) + 1;
  c.magv = static_cast<int>(Bits(d, 27, 2)) + 1;
  c.dx = static_cast<int>(Bits(d, 0, 12)) / c.magh;
  c.dy = static_cast<int>(Bits(d, 12, 11));
  c.w = (static_cast<int>(Bits(d, 32, 12)) + 1) / c.magh;
  c.h = static_cast<int>(Bits(d, 44, 11)) + 1;
  return c;
}

// The buffer row a picture line of a circuit shows. Interlaced FIELD mode
// (FFMD 0) reads every other line for each field, so the picture shows the
// buffer's rows in turn; FRAME mode (FFMD 1) reads every line for each field,
// so each buffer row fills two picture lines.
int BufferRow(const GsState& g, const Circuit& c, int line) {
  bool interlaced = g.smode2 & 1, frameMode = (g.smode2 >> 1) & 1;
  int row = interlaced && frameMode ? line / 2 : line;
  return static_cast<int>(c.dby) + row / c.magv;
}

uint32_t ReadRgb(const Circuit& c, int x, int y) {
  uint32_t v = ReadPixel(c.fbp, c.fbw, c.psm, x & 2047, y & 2047);
  switch (c.psm) {
    case PSMCT16:
    case PSMCT16S:
      return ((v & 31) << 3) | (((v >> 5) & 31) << 11) | (((v >> 10) & 31) << 19) | ((v & 0x8000) ? 0x80000000u : 0);
    case PSMCT24: return v | 0x80000000u;
    default: return v;
  }
}

Image CaptureLocked(const GsState& g) {
  Circuit c[2] = {ReadCircuit(g, 0), ReadCircuit(g, 1)};
  uint32_t bg = static_cast<uint32_t>(g.bgcolor & 0xFFFFFF);
  // The picture spans the enabled circuits' display areas; with neither, the
  // area circuit 1 would have (or a plain 640 x 448) in the background colour.
  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (const Circuit& k : c)
    if (k.on && k.w > 0 && k.h > 0) {
      x0 = std::min(x0, k.dx), y0 = std::min(y0, k.dy);
      x1 = std::max(x1, k.dx + k.w), y1 = std::max(y1, k.dy + k.h);
    }
  Image img;
  if (x0 == INT32_MAX) {
    bool sized = c[0].w > 1 && c[0].h > 1;
    img.width = sized ? c[0].w : 640;
    img.height = sized ? c[0].h : 448;
    img.pixels.assign(static_cast<size_t>(img.width) * img.height, bg | 0xFF000000u);
    return img;
  }
  img.width = std::min(x1 - x0, 2048);
  img.height = std::min(y1 - y0, 2048);
  img.pixels.assign(static_cast<size_t>(img.width) * img.height, 0);
  bool mmod = (g.pmode >> 5) & 1, slbg = (g.pmode >> 7) & 1;
  int alp = static_cast<int>(Bits(g.pmode, 8, 8));
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      auto inside = [&](const Circuit& k) {
        return k.on && x + x0 >= k.dx && x + x0 < k.dx + k.w && y + y0 >= k.dy && y + y0 < k.dy + k.h;
      };
      auto pixel = [&](const Circuit& k) {
        return ReadRgb(k, static_cast<int>(k.dbx) + x + x0 - k.dx, BufferRow(g, k, y + y0 - k.dy));
      };
      // Circuit 2 (or the background colour) lies under circuit 1.
      uint32_t under = (!slbg && inside(c[1])) ? pixel(c[1]) : bg;
      uint32_t out = under;
      if (inside(c[0])) {
        uint32_t top = pixel(c[0]);
        int a = mmod ? alp : std::min(static_cast<int>(top >> 24) * 2, 255);  // pixel alpha: 0x80 is 1.0
        out = 0;
        for (int sh = 0; sh < 24; sh += 8) {
          int t = (top >> sh) & 255, u = (under >> sh) & 255;
          out |= static_cast<uint32_t>((t * a + u * (255 - a) + 127) / 255) << sh;
        }
      }
      img.pixels[static_cast<size_t>(y) * img.width + x] = (out & 0xFFFFFF) | 0xFF000000u;
    }
  return img;
}

// ---------------------------------------------------------------------------
// Screenshots and the window.

struct Output {
  std::once_flag started;
  std::mutex mu;
  std::condition_variable cv;
  Image latest;
  bool fresh = false;
  std::atomic<bool> windowOn{false};
  std::atomic<uint64_t> lastFrame{0};  // the last VBlank whose picture was looked at
};

Output& Out() {
  static Output* o = NewHostObject<Output>();
  return *o;
}

// A window that was asked for and cannot be shown ends the run.
void NoWindow() {
  std::fprintf(stderr, "console: --window: no window can be shown (%s)\n", SDL_GetError());
  Out().windowOn = false;
  KernelSection k;
  StopLocked(kExitRunError);
}

void WindowLoop() {
  Output& o = Out();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return NoWindow();
  SDL_Window* win = nullptr;
  SDL_Renderer* ren = nullptr;
  SDL_Texture* tex = nullptr;
  int tw = 0, th = 0;
  for (;;) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) StopConsole(0);
    Image img;
    {
      std::unique_lock<std::mutex> lock(o.mu);
      o.cv.wait_for(lock, std::chrono::milliseconds(10), [&] { return o.fresh; });
      if (!o.fresh) continue;
      o.fresh = false;
      img = std::move(o.latest);
    }
    if (!win) {
      win = SDL_CreateWindow(GetSettings().programName.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                             640, 448, SDL_WINDOW_RESIZABLE);
      ren = win ? SDL_CreateRenderer(win, -1, 0) : nullptr;
      if (!ren) return NoWindow();
    }
    if (!tex || tw != img.width || th != img.height) {
      if (tex) SDL_DestroyTexture(tex);
      tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, img.width, img.height);
      tw = img.width, th = img.height;
    }
    if (tex) {
      SDL_UpdateTexture(tex, nullptr, img.pixels.data(), img.width * 4);
      SDL_RenderClear(ren);
      SDL_RenderCopy(ren, tex, nullptr, nullptr);
      SDL_RenderPresent(ren);
    }
  }
}

// A screenshot that cannot be written is reported and fails the run.
void WriteScreenshot(const Image& img, const std::string& path) {
  std::string error;
  if (WritePng(img, path, &error)) return;
  std::fprintf(stderr, "console: screenshot %s: %s\n", path.c_str(), error.c_str());
  NoteRunError();
}

void TakeScreenshots(uint64_t frame, const Image& img) {
  const Settings& s = GetSettings();
  for (const Settings::Screenshot& shot : s.screenshots)
    if (shot.frame == frame) WriteScreenshot(img, shot.file);
  if (s.screenshotEvery != 0 && frame % s.screenshotEvery == 0) {
    char name[40];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frame));
    WriteScreenshot(img, (std::filesystem::path(s.screenshotDir) / name).string());
  }
}

bool Wanted(uint64_t frame) {
  const Settings& s = GetSettings();
  if (Out().windowOn) return true;
  if (s.screenshotEvery != 0 && frame % s.screenshotEvery == 0) return true;
  for (const Settings::Screenshot& shot : s.screenshots)
    if (shot.frame == frame) return true;
  return false;
}

// Runs one cycle before VBlank `arg` starts: the picture is the one that
// VBlank shows (and a VBlank limit that stops the console at it has not yet
// ended the run).
void OnVBlank(void*, uintptr_t arg) {
  uint64_t frame = arg;
  Out().lastFrame.store(frame, std::memory_order_relaxed);
  ScheduleEventLocked(VBlankStartCycle(frame + 1) - 1, OnVBlank, nullptr, frame + 1, EventWakes::None);
  {
    std::lock_guard<std::mutex> lock(G().mu);
    G().csr |= kCsrVsint;
  }
  if (!Wanted(frame)) return;
  Image img;
  {
    std::lock_guard<std::mutex> lock(G().mu);
    img = CaptureLocked(G());
  }
  TakeScreenshots(frame, img);
  if (Out().windowOn) {
    std::lock_guard<std::mutex> lock(Out().mu);
    Out().latest = std::move(img);
    Out().fresh = true;
    Out().cv.notify_one();
  }
}

}  // namespace

Image CaptureDisplay() {
  std::lock_guard<std::mutex> lock(G().mu);
  return CaptureLocked(G());
}

bool WritePng(const Image& image, const std::string& path, std::string* error) {
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != static_cast<size_t>(image.width) * image.height) {
    if (error) *error = "empty or malformed image";
    return false;
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), image.width * 4, nullptr)) {
    if (error) *error = png.message[0] ? png.message : "cannot write the file";
    return false;
  }
  return true;
}

void StartDisplayOutput() {
  const Settings& s = GetSettings();
  if (s.screenshots.empty() && s.screenshotEvery == 0 && !s.window) return;
  std::call_once(Out().started, [&] {
    if (s.screenshotEvery != 0) {
      std::error_code ec;
      std::filesystem::create_directories(s.screenshotDir, ec);
      if (ec) {
        std::fprintf(stderr, "console: screenshot folder %s: %s\n", s.screenshotDir.c_str(), ec.message().c_str());
        NoteRunError();
      }
    }
    if (s.window) {
      Out().windowOn = true;
      std::thread(WindowLoop).detach();
    }
    KernelSection section;
    uint64_t next = VBlankCount() + 1;
    ScheduleEventLocked(VBlankStartCycle(next) - 1, OnVBlank, nullptr, next, EventWakes::None);
  });
}

void FinishDisplayOutput() {
  const uint64_t last = Out().lastFrame.load(std::memory_order_relaxed);
  for (const Settings::Screenshot& shot : GetSettings().screenshots) {
    if (shot.frame <= last) continue;
    std::fprintf(stderr, "console: screenshot %s not written: the run ended before VBlank %llu\n", shot.file.c_str(),
                 static_cast<unsigned long long>(shot.frame));
    NoteRunError();
  }
}

}  // namespace console::gs
