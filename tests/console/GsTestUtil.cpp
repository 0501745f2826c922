#include "GsTestUtil.h"

#include <algorithm>
#include <cstring>

namespace console::gs::test {
namespace {

uint64_t Blt(uint32_t sbp, uint32_t sbw, uint32_t spsm, uint32_t dbp, uint32_t dbw, uint32_t dpsm) {
  return sbp | (uint64_t(sbw) << 16) | (uint64_t(spsm) << 24) | (uint64_t(dbp) << 32) | (uint64_t(dbw) << 48) |
         (uint64_t(dpsm) << 56);
}

}  // namespace

void Upload(uint32_t bp, uint32_t bw, uint32_t psm, int x, int y, int w, int h, const std::vector<uint32_t>& pixels) {
  int bits = StreamBits(psm);
  std::vector<uint64_t> words;
  unsigned __int128 acc = 0;
  int accBits = 0;
  for (uint32_t p : pixels) {
    acc |= static_cast<unsigned __int128>(p & ((1ull << bits) - 1)) << accBits;
    accBits += bits;
    if (accBits >= 64) {
      words.push_back(static_cast<uint64_t>(acc));
      acc >>= 64;
      accBits -= 64;
    }
  }
  if (accBits) words.push_back(static_cast<uint64_t>(acc));
  Packet()
      .Ad({{BITBLTBUF, Blt(0, 0, 0, bp, bw, psm)},
           {TRXPOS, (uint64_t(x) << 32) | (uint64_t(y) << 48)},
           {TRXREG, uint64_t(w) | (uint64_t(h) << 32)},
           {TRXDIR, 0}},
          false)
      .Image(words)
      .Send();
}

std::vector<uint32_t> Download(uint32_t bp, uint32_t bw, uint32_t psm, int x, int y, int w, int h) {
  Packet()
      .Ad({{BITBLTBUF, Blt(bp, bw, psm, 0, 0, 0)},
           {TRXPOS, uint64_t(x) | (uint64_t(y) << 16)},
           {TRXREG, uint64_t(w) | (uint64_t(h) << 32)},
           {TRXDIR, 1}})
      .Send();
  std::vector<uint64_t> words(GifReadbackPending() * 2);
  GifReadback(words.data(), words.size() / 2);
  int bits = StreamBits(psm);
  std::vector<uint32_t> out;
  unsigned __int128 acc = 0;
  int accBits = 0;
  size_t next = 0;
  while (out.size() < static_cast<size_t>(w) * h) {
    if (accBits < bits) {
      if (next >= words.size()) break;
      acc |= static_cast<unsigned __int128>(words[next++]) << accBits;
      accBits += 64;
    }
    out.push_back(static_cast<uint32_t>(static_cast<uint64_t>(acc) & ((1ull << bits) - 1)));
    acc >>= bits;
    accBits -= bits;
  }
  return out;
}

uint32_t FillNoise(uint8_t* mem, uint32_t seed) {
  for (size_t i = 0; i < kLocalBytes; i += 4) {
    seed = seed * 1664525u + 1013904223u;
    std::memcpy(mem + i, &seed, 4);
  }
  return seed;
}

std::vector<uint8_t> Noise(uint32_t seed) {
  std::vector<uint8_t> out(kLocalBytes);
  FillNoise(out.data(), seed);
  return out;
}

void ResetGs() {
  Reset();
  for (int p = 1; p <= 3; ++p) GifResetPath(p);
}

void ResetGs(const std::vector<uint8_t>& memory) {
  ResetGs();
  std::memcpy(LocalMemory(), memory.data(), kLocalBytes);
}

std::vector<uint8_t> LocalMemoryCopy() { return std::vector<uint8_t>(LocalMemory(), LocalMemory() + kLocalBytes); }

// Whole blocks by memcmp first: the images are 4 MB, and the comparisons run
// thousands of times (also under the sanitizers, where a byte loop crawls).
size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  constexpr size_t kBlock = 4096;
  const size_t size = std::min(a.size(), b.size());
  size_t at = 0;
  while (at + kBlock <= size && std::memcmp(a.data() + at, b.data() + at, kBlock) == 0) at += kBlock;
  while (at < size && a[at] == b[at]) ++at;
  return at;
}

}  // namespace console::gs::test
