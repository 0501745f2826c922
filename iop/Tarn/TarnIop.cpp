#include "iop/Tarn/TarnIop.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "console/core/Memory.h"
#include "console/iop/Module.h"
#include "console/net/Inet.h"
#include "kit/Core/RefusalLimiter.h"

VX_IRX_MODULE(tarn::kModuleName, 3);

extern "C" __attribute__((visibility("default"))) int IrxStart(int argc, char** argv) {
  if (argc < 0) return tarn::TarnIop::Stop();
  return tarn::TarnIop::Start(argc, argv);
}

namespace tarn {
namespace {

constexpr int kStackSize = 8192;
constexpr int kPriority = 48;
constexpr int kNotifyRing = 16;
constexpr int kClassUp = 1, kClassDown = 4, kClassStop = 256, kClassNone = 0;
constexpr uint32_t kFlagArrived = 1, kFlagSignalFailed = 2;
constexpr uint32_t kInterfaceFlagNoNotify = 0x200;
// The most one send-back command copies: the SIF's largest transfer.
constexpr uint32_t kMaxSendBack = 0xFFFFFF;

// Everything the module keeps, in IOP memory.
struct State {
  int rpcThread, sendThread, recvThread;
  volatile bool stop;
  volatile bool rpcLeft, sendLeft, recvLeft;
  // The local send queue the EE fills.
  uint8_t* sendQueue;
  int sendSema;
  int sendIndex;
  // The EE's receive queue.
  uint32_t remoteQueue;
  bool remoteReady;
  int recvSema;
  int recvIndex;
  // SIF commands.
  iop::SifCmdHandlerData* handlers;
  iop::SifCmdHandlerData* previousHandlers;
  int cmdIndex;
  bool cmdReady;
  uint8_t* packet;   // outgoing, 32 bytes
  uint8_t* reply;    // outgoing from the handler, 32 bytes
  uint32_t lastEcho;
  uint8_t* scratch;  // one entry for receiving
  // Sockets the receive thread polls.
  SocketSlot sockets[kSocketTableSize];
  // Interface notifications. The device calls the handler on whichever
  // thread moved the interface on (in real time an EE thread, beside the
  // RPC thread): the ring's lock guards it.
  std::mutex ringLock;
  Notification ring[kNotifyRing];
  int readIndex, writeIndex;
  std::atomic<uint32_t> notifyFlags;
  int notifySema;
  int currentInterface, secondInterface;
  // The RPC server.
  iop::sceSifServeData serve;
  uint8_t* rpcBuffer;
  Counters counters;
  // Oversize datagrams, said at a bounded rate (the receive thread's own).
  Kit::RefusalLimiter oversizeTrace;
  bool verbose;
};

// The receive thread's clock for its log's rate, in ms.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

State* g_state = nullptr;

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::fputs("Tarn IOP> ", stdout);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

// Reports a broken invariant; the caller refuses the request.
void AssertFailed(const char* source, int line, const char* what) {
  Log("ASSERTION FAILED %s, %d <%s>\n", source, line, what);
}

class InterruptsOff {
 public:
  InterruptsOff() { iop::CpuSuspendIntr(&state_); }
  ~InterruptsOff() { iop::CpuResumeIntr(state_); }

