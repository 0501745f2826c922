// GIF packets: the first byte picks the path (1-3) or a kick from VU1 memory
// (from a start quadword the second byte picks); the rest is quadwords.
#include <cstring>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"

VX_FUZZ_TARGET(gif_packets) {
  if (size < 2) return;
  const size_t qwords = (size - 2) / 16;
  std::vector<uint64_t> packet(qwords * 2 + 2);
  std::memcpy(packet.data(), data + 2, qwords * 16);
  console::gs::Reset();
  for (int path = 1; path <= 3; ++path) console::gs::GifResetPath(path);
  const int pick = data[0] & 3;
  if (pick == 0) {
    if (qwords > 0) console::gs::GifKick(packet.data(), qwords, data[1] % qwords);
  } else {
    console::gs::GifTransfer(pick, packet.data(), qwords);
  }
  uint64_t sink[2 * 64];
  while (console::gs::GifReadback(sink, 64) != 0) {
  }
}
