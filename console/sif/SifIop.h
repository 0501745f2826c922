// The IOP side of the SIF, in namespace iop under the console's names: RPC
// servers and SIF DMA into EE memory.
//
// A server thread sets up a queue owned by itself, registers servers on it,
// then loops: takes the next request (sceSifGetNextRequest), executes it
// (sceSifExecRequest) and sleeps (SleepThread) when none is pending; the SIF
// wakes the queue's thread whenever a call arrives. sceSifRpcLoop does all of
// that.
//
// Memory that crosses the SIF (receive buffers, answers, DMA sources) must
// lie in IOP memory: system memory (AllocSysMemory) or an IOP thread's stack,
// never a module's static data.
#pragma once
#include <cstdint>

#include "console/sif/SifDma.h"

namespace iop {

using ::sceSifDmaData;

// A server's procedure: gets the procedure number, the receive buffer with
// the caller's data and its size; gives the answer (IOP memory) or null for
// none. The SIF copies as many answer bytes as the caller asked for.
using sceSifRpcFunc = void* (*)(int fno, void* buffer, int size);

struct sceSifQueueData;
struct SifPendingCall;  // internal

// One registered server. Lives in the module (a static, or its thread's
// stack); the SIF keeps a pointer to it while it is registered.
struct sceSifServeData {
  unsigned int command = 0;        // server id
  sceSifRpcFunc func = nullptr;
  void* buffer = nullptr;          // receive buffer (IOP memory)
  unsigned int bufferSize = 0;     // its size; 0: not given (up to the end of IOP memory)
  sceSifRpcFunc cfunc = nullptr;   // accepted, unused (no call cancels a request)
  void* cbuffer = nullptr;
  sceSifQueueData* queue = nullptr;
  sceSifServeData* next = nullptr;  // next server on the same queue
  // The call that sceSifGetNextRequest handed out (internal).
  SifPendingCall* current = nullptr;
};

// A queue of requests, owned by one thread that the SIF wakes.
struct sceSifQueueData {
  int threadId = 0;
  sceSifServeData* servers = nullptr;  // registered on this queue
  SifPendingCall* head = nullptr;      // pending calls, first come first served (internal)
  SifPendingCall* tail = nullptr;
  sceSifQueueData* next = nullptr;
};

// Initialises the IOP side of the RPC layer (harmless to repeat).
void sceSifInitRpc(int mode);

// Makes `queue` the queue of thread `threadId` (its RPC thread).
void sceSifSetRpcQueue(sceSifQueueData* queue, int threadId);

// Registers server `command` on `queue`. A receive buffer outside IOP memory
// is a programming error: the program ends with a message. Registering a
// taken id again (a module loaded twice) takes the id over: later binds
// reach the new server. `bufferSize`, when given, is the receive buffer's
// size: a call that sends more is dropped instead of overrunning it.
void sceSifRegisterRpc(sceSifServeData* server, unsigned int command, sceSifRpcFunc func, void* buffer,
                       sceSifRpcFunc cfunc, void* cbuffer, sceSifQueueData* queue,
                       unsigned int bufferSize = 0);

// Removes a server from its queue; gives it, or null when it was not there.
// Clients bound to it see their calls refused.
sceSifServeData* sceSifRemoveRpc(sceSifServeData* server, sceSifQueueData* queue);

// The server with the oldest pending call on `queue`, or null when none is
// pending. That call is then the server's current one.
sceSifServeData* sceSifGetNextRequest(sceSifQueueData* queue);

// Executes the server's current call: copies the sent data into the receive
// buffer, calls the procedure, copies the answer into the caller's receive
// buffer, then marks the call done.
void sceSifExecRequest(sceSifServeData* server);

// Serves `queue` for ever (never returns).
[[noreturn]] void sceSifRpcLoop(sceSifQueueData* queue);

// The multi-threaded RPC layer: any number of server threads, each serving
// its own queue. sceSifMInitRpc initialises it (harmless to repeat);
// sceSifMEntryLoop registers `server` on a queue of the calling thread and
// serves it until sceSifMTermRpc ends the loop (then it returns).
void sceSifMInitRpc(int mode);
void sceSifMEntryLoop(sceSifServeData* server, unsigned int command, sceSifRpcFunc func, void* buffer,
                      unsigned int bufferSize);
// Ends the loop serving `server`: removes the server and wakes its thread.
void sceSifMTermRpc(sceSifServeData* server);

// SIF DMA from the IOP: the source is an IOP address, the destination an EE
// address. Every range is checked: a refused list gives 0 and copies nothing.
// Otherwise the transfers are done in order (each one's first word written
// last, so a status record's state word appears after the rest of it) and
// the result is a transfer id > 0.
unsigned int sceSifSetDma(sceSifDmaData* transfers, int count);
// Negative once the transfer has finished, >= 0 while it is in progress.
int sceSifDmaStat(unsigned int id);

// An IOP pointer as the 32-bit address DMA descriptors hold.
inline uint32_t IopAddr(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// Whether [addr, addr + size) lies in IOP memory (system memory or the IOP
// thread-stack area).
bool InIopMemory(uintptr_t addr, uint64_t size);

}  // namespace iop
