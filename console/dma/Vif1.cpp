// VIF1: the VIFcode decoder between DMA channel 1 and VU1.
#include "console/dma/Vif1.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "console/dma/internal/DmaInternal.h"
#include "console/gs/Gif.h"
#include "console/core/Clock.h"
#include "console/core/HostAlloc.h"
#include "console/core/RunStatus.h"
#include "console/core/internal/Events.h"
#include "console/core/internal/Interrupts.h"
#include "console/core/internal/Scheduler.h"
#include "console/vu1/Vu1.h"

namespace console::dma {
namespace {

constexpr size_t kInvalidCode = ~size_t{0};
constexpr uint32_t kStalls = kVifStatVss | kVifStatVfs | kVifStatVis | kVifStatEr1;

struct Vif1State : HostObject {
  uint32_t stat = 0, err = 0, mark = 0, cycle = 0, mode = 0, num = 0, mask = 0, code = 0;
  uint32_t itops = 0, base = 0, ofst = 0, tops = 0, itop = 0, top = 0;
  uint32_t row[4] = {};
  uint32_t col[4] = {};
  bool dbf = false;
  bool path3Masked = false;
  bool stopRequested = false;
  // The command whose data is still arriving.
  bool inCommand = false;
  size_t need = 0;
  HostVector<uint32_t> stage;
  // FIFO words that a stalled VIF1 could not take yet.
  HostVector<uint32_t> backlog;
};

Vif1State& V() {
  static Vif1State* v = new Vif1State;
  return *v;
}

// An invalid VIFcode stalls VIF1 until FBRST.STC cancels the stall. Nothing
// of the programs does that for this stall (their VIF1 handler serves the
// GIF chains' interrupts), so a chain stalled so is stuck for good, and the
// console would hang with a frozen picture: after kStuckVBlanks the run ends
// with an error instead. The stall's number is kept here, outside the
// register state, for the timed check that runs with the kernel lock held.
constexpr uint64_t kStuckVBlanks = 60;
std::atomic<uint64_t> g_er1Stall{0};  // the stall pending, 0 for none
uint64_t g_er1Stalls = 0;             // stalls so far (under the VIF1 lock)

void CheckStuck(void*, uintptr_t stall) {
  if (g_er1Stall.load() != stall) return;
  std::fflush(stdout);
  std::fprintf(stderr,
               "console: VIF1 has been stalled on an invalid VIFcode for %u VBlanks and nothing cancels the stall: "
               "the DMA chain cannot go on (damaged drawing data?); the run ends\n",
               static_cast<unsigned>(kStuckVBlanks));
  std::fflush(stderr);
  StopLocked(kExitRunError);
}

void WatchEr1Stall() {
  const uint64_t stall = ++g_er1Stalls;
  g_er1Stall.store(stall);
  KernelSection k;
  ScheduleEventLocked(VBlankStartCycle(VBlankCount() + kStuckVBlanks), CheckStuck, nullptr, stall, EventWakes::None);
}

uint32_t Cmd(uint32_t code) { return (code >> 24) & 0x7F; }
uint32_t Num(uint32_t code) { return (code >> 16) & 0xFF; }
uint32_t Imm(uint32_t code) { return code & 0xFFFF; }
bool IsUnpack(uint32_t cmd) { return (cmd & 0x60) == 0x60; }

// CL and WL; a field of 0 counts as 256 so that the cycle arithmetic stays defined.
uint32_t CycleCl(const Vif1State& v) { uint32_t c = v.cycle & 0xFF; return c ? c : 256; }
uint32_t CycleWl(const Vif1State& v) { uint32_t w = (v.cycle >> 8) & 0xFF; return w ? w : 256; }

uint32_t UnpackVectorBytes(uint32_t cmd) {
  uint32_t vn = (cmd >> 2) & 3, vl = cmd & 3;
  if (vl == 3) return 2;  // V4-5: 16 bits a vector
  return (vn + 1) * (4u >> vl);
}

uint32_t UnpackCount(uint32_t code) {
  uint32_t n = Num(code);
  return n ? n : 256;
}

// Vectors an UNPACK reads from its data (filled writes read none).
uint32_t UnpackReads(const Vif1State& v, uint32_t code) {
  uint32_t n = UnpackCount(code), cl = CycleCl(v), wl = CycleWl(v);
  if (cl >= wl) return n;
  return (n / wl) * cl + std::min(n % wl, cl);
}

size_t DataWords(const Vif1State& v, uint32_t code) {
  uint32_t cmd = Cmd(code);
  if (IsUnpack(cmd)) {
    if ((cmd & 3) == 3 && ((cmd >> 2) & 3) != 3) return kInvalidCode;  // only V4 has a 5-bit form
    return (static_cast<size_t>(UnpackReads(v, code)) * UnpackVectorBytes(cmd) + 3) / 4;
  }
  switch (cmd) {
    case kVifNop: case kVifStcycl: case kVifOffset: case kVifBase: case kVifItop: case kVifStmod:
    case kVifMskpath3: case kVifMark: case kVifFlushe: case kVifFlush: case kVifFlusha:
    case kVifMscal: case kVifMscalf: case kVifMscnt:
      return 0;
    case kVifStmask: return 1;
    case kVifStrow: case kVifStcol: return 4;
    case kVifMpg: return static_cast<size_t>(Num(code) ? Num(code) : 256) * 2;
    case kVifDirect: case kVifDirectHl: return static_cast<size_t>(Imm(code) ? Imm(code) : 65536) * 4;
    default: return kInvalidCode;
  }
}

// One vector of the data stream, expanded to four 32-bit components.
void ReadVector(uint32_t cmd, bool usn, const uint8_t* p, uint32_t out[4]) {
  uint32_t vn = (cmd >> 2) & 3, vl = cmd & 3;
  if (vl == 3) {
    uint16_t c;
    std::memcpy(&c, p, 2);
    out[0] = (c & 0x1F) << 3;
    out[1] = ((c >> 5) & 0x1F) << 3;
    out[2] = ((c >> 10) & 0x1F) << 3;
    out[3] = ((c >> 15) & 1) << 7;
    return;
  }
  uint32_t e[4] = {};
  for (uint32_t i = 0; i <= vn; ++i) {
    if (vl == 0) {
      std::memcpy(&e[i], p + 4 * i, 4);
    } else if (vl == 1) {
      uint16_t h;
      std::memcpy(&h, p + 2 * i, 2);
      e[i] = usn ? h : static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(h)));
    } else {
      uint8_t b = p[i];
      e[i] = usn ? b : static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b)));
    }
  }
  switch (vn) {
    case 0: out[0] = out[1] = out[2] = out[3] = e[0]; break;
    case 1: out[0] = e[0]; out[1] = e[1]; out[2] = e[0]; out[3] = e[1]; break;
    case 2: out[0] = e[0]; out[1] = e[1]; out[2] = e[2]; out[3] = 0; break;
    default: std::memcpy(out, e, sizeof e); break;
  }
}

