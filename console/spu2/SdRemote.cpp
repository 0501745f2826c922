#include "console/spu2/SdRemote.h"

#include "console/spu2/Libsd.h"

// The library's calls complete within themselves, so the server's answer is
// the call's own result.
int sceSdRemoteInit() { return 0; }

void sceSdRemoteSetParam(uint16_t entry, uint16_t value) { iop::sceSdSetParam(entry, value); }

int sceSdRemoteBlockTrans(int16_t channel, uint16_t mode, void* iopAddr, uint32_t size) {
  return iop::sceSdBlockTrans(channel, mode, static_cast<uint8_t*>(iopAddr), size);
}

uint32_t sceSdRemoteBlockTransStatus(int16_t channel) { return iop::sceSdBlockTransStatus(channel, 0); }
