// The display: the picture the CRT shows, merged from the two read circuits
// as PMODE says; screenshots and the window follow VBlank.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "console/core/Clock.h"
#include "console/core/RunStatus.h"
#include "console/core/Settings.h"
#include "console/core/internal/Events.h"
#include "console/core/internal/HostThreads.h"
#include "console/core/internal/Scheduler.h"
#include "console/gs/internal/State.h"
#include "console/host/Crc32.h"
#include "console/host/null/NullDisplay.h"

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
  uint32_t v = ReadPixelLocked(c.fbp, c.fbw, c.psm, x & 2047, y & 2047);
  switch (c.psm) {
    case PSMCT16:
    case PSMCT16S:
      return ((v & 31) << 3) | (((v >> 5) & 31) << 11) | (((v >> 10) & 31) << 19) | ((v & 0x8000) ? 0x80000000u : 0);
    case PSMCT24: return v | 0x80000000u;
    default: return v;
  }
}

Image CaptureLocked(const GsState& g) {
  FinishDrawingLocked();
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
// Screenshots and the window, through the host back ends installed.

struct Output {
  std::once_flag started;
  bool following = false;  // VBlank events are scheduled (kernel lock)
  std::atomic<uint64_t> lastFrame{0};  // the last VBlank whose picture was looked at
  host::Window* window = &host::TheNullWindow();
  host::ScreenshotWriter* screenshots = &host::TheNullScreenshotWriter();
  std::FILE* frameCrc = nullptr;  // --frame-crc: open from the start of the output
};

Output& Out() {
  static Output* o = NewHostObject<Output>();
  return *o;
}

// A screenshot that cannot be written is reported and fails the run.
void WriteShot(const Image& img, const char* path) {
  HostString error;
  if (Out().screenshots->Write(img, path, &error)) return;
  std::fprintf(stderr, "console: screenshot %s: %s\n", path, error.c_str());
  NoteRunError();
}

// Makes a folder and its parents (mkdir -p); false with errno set.
bool MakeFolders(const HostString& dir) {
  HostString part;
  for (size_t i = 0; i <= dir.size(); ++i) {
    if (i == dir.size() || (dir[i] == '/' && i > 0)) {
      part = dir.substr(0, i);
      if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void TakeScreenshots(uint64_t frame, const Image& img) {
  const Settings& s = GetSettings();
  for (const Settings::Screenshot& shot : s.screenshots)
    if (shot.frame == frame) WriteShot(img, shot.file.c_str());
  if (s.screenshotEvery != 0 && frame % s.screenshotEvery == 0) {
    char name[40];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frame));
    HostString path = s.screenshotDir;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    WriteShot(img, path.c_str());
  }
}

// One line for the picture of each VBlank: its number and the CRC-32 of its
// pixels, flushed at once so that a run that ends abruptly keeps its lines.
void LogFrameCrc(uint64_t frame, const Image& img) {
  std::FILE* file = Out().frameCrc;
  if (file == nullptr) return;
  std::fprintf(file, "%llu %08x\n", static_cast<unsigned long long>(frame), host::ImageCrc32(img));
  if (std::fflush(file) != 0) {
    std::fprintf(stderr, "console: frame CRC file %s: %s\n", GetSettings().frameCrcFile.c_str(), std::strerror(errno));
    std::fclose(file);
    Out().frameCrc = nullptr;
    NoteRunError();
  }
}

// In real time a display that fell behind the host's clock runs the late
// VBlanks one after the other; the window shows only the latest picture, so
// one whose next VBlank is already due would never be seen. Not taking it
// lets a loaded host catch up instead of falling further behind.
bool SupersededForWindow(uint64_t frame) {
  return IsRealtime() && ClockCycles() + 1 >= VBlankStartCycle(frame + 1);
}

bool Wanted(uint64_t frame) {
  const Settings& s = GetSettings();
  if (Out().frameCrc != nullptr || (Out().window->IsOpen() && !SupersededForWindow(frame))) return true;
  if (s.screenshotEvery != 0 && frame % s.screenshotEvery == 0) return true;
  for (const Settings::Screenshot& shot : s.screenshots)
    if (shot.frame == frame) return true;
  return false;
}

// --window-checks: a check asks with signals, which every thread blocks
// (BlockWindowCheckSignals) and the display takes at VBlank, so that none
// interrupts a system call: SIGUSR1 holds the window on the picture of the
// next VBlank, whose headless copy is written beside it; SIGUSR2 lets the
// window go on; SIGTERM closes it (the run ends with status 0).
sigset_t WindowCheckSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGUSR1, SIGUSR2, SIGTERM}) sigaddset(&set, sig);
  return set;
}

// Takes the pending signals: true when the picture of this VBlank is to be
// held. A release taken with a hold comes first.
bool TakeWindowChecks() {
  if (GetSettings().windowChecksDir.empty()) return false;
  const sigset_t set = WindowCheckSignals();
  const timespec now{0, 0};
  bool hold = false, release = false;
  for (int sig; (sig = sigtimedwait(&set, nullptr, &now)) > 0;) {
    if (sig == SIGUSR1) hold = true;
    else if (sig == SIGUSR2) release = true;
    else StopLocked(kExitOk);  // as the window's close button does
  }
  if (release) Out().window->Release();
  return hold && !K().stopping;
}

