// DMA chains: the input is laid out at a fixed place in EE memory and run
// as a chain from its start on channel 1 (VIF1) or 2 (GIF), picked by the
// first byte's low bit; its bit 1 adds tag transfer, bit 2 tag interrupts.
// Tags that name addresses in the window reach the input's own bytes.
#include <algorithm>
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "tests/console/DmaTestUtil.h"
#include "console/core/Address.h"
#include "support/EeRunner.h"
#include "fuzz/support/EeWindow.h"

VX_FUZZ_TARGET(dma_chain) {
  if (size == 0) return;
  const uint8_t pick = data[0];
  const size_t n = std::min<size_t>(size - 1, fuzz::kDmaWindowSize);
  fuzz::ExposeEeMemory();
  console::test::RunOnEe([&] {
    console::test::ResetVectorPath();
    auto* window = console::FromAddr<uint8_t>(fuzz::kDmaWindow);
    std::memset(window, 0, fuzz::kDmaWindowSize);
    if (n > 0) std::memcpy(window, data + 1, n);
    uint32_t chcr = 0x105;  // chain mode, forward, start
    if (pick & 2) chcr |= 0x40;   // tag transfer
    if (pick & 4) chcr |= 0x80;   // tag interrupt enable
    if (pick & 1) {
      console::test::StartGifChain(fuzz::kDmaWindow, chcr);
    } else {
      console::test::StartVif1Chain(fuzz::kDmaWindow, chcr);
    }
  });
}
