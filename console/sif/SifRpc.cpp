// SIF remote procedure calls: EE clients, IOP servers and queues.
#include <cstdio>
#include <cstring>

#include "console/core/Clock.h"
#include "console/core/HostAlloc.h"
#include "console/core/Memory.h"
#include "console/core/internal/Interrupts.h"
#include "console/core/internal/KernelObjects.h"
#include "console/core/internal/Scheduler.h"
#include "console/iop/Kernel.h"
#include "console/sif/internal/SifCore.h"

namespace console::sif {
namespace {

using iop::SifPendingCall;
using iop::sceSifQueueData;
using iop::sceSifServeData;

// How long a bind waits for its server to register.
constexpr uint64_t kBindTimeoutCycles = 5 * console::kEeClockHz;

// Everything below is guarded by the kernel lock (a KernelSection).
struct RpcState : HostObject {
  bool eeOpen = false;                                // sceSifInitRpc on the EE
  HostMap<unsigned int, sceSifServeData*> servers;    // by server id
  HostMap<uint64_t, SifPendingCall*> calls;           // calls the EE has not yet seen done
  uint64_t lastSerial = 0;
};

RpcState& State() {
  static RpcState* s = new RpcState;
  return *s;
}

// The call a client has in flight, or null.
SifPendingCall* CallOf(const sceSifClientData* client) {
  if (!client->pending) return nullptr;
  auto it = State().calls.find(client->pending);
  return it == State().calls.end() ? nullptr : it->second;
}

// Ends a client's finished call: forgets it and runs its end function. False
// while the call is still in progress.
bool ReapCall(sceSifClientData* client) {
  sceSifEndFunc end = nullptr;
  void* param = nullptr;
  {
    KernelSection k;
    SifPendingCall* call = CallOf(client);
    if (call && !call->done.load(std::memory_order_acquire)) return false;
    if (call) {
      State().calls.erase(call->serial);
      delete call;
    }
    if (client->pending) {
      end = client->endFunction;
      param = client->endParam;
    }
    client->pending = 0;
    client->endFunction = nullptr;
    client->endParam = nullptr;
  }
  if (end) end(param);
  return true;
}

// Marks a call done (with the kernel lock held or not); the EE polls or
// waits for the IOP, and a caller napping in its spin looks again.
void FinishCall(SifPendingCall* call, bool locked) {
  call->done.store(true, std::memory_order_release);
  if (locked)
    WakeSpinnersLocked();
  else
    WakeSpinners();
}

// Takes every call of `server` out of its queue's list (with the lock held).
void DropQueuedCallsLocked(sceSifServeData* server) {
  sceSifQueueData* q = server->queue;
  if (!q) return;
  SifPendingCall* kept = nullptr;
  SifPendingCall* keptTail = nullptr;
  for (SifPendingCall* c = q->head; c;) {
    SifPendingCall* next = c->next;
    c->next = nullptr;
    if (c->server == server) {
      FinishCall(c, true);  // the server is gone: the call ends without an answer
    } else if (keptTail) {
      keptTail->next = c;
      keptTail = c;
    } else {
      kept = keptTail = c;
    }
    c = next;
  }
  q->head = kept;
  q->tail = keptTail;
}

bool EeBuffer(const void* p, int size) {
  return size == 0 || InEeMainRange(reinterpret_cast<uintptr_t>(p), static_cast<uint64_t>(size));
}

}  // namespace

void ResetRpc() {
  KernelSection k;
  RpcState& s = State();
  for (auto& [serial, call] : s.calls) delete call;
  s.calls.clear();
  s.servers.clear();
  s.eeOpen = false;
  s.lastSerial = 0;
}

void SetRpcOpen(bool open) {
  KernelSection k;
  State().eeOpen = open;
}

}  // namespace console::sif

using console::KernelSection;
using console::sif::State;

// ---------------------------------------------------------------------------
// EE side.

int sceSifInitRpc(unsigned int /*mode*/) {
  console::DeliveryPoint();
  console::sif::SetRpcOpen(true);
  return 0;
}

