#include "console/gs/Gif.h"

#include <algorithm>
#include <cstring>

#include "console/gs/internal/State.h"
#include "console/gs/internal/Transfer.h"

namespace console::gs {
namespace {

struct Qword {
  uint64_t lo, hi;
};

Qword LoadQword(const uint8_t* p) {
  Qword q;
  std::memcpy(&q.lo, p, 8);
  std::memcpy(&q.hi, p + 8, 8);
  return q;
}

float AsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// One PACKED register: the 128-bit form turned into the register write.
void PackedWrite(GsState& g, uint32_t reg, const Qword& q) {
  switch (reg) {
    case kGifPrim:
      WriteRegLocked(PRIM, q.lo & 0x7FF);
      return;
    case kGifRgbaq:
      g.cur.r = static_cast<uint8_t>(q.lo);
      g.cur.g = static_cast<uint8_t>(q.lo >> 32);
      g.cur.b = static_cast<uint8_t>(q.hi);
      g.cur.a = static_cast<uint8_t>(q.hi >> 32);
      g.cur.q = g.packedQ;  // Q comes from the last ST
      return;
    case kGifSt:
      g.cur.s = AsFloat(static_cast<uint32_t>(q.lo));
      g.cur.t = AsFloat(static_cast<uint32_t>(q.lo >> 32));
      g.packedQ = AsFloat(static_cast<uint32_t>(q.hi));
      return;
    case kGifUv:
      g.cur.u = static_cast<uint32_t>(Bits(q.lo, 0, 14));
      g.cur.v = static_cast<uint32_t>(Bits(q.lo, 32, 14));
      return;
    case kGifXyzf2: {
      bool adc = (q.hi >> 47) & 1;
      uint64_t v = Bits(q.lo, 0, 16) | (Bits(q.lo, 32, 16) << 16) | (Bits(q.hi, 4, 24) << 32) | (Bits(q.hi, 36, 8) << 56);
      WriteRegLocked(adc ? XYZF3 : XYZF2, v);
      return;
    }
    case kGifXyz2: {
      bool adc = (q.hi >> 47) & 1;
      uint64_t v = Bits(q.lo, 0, 16) | (Bits(q.lo, 32, 16) << 16) | (Bits(q.hi, 0, 32) << 32);
      WriteRegLocked(adc ? XYZ3 : XYZ2, v);
      return;
    }
    case kGifFog:
      g.cur.f = static_cast<uint8_t>(Bits(q.hi, 36, 8));
      return;
    case kGifAd:
      WriteRegLocked(static_cast<uint8_t>(q.hi & 0xFF), q.lo);
      return;
    case kGifNop:
      return;
    case kGifXyzf3:
      WriteRegLocked(XYZF3, Bits(q.lo, 0, 16) | (Bits(q.lo, 32, 16) << 16) | (Bits(q.hi, 4, 24) << 32) | (Bits(q.hi, 36, 8) << 56));
      return;
    case kGifXyz3:
      WriteRegLocked(XYZ3, Bits(q.lo, 0, 16) | (Bits(q.lo, 32, 16) << 16) | (Bits(q.hi, 0, 32) << 32));
      return;
    default:  // TEX0, CLAMP: the 64-bit value as it stands
      WriteRegLocked(static_cast<uint8_t>(reg), q.lo);  // descriptors 6-9 are the registers' own addresses
      return;
  }
}

// REGLIST: each descriptor takes 64 bits, the register's own form. A+D and
// NOP descriptors have no register to write.
void ReglistWrite(uint32_t reg, uint64_t value) {
  switch (reg) {
    case kGifAd:
    case kGifNop:
      return;
    default:
      WriteRegLocked(static_cast<uint8_t>(reg), value);
  }
}

void FinishLoop(PathState& p) {
  if (p.loopsLeft == 0) p.inPacket = false;
}

// Feeds one quadword to a path.
void FeedQword(GsState& g, PathState& p, const Qword& q) {
  if (!p.inPacket) {
    GifTag tag;
    uint8_t raw[16];
    std::memcpy(raw, &q.lo, 8);
    std::memcpy(raw + 8, &q.hi, 8);
    tag = DecodeGifTag(raw);
    p.loopsLeft = tag.nloop;
    p.regIndex = 0;
    p.eop = tag.eop;
    p.flg = static_cast<uint8_t>(tag.flg);
    p.nreg = tag.nreg;
    p.regs = tag.regs;
    p.inPacket = tag.nloop != 0;
    if (tag.pre && tag.flg == GifFormat::Packed) WriteRegLocked(PRIM, tag.prim);
    return;
  }
  switch (static_cast<GifFormat>(p.flg)) {
    case GifFormat::Packed: {
      PackedWrite(g, static_cast<uint32_t>((p.regs >> (4 * p.regIndex)) & 15), q);
      if (++p.regIndex == p.nreg) {
        p.regIndex = 0;
        --p.loopsLeft;
        FinishLoop(p);
      }
      return;
    }
    case GifFormat::Reglist: {
      for (uint64_t half : {q.lo, q.hi}) {
        if (p.loopsLeft == 0) break;  // the padding of an odd count
        ReglistWrite(static_cast<uint32_t>((p.regs >> (4 * p.regIndex)) & 15), half);
        if (++p.regIndex == p.nreg) {
          p.regIndex = 0;
          --p.loopsLeft;
        }
      }
      FinishLoop(p);
      return;
    }
    default: {  // IMAGE (and the reserved form, which the GIF takes as IMAGE)
      uint64_t words[2] = {q.lo, q.hi};
      HostToLocalLocked(words, 2);
      --p.loopsLeft;
      FinishLoop(p);
      return;
    }
  }
}

PathState& Path(int path) { return G().paths[(path >= 1 && path <= 3) ? path : 3]; }

}  // namespace

GifTag DecodeGifTag(const void* qword) {
  uint64_t lo, hi;
  std::memcpy(&lo, qword, 8);
  std::memcpy(&hi, static_cast<const uint8_t*>(qword) + 8, 8);
  GifTag t;
  t.nloop = static_cast<uint32_t>(Bits(lo, 0, 15));
  t.eop = (lo >> 15) & 1;
  t.pre = (lo >> 46) & 1;
  t.prim = static_cast<uint16_t>(Bits(lo, 47, 11));
  t.flg = static_cast<GifFormat>(Bits(lo, 58, 2));
  uint32_t nreg = static_cast<uint32_t>(Bits(lo, 60, 4));
  t.nreg = nreg == 0 ? 16 : nreg;
  t.regs = hi;
  return t;
}

void EncodeGifTag(const GifTag& t, void* qword) {
  uint64_t lo = (t.nloop & 0x7FFFu) | (uint64_t(t.eop) << 15) | (uint64_t(t.pre) << 46) |
                (uint64_t(t.prim & 0x7FF) << 47) | (uint64_t(static_cast<uint8_t>(t.flg) & 3) << 58) |
                (uint64_t(t.nreg & 15) << 60);
  std::memcpy(qword, &lo, 8);
  std::memcpy(static_cast<uint8_t*>(qword) + 8, &t.regs, 8);
}

void GifTransfer(int path, const void* qwords, size_t count) {
  GsState& g = G();
  std::lock_guard<std::mutex> lock(g.mu);
  PathState& p = Path(path);
  const uint8_t* src = static_cast<const uint8_t*>(qwords);
  for (size_t i = 0; i < count;) {
    if (p.inPacket && p.flg >= static_cast<uint8_t>(GifFormat::Image)) {
      // The image data of the packet that is here goes in at once.
      const size_t n = std::min<size_t>(count - i, p.loopsLeft);
      HostToLocalBytesLocked(src + 16 * i, 2 * n);
      p.loopsLeft -= static_cast<uint32_t>(n);
      FinishLoop(p);
      i += n;
      continue;
    }
    FeedQword(g, p, LoadQword(src + 16 * i));
    ++i;
  }
}

size_t GifKick(const void* vuMem, size_t memQwords, size_t start) {
  if (memQwords == 0) return 0;
  GsState& g = G();
  std::lock_guard<std::mutex> lock(g.mu);
  PathState& p = Path(kPath1);
  const uint8_t* mem = static_cast<const uint8_t*>(vuMem);
  size_t taken = 0;
  size_t addr = start % memQwords;
  // A packet chain ends after the data of a tag with EOP; a runaway chain
  // stops after one pass over the whole memory's worth of tags.
  size_t limit = memQwords * 16 + 16;
  do {
    FeedQword(g, p, LoadQword(mem + 16 * addr));
    addr = (addr + 1) % memQwords;
    ++taken;
  } while ((p.inPacket || !p.eop) && taken < limit);
  return taken;
}

bool GifPathIdle(int path) {
  std::lock_guard<std::mutex> lock(G().mu);
  const PathState& p = Path(path);
  return !p.inPacket && p.eop;
}

void GifResetPath(int path) {
  std::lock_guard<std::mutex> lock(G().mu);
  Path(path) = PathState{};
}

size_t GifReadback(void* qwords, size_t count) {
  GsState& g = G();
  std::lock_guard<std::mutex> lock(g.mu);
  size_t avail = (g.readback.size() - g.readPos) / 2;
  size_t n = std::min(avail, count);
  if (n == 0) return 0;  // an empty readback has no data pointer to copy from
  std::memcpy(qwords, g.readback.data() + g.readPos, n * 16);
  g.readPos += n * 2;
  if (g.readPos >= g.readback.size()) {
    g.readback.clear();
    g.readPos = 0;
  }
  return n;
}

size_t GifReadbackPending() {
  GsState& g = G();
  std::lock_guard<std::mutex> lock(g.mu);
  return (g.readback.size() - g.readPos) / 2;
}

}  // namespace console::gs
