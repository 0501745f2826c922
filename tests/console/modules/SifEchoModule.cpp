// A small IOP module for the SIF and loader tests: an RPC server whose id
// comes from its arguments ("-id=N"), answering
//   0: echo: the answer is the received bytes inverted, then 0xAA padding;
//   1: DMA: word 0 an EE address, word 1 a size; sends that many bytes of
//      pattern (0x40 + i) from IOP memory; answers the transfer id;
//   2: DMA from this module's static data (refused: not IOP memory);
//   3: slow: waits a millisecond, then answers word 0 plus one.
// "-removable" lets it be stopped; "-fail" makes its entry refuse to stay.
#include <cstdlib>
#include <cstring>

#include "console/iop/Kernel.h"
#include "console/iop/Module.h"
#include "console/sif/SifIop.h"

// The build makes a second copy under another module name.
#ifndef ECHO_MODULE_NAME
#define ECHO_MODULE_NAME "SIF_ECHO"
#endif
VX_IRX_MODULE(ECHO_MODULE_NAME, 0x0101);

namespace {

constexpr int kBufferBytes = 512;

struct Server {
  iop::sceSifQueueData queue;
  iop::sceSifServeData serve;
  uint8_t* receive;  // IOP system memory
  uint8_t* answer;   // IOP system memory
  unsigned int id;
  int thread;
  bool running;
};

Server g_server;
uint8_t g_static[64];

void* Handle(int fno, void* buffer, int size) {
  auto* in = static_cast<uint8_t*>(buffer);
  uint8_t* out = g_server.answer;
  std::memset(out, 0xAA, kBufferBytes);
  uint32_t words[2] = {};
  std::memcpy(words, in, size >= 8 ? 8 : 0);
  switch (fno) {
    case 0:
      for (int i = 0; i < size && i < kBufferBytes; ++i) out[i] = static_cast<uint8_t>(~in[i]);
      return out;
    case 1:
    case 2: {
      uint8_t* source = fno == 1 ? out + 64 : g_static;
      for (uint32_t i = 0; i < 64 && i < words[1]; ++i) source[i] = static_cast<uint8_t>(0x40 + i);
      sceSifDmaData t{iop::IopAddr(source), words[0], static_cast<int>(words[1]), 0};
      int state;
      iop::CpuSuspendIntr(&state);
      unsigned int dma = iop::sceSifSetDma(&t, 1);
      iop::CpuResumeIntr(state);
      std::memcpy(out, &dma, 4);
      return out;
    }
    case 3:
      iop::DelayThread(1000);
      words[0] += 1;
      std::memcpy(out, words, 4);
      return out;
    default:
      return nullptr;
  }
}

void RpcThread(void*) {
  iop::sceSifInitRpc(0);
  iop::sceSifSetRpcQueue(&g_server.queue, iop::GetThreadId());
  iop::sceSifRegisterRpc(&g_server.serve, g_server.id, Handle, g_server.receive, nullptr, nullptr, &g_server.queue);
  while (g_server.running) {
    while (iop::sceSifServeData* s = iop::sceSifGetNextRequest(&g_server.queue)) iop::sceSifExecRequest(s);
    if (g_server.running) iop::SleepThread();
  }
  iop::sceSifRemoveRpc(&g_server.serve, &g_server.queue);
  iop::ExitDeleteThread();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int IrxStart(int argc, char** argv) {
  if (argc < 0) {  // stop: the server thread leaves at its next turn
    g_server.running = false;
    iop::WakeupThread(g_server.thread);
    return iop::kNoResidentEnd;
  }
  bool removable = false;
  g_server.id = 0x7E5700;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-fail") == 0) return iop::kNoResidentEnd;
    if (std::strcmp(argv[i], "-removable") == 0) removable = true;
    if (std::strncmp(argv[i], "-id=", 4) == 0) g_server.id = static_cast<unsigned int>(std::atoi(argv[i] + 4));
  }
  g_server.receive = static_cast<uint8_t*>(iop::AllocSysMemory(iop::kAllocFirst, kBufferBytes, nullptr));
  g_server.answer = static_cast<uint8_t*>(iop::AllocSysMemory(iop::kAllocFirst, kBufferBytes, nullptr));
  if (!g_server.receive || !g_server.answer) return iop::kNoResidentEnd;
  g_server.running = true;
  iop::iop_thread t{0x2000000, 0, RpcThread, 0x800, 0x40};
  g_server.thread = iop::CreateThread(&t);
  if (g_server.thread <= 0 || iop::StartThread(g_server.thread, nullptr) < 0) return iop::kNoResidentEnd;
  return removable ? iop::kRemovableResidentEnd : iop::kResidentEnd;
}