void Unpack(Vif1State& v, uint32_t code, const uint32_t* data) {
  uint32_t cmd = Cmd(code), imm = Imm(code);
  bool masked = cmd & 0x10, usn = imm & kUnpackUsn;
  uint32_t addr = imm & 0x3FF;
  if (imm & kUnpackFlg) addr += v.tops;
  uint32_t n = UnpackCount(code), cl = CycleCl(v), wl = CycleWl(v);
  uint32_t vecBytes = UnpackVectorBytes(cmd);
  const uint8_t* src = reinterpret_cast<const uint8_t*>(data);
  uint32_t* mem = vu1::DataMemory();
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t pos = i % wl;
    uint32_t qw;
    bool fromData;
    if (cl >= wl) {
      qw = addr + (i / wl) * cl + pos;
      fromData = true;
    } else {
      qw = addr + i;
      fromData = pos < cl;
    }
    uint32_t* dst = mem + (qw % vu1::kDataQwords) * 4;
    if (!masked && v.mode == 0) {  // the common case: each vector as it stands, fills from the row
      if (fromData) {
        if ((cmd & 0xF) == 0xC)  // V4-32: the vector as it lies
          std::memcpy(dst, src, 16);
        else
          ReadVector(cmd, usn, src, dst);
        src += vecBytes;
      } else {
        std::memcpy(dst, v.row, sizeof v.row);
      }
      continue;
    }
    uint32_t value[4] = {};
    if (fromData) {
      ReadVector(cmd, usn, src, value);
      src += vecBytes;
    }
    uint32_t maskRow = std::min(pos, 3u);
    for (uint32_t e = 0; e < 4; ++e) {
      uint32_t m = masked ? (v.mask >> (maskRow * 8 + e * 2)) & 3 : 0;
      if (!fromData && m == 0) m = 1;
      switch (m) {
        case 0:
          if (v.mode == 1) {
            dst[e] = value[e] + v.row[e];
          } else if (v.mode == 2) {
            v.row[e] += value[e];
            dst[e] = v.row[e];
          } else {
            dst[e] = value[e];
          }
          break;
        case 1: dst[e] = v.row[e]; break;
        case 2: dst[e] = v.col[maskRow]; break;
        default: break;  // write-protected
      }
    }
  }
}

