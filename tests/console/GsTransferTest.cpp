// Host -> local image data against the one-pixel writes: every format, odd
// rectangles, rectangles that wrap at the 2048-pixel edge, data split across
// GIF transfers at any quadword and data past the transfer's end, on local
// memory full of other bits (formats that write part of a word keep the rest).
#include <cstring>
#include <random>
#include <vector>

#include "GsTestUtil.h"
#include "console/gs/Local.h"

namespace console::gs::test {
namespace {

uint64_t Blt(uint32_t dbp, uint32_t dbw, uint32_t dpsm) {
  return (uint64_t(dbp) << 32) | (uint64_t(dbw) << 48) | (uint64_t(dpsm) << 56);
}

struct Rect {
  uint32_t bp, bw;
  int x, y, w, h;
};

TEST_F(GsTest, ImageDataLandsAsOnePixelWritesPutIt) {
  const uint32_t formats[] = {PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMT8, PSMT4,  PSMT8H,
                              PSMT4HL, PSMT4HH, PSMZ32,  PSMZ24,   PSMZ16, PSMZ16S};
  const Rect rects[] = {
      {0, 1, 0, 0, 64, 32},         // one whole page of the 32-bit formats
      {96, 3, 5, 3, 7, 5},          // odd size and place
      {200, 2, 2040, 2044, 13, 9},  // wraps at both 2048 edges
      {17, 4, 100, 37, 1, 17},      // one column
      {0, 1, 3, 1, 3, 1},           // ends inside a word
  };
  // Quadwords per GIF transfer after the tag: the data arrives in pieces.
  const size_t pieces[] = {1, 3, 2, 5};
  std::mt19937_64 rng(7);
  std::vector<uint64_t> before(kLocalBytes / 8), expected(kLocalBytes / 8);
  for (uint32_t psm : formats) {
    for (const Rect& r : rects) {
      SCOPED_TRACE(testing::Message() << "psm " << psm << " at " << r.x << "," << r.y << " size " << r.w << "x" << r.h);
      for (auto& b : before) b = rng();
      const int bits = StreamBits(psm);
      const uint64_t mask = (1ull << bits) - 1;
      std::vector<uint32_t> pixels(static_cast<size_t>(r.w) * r.h);
      for (auto& p : pixels) p = static_cast<uint32_t>(rng() & mask);

      // Expected: each pixel written on its own.
      std::memcpy(LocalMemory(), before.data(), kLocalBytes);
      for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x)
          WritePixel(r.bp, r.bw, psm, (r.x + x) & 2047, (r.y + y) & 2047, pixels[y * r.w + x]);
      std::memcpy(expected.data(), LocalMemory(), kLocalBytes);

      // The stream, packed low pixel first, with two quadwords of data past the end.
      std::vector<uint64_t> words;
      unsigned __int128 acc = 0;
      int accBits = 0;
      for (uint32_t p : pixels) {
        acc |= static_cast<unsigned __int128>(p) << accBits;
        if ((accBits += bits) >= 64) words.push_back(static_cast<uint64_t>(acc)), acc >>= 64, accBits -= 64;
      }
      if (accBits) words.push_back(static_cast<uint64_t>(acc) | (~0ull << accBits));
      while (words.size() % 2) words.push_back(~0ull);
      for (int i = 0; i < 4; ++i) words.push_back(rng());

      std::memcpy(LocalMemory(), before.data(), kLocalBytes);
      Packet()
          .Ad({{BITBLTBUF, Blt(r.bp, r.bw, psm)},
               {TRXPOS, (uint64_t(r.x) << 32) | (uint64_t(r.y) << 48)},
               {TRXREG, uint64_t(r.w) | (uint64_t(r.h) << 32)},
               {TRXDIR, 0}},
              false)
          .Send();
      Packet image;
      image.Image(words);
      const auto& q = image.data();
      GifTransfer(kPath3, q.data(), 1);  // the tag alone
      size_t at = 1;
      for (size_t i = 0; at < q.size(); ++i) {
        const size_t n = std::min(pieces[i % std::size(pieces)], q.size() - at);
        GifTransfer(kPath3, q.data() + at, n);
        at += n;
      }
      EXPECT_TRUE(GifPathIdle(kPath3));
      EXPECT_EQ(0, std::memcmp(expected.data(), LocalMemory(), kLocalBytes));
    }
  }
}

// A 24-bit rectangle whose data comes in two IMAGE packets: the pixel that
// straddles the packets' boundary is put together from both.
TEST_F(GsTest, ImageDataCarriesPendingBitsAcrossPackets) {
  std::vector<uint32_t> pixels(16);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x10203u * static_cast<uint32_t>(i + 1);
  std::vector<uint64_t> words(6);  // 16 pixels x 24 bits
  unsigned __int128 acc = 0;
  int accBits = 0;
  size_t n = 0;
  for (uint32_t p : pixels) {
    acc |= static_cast<unsigned __int128>(p) << accBits;
    if ((accBits += 24) >= 64) words[n++] = static_cast<uint64_t>(acc), acc >>= 64, accBits -= 64;
  }
  Packet()
      .Ad({{BITBLTBUF, Blt(0, 1, PSMCT24)}, {TRXPOS, 0}, {TRXREG, uint64_t(4) | (uint64_t(4) << 32)}, {TRXDIR, 0}}, false)
      .Image({words[0], words[1]}, false)
      .Image({words[2], words[3], words[4], words[5]})
      .Send();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixels[y * 4 + x], ReadPixel(0, 1, PSMCT24, x, y)) << x << "," << y;
}

}  // namespace
}  // namespace console::gs::test