 private:
  int state_ = 0;
};

int NewSema(int initial, int max) {
  iop::iop_sema s{iop::kSemaAttrPriority, 0, initial, max};
  return iop::CreateSema(&s);
}

uint8_t* Alloc(int bytes) {
  void* p = iop::AllocSysMemory(iop::kAllocFirst, bytes, nullptr);
  if (p) std::memset(p, 0, static_cast<size_t>(bytes));
  return static_cast<uint8_t*>(p);
}

SocketSlot* FindSocket(State& s, int id) {
  for (SocketSlot& slot : s.sockets)
    if (slot.id != 0 && slot.id == id) return &slot;
  return nullptr;
}

void SignalOrReport(int sema, bool fromHandler) {
  const int r = fromHandler ? iop::iSignalSema(sema) : iop::SignalSema(sema);
  if (r < 0) Log(fromHandler ? "Error %d on iSignalSema(%d)\n" : "Error %d on SignalSema(%d)\n", r, sema);
}

bool SendQueueHolds(const State& s, int socket) {
  for (int i = 0; i < kQueueEntries; ++i)
    if (wire::GetI32(s.sendQueue + i * kEntryBytes + QueueEntry::kSocketAt) == socket) return true;
  return false;
}

}  // namespace

bool InstallCommandHandler(int index, iop::SifCmdHandlerData* table, sceSifCmdHandler handler, void* data) {
  if (index < 0 || index >= kCommandIndexes) {
    AssertFailed("TarnCommon", 140, "index < 64");
    return false;
  }
  iop::sceSifInitCmd();
  iop::SifCmdHandlerData* previous;
  {
    InterruptsOff off;
    for (int i = 0; i < kCommandIndexes; ++i) table[i] = {nullptr, nullptr};
    previous = iop::sceSifSetCmdBuffer(table, kCommandIndexes);
    // Whatever the previous table held below the index stays installed.
    if (previous && previous != table)
      for (int i = 0; i < index; ++i) table[i] = previous[i];
    iop::sceSifAddCmdHandler(index, handler, data);
  }
  if (g_state && previous != table) g_state->previousHandlers = previous;
  Log("Added CmdHandler at index %d, Previous Buffer was = %x\n", index, iop::IopAddr(previous));
  return true;
}

int TarnIop::Start(int argc, char** argv) {
  int at = 1;
  bool verbose = false;
  while (at < argc && std::strcmp(argv[at], "-verbose") == 0) {
    verbose = true;
    ++at;
  }
  void* block = iop::AllocSysMemory(iop::kAllocFirst, sizeof(State), nullptr);
  if (!block) return iop::kNoResidentEnd;
  g_state = new (block) State{};
  State& s = *g_state;
  s.verbose = verbose;
  s.sendSema = s.recvSema = s.notifySema = -1;
  s.rpcBuffer = Alloc(kRpcBufferBytes);
  // The send and receive threads first: the RPC server is offered only
  // once the module can serve, and a failure leaves nothing behind.
  if (!s.rpcBuffer || StartThreads() < 0) {
    Log("Start failed: out of memory or threads\n");
    Abandon();
    return iop::kNoResidentEnd;
  }
  iop::sceSifInitRpc(0);
  s.rpcThread = CreateThread(&TarnIop::RpcThread, kStackSize, kPriority);
  if (s.rpcThread < 0) {
    Log("Start failed: the RPC thread did not start\n");
    Abandon();
    return iop::kNoResidentEnd;
  }
  return iop::kRemovableResidentEnd;
}

void TarnIop::Abandon() {
  State& s = *g_state;
  s.stop = true;
  for (auto [id, left] : {std::pair{s.recvThread, s.recvLeft}, std::pair{s.sendThread, s.sendLeft}}) {
    if (left || id <= 0) continue;
    iop::TerminateThread(id);
    iop::DeleteThread(id);
  }
  FreeState();
}

void TarnIop::FreeState() {
  State& s = *g_state;
  for (int sema : {s.sendSema, s.recvSema, s.notifySema})
    if (sema >= 0) iop::DeleteSema(sema);
  for (void* p : {static_cast<void*>(s.handlers), static_cast<void*>(s.packet), static_cast<void*>(s.reply),
                  static_cast<void*>(s.scratch), static_cast<void*>(s.sendQueue), static_cast<void*>(s.rpcBuffer)})
    if (p) iop::FreeSysMemory(p);
  g_state->~State();
  iop::FreeSysMemory(g_state);
  g_state = nullptr;
}

int TarnIop::CreateThread(void (*entry)(void*), int stackSize, int priority) {
  iop::iop_thread t{0x2000000, 0, entry, static_cast<uint32_t>(stackSize), static_cast<uint32_t>(priority)};
  const int id = iop::CreateThread(&t);
  if (id <= 0) return -1;
  if (iop::StartThread(id, nullptr) < 0) {
    iop::DeleteThread(id);
    return -2;
  }
  return id;
}

int TarnIop::StartThreads() {
  State& s = *g_state;
  s.handlers = static_cast<iop::SifCmdHandlerData*>(
      static_cast<void*>(Alloc(kCommandIndexes * sizeof(iop::SifCmdHandlerData))));
  s.packet = Alloc(kPacketBytes);
  s.reply = Alloc(kPacketBytes);
  s.scratch = Alloc(kEntryBytes);
  s.sendQueue = Alloc(kQueueBytes);
  if (!s.handlers || !s.packet || !s.reply || !s.scratch || !s.sendQueue) return -1;
  for (SocketSlot& slot : s.sockets) slot = {0, 0};
  s.sendSema = NewSema(0, kQueueEntries);
  if (s.sendSema < 0) return -1;
  s.sendIndex = 0;
  s.stop = false;
  s.sendThread = CreateThread(&TarnIop::SendThread, kStackSize, kPriority);
  if (s.sendThread < 0) return s.sendThread;
  s.recvThread = CreateThread(&TarnIop::RecvThread, kStackSize, kPriority);
  return s.recvThread < 0 ? s.recvThread : 0;
}

int TarnIop::Stop() {
  State& s = *g_state;
  Log("Stopping: %u datagrams met a full receive queue, %u were longer than %d bytes, %u send entries refused\n",
      s.counters.droppedFull, s.counters.droppedOversize, kMaxDatagram, s.counters.badEntries);
  s.stop = true;
  if (s.recvSema >= 0) iop::PollSema(s.recvSema);
  sceSifMTermRpc(&s.serve);
  // The threads leave at their next turn; one still in a long wait is
  // ended where it stands.
  for (int waited = 0; waited < 200 && !(s.sendLeft && s.recvLeft && s.rpcLeft); ++waited) iop::DelayThread(10000);
  for (auto [id, left] : {std::pair{s.recvThread, s.recvLeft}, {s.sendThread, s.sendLeft}, {s.rpcThread, s.rpcLeft}}) {
    if (left || id <= 0) continue;
    if (iop::TerminateThread(id) < 0) return iop::kRemovableResidentEnd;
    iop::DeleteThread(id);
  }
  if (s.notifySema >= 0) iop::sceInetCtlUnRegisterEventHandler(&TarnIop::OnInterfaceEvent);
  if (s.cmdReady) {
    InterruptsOff off;
    iop::sceSifSetCmdBuffer(s.previousHandlers, s.previousHandlers ? kCommandIndexes : 0);
  }
  FreeState();
  return iop::kNoResidentEnd;
}

void TarnIop::RpcThread(void*) {
  State& s = *g_state;
  Log("TarnRPCThread Started, TID = %x, Prio = %d\n", iop::GetThreadId(), kPriority);
  iop::sceSifMInitRpc(0);
  iop::sceSifMEntryLoop(&s.serve, kServerId, &TarnIop::ServeRpc, s.rpcBuffer, kRpcBufferBytes);
  s.rpcLeft = true;
  iop::ExitDeleteThread();
}

// ---------------------------------------------------------------------------
// The SIF command side.

void TarnIop::PostToEe(uint32_t subType, void* src, uint32_t dest, int size) {
  State& s = *g_state;
  CommandPacket{subType, s.lastEcho}.Encode(s.packet);
  const unsigned int id = iop::sceSifSendCmd(s.cmdIndex, s.packet, kPacketBytes, src,
                                             reinterpret_cast<void*>(static_cast<uintptr_t>(dest)), size);
  if (id == 0) return;
  while (iop::sceSifDmaStat(id) >= 0) iop::DelayThread(10);
}

void TarnIop::OnCommand(void* packet, void* /*data*/) {
  State& s = *g_state;
  const auto* in = static_cast<const uint8_t*>(packet);
  const CommandPacket p = CommandPacket::Decode(in);
  s.lastEcho = p.echo;
  switch (p.subType) {
    case kSubPing:
      CommandPacket{kSubReply, s.lastEcho}.Encode(s.reply);
      iop::isceSifSendCmd(s.cmdIndex, s.reply, kPacketBytes, nullptr, nullptr, 0);
      break;
    case kSubSendBack: {
      // The EE names both ends: IOP memory to read, EE main memory to write.
      const uint32_t size = p.arg3;
      // Tarn's buffers live in IOP main memory; the thread-stack area beside
      // it is mapped only where stacks are, so it is no source.
      const bool fromIopMain = p.arg >= console::kIopBase && p.arg - console::kIopBase <= console::kIopSize &&
                               size <= console::kIopSize - (p.arg - console::kIopBase);
      if (size > kMaxSendBack || (size > 0 && (!fromIopMain || !console::InEeMainRange(p.arg2, size)))) {
        std::fprintf(stderr, "Tarn IOP> send-back of %u bytes from %x to %x refused\n", size, p.arg, p.arg2);
        break;
      }
      CommandPacket{kSubReply, s.lastEcho}.Encode(s.reply);
      iop::isceSifSendCmd(s.cmdIndex, s.reply, kPacketBytes, reinterpret_cast<void*>(static_cast<uintptr_t>(p.arg)),
                          reinterpret_cast<void*>(static_cast<uintptr_t>(p.arg2)), static_cast<int>(size));
      break;
    }
    case kSubPollSocket:
      if (SocketSlot* slot = FindSocket(s, static_cast<int32_t>(p.arg)))
        slot->polling = 1;
      else
        AssertFailed("TarnIOP", 429, "the socket is in the socket table");
      break;
    case kSubData:
      SignalOrReport(s.sendSema, true);
      break;
    case kSubDone:
      if (s.recvSema >= 0) SignalOrReport(s.recvSema, true);
      break;
    default:
      std::fprintf(stderr, "Tarn IOP> SIF command of unknown sub-type %u dropped\n", p.subType);
      break;
  }
}

// ---------------------------------------------------------------------------
// Send and receive threads.

void TarnIop::SendThread(void*) {
  State& s = *g_state;
  Log("TarnSendThread Started, TID = %x, Prio = %d\n", iop::GetThreadId(), kPriority);
  while (!s.stop) {
    if (iop::PollSema(s.sendSema) < 0) {
      iop::DelayThread(1000);  // nothing queued
      continue;
    }
    uint8_t* entry = s.sendQueue + s.sendIndex * kEntryBytes;
    const QueueEntry e = QueueEntry::DecodeHeader(entry);
    if (e.socket != 0) {
      if (!e.LengthValid() || iop::sceInetOpen(e.socket, 0) != 0) {
        ++s.counters.badEntries;
        std::fprintf(stderr, "Tarn IOP> send-queue entry %d refused: socket %d, %d bytes\n", s.sendIndex, e.socket,
                     e.length);
      } else {
        const iop::InetAddress peer{e.address, e.port};
        uint32_t flags = e.flags;
        if (iop::sceInetSendTo(e.socket, entry + kEntryHeaderBytes, e.length, &peer, &flags, 1000) < 0)
          iop::DelayThread(1000);
      }
    }
    wire::PutI32(entry + QueueEntry::kSocketAt, 0);
    s.sendIndex = (s.sendIndex + 1) % kQueueEntries;
    if (s.cmdReady) PostToEe(kSubDone, nullptr, 0, 0);
  }
  Log("TarnSendThread Leaving \n");
  s.sendLeft = true;
  iop::ExitDeleteThread();
}

void TarnIop::RecvThread(void*) {
  State& s = *g_state;
  Log("TarnRecvThread Started, TID = %x, Prio = %d\n", iop::GetThreadId(), kPriority);
  iop::InetPoll list[kSocketTableSize];
  while (!s.stop) {
    int n = 0;
    {
      InterruptsOff off;
      for (const SocketSlot& slot : s.sockets)
        if (slot.id != 0 && slot.polling == 1) list[n++] = {slot.id, iop::kInetPollIn, 0};
    }
    if (n == 0) {
      iop::DelayThread(100000);
      continue;
    }
    if (iop::sceInetPoll(list, n, 1000) <= 0) continue;
    for (int i = 0; i < n && !s.stop; ++i) {
      if (!(list[i].revents & iop::kInetPollIn)) continue;
      iop::InetAddress peer{};
      uint32_t flags = 0;
      const int got = iop::sceInetRecvFrom(list[i].id, s.scratch + kEntryHeaderBytes, kMaxDatagram, &peer, &flags, 0);
      if (got > kMaxDatagram) {
        ++s.counters.droppedOversize;
        // One sender can send these without end: a line a second for each,
        // a few in all, each with the count of those not shown.
        uint32_t held = 0;
        if (s.oversizeTrace.Allow(peer.address, static_cast<uint16_t>(peer.port), NowMs(), &held)) {
          std::fprintf(stderr,
                       "Tarn IOP> datagram of %d bytes from %u.%u.%u.%u:%u on socket %d dropped (more than %d; "
                       "and %u more not shown)\n",
                       got, peer.address >> 24, (peer.address >> 16) & 0xFF, (peer.address >> 8) & 0xFF,
                       peer.address & 0xFF, peer.port, list[i].id, kMaxDatagram, held);
        }
        continue;
      }
      if (got < 0) continue;
      if (!s.remoteReady) {
        AssertFailed("TarnIOP", 272, "remote receive queue set up");
        continue;
      }
      if (iop::PollSema(s.recvSema) < 0) {
        ++s.counters.droppedFull;  // the EE's receive queue is full
        continue;
      }
      QueueEntry{list[i].id, got, peer.address, peer.port, flags}.EncodeHeader(s.scratch);
      PostToEe(kSubData, s.scratch, s.remoteQueue + static_cast<uint32_t>(s.recvIndex * kEntryBytes),
               got + kEntryHeaderBytes);
      s.recvIndex = (s.recvIndex + 1) % kQueueEntries;
    }
  }
  Log("TarnRecvThread Leaving \n");
  s.recvLeft = true;
  iop::ExitDeleteThread();
}

// ---------------------------------------------------------------------------
// Interface notifications.

void TarnIop::OnInterfaceEvent(int code, int argument) {
  State* s = g_state;
  if (!s || s->notifySema < 0) return;
  {
    std::lock_guard<std::mutex> lock(s->ringLock);
    s->ring[s->writeIndex] = {code, argument};
    s->writeIndex = (s->writeIndex + 1) % kNotifyRing;
    s->notifyFlags |= kFlagArrived;
  }
  if (iop::iSignalSema(s->notifySema) < 0) s->notifyFlags |= kFlagSignalFailed;
}

int TarnIop::WaitNotification(int* code, int* argument) {
  State& s = *g_state;
  for (int tries = 0; !(s.notifyFlags & kFlagArrived); ++tries) {
    if (tries == 5) return kErrNotified;
    iop::DelayThread(300000);
  }
  if (s.notifyFlags & kFlagSignalFailed) {
    *code = -1;
    return kErrNotified;
  }
  if (s.notifySema < 0 || iop::WaitSema(s.notifySema) < 0) {
    Log("Error %d on WaitOnQueue(%d)\n", kErrSemaphore, s.notifySema);
    return kErrSemaphore;
  }
  std::lock_guard<std::mutex> lock(s.ringLock);
  *code = s.ring[s.readIndex].code;
  *argument = s.ring[s.readIndex].argument;
  s.readIndex = (s.readIndex + 1) % kNotifyRing;
  // With the ring read empty, the next wait polls for an arrival again
  // rather than blocking on the semaphore for good.
  if (s.readIndex == s.writeIndex) s.notifyFlags &= ~kFlagArrived;
  return 0;
}

int TarnIop::Classify(int code, int argument) {
  State& s = *g_state;
  auto flagsOf = [](int id) {
    uint8_t word[4] = {};
    iop::sceInetInterfaceControl(id, 8, word, 4);
    return wire::GetU32(word);
  };
  switch (code) {
    case 1:
      return !(flagsOf(argument) & kInterfaceFlagNoNotify) && argument == s.currentInterface ? kClassUp : kClassNone;
    case 2:
    case 5:
      return argument == s.currentInterface ? kClassStop : kClassNone;
    case 3:
      return kClassDown;
    case 6:
      if (!(flagsOf(argument) & kInterfaceFlagNoNotify))
        s.currentInterface = argument;
      else if (s.secondInterface == 0)
        s.secondInterface = argument;
      return kClassNone;
    case 7:
      return s.currentInterface == 0 ? kClassStop : kClassNone;
    case 9:
      return kClassStop;
    default:
      return kClassNone;
  }
}

int TarnIop::WaitClass(uint8_t* buffer, int wanted) {
  State& s = *g_state;
  for (;;) {
    int code = 0, argument = 0;
    const int r = WaitNotification(&code, &argument);
    if (r < 0) return r;
    const int c = Classify(code, argument);
    if (c == wanted) {
      SetWord(buffer, 1, s.currentInterface);
      SetWord(buffer, 2, s.secondInterface);
      return wanted;
    }
    if (c == kClassStop) {
      SetWord(buffer, 1, argument);
      return kErrNotified;
    }
  }
}

// ---------------------------------------------------------------------------
// The RPC server.

void* TarnIop::ServeRpc(int command, void* buffer, int size) {
  auto* b = static_cast<uint8_t*>(buffer);
  SetWord(b, 0, Serve(command, b, size));
  return buffer;
}

int TarnIop::Init(uint8_t* b, int size) {
  State& s = *g_state;
  if (size < 12) return kErrBadRequest;
  const int version = Word(b, 0);
  if (version != kVersion) {
    Log("Refusing Tarn version %d (this module runs version %d)\n", version, kVersion);
    return kErrUnknown;
  }
  Log("Running Tarn version %d\n", version);
  const int index = Word(b, 1);
  Log("Initializing Cmd Index to %d\n", index);
  if (!InstallCommandHandler(index, s.handlers, &TarnIop::OnCommand, nullptr)) return kErrUnknown;
  s.cmdIndex = index;
  s.cmdReady = true;
  if (s.recvSema < 0) s.recvSema = NewSema(kQueueEntries, kQueueEntries);
  if (s.recvSema < 0) return kErrSemaphore;
  s.remoteQueue = static_cast<uint32_t>(Word(b, 2));
  s.recvIndex = 0;
  s.remoteReady = true;
  Log("Remote Receive Queue to %x, Local Send Queue is %x\n", s.remoteQueue, iop::IopAddr(s.sendQueue));
  return static_cast<int32_t>(iop::IopAddr(s.sendQueue));
}

int TarnIop::Close(uint8_t* b) {
  State& s = *g_state;
  const int socket = Word(b, 0);
  if (FindSocket(s, socket)) {
    // Entries still queued for the socket go out first (for at most 5 s).
    for (int waited = 0; waited < 50000 && SendQueueHolds(s, socket); ++waited) iop::DelayThread(100);
    InterruptsOff off;
    if (SocketSlot* slot = FindSocket(s, socket)) *slot = {0, 0};
  }
  return iop::sceInetClose(socket, Word(b, 1));
}

int TarnIop::SetOption(uint8_t* b) {
  State& s = *g_state;
  const int socket = Word(b, 0), option = Word(b, 1), length = Word(b, 2), value = Word(b, 3);
  if (option == kOptionPoll && value == kOptionPollValue) {
    InterruptsOff off;
    if (FindSocket(s, socket)) return 0;
    for (SocketSlot& slot : s.sockets)
      if (slot.id == 0) {
        slot = {socket, 0};
        return 0;
      }
    AssertFailed("TarnIOP", 410, "a free socket table entry");
    return kErrBadRequest;
  }
  if (option == kOptionEnable) {
    InterruptsOff off;
    if (SocketSlot* slot = FindSocket(s, socket); slot && slot->polling == 0) slot->polling = 1;
  }
  return iop::sceInetSetOption(socket, option, length != 0 ? b + 12 : nullptr, length != 0 ? 4 : 0);
}

int TarnIop::Poll(uint8_t* b, int size) {
  const int count = Word(b, 0);
  if (count < 0 || count > iop::kInetMaxSockets || kPollRecordsAt + count * kPollRecordBytes > size) {
    std::fprintf(stderr, "Tarn IOP> poll of %d sockets refused: the request holds %d bytes\n", count, size);
    return kErrBadRequest;
  }
  iop::InetPoll records[iop::kInetMaxSockets];
  for (int i = 0; i < count; ++i) {
    const uint8_t* r = b + kPollRecordsAt + i * kPollRecordBytes;
    records[i] = {wire::GetI32(r), static_cast<int16_t>(wire::GetU16(r + 4)), 0};
  }
  const int result = iop::sceInetPoll(records, count, Word(b, 1));
  for (int i = 0; i < count; ++i)
    wire::PutU16(b + kPollRecordsAt + i * kPollRecordBytes + 6, static_cast<uint16_t>(records[i].revents));
  return result;
}

int TarnIop::Serve(int command, uint8_t* b, int size) {
  State& s = *g_state;
  // The words a command reads must have been sent.
  auto need = [&](int bytes) {
    if (bytes <= size) return true;
    std::fprintf(stderr, "Tarn IOP> command %d refused: it needs %d bytes, the request has %d\n", command, bytes, size);
    return false;
  };
  switch (command) {
    case kCreate:
      return need(4 + iop::kInetParamBytes) ? iop::sceInetCreate(b + 4) : kErrBadRequest;
    case kOpen:
      return need(8) ? iop::sceInetOpen(Word(b, 0), Word(b, 1)) : kErrBadRequest;
    case kClose:
      return need(8) ? Close(b) : kErrBadRequest;
    case kRecv: {
      if (!need(16)) return kErrBadRequest;
      const int max = Word(b, 2);
      if (max < 0 || max > kRpcBufferBytes - kRecvDataAt) return kErrBadRequest;
      uint32_t flags = static_cast<uint32_t>(Word(b, 3));
      const int socket = Word(b, 0);
      const int r = iop::sceInetRecv(socket, b + kRecvDataAt, max, &flags, 0);
      SetWord(b, 1, static_cast<int32_t>(flags));
      InterruptsOff off;
      if (SocketSlot* slot = FindSocket(s, socket)) slot->polling = 1;
      return r > max ? kErrBadRequest : r;
    }
    case kSend: {
      if (!need(16)) return kErrBadRequest;
      const int length = Word(b, 2);
      if (length < 0 || !need(kSendDataAt + length)) return kErrBadRequest;
      uint32_t flags = static_cast<uint32_t>(Word(b, 3));
      return iop::sceInetSend(Word(b, 0), b + kSendDataAt, length, &flags, 0);
    }
    case kName2Address: {
      if (!need(kNameAt + 1)) return kErrBadRequest;
      const char* name = nullptr;
      if (Word(b, 4) > 0) {
        name = reinterpret_cast<const char*>(b + kNameAt);
        if (!std::memchr(name, 0, static_cast<size_t>(size - kNameAt))) return kErrBadRequest;
      }
      uint32_t address = 0;
      const int r = name ? iop::sceInetName2Address(&address, name, Word(b, 2)) : iop::kInetErrBadArgument;
      wire::PutU32(b + 4, address);
      return r;
    }
    case kAddress2String:
      return need(4) ? iop::sceInetAddress2String(reinterpret_cast<char*>(b + 4), 64, static_cast<uint32_t>(Word(b, 0)))
                     : kErrBadRequest;
    case kInterfaceList: {
      if (!need(4)) return kErrBadRequest;
      int n = Word(b, 0);
      if (n < 0 || n > kRpcBufferBytes / 4 - 1) return kErrBadRequest;
      int ids[kRpcBufferBytes / 4];
      const int r = iop::sceInetGetInterfaceList(ids, n);
      for (int i = 0; i < r; ++i) SetWord(b, 1 + i, ids[i]);
      return r;
    }
    case kInterfaceControl: {
      if (!need(kControlDataAt)) return kErrBadRequest;
      const int length = Word(b, 2);
      if (length < 0 || !need(kControlDataAt + length)) return kErrBadRequest;
      return iop::sceInetInterfaceControl(Word(b, 0), Word(b, 1), length != 0 ? b + kControlDataAt : nullptr, length);
    }
    case kRecvFrom: {
      if (!need(16)) return kErrBadRequest;
      const int max = Word(b, 2);
      if (max < 0 || max > kRpcBufferBytes - kRecvFromDataAt) return kErrBadRequest;
      iop::InetAddress peer{};
      uint32_t flags = static_cast<uint32_t>(Word(b, 3));
      const int r = iop::sceInetRecvFrom(Word(b, 0), b + kRecvFromDataAt, max, &peer, &flags, 0);
      wire::PutU32(b + 4, peer.address);
      wire::PutU32(b + 8, peer.port);
      wire::PutU32(b + 12, flags);
      return r > max ? kErrBadRequest : r;
    }
    case kSendTo: {
      if (!need(kSendToDataAt)) return kErrBadRequest;
      const int length = Word(b, 2);
      if (length < 0 || !need(kSendToDataAt + length)) return kErrBadRequest;
      const iop::InetAddress peer{static_cast<uint32_t>(Word(b, 5)), static_cast<uint32_t>(Word(b, 6))};
      uint32_t flags = static_cast<uint32_t>(Word(b, 3));
      return iop::sceInetSendTo(Word(b, 0), b + kSendToDataAt, length, &peer, &flags, Word(b, 4));
    }
    case kAbort:
      return need(8) ? iop::sceInetAbort(Word(b, 0), Word(b, 1)) : kErrBadRequest;
    case kControl:
      return need(28) ? iop::sceInetControl(Word(b, 0), Word(b, 1), b + 8, 20) : kErrBadRequest;
    case kSetOption:
      return need(16) ? SetOption(b) : kErrBadRequest;
    case kPoll:
      return need(kPollRecordsAt) ? Poll(b, size) : kErrBadRequest;
    // Exports this stack does not offer (routing, statistics, dial-up and
    // the like): inet's answer is passed on.
    case kInetExport27: case kInetExport30: case kInetExport36: case kInetExport41: case kInetExport38:
    case kInetCtl4: case kInetCtl5: case kInetCtl6: case kInetCtl7: case kInetCtl10:
      return iop::kInetErrUnsupported;
    case kNotifyStart: {
      {
        std::lock_guard<std::mutex> lock(s.ringLock);
        s.currentInterface = s.secondInterface = 0;
        s.readIndex = s.writeIndex = 0;
        s.notifyFlags = 0;
      }
      if (s.notifySema < 0) s.notifySema = NewSema(0, kNotifyRing);
      if (s.notifySema < 0) return kErrSemaphore;
      return iop::sceInetCtlRegisterEventHandler(&TarnIop::OnInterfaceEvent);
    }
    case kNotifyStop: {
      const int r = iop::sceInetCtlUnRegisterEventHandler(&TarnIop::OnInterfaceEvent);
      if (s.notifySema < 0 || iop::DeleteSema(s.notifySema) < 0) return kErrSemaphore;
      s.notifySema = -1;
      s.notifyFlags = 0;  // a wait now finds nothing arrived
      return r;
    }
    case kWaitUp:
      return WaitClass(b, kClassUp);
    case kWaitDown:
      return WaitClass(b, kClassDown);
    case kWaitNotification: {
      int code = 0, argument = 0;
      const int r = WaitNotification(&code, &argument);
      SetWord(b, 1, code);
      SetWord(b, 2, argument);
      return r;
    }
    case kSetPriority: {
      if (!need(4)) return kErrBadRequest;
      const int priority = Word(b, 0);
      Log("Changing Prio to %d\n", priority);
      for (int id : {s.rpcThread, s.sendThread, s.recvThread}) iop::ChangeThreadPriority(id, priority);
      return 0;
    }
    case kInit:
      return Init(b, size);
    default:
      return kErrUnknown;
  }
}

}  // namespace tarn
