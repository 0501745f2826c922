// Local memory layouts: where each pixel of each storage format lies in the
// GS's 4 MiB. A page is 8 KiB (32 blocks of 256 bytes); its shape and the
// order of blocks and columns inside it depend on the format.
#pragma once
#include <cstdint>

namespace console::gs {

struct Layout {
  int pageW = 0, pageH = 0;  // pixels
  int bits = 0;              // 32, 16, 8 or 4
  int shiftW = 0, shiftH = 0;
  const uint32_t* table = nullptr;  // [pageH][pageW]: element index inside the page
  // Element offsets split as column-part + row-part when the format allows it
  // (32- and 16-bit formats): element = colPart[x % pageW] + rowPart[y % pageH].
  const uint32_t* colPart = nullptr;
  const uint32_t* rowPart = nullptr;
};

// The layout of a format (unknown formats give PSMCT32's).
const Layout& LayoutOf(uint32_t psm);

// Pixels per row of pages for a buffer width in 64-pixel units.
inline uint32_t PagesPerRow(const Layout& l, uint32_t bw) { return (bw * 64u) >> l.shiftW; }

// Element address (in elements of the format's size, wrapped to the 4 MiB) of
// pixel (x, y) in the buffer at block bp with width bw.
inline uint32_t ElementAddress(const Layout& l, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y) {
  uint32_t page = (y >> l.shiftH) * PagesPerRow(l, bw) + (x >> l.shiftW);
  uint32_t inPage = l.table[((y & (l.pageH - 1)) << l.shiftW) | (x & (l.pageW - 1))];
  // Bits per element are a power of two: shifts, where divisions would
  // cost tens of cycles a pixel.
  const unsigned log2Bits = static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(l.bits)));
  const uint32_t elemsPerBlock = 2048u >> log2Bits;
  const uint32_t elemsPerPage = 65536u >> log2Bits;
  const uint32_t total = ((4u << 20) * 8u) >> log2Bits;
  return (bp * elemsPerBlock + page * elemsPerPage + inPage) & (total - 1);
}

// Raw access by element address.
uint32_t ReadElement(const Layout& l, uint32_t psm, uint32_t elem);
void WriteElement(const Layout& l, uint32_t psm, uint32_t elem, uint32_t value);

}  // namespace console::gs
