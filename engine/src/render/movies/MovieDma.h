// The movie layer's DMA helpers, on the DMA controller's registers: channel
// control templates, chain starts, the VIF1/VU1 reset and the wait until the
// vector path and the GIF are idle. The render device resets and waits for
// the vector path with these too.
#pragma once
#include <cstdint>

namespace MovieDma {

// The 32-bit address a DMA tag or MADR takes for p: main memory without its
// mirror bits, the scratchpad with its SPR bit.
uint32_t DmaAddress(const void* p);

// Direction 1 reads memory; tag transfer, tag interrupt and interleave set
// the CHCR bits TTE, TIE and MOD.
void SetChannelTemplate(int channel, uint32_t direction, bool tagTransfer, bool tagInterrupt, bool interleave);
// A source-chain transfer from the tag at address.
void StartChain(int channel, const void* address);
bool ChannelRunning(int channel);
// VIF1 and VU1 reset, VIF1 put back to its plain settings, the GIF reset.
void ResetVif1();
// Waits until channels 1 and 2 have stopped, VIF1 and VU1 are idle and no GIF
// path is active; false when they do not become idle, reported in the name
// of `who`.
bool WaitUntilIdle(const char* who);

}  // namespace MovieDma
