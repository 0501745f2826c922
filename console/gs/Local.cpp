#include "console/gs/Local.h"

#include <cstdlib>
#include <cstring>

#include "console/gs/Gs.h"
#include "console/gs/internal/State.h"

namespace console::gs {
namespace {

// Word order of a 32-bit column (8 x 2 pixels, 16 words): [row][x].
constexpr uint32_t kColumnWord[2][8] = {{0, 1, 4, 5, 8, 9, 12, 13}, {2, 3, 6, 7, 10, 11, 14, 15}};

// Block order inside a page: 8 x 4 blocks for the 32-bit and 8-bit formats,
// 4 x 8 blocks for the 16-bit and 4-bit ones.
constexpr uint32_t kBlocks32[4][8] = {
    {0, 1, 4, 5, 16, 17, 20, 21}, {2, 3, 6, 7, 18, 19, 22, 23}, {8, 9, 12, 13, 24, 25, 28, 29}, {10, 11, 14, 15, 26, 27, 30, 31}};
constexpr uint32_t kBlocks16[8][4] = {{0, 2, 8, 10},    {1, 3, 9, 11},    {4, 6, 12, 14},   {5, 7, 13, 15},
                                      {16, 18, 24, 26}, {17, 19, 25, 27}, {20, 22, 28, 30}, {21, 23, 29, 31}};
constexpr uint32_t kBlocks16S[8][4] = {{0, 2, 16, 18}, {1, 3, 17, 19}, {8, 10, 24, 26},  {9, 11, 25, 27},
                                       {4, 6, 20, 22}, {5, 7, 21, 23}, {12, 14, 28, 30}, {13, 15, 29, 31}};

enum Family { F32, F16, F16S, F8, F4 };

// Element index inside a block for pixel (x, y) of that block.
uint32_t InBlock(Family f, uint32_t x, uint32_t y) {
  switch (f) {
    case F32:  // 8 x 8: four columns of 8 x 2
      return (y >> 1) * 16 + kColumnWord[y & 1][x];
    case F16:
    case F16S:  // 16 x 8: four columns of 16 x 2, two pixels a word
      return ((y >> 1) * 16 + kColumnWord[y & 1][x & 7]) * 2 + (x >> 3);
    case F8:
    case F4: {  // 16 x 16 or 32 x 16: four columns of 16 x 4 or 32 x 4
      uint32_t column = y >> 2, r = y & 3;
      uint32_t perWord = f == F8 ? 4 : 8;
      uint32_t cx = x & 7;
      if (((r >> 1) ^ (column & 1)) != 0) cx ^= 4;  // alternate row pairs swap column halves
      uint32_t word = column * 16 + kColumnWord[r & 1][cx];
      uint32_t part = 2 * (x >> 3) + (r >> 1);
      return word * perWord + part;
    }
  }
  return 0;
}

struct Built {
  Layout layout;
  uint32_t table[128 * 128];
  uint32_t colPart[128];
  uint32_t rowPart[128];
};

void Build(Built& b, Family f, bool zbuffer) {
  Layout& l = b.layout;
  int blockW, blockH;
  switch (f) {
    case F32: l.pageW = 64, l.pageH = 32, l.bits = 32, blockW = 8, blockH = 8; break;
    case F16:
    case F16S: l.pageW = 64, l.pageH = 64, l.bits = 16, blockW = 16, blockH = 8; break;
    case F8: l.pageW = 128, l.pageH = 64, l.bits = 8, blockW = 16, blockH = 16; break;
    default: l.pageW = 128, l.pageH = 128, l.bits = 4, blockW = 32, blockH = 16; break;
  }
  l.shiftW = __builtin_ctz(l.pageW);
  l.shiftH = __builtin_ctz(l.pageH);
  uint32_t perBlock = 2048 / l.bits;
  for (int y = 0; y < l.pageH; ++y)
    for (int x = 0; x < l.pageW; ++x) {
      int bx = x / blockW, by = y / blockH;
      uint32_t block = (f == F32 || f == F8) ? kBlocks32[by][bx] : f == F16S ? kBlocks16S[by][bx] : kBlocks16[by][bx];
      if (zbuffer) block ^= 24;  // depth formats start their pages at the other end
      b.table[y * l.pageW + x] = block * perBlock + InBlock(f, x % blockW, y % blockH);
    }
  l.table = b.table;
  if (f == F32 || f == F16 || f == F16S) {  // separable: column part from row 0, row part from column 0
    for (int x = 0; x < l.pageW; ++x) b.colPart[x] = b.table[x] - b.table[0];
    for (int y = 0; y < l.pageH; ++y) b.rowPart[y] = b.table[y * l.pageW];
    l.colPart = b.colPart;
    l.rowPart = b.rowPart;
  }
}

struct Layouts {
  Built ct32, ct16, ct16s, t8, t4, z32, z16, z16s;
  Layouts() {
    Build(ct32, F32, false);
    Build(ct16, F16, false);
    Build(ct16s, F16S, false);
    Build(t8, F8, false);
    Build(t4, F4, false);
    Build(z32, F32, true);
    Build(z16, F16, true);
    Build(z16s, F16S, true);
  }
};

const Layouts& All() {
  static const Layouts* l = NewHostObject<Layouts>();
  return *l;
}

uint8_t* Mem() {
  static uint8_t* m = [] {
    auto* p = static_cast<uint8_t*>(HostAlloc(kLocalBytes, 4096));
    std::memset(p, 0, kLocalBytes);
    return p;
  }();
  return m;
}

}  // namespace

uint8_t* DrawMemory() { return Mem(); }

uint8_t* LocalMemory() {
  WaitForDrawing();
  return Mem();
}

const Layout& LayoutOf(uint32_t psm) {
  const Layouts& a = All();
  switch (psm) {
    case PSMCT16: return a.ct16.layout;
    case PSMCT16S: return a.ct16s.layout;
    case PSMT8: return a.t8.layout;
    case PSMT4: return a.t4.layout;
    case PSMZ32:
    case PSMZ24: return a.z32.layout;
    case PSMZ16: return a.z16.layout;
    case PSMZ16S: return a.z16s.layout;
    default: return a.ct32.layout;  // PSMCT32, PSMCT24, PSMT8H, PSMT4HL, PSMT4HH
  }
}

bool PsmKnown(uint32_t psm) {
  switch (psm) {
    case PSMCT32: case PSMCT24: case PSMCT16: case PSMCT16S: case PSMT8: case PSMT4:
    case PSMT8H: case PSMT4HL: case PSMT4HH: case PSMZ32: case PSMZ24: case PSMZ16: case PSMZ16S:
      return true;
    default:
      return false;
  }
}

int PsmBits(uint32_t psm) { return LayoutOf(psm).bits; }

uint32_t ReadElement(const Layout& l, uint32_t psm, uint32_t elem) {
  uint8_t* m = Mem();
  switch (l.bits) {
    case 32: {
      uint32_t v;
      std::memcpy(&v, m + elem * 4, 4);
      switch (psm) {
        case PSMCT24: case PSMZ24: return v & 0xFFFFFF;
        case PSMT8H: return v >> 24;
        case PSMT4HL: return (v >> 24) & 15;
        case PSMT4HH: return v >> 28;
        default: return v;
      }
    }
    case 16: {
      uint16_t v;
      std::memcpy(&v, m + elem * 2, 2);
      return v;
    }
    case 8: return m[elem];
    default: return (m[elem >> 1] >> ((elem & 1) * 4)) & 15;
  }
}

void WriteElement(const Layout& l, uint32_t psm, uint32_t elem, uint32_t value) {
  uint8_t* m = Mem();
  switch (l.bits) {
    case 32: {
      uint32_t v;
      std::memcpy(&v, m + elem * 4, 4);
      switch (psm) {
        case PSMCT24: case PSMZ24: v = (v & 0xFF000000u) | (value & 0xFFFFFF); break;
        case PSMT8H: v = (v & 0x00FFFFFFu) | (value << 24); break;
        case PSMT4HL: v = (v & 0xF0FFFFFFu) | ((value & 15) << 24); break;
        case PSMT4HH: v = (v & 0x0FFFFFFFu) | ((value & 15) << 28); break;
        default: v = value;
      }
      std::memcpy(m + elem * 4, &v, 4);
      return;
    }
    case 16: {
      uint16_t v = static_cast<uint16_t>(value);
      std::memcpy(m + elem * 2, &v, 2);
      return;
    }
    case 8: m[elem] = static_cast<uint8_t>(value); return;
    default: {
      uint8_t& b = m[elem >> 1];
      int sh = (elem & 1) * 4;
      b = static_cast<uint8_t>((b & ~(15 << sh)) | ((value & 15) << sh));
    }
  }
}

uint32_t PixelOffset(uint32_t bp, uint32_t bw, uint32_t psm, int x, int y, int* nibble) {
  const Layout& l = LayoutOf(psm);
  uint32_t e = ElementAddress(l, bp, bw, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
  if (nibble) *nibble = l.bits == 4 ? static_cast<int>(e & 1) : 0;
  return static_cast<uint32_t>((static_cast<uint64_t>(e) * l.bits) / 8);
}

uint32_t ReadPixelLocked(uint32_t bp, uint32_t bw, uint32_t psm, int x, int y) {
  const Layout& l = LayoutOf(psm);
  return ReadElement(l, psm, ElementAddress(l, bp, bw, static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
}

uint32_t ReadPixel(uint32_t bp, uint32_t bw, uint32_t psm, int x, int y) {
  WaitForDrawing();
  return ReadPixelLocked(bp, bw, psm, x, y);
}

void WritePixel(uint32_t bp, uint32_t bw, uint32_t psm, int x, int y, uint32_t value) {
  WaitForDrawing();
  const Layout& l = LayoutOf(psm);
  WriteElement(l, psm, ElementAddress(l, bp, bw, static_cast<uint32_t>(x), static_cast<uint32_t>(y)), value);
}

}  // namespace console::gs