void StartProgram(Vif1State& v, uint32_t cmd, uint32_t imm) {
  v.itop = v.itops;
  v.top = v.tops;
  if (v.dbf) {
    v.tops = v.base;
    v.dbf = false;
  } else {
    v.tops = (v.base + v.ofst) & 0x3FF;
    v.dbf = true;
  }
  if (cmd == kVifMscnt)
    vu1::Continue(v.top, v.itop);
  else
    vu1::Start(imm, v.top, v.itop);
}

void Execute(Vif1State& v, uint32_t code, const uint32_t* data) {
  uint32_t cmd = Cmd(code), imm = Imm(code);
  if (IsUnpack(cmd)) {
    Unpack(v, code, data);
    return;
  }
  switch (cmd) {
    case kVifStcycl: v.cycle = imm; break;
    case kVifOffset:
      v.ofst = imm & 0x3FF;
      v.dbf = false;
      v.tops = v.base;
      break;
    case kVifBase: v.base = imm & 0x3FF; break;
    case kVifItop: v.itops = imm & 0x3FF; break;
    case kVifStmod: v.mode = imm & 3; break;
    case kVifMskpath3: {
      bool wasMasked = v.path3Masked;
      v.path3Masked = imm & 0x8000;
      if (wasMasked && !v.path3Masked) detail::ResumeChannel(2);
      break;
    }
    case kVifMark:
      v.mark = imm;
      v.stat |= kVifStatMrk;
      break;
    case kVifMscal: case kVifMscalf: case kVifMscnt: StartProgram(v, cmd, imm); break;
    case kVifStmask: v.mask = data[0]; break;
    case kVifStrow: std::memcpy(v.row, data, sizeof v.row); break;
    case kVifStcol: std::memcpy(v.col, data, sizeof v.col); break;
    case kVifMpg: vu1::WriteMicro(imm, data, Num(code) ? Num(code) : 256); break;
    case kVifDirect: case kVifDirectHl: gs::GifTransfer(gs::kPath2, data, Imm(code) ? Imm(code) : 65536); break;
    default: break;  // NOP and the flushes: nothing is ever in flight
  }
}

// After a command: its interrupt bit and a pending stop request.
void Finish(Vif1State& v, uint32_t code) {
  v.num = 0;
  if ((code & kVifIrq) && !(v.err & kVifErrMii)) {
    v.stat |= kVifStatInt | kVifStatVis;
    RaiseIntc(kIntcVif1);
  }
  if (v.stopRequested) {
    v.stopRequested = false;
    v.stat |= kVifStatVss;
  }
}

void DrainBacklog(Vif1State& v) {
  if (v.backlog.empty()) return;
  HostVector<uint32_t> words;
  words.swap(v.backlog);
  size_t taken = detail::Vif1Feed(words.data(), words.size());
  // Whatever a new stall left over waits again, ahead of anything written since.
  words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(taken));
  words.insert(words.end(), v.backlog.begin(), v.backlog.end());
  v.backlog.swap(words);
}

}  // namespace

