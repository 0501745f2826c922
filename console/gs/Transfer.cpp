// Transfers between the host and local memory (BITBLTBUF, TRXPOS, TRXREG,
// TRXDIR, HWREG): pixels go in rows, left to right, packed at the format's
// size (24-bit formats take three bytes a pixel).
#include <vector>

#include "console/gs/Local.h"
#include "console/gs/internal/State.h"

namespace console::gs {

int StreamBits(uint32_t psm) {
  switch (psm) {
    case PSMCT24: case PSMZ24: return 24;
    case PSMT8H: return 8;
    case PSMT4HL: case PSMT4HH: return 4;
    default: return PsmBits(psm);
  }
}

void StartTransferLocked(int dir) {
  GsState& g = G();
  Transfer& t = g.trx;
  uint64_t blt = g.regs[BITBLTBUF], pos = g.regs[TRXPOS], reg = g.regs[TRXREG];
  t = Transfer{};
  t.dir = dir;
  t.w = static_cast<uint32_t>(Bits(reg, 0, 12));
  t.h = static_cast<uint32_t>(Bits(reg, 32, 12));
  if (dir == 3 || t.w == 0) {
    t.h = 0;
    return;
  }
  if (dir == 0) {  // host -> local: the data follows through IMAGE packets or HWREG
    t.bp = static_cast<uint32_t>(Bits(blt, 32, 14));
    t.bw = static_cast<uint32_t>(Bits(blt, 48, 6));
    t.psm = static_cast<uint32_t>(Bits(blt, 56, 6));
    t.x0 = static_cast<uint32_t>(Bits(pos, 32, 11));
    t.y0 = static_cast<uint32_t>(Bits(pos, 48, 11));
    return;
  }
  uint32_t sbp = static_cast<uint32_t>(Bits(blt, 0, 14)), sbw = static_cast<uint32_t>(Bits(blt, 16, 6));
  uint32_t spsm = static_cast<uint32_t>(Bits(blt, 24, 6));
  uint32_t sx = static_cast<uint32_t>(Bits(pos, 0, 11)), sy = static_cast<uint32_t>(Bits(pos, 16, 11));
  const Layout& sl = LayoutOf(spsm);
  if (dir == 1) {  // local -> host: the whole image waits for the EE to read it
    int bits = StreamBits(spsm);
    unsigned __int128 acc = 0;
    int accBits = 0;
    HostVector<uint64_t>& out = g.readback;
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(g.readPos));
    g.readPos = 0;
    for (uint32_t y = 0; y < t.h; ++y)
      for (uint32_t x = 0; x < t.w; ++x) {
        uint32_t e = ElementAddress(sl, sbp, sbw, (sx + x) & 2047, (sy + y) & 2047);
        uint64_t v = ReadElement(sl, spsm, e);
        acc |= static_cast<unsigned __int128>(v & ((1ull << bits) - 1)) << accBits;
        accBits += bits;
        if (accBits >= 64) {
          out.push_back(static_cast<uint64_t>(acc));
          acc >>= 64;
          accBits -= 64;
        }
      }
    if (accBits > 0) out.push_back(static_cast<uint64_t>(acc));
    if (out.size() & 1) out.push_back(0);  // whole quadwords
    t.h = 0;
    return;
  }
  // local -> local: read the source rectangle first, so overlapping copies
  // see the source as it was.
  uint32_t dbp = static_cast<uint32_t>(Bits(blt, 32, 14)), dbw = static_cast<uint32_t>(Bits(blt, 48, 6));
  uint32_t dpsm = static_cast<uint32_t>(Bits(blt, 56, 6));
  uint32_t dx = static_cast<uint32_t>(Bits(pos, 32, 11)), dy = static_cast<uint32_t>(Bits(pos, 48, 11));
  const Layout& dl = LayoutOf(dpsm);
  HostVector<uint32_t> pixels(static_cast<size_t>(t.w) * t.h);
  for (uint32_t y = 0; y < t.h; ++y)
    for (uint32_t x = 0; x < t.w; ++x)
      pixels[y * t.w + x] = ReadElement(sl, spsm, ElementAddress(sl, sbp, sbw, (sx + x) & 2047, (sy + y) & 2047));
  for (uint32_t y = 0; y < t.h; ++y)
    for (uint32_t x = 0; x < t.w; ++x)
      WriteElement(dl, dpsm, ElementAddress(dl, dbp, dbw, (dx + x) & 2047, (dy + y) & 2047), pixels[y * t.w + x]);
  t.h = 0;
}

void HostToLocalLocked(const uint64_t* words, size_t count) {
  Transfer& t = G().trx;
  if (t.dir != 0 || !t.active()) return;  // data with no transfer open is dropped, as the GS does
  const Layout& l = LayoutOf(t.psm);
  int bits = StreamBits(t.psm);
  uint64_t mask = (1ull << bits) - 1;
  for (size_t i = 0; i < count && t.active(); ++i) {
    t.pending |= static_cast<unsigned __int128>(words[i]) << t.pendingBits;
    t.pendingBits += 64;
    while (t.pendingBits >= bits && t.active()) {
      uint32_t v = static_cast<uint32_t>(static_cast<uint64_t>(t.pending) & mask);
      t.pending >>= bits;
      t.pendingBits -= bits;
      WriteElement(l, t.psm, ElementAddress(l, t.bp, t.bw, (t.x0 + t.x) & 2047, (t.y0 + t.y) & 2047), v);
      if (++t.x == t.w) {
        t.x = 0;
        ++t.y;
      }
    }
  }
  if (!t.active()) {
    t.pending = 0;
    t.pendingBits = 0;
  }
}

}  // namespace console::gs
