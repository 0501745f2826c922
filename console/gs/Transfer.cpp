// Transfers between the host and local memory (BITBLTBUF, TRXPOS, TRXREG,
// TRXDIR, HWREG): pixels go in rows, left to right, packed at the format's
// size (24-bit formats take three bytes a pixel).
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "console/gs/Local.h"
#include "console/gs/internal/State.h"
#include "console/gs/internal/Transfer.h"

namespace console::gs {
namespace {

static_assert(std::endian::native == std::endian::little, "image data is read as bytes, low pixel first");

// Pixel k of packed data whose pixels are kBits wide (4, 8, 16 or 32).
template <int kBits>
uint32_t PackedPixel(const uint8_t* src, size_t k) {
  if constexpr (kBits == 32) {
    uint32_t v;
    std::memcpy(&v, src + 4 * k, 4);
    return v;
  } else if constexpr (kBits == 16) {
    uint16_t v;
    std::memcpy(&v, src + 2 * k, 2);
    return v;
  } else if constexpr (kBits == 8) {
    return src[k];
  } else {
    return (src[k >> 1] >> ((k & 1) * 4)) & 15;
  }
}

// Formats whose pixels come in 4, 8, 16 or 32 bits: a 64-bit word holds
// whole pixels, so nothing stays pending between words, and the data goes
// in row by row with the page arithmetic of the row taken out of the pixel
// loop. Each pixel lands where ElementAddress puts it and is stored as
// WriteElement stores it. Data past the transfer's end is dropped.
template <int kBits, typename Store>
void PackedRows(Transfer& t, const Layout& l, const uint8_t* src, size_t words, Store store) {
  const uint32_t perBlock = 2048u / l.bits, perPage = 65536u / l.bits;
  const uint32_t wrap = (4u << 20) * 8u / l.bits - 1;
  const uint32_t pageRowElems = PagesPerRow(l, t.bw) * perPage;
  uint8_t* const mem = DrawMemory();
  size_t left = words * (64 / kBits), k = 0;
  while (left > 0 && t.active()) {
    const uint32_t y = (t.y0 + t.y) & 2047;
    const uint32_t rowBase = t.bp * perBlock + (y >> l.shiftH) * pageRowElems;
    const uint32_t* row = l.table + ((y & (l.pageH - 1)) << l.shiftW);
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(left, t.w - t.x));
    const uint32_t x0 = t.x0 + t.x;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t x = (x0 + i) & 2047;
      store(mem, (rowBase + (x >> l.shiftW) * perPage + row[x & (l.pageW - 1)]) & wrap, PackedPixel<kBits>(src, k + i));
    }
    k += n;
    left -= n;
    t.x += n;
    if (t.x == t.w) {
      t.x = 0;
      ++t.y;
    }
  }
}

// Stores of each format (WriteElement's, format by format).
inline void Store32(uint8_t* m, uint32_t e, uint32_t v) { std::memcpy(m + 4 * size_t{e}, &v, 4); }
inline void Store16(uint8_t* m, uint32_t e, uint32_t v) {
  const uint16_t h = static_cast<uint16_t>(v);
  std::memcpy(m + 2 * size_t{e}, &h, 2);
}
inline void Store8(uint8_t* m, uint32_t e, uint32_t v) { m[e] = static_cast<uint8_t>(v); }
inline void Store4(uint8_t* m, uint32_t e, uint32_t v) {
  uint8_t& b = m[e >> 1];
  const int sh = (e & 1) * 4;
  b = static_cast<uint8_t>((b & ~(15 << sh)) | ((v & 15) << sh));
}
// The high bits of a 32-bit word: keep is what stays of the word.
template <uint32_t kKeep, int kShift>
inline void StoreHigh(uint8_t* m, uint32_t e, uint32_t v) {
  uint32_t w;
  std::memcpy(&w, m + 4 * size_t{e}, 4);
  w = (w & kKeep) | (v << kShift);
  std::memcpy(m + 4 * size_t{e}, &w, 4);
}

// The packed path of the transfer's format; false for formats it does not
// take (24-bit ones, whose pixels straddle words).
bool PackedTransfer(Transfer& t, const uint8_t* src, size_t words) {
  const Layout& l = LayoutOf(t.psm);
  switch (t.psm) {
    case PSMCT32: case PSMZ32: PackedRows<32>(t, l, src, words, Store32); return true;
    case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S: PackedRows<16>(t, l, src, words, Store16); return true;
    case PSMT8: PackedRows<8>(t, l, src, words, Store8); return true;
    case PSMT4: PackedRows<4>(t, l, src, words, Store4); return true;
    case PSMT8H: PackedRows<8>(t, l, src, words, StoreHigh<0x00FFFFFFu, 24>); return true;
    case PSMT4HL: PackedRows<4>(t, l, src, words, StoreHigh<0xF0FFFFFFu, 24>); return true;
    case PSMT4HH: PackedRows<4>(t, l, src, words, StoreHigh<0x0FFFFFFFu, 28>); return true;
    default: return false;
  }
}

// The primitives in flight finish before a host -> local transfer writes
// where they draw or read; the others go on drawing beside it.
void FinishBeforeWriting(const Transfer& t) { FinishDrawingBeforeWrite(t.psm, t.bp, t.bw, t.x0 + t.w, t.y0 + t.h); }

}  // namespace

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
    FinishBeforeWriting(t);
    return;
  }
  FinishDrawingLocked();  // the copies read and write memory that primitives in flight may draw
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

void HostToLocalLocked(const uint64_t* words, size_t count) { HostToLocalBytesLocked(words, count); }

void HostToLocalBytesLocked(const void* data, size_t count) {
  Transfer& t = G().trx;
  if (t.dir != 0 || !t.active()) return;  // data with no transfer open is dropped, as the GS does
  FinishBeforeWriting(t);  // primitives posted since the transfer began may read its area too
  const auto* src = static_cast<const uint8_t*>(data);
  if (t.pendingBits == 0 && PackedTransfer(t, src, count)) return;
  // Pixel by pixel, through the pending bits (24-bit pixels straddle words).
  const Layout& l = LayoutOf(t.psm);
  int bits = StreamBits(t.psm);
  uint64_t mask = (1ull << bits) - 1;
  for (size_t i = 0; i < count && t.active(); ++i) {
    uint64_t word;
    std::memcpy(&word, src + 8 * i, 8);
    t.pending |= static_cast<unsigned __int128>(word) << t.pendingBits;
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
