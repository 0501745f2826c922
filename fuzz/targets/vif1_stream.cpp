// VIF1 streams: VIFcodes and their data written through the VIF1 FIFO into
// a reset vector path (VIF1, VU1 and the programs it starts, the GIF).
#include <cstring>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "tests/console/DmaTestUtil.h"
#include "support/EeRunner.h"

VX_FUZZ_TARGET(vif1_stream) {
  if (size == 0) return;
  std::vector<uint32_t> words((size + 15) / 16 * 4);
  std::memcpy(words.data(), data, size);
  console::test::RunOnEe([&] {
    console::test::ResetVectorPath();
    console::dma::WriteVif1Fifo(words.data(), words.size() / 4);
  });
}
