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
#include "console/gs/Local.h"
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

// A stored pixel as 0xAABBGGRR: 16-bit colours widen, 24-bit ones are opaque.
inline uint32_t ToRgb(uint32_t psm, uint32_t v) {
  switch (psm) {
    case PSMCT16:
    case PSMCT16S:
      return ((v & 31) << 3) | (((v >> 5) & 31) << 11) | (((v >> 10) & 31) << 19) | ((v & 0x8000) ? 0x80000000u : 0);
    case PSMCT24: return v | 0x80000000u;
    default: return v;
  }
}

// n pixels of buffer row y from column x on (both wrapped to the 2048 x 2048
// address space) of a circuit's frame buffer, as ToRgb gives them, each
// masked with `keep` and or-ed with `set` (so that a pixel that goes to the
// picture as it stands gets its final form here). A display buffer starts
// on a page, so the row's address is worked out once a page: inside one,
// each pixel is a look-up of its place in the page row.
void ReadRowRgb(const Circuit& c, int x, int y, int n, uint32_t* out, uint32_t keep, uint32_t set) {
  const Layout& l = LayoutOf(c.psm);
  const auto row = static_cast<uint32_t>(y & 2047);
  const unsigned log2Bits = static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(l.bits)));
  const uint32_t elemsPerPage = 65536u >> log2Bits;
  const uint32_t mask = (((4u << 20) * 8u) >> log2Bits) - 1;
  const uint32_t base = c.fbp * (2048u >> log2Bits) + (row >> l.shiftH) * PagesPerRow(l, c.fbw) * elemsPerPage;
  const uint32_t* inRow = l.table + ((row & static_cast<uint32_t>(l.pageH - 1)) << l.shiftW);
  const auto pageW = static_cast<uint32_t>(l.pageW);
  const uint8_t* mem = DrawMemory();
  for (int i = 0; i < n;) {
    const auto col = static_cast<uint32_t>((x + i) & 2047);
    const uint32_t page = (base + (col >> l.shiftW) * elemsPerPage) & mask;  // page-aligned: inRow stays inside
    const uint32_t first = col & (pageW - 1);
    const int run = std::min(n - i, static_cast<int>(std::min(pageW - first, 2048u - col)));
    const uint32_t* at = inRow + first;
    uint32_t* to = out + i;
    switch (c.psm) {
      case PSMCT32:
      case PSMCT24: {
        const uint8_t* p = mem + static_cast<size_t>(page) * 4;
        const uint32_t k = c.psm == PSMCT24 ? keep & 0xFFFFFFu : keep;
        const uint32_t s = c.psm == PSMCT24 ? set | (keep & 0x80000000u) : set;
        for (int j = 0; j < run; ++j) {
          uint32_t v;
          std::memcpy(&v, p + static_cast<size_t>(at[j]) * 4, 4);
          to[j] = (v & k) | s;
        }
        break;
      }
      case PSMCT16:
      case PSMCT16S: {
        const uint8_t* p = mem + static_cast<size_t>(page) * 2;
        for (int j = 0; j < run; ++j) {
          uint16_t v;
          std::memcpy(&v, p + static_cast<size_t>(at[j]) * 2, 2);
          to[j] = (ToRgb(c.psm, v) & keep) | set;
        }
        break;
      }
      default:  // formats a display seldom reads: element by element
        for (int j = 0; j < run; ++j) to[j] = (ToRgb(c.psm, ReadElement(l, c.psm, page + at[j])) & keep) | set;
    }
    i += run;
  }
}

// The columns [from, to) of the picture that a circuit covers on picture
// line `line`; empty when it shows nothing there.
struct Columns {
  int from = 0, to = 0;
};
Columns Covered(const Circuit& k, int x0, int width, int line) {
  if (!k.on || line < k.dy || line >= k.dy + k.h) return {};
  Columns s{std::max(k.dx - x0, 0), std::min(k.dx + k.w - x0, width)};
  return s.from < s.to ? s : Columns{};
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
  img.pixels.resize(static_cast<size_t>(img.width) * img.height);
  bool mmod = (g.pmode >> 5) & 1, slbg = (g.pmode >> 7) & 1;
  int alp = static_cast<int>(Bits(g.pmode, 8, 8));
  constexpr uint32_t kRgb = 0xFFFFFFu, kOpaque = 0xFF000000u;  // the picture's pixels are opaque
  HostVector<uint32_t> top(static_cast<size_t>(img.width));
  // Row by row: the background colour, circuit 2 over it (unless SLBG keeps
  // it out), then circuit 1 blended over that. A fixed alpha of 255 (what
  // the programs set) is circuit 1 as it stands, and where it covers the
  // row nothing under it is read.
  for (int y = 0; y < img.height; ++y) {
    uint32_t* out = img.pixels.data() + static_cast<size_t>(y) * img.width;
    const int line = y + y0;
    const Columns over = Covered(c[0], x0, img.width, line);
    const bool opaqueOver = mmod && alp == 255;
    auto under = [&](int from, int to) {
      if (from >= to) return;
      std::fill(out + from, out + to, bg | kOpaque);
      Columns two = slbg ? Columns{} : Covered(c[1], x0, img.width, line);
      two.from = std::max(two.from, from), two.to = std::min(two.to, to);
      if (two.from < two.to)
        ReadRowRgb(c[1], static_cast<int>(c[1].dbx) + two.from + x0 - c[1].dx, BufferRow(g, c[1], line - c[1].dy),
                   two.to - two.from, out + two.from, kRgb, kOpaque);
    };
    if (over.from >= over.to) {
      under(0, img.width);
      continue;
    }
    const int n = over.to - over.from;
    uint32_t* dst = out + over.from;
    const int bufX = static_cast<int>(c[0].dbx) + over.from + x0 - c[0].dx;
    const int bufY = BufferRow(g, c[0], line - c[0].dy);
    if (opaqueOver) {
      under(0, over.from);
      under(over.to, img.width);
      ReadRowRgb(c[0], bufX, bufY, n, dst, kRgb, kOpaque);
      continue;
    }
    under(0, img.width);
    ReadRowRgb(c[0], bufX, bufY, n, top.data(), ~0u, 0);
    for (int i = 0; i < n; ++i) {
      const uint32_t t32 = top[static_cast<size_t>(i)], u32 = dst[i];
      int a = mmod ? alp : std::min(static_cast<int>(t32 >> 24) * 2, 255);  // pixel alpha: 0x80 is 1.0
      uint32_t v = kOpaque;
      for (int sh = 0; sh < 24; sh += 8) {
        int t = (t32 >> sh) & 255, u = (u32 >> sh) & 255;
        v |= static_cast<uint32_t>((t * a + u * (255 - a) + 127) / 255) << sh;
      }
      dst[i] = v;
    }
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