int sceSifBindRpc(sceSifClientData* client, unsigned int request, unsigned int /*mode*/) {
  using namespace console::sif;
  if (!client) return kSifErrBadArgument;
  // A module's RPC thread registers its server when it first runs, which in
  // real time may be well after the module was started: wait for it, letting
  // the IOP run and the console's clock pass, until the time-out.
  const uint64_t start = console::ClockCycles();
  for (;;) {
    console::RunIopUntilIdle();
    {
      KernelSection k;
      if (!State().eeOpen) return kSifErrNotInitialised;
      auto it = State().servers.find(request);
      client->command = request;
      client->server = it == State().servers.end() ? nullptr : it->second;
      client->pending = 0;
      client->endFunction = nullptr;
      client->endParam = nullptr;
      if (client->server) return 0;
    }
    if (console::ClockCycles() - start >= kBindTimeoutCycles) return kSifErrNoServer;
    console::SpinHook();
  }
}

int sceSifCallRpc(sceSifClientData* client, int fno, unsigned int mode, void* send, int ssize, void* receive,
                  int rsize, sceSifEndFunc endFunction, void* endParam) {
  using namespace console::sif;
  if (!client || ssize < 0 || rsize < 0) return kSifErrBadArgument;
  if (!EeBuffer(send, ssize) || !EeBuffer(receive, rsize)) {
    std::fprintf(stderr, "sif: call to server 0x%x refused: a buffer lies outside EE memory\n", client->command);
    return kSifErrBadAddress;
  }
  console::DeliveryPoint();
  if (client->pending && !ReapCall(client)) return kSifErrBusy;

  uint64_t serial = 0;
  {
    KernelSection k;
    RpcState& s = State();
    if (!s.eeOpen) return kSifErrNotInitialised;
    auto it = s.servers.find(client->command);
    if (!client->server || it == s.servers.end() || it->second != client->server) return kSifErrNoServer;
    iop::sceSifServeData* server = client->server;
    auto* call = new SifPendingCall;
    call->serial = serial = ++s.lastSerial;
    call->server = server;
    call->fno = fno;
    call->send.assign(static_cast<const uint8_t*>(send), static_cast<const uint8_t*>(send) + ssize);
    call->receive = receive;
    call->rsize = rsize;
    s.calls[serial] = call;
    iop::sceSifQueueData* q = server->queue;
    if (q->tail)
      q->tail->next = call;
    else
      q->head = call;
    q->tail = call;
    client->pending = serial;
    client->endFunction = endFunction;
    client->endParam = endParam;
    // The queue's thread sleeps when it has nothing to do; a wake-up for a
    // thread that is busy is banked, so its next sleep returns at once.
    if (q->threadId > 0) console::WakeupThreadLocked(console::Cpu::Iop, q->threadId);
  }
  if (mode & SIF_RPC_M_NOWAIT) {
    console::RunIopUntilIdle();  // the IOP takes the call as it would over the link
    return 0;
  }
  WaitForIop([&] {
    KernelSection k;
    auto it = State().calls.find(serial);
    return it == State().calls.end() || it->second->done.load(std::memory_order_acquire);
  });
  ReapCall(client);
  return 0;
}

int sceSifCheckStatRpc(sceSifClientData* client) {
  if (!client) return 0;
  console::DeliveryPoint();
  if (!client->pending) return 0;
  if (console::sif::ReapCall(client)) return 0;
  console::RunIopUntilIdle();
  return console::sif::ReapCall(client) ? 0 : 1;
}

// ---------------------------------------------------------------------------
// IOP side.

