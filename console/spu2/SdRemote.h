// The sound library's EE remote interface (the SDRDRV.IRX server): the EE
// has the IOP's sound library run a call. Each call returns once the library
// has run it, with its result. The IOP addresses are those the IOP heap gave
// (sceSifAllocIopHeap).
#pragma once
#include <cstdint>

// Readies the interface; 0.
int sceSdRemoteInit();
void sceSdRemoteSetParam(uint16_t entry, uint16_t value);
int sceSdRemoteBlockTrans(int16_t channel, uint16_t mode, void* iopAddr, uint32_t size);
uint32_t sceSdRemoteBlockTransStatus(int16_t channel);
