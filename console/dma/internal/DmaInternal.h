// What the DMA controller and VIF1 share inside this folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace console::dma::detail {

// Guards the controller's and VIF1's state; taken after the delivery point of
// each accessor and held while a transfer runs.
std::recursive_mutex& Lock();

// VIF1: takes words of the VIFcode stream; gives how many it took (fewer when
// it stalls part way).
size_t Vif1Feed(const uint32_t* words, size_t count);
bool Vif1Stalled();
bool Path3Masked();
void ResetVif1();

// The controller: goes on with a started channel that was waiting for its
// receiver (VIF1 stall, PATH3 mask) or for DMAE.
void ResumeChannel(int channel);

}  // namespace console::dma::detail