namespace iop {

void sceSifInitRpc(int /*mode*/) { console::DeliveryPoint(); }

void sceSifSetRpcQueue(sceSifQueueData* queue, int threadId) {
  if (!queue) return;
  KernelSection k;
  queue->threadId = threadId;
  queue->servers = nullptr;
  queue->head = queue->tail = nullptr;
  queue->next = nullptr;
}

void sceSifRegisterRpc(sceSifServeData* server, unsigned int command, sceSifRpcFunc func, void* buffer,
                       sceSifRpcFunc cfunc, void* cbuffer, sceSifQueueData* queue,
                       unsigned int bufferSize) {
  if (!server || !queue || !func)
    console::sif::Fatal("SIF server 0x%x registered without a server record, queue or procedure", command);
  if (buffer && !InIopMemory(reinterpret_cast<uintptr_t>(buffer), 1))
    console::sif::Fatal("SIF server 0x%x: its receive buffer %p is not in IOP memory (allocate it with "
                        "AllocSysMemory)", command, buffer);
  KernelSection k;
  auto& servers = State().servers;
  auto it = servers.find(command);
  bool relink = it == servers.end() || it->second != server;
  server->command = command;
  server->func = func;
  server->buffer = buffer;
  server->bufferSize = bufferSize;
  server->cfunc = cfunc;
  server->cbuffer = cbuffer;
  server->queue = queue;
  server->current = nullptr;
  if (relink) {
    // A server registered again under a taken id (a module loaded a second
    // time) takes the id over: later binds reach it, and clients of the old
    // one see their calls refused.
    server->next = nullptr;
    sceSifServeData** link = &queue->servers;
    while (*link) link = &(*link)->next;
    *link = server;
    servers[command] = server;
  }
}

sceSifServeData* sceSifRemoveRpc(sceSifServeData* server, sceSifQueueData* queue) {
  if (!server || !queue) return nullptr;
  KernelSection k;
  sceSifServeData** link = &queue->servers;
  while (*link && *link != server) link = &(*link)->next;
  if (!*link) return nullptr;
  *link = server->next;
  server->next = nullptr;
  auto& servers = State().servers;
  auto it = servers.find(server->command);
  if (it != servers.end() && it->second == server) servers.erase(it);
  console::sif::DropQueuedCallsLocked(server);
  return server;
}

sceSifServeData* sceSifGetNextRequest(sceSifQueueData* queue) {
  if (!queue) return nullptr;
  console::DeliveryPoint();
  KernelSection k;
  SifPendingCall* call = queue->head;
  if (!call) return nullptr;
  queue->head = call->next;
  if (!queue->head) queue->tail = nullptr;
  call->next = nullptr;
  call->server->current = call;
  return call->server;
}

void sceSifExecRequest(sceSifServeData* server) {
  if (!server) return;
  SifPendingCall* call;
  {
    KernelSection k;
    call = server->current;
    server->current = nullptr;
  }
  if (!call) return;
  int ssize = static_cast<int>(call->send.size());
  if (ssize > 0) {
    if (!server->buffer || !InIopMemory(reinterpret_cast<uintptr_t>(server->buffer), call->send.size()) ||
        (server->bufferSize != 0 && call->send.size() > server->bufferSize)) {
      std::fprintf(stderr, "sif: call of %d bytes to server 0x%x dropped: its receive buffer cannot hold it\n",
                   ssize, server->command);
      console::sif::FinishCall(call, false);
      return;
    }
    std::memcpy(server->buffer, call->send.data(), call->send.size());
  }
  void* answer = server->func(call->fno, server->buffer, ssize);
  if (answer && call->rsize > 0 && call->receive) {
    if (InIopMemory(reinterpret_cast<uintptr_t>(answer), static_cast<uint64_t>(call->rsize)))
      std::memcpy(call->receive, answer, static_cast<size_t>(call->rsize));
    else
      std::fprintf(stderr, "sif: answer of server 0x%x dropped: %d bytes at %p are not in IOP memory\n",
                   server->command, call->rsize, answer);
  }
  console::sif::FinishCall(call, false);
}

void sceSifRpcLoop(sceSifQueueData* queue) {
  for (;;) {
    while (sceSifServeData* server = sceSifGetNextRequest(queue)) sceSifExecRequest(server);
    SleepThread();
  }
}

void sceSifMInitRpc(int mode) { sceSifInitRpc(mode); }

void sceSifMEntryLoop(sceSifServeData* server, unsigned int command, sceSifRpcFunc func, void* buffer,
                      unsigned int bufferSize) {
  if (!server) return;
  // The queue lives on this thread's stack for as long as the loop runs.
  sceSifQueueData queue;
  sceSifSetRpcQueue(&queue, GetThreadId());
  sceSifRegisterRpc(server, command, func, buffer, nullptr, nullptr, &queue, bufferSize);
  for (;;) {
    while (sceSifServeData* next = sceSifGetNextRequest(&queue)) sceSifExecRequest(next);
    {
      KernelSection k;
      if (server->queue != &queue) break;  // ended by sceSifMTermRpc
    }
    SleepThread();
  }
}

void sceSifMTermRpc(sceSifServeData* server) {
  if (!server) return;
  sceSifQueueData* queue;
  {
    KernelSection k;
    queue = server->queue;
  }
  if (!queue) return;
  sceSifRemoveRpc(server, queue);
  int thread;
  {
    KernelSection k;
    server->queue = nullptr;
    thread = queue->threadId;
  }
  if (thread > 0) WakeupThread(thread);
}

}  // namespace iop