HostString HeldPicturePath(uint64_t frame) {
  char name[40];
  std::snprintf(name, sizeof name, "held-%06llu.png", static_cast<unsigned long long>(frame));
  HostString path = GetSettings().windowChecksDir;
  if (path.back() != '/') path += '/';
  return path + name;
}

// Runs on the window's thread once the held picture is on the screen.
void SayHeld(uint64_t frame) {
  std::fprintf(stderr, "console: the window holds the picture of VBlank %llu (%s)\n",
               static_cast<unsigned long long>(frame), HeldPicturePath(frame).c_str());
}

// The picture goes into its file first, so that it is there when the
// window says it holds it.
void HoldPicture(uint64_t frame, Image img) {
  const HostString path = HeldPicturePath(frame);
  WriteShot(img, path.c_str());
  if (!Out().window->Hold(std::move(img), SayHeld, frame))
    std::fprintf(stderr, "console: no window holds the picture of VBlank %llu (%s)\n",
                 static_cast<unsigned long long>(frame), path.c_str());
}

// Runs one cycle before VBlank `arg` starts: the picture is the one that
// VBlank shows (and a VBlank limit that stops the console at it has not yet
// ended the run).
void OnVBlank(void*, uintptr_t arg) {
  uint64_t frame = arg;
  // Once the console stops (at the VBlank limit, the frame before this one)
  // the run's pictures have ended. In real time events still come due while
  // the process ends, and a display that fell behind the host's clock would
  // otherwise go on catching up.
  if (K().stopping) return;
  ScheduleEventLocked(VBlankStartCycle(frame + 1) - 1, OnVBlank, nullptr, frame + 1, EventWakes::None);
  {
    std::lock_guard<std::mutex> lock(G().mu);
    G().csr |= kCsrVsint;
  }
  Out().lastFrame.store(frame, std::memory_order_relaxed);
  const bool hold = TakeWindowChecks();
  if (!hold && !Wanted(frame)) return;
  Image img;
  {
    std::lock_guard<std::mutex> lock(G().mu);
    img = CaptureLocked(G());
  }
  LogFrameCrc(frame, img);
  TakeScreenshots(frame, img);
  if (hold) HoldPicture(frame, std::move(img));
  else if (Out().window->IsOpen()) Out().window->Show(std::move(img));
}

void FollowVBlankLocked() {
  uint64_t next = VBlankCount() + 1;
  ScheduleEventLocked(VBlankStartCycle(next) - 1, OnVBlank, nullptr, next, EventWakes::None);
}

}  // namespace

Image CaptureDisplay() {
  std::lock_guard<std::mutex> lock(G().mu);
  return CaptureLocked(G());
}

void SetDisplayBackends(host::Window* window, host::ScreenshotWriter* screenshots) {
  Out().window = window ? window : &host::TheNullWindow();
  Out().screenshots = screenshots ? screenshots : &host::TheNullScreenshotWriter();
}

void StartDisplayOutput() {
  // VBlank sets CSR's VSINT whether or not any picture is wanted.
  std::call_once(Out().started, [] {
    const Settings& s = GetSettings();
    if (s.screenshotEvery != 0 && !MakeFolders(s.screenshotDir)) {
      std::fprintf(stderr, "console: screenshot folder %s: %s\n", s.screenshotDir.c_str(), std::strerror(errno));
      NoteRunError();
    }
    if (!s.windowChecksDir.empty() && !MakeFolders(s.windowChecksDir)) {
      std::fprintf(stderr, "console: window checks folder %s: %s\n", s.windowChecksDir.c_str(), std::strerror(errno));
      NoteRunError();
    }
    if (!s.frameCrcFile.empty()) {
      Out().frameCrc = std::fopen(s.frameCrcFile.c_str(), "w");
      if (Out().frameCrc == nullptr) {
        std::fprintf(stderr, "console: frame CRC file %s: %s\n", s.frameCrcFile.c_str(), std::strerror(errno));
        NoteRunError();
      }
    }
    // A window that was asked for and cannot be shown ends the run.
    // The window calls these from its own thread; a failure that comes as the
    // run is already ending still sets the exit status.
    auto closed = [] { RequestStop(kExitOk); };
    auto failed = [] {
      NoteRunError();
      RequestStop(kExitRunError);
    };
    if (s.window && !Out().window->Open(s.programName.c_str(), closed, failed)) failed();
    KernelSection section;
    Out().following = true;
    FollowVBlankLocked();
  });
}

void ResumeDisplayOutput() {
  KernelSection section;
  if (Out().following) FollowVBlankLocked();
}

void BlockWindowCheckSignals() {
  if (GetSettings().windowChecksDir.empty()) return;
  const sigset_t set = WindowCheckSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void FinishDisplayOutput() {
  // A window still starting may yet fail, which ends the run with an error.
  Out().window->WaitUntilSettled();
  if (Out().frameCrc != nullptr) {
    std::fclose(Out().frameCrc);
    Out().frameCrc = nullptr;
  }
  const uint64_t last = Out().lastFrame.load(std::memory_order_relaxed);
  for (const Settings::Screenshot& shot : GetSettings().screenshots) {
    if (shot.frame <= last) continue;
    std::fprintf(stderr, "console: screenshot %s not written: the run ended before VBlank %llu\n", shot.file.c_str(),
                 static_cast<unsigned long long>(shot.frame));
    NoteRunError();
  }
}

}  // namespace console::gs