namespace detail {

size_t Vif1Feed(const uint32_t* words, size_t count) {
  Vif1State& v = V();
  size_t i = 0;
  while (i < count && !(v.stat & kStalls)) {
    if (!v.inCommand) {
      uint32_t code = words[i++];
      v.code = code;
      size_t need = DataWords(v, code);
      if (need == kInvalidCode) {
        if (v.err & kVifErrMe1) continue;
        v.stat |= kVifStatEr1;
        std::fprintf(stderr, "VIF1: invalid VIFcode 0x%08x; stalled until FBRST STC\n", code);
        WatchEr1Stall();
        continue;
      }
      if (need == 0) {
        Execute(v, code, nullptr);
        Finish(v, code);
        continue;
      }
      v.inCommand = true;
      v.need = need;
      v.num = Num(code);
      v.stage.clear();
      continue;
    }
    size_t take = std::min(v.need - v.stage.size(), count - i);
    if (v.stage.empty() && take == v.need) {  // all data at hand: no copy
      v.inCommand = false;
      Execute(v, v.code, words + i);
      i += take;
      Finish(v, v.code);
      continue;
    }
    v.stage.insert(v.stage.end(), words + i, words + i + take);
    i += take;
    if (v.stage.size() == v.need) {
      v.inCommand = false;
      Execute(v, v.code, v.stage.data());
      Finish(v, v.code);
    }
  }
  return i;
}

bool Vif1Stalled() { return V().stat & kStalls; }
bool Path3Masked() { return V().path3Masked; }

void ResetVif1() {
  Vif1State& v = V();
  v = Vif1State{};
  g_er1Stall.store(0);
}

}  // namespace detail

uint32_t ReadVif1(Vif1Reg reg) {
  DeliveryPoint();
  std::lock_guard<std::recursive_mutex> g(detail::Lock());
  const Vif1State& v = V();
  switch (reg) {
    case Vif1Reg::STAT: return v.stat | (v.dbf ? kVifStatDbf : 0) | (v.inCommand ? 1u : 0u);
    case Vif1Reg::FBRST: return 0;
    case Vif1Reg::ERR: return v.err;
    case Vif1Reg::MARK: return v.mark;
    case Vif1Reg::CYCLE: return v.cycle;
    case Vif1Reg::MODE: return v.mode;
    case Vif1Reg::NUM: return v.num;
    case Vif1Reg::MASK: return v.mask;
    case Vif1Reg::CODE: return v.code;
    case Vif1Reg::ITOPS: return v.itops;
    case Vif1Reg::BASE: return v.base;
    case Vif1Reg::OFST: return v.ofst;
    case Vif1Reg::TOPS: return v.tops;
    case Vif1Reg::ITOP: return v.itop;
    case Vif1Reg::TOP: return v.top;
    case Vif1Reg::R0: case Vif1Reg::R1: case Vif1Reg::R2: case Vif1Reg::R3:
      return v.row[(static_cast<uint32_t>(reg) - static_cast<uint32_t>(Vif1Reg::R0)) >> 4];
    case Vif1Reg::C0: case Vif1Reg::C1: case Vif1Reg::C2: case Vif1Reg::C3:
      return v.col[(static_cast<uint32_t>(reg) - static_cast<uint32_t>(Vif1Reg::C0)) >> 4];
  }
  return 0;
}

void WriteVif1(Vif1Reg reg, uint32_t value) {
  DeliveryPoint();
  std::lock_guard<std::recursive_mutex> g(detail::Lock());
  Vif1State& v = V();
  switch (reg) {
    case Vif1Reg::ERR: v.err = value & 7; break;
    case Vif1Reg::MARK:
      v.mark = value & 0xFFFF;
      v.stat &= ~kVifStatMrk;
      break;
    case Vif1Reg::FBRST:
      if (value & kVifFbrstRst) detail::ResetVif1();
      if (value & kVifFbrstFbk) v.stat |= kVifStatVfs;
      if (value & kVifFbrstStp) {
        if (v.inCommand) v.stopRequested = true;
        else v.stat |= kVifStatVss;
      }
      if ((value & kVifFbrstStc) && (v.stat & (kStalls | kVifStatInt))) {
        if (v.stat & kVifStatEr1) g_er1Stall.store(0);
        v.stat &= ~(kStalls | kVifStatInt | kVifStatEr0);
        DrainBacklog(v);
        detail::ResumeChannel(1);
      }
      break;
    default: break;  // read-only
  }
}

void WriteVif1Fifo(const void* qwords, size_t count) {
  DeliveryPoint();
  std::lock_guard<std::recursive_mutex> g(detail::Lock());
  Vif1State& v = V();
  const auto* words = static_cast<const uint32_t*>(qwords);
  v.backlog.insert(v.backlog.end(), words, words + count * 4);
  DrainBacklog(v);
}

}  // namespace console::dma
