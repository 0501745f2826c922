// The DMA controller: channels 1 (VIF1) and 2 (GIF) walking real chains.
#include "console/dma/Dmac.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/dma/internal/DmaInternal.h"
#include "console/gs/Draw.h"
#include "console/gs/Gif.h"
#include "console/core/Address.h"
#include "console/core/HostAlloc.h"
#include "console/core/internal/Interrupts.h"

namespace console::dma {
namespace {

enum class Phase : uint8_t { Idle, TagWords, Data, NextTag };

struct Channel {
  uint32_t chcr = 0, madr = 0, qwc = 0, tadr = 0;
  uint32_t asr[2] = {};
  Phase phase = Phase::Idle;
  uint32_t tagWords[2] = {};  // the tag's upper half, for VIF1 with TTE
  uint32_t tagWordPos = 2;    // next of them to hand over (2: none left)
  uint32_t wordOffset = 0;    // words of the quadword at MADR already taken
  bool endAfterData = false;  // the tag ends the transfer once its data is sent
  bool running = false;
  uint32_t tagsRead = 0;
  uint64_t qwordsSent = 0;  // by this start, for the runaway check
};

struct Dmac : HostObject {
  Channel ch[kDmacChannels];
  uint32_t stat = 0;
  uint32_t ctrl = kDCtrlEnable;
};

Dmac& D() {
  static Dmac* d = new Dmac;
  return *d;
}

uint32_t Asp(const Channel& c) { return (c.chcr >> kChcrAspShift) & 3; }
void SetAsp(Channel& c, uint32_t asp) { c.chcr = (c.chcr & ~(3u << kChcrAspShift)) | (asp << kChcrAspShift); }
uint32_t Mode(const Channel& c) { return (c.chcr >> 2) & 3; }

// A bus address: SPR (bit 31) selects the scratchpad; otherwise an EE
// address through any view of main memory.
uint8_t* Resolve(uint32_t addr, uint32_t bytes) {
  uint32_t a = (addr & 0x80000000u) ? kScratchpad | (addr & (kScratchpadSize - 1)) : addr;
  return CheckedAddr<uint8_t>(a, bytes);
}

void Stop(Channel& c) {
  c.chcr &= ~kChcrStr;
  c.phase = Phase::Idle;
}

// Stops the channel on an error, with a report.
void Fail(int n, Channel& c, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void Fail(int n, Channel& c, const char* fmt, ...) {
  char text[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  std::fprintf(stderr, "DMA channel %d: %s; channel stopped\n", n, text);
  Stop(c);
  D().stat |= kDStatBusError;
}

void End(int n, Channel& c) {
  Stop(c);
  D().stat |= DStatChannel(n);
  RaiseDmac(n);
}

// Sends the data at MADR; false while the receiver makes it wait (or after an error).
bool TransferData(int n, Channel& c) {
  if (c.madr & 0xF) {  // the controller moves whole quadwords only
    Fail(n, c, "data address 0x%08x is not quadword aligned", c.madr);
    return false;
  }
  if (c.qwc == 0) return true;
  uint8_t* p = Resolve(c.madr, c.qwc * 16);
  if (!p) {
    Fail(n, c, "bad data address 0x%08x (%u quadwords)", c.madr, c.qwc);
    return false;
  }
  if (!(c.chcr & kChcrDirFromMemory)) {  // from the GS (normal mode only)
    size_t got = gs::GifReadback(p, c.qwc);
    if (got < c.qwc) {
      Fail(n, c, "the GS had %zu of %u quadwords to read back", got, c.qwc);
      return false;
    }
    c.madr += c.qwc * 16;
    c.qwc = 0;
    return true;
  }
  if (n == kChannelGif) {
    if (detail::Path3Masked()) return false;
    gs::GifTransfer(gs::kPath3, p, c.qwc);
    c.qwordsSent += c.qwc;
    c.madr += c.qwc * 16;
    c.qwc = 0;
    return true;
  }
  const auto* words = reinterpret_cast<const uint32_t*>(p);
  size_t total = static_cast<size_t>(c.qwc) * 4;
  size_t taken = detail::Vif1Feed(words + c.wordOffset, total - c.wordOffset);
  size_t done = c.wordOffset + taken;
  c.qwordsSent += done / 4;
  c.madr += static_cast<uint32_t>(done / 4) * 16;
  c.qwc -= static_cast<uint32_t>(done / 4);
  c.wordOffset = static_cast<uint32_t>(done % 4);
  return c.qwc == 0;
}

bool ReadTag(int n, Channel& c) {
  if (c.qwordsSent > kMaxQwordsPerRun) {
    Fail(n, c, "the chain runs on without end (more than %llu quadwords sent; last tag at 0x%08x)",
         static_cast<unsigned long long>(kMaxQwordsPerRun), c.tadr);
    return false;
  }
  if (++c.tagsRead > kMaxTagsPerRun) {
    Fail(n, c, "the chain runs on without end (more than %u tags; last at 0x%08x)", kMaxTagsPerRun, c.tadr);
    return false;
  }
  if (c.tadr & 0xF) {
    Fail(n, c, "tag address 0x%08x is not quadword aligned", c.tadr);
    return false;
  }
  const uint8_t* p = Resolve(c.tadr, 16);
  if (!p) {
    Fail(n, c, "bad tag address 0x%08x", c.tadr);
    return false;
  }
  uint32_t t[4];
  std::memcpy(t, p, sizeof t);
  uint32_t id = (t[0] >> 28) & 7, qwc = t[0] & 0xFFFF, addr = t[1];
  bool irq = t[0] & 0x80000000u;
  uint32_t tagAt = c.tadr, after = c.tadr + 16;
  c.chcr = (c.chcr & 0xFFFF) | (t[0] & 0xFFFF0000u);
  c.qwc = qwc;
  c.wordOffset = 0;
  c.endAfterData = false;
  switch (id) {
    case kTagRefe:
      c.madr = addr;
      c.tadr = after;
      c.endAfterData = true;
      break;
    case kTagCnt:
      c.madr = after;
      c.tadr = after + qwc * 16;
      break;
    case kTagNext:
      c.madr = after;
      c.tadr = addr;
      break;
    case kTagRef:
    case kTagRefs:
      c.madr = addr;
      c.tadr = after;
      break;
    case kTagCall: {
      uint32_t asp = Asp(c);
      if (asp >= 2) {
        Fail(n, c, "call tag at 0x%08x nests deeper than two levels", tagAt);
        return false;
      }
      c.asr[asp] = after + qwc * 16;
      SetAsp(c, asp + 1);
      c.madr = after;
      c.tadr = addr;
      break;
    }
    case kTagRet: {
      uint32_t asp = Asp(c);
      c.madr = after;
      if (asp > 0) {
        c.tadr = c.asr[asp - 1];
        SetAsp(c, asp - 1);
      } else {
        c.tadr = after + qwc * 16;
        c.endAfterData = true;
      }
      break;
    }
    default:  // end
      c.madr = after;
      c.tadr = after + qwc * 16;
      c.endAfterData = true;
      break;
  }
  if (irq && (c.chcr & kChcrTie)) c.endAfterData = true;
  if (n == kChannelVif1 && (c.chcr & kChcrTte)) {
    c.tagWords[0] = t[2];
    c.tagWords[1] = t[3];
    c.tagWordPos = 0;
    c.phase = Phase::TagWords;
  } else {
    c.phase = Phase::Data;
  }
  return true;
}

// One step of a running channel; false when it has to wait.
bool Step(int n, Channel& c) {
  switch (c.phase) {
    case Phase::TagWords:
      while (c.tagWordPos < 2) {
        if (detail::Vif1Feed(&c.tagWords[c.tagWordPos], 1) == 0) return false;
        ++c.tagWordPos;
      }
      c.phase = Phase::Data;
      return true;
    case Phase::Data:
      if (!TransferData(n, c)) return false;
      if (Mode(c) == 0 || c.endAfterData)
        End(n, c);
      else
        c.phase = Phase::NextTag;
      return true;
    case Phase::NextTag:
      return ReadTag(n, c);
    case Phase::Idle:
      break;
  }
  Stop(c);
  return false;
}

void Run(int n) {
  Dmac& d = D();
  Channel& c = d.ch[n];
  if (c.running || !(c.chcr & kChcrStr) || !(d.ctrl & kDCtrlEnable)) return;
  c.running = true;
  // A run may start the other channel's (VIF1 feeding PATH3): the outer one
  // brackets the feed. Runs happen under the DMA lock.
  static int feeding = 0;
  if (feeding++ == 0) gs::BeginFeeding();
  while ((c.chcr & kChcrStr) && Step(n, c)) {
  }
  if (--feeding == 0) gs::EndFeeding();
  c.running = false;
}

// A write of CHCR that sets STR on a stopped channel: set up the transfer.
void Begin(int n, Channel& c) {
  uint32_t mode = Mode(c);
  if (n != kChannelVif1 && n != kChannelGif) {
    Fail(n, c, "only channels 1 (VIF1) and 2 (GIF) transfer here");
    return;
  }
  if (mode > 1) {
    Fail(n, c, "interleave mode is not supported");
    return;
  }
  if (mode == 1 && !(c.chcr & kChcrDirFromMemory)) {
    Fail(n, c, "chain transfers towards memory are not supported");
    return;
  }
  c.tagsRead = 0;
  c.qwordsSent = 0;
  c.wordOffset = 0;
  c.tagWordPos = 2;
  if (mode == 0) {
    c.phase = Phase::Data;
    c.endAfterData = true;
  } else if (c.qwc > 0) {  // QWC left from before: send it, then follow the last tag
    uint32_t id = (c.chcr >> 28) & 7;
    c.phase = Phase::Data;
    c.endAfterData = id == kTagRefe || id == kTagEnd;
  } else {
    c.phase = Phase::NextTag;
  }
}

bool ValidChannel(int n) { return n >= 0 && n < kDmacChannels; }

}  // namespace

namespace detail {

std::recursive_mutex& Lock() {
  static std::recursive_mutex* m = new (HostAlloc(sizeof(std::recursive_mutex))) std::recursive_mutex;
  return *m;
}

void ResumeChannel(int channel) { Run(channel); }

}  // namespace detail

uint32_t ReadChannel(int channel, ChannelReg reg) {
  DeliveryPoint();
  if (!ValidChannel(channel)) return 0;
  std::lock_guard<std::recursive_mutex> g(detail::Lock());
  const Channel& c = D().ch[channel];
  switch (reg) {
    case ChannelReg::CHCR: return c.chcr;
    case ChannelReg::MADR: return c.madr;
    case ChannelReg::QWC: return c.qwc;
    case ChannelReg::TADR: return c.tadr;
    case ChannelReg::ASR0: return c.asr[0];
    case ChannelReg::ASR1: return c.asr[1];
  }
  return 0;
}

void WriteChannel(int channel, ChannelReg reg, uint32_t value) {
  DeliveryPoint();
  if (!ValidChannel(channel)) return;
  std::lock_guard<std::recursive_mutex> g(detail::Lock());
  Channel& c = D().ch[channel];
  switch (reg) {
    case ChannelReg::CHCR: {
      bool wasStarted = c.chcr & kChcrStr;
      c.chcr = value;
      if (!(value & kChcrStr)) {
        c.phase = Phase::Idle;  // the program stopped the channel
        break;
      }
      if (!wasStarted) Begin(channel, c);
      Run(channel);
      break;
    }
    // Addresses are kept as written: a transfer that starts from one that
    // is not quadword aligned stops with a report.
    case ChannelReg::MADR: c.madr = value; break;
    case ChannelReg::QWC: c.qwc = value & 0xFFFF; break;
    case ChannelReg::TADR: c.tadr = value; break;
    case ChannelReg::ASR0: c.asr[0] = value; break;
    case ChannelReg::ASR1: c.asr[1] = value; break;
  }
}

uint32_t ReadDStat() {
  DeliveryPoint();
  std::lock_guard<std::recursive_mutex> g(detail::Lock());
  return D().stat;
}

void WriteDStat(uint32_t value) {
  DeliveryPoint();
  std::lock_guard<std::recursive_mutex> g(detail::Lock());
  Dmac& d = D();
  d.stat &= ~(value & 0xFFFFu);
  d.stat ^= value & 0xFFFF0000u;
}

uint32_t ReadDCtrl() {
  DeliveryPoint();
  std::lock_guard<std::recursive_mutex> g(detail::Lock());
  return D().ctrl;
}

void WriteDCtrl(uint32_t value) {
  DeliveryPoint();
  std::lock_guard<std::recursive_mutex> g(detail::Lock());
  D().ctrl = value;
  if (value & kDCtrlEnable) {
    Run(kChannelVif1);
    Run(kChannelGif);
  }
}

void ResetDmac() {
  std::lock_guard<std::recursive_mutex> g(detail::Lock());
  D() = Dmac{};
}

void PowerOn() {
  std::lock_guard<std::recursive_mutex> g(detail::Lock());
  D() = Dmac{};
  detail::ResetVif1();
}

}  // namespace console::dma
