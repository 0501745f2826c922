#include "iop/discio/FileServer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "console/core/Memory.h"
#include "console/iop/Ioman.h"
#include "console/iop/Kernel.h"
#include "console/iop/Module.h"

VX_IRX_MODULE(discio::kModuleName, 2);

extern "C" __attribute__((visibility("default"))) int IrxStart(int argc, char** argv) {
  if (argc < 0) return iop::kResidentEnd;  // the server cannot be stopped
  return discio::FileServer::Start() == 0 ? iop::kResidentEnd : iop::kNoResidentEnd;
}

namespace discio {
namespace {

FileServer* g_server = nullptr;

void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Report(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(stderr, "discio: %s\n", text);
}

void ClearRequest(Request& r) {
  r = Request{};
  r.slot = -1;
  r.id = -1;
}

void ClearSlot(Slot& s) {
  std::memset(&s, 0, sizeof s);
  s.fd = -1;
}

class InterruptsOff {
 public:
  InterruptsOff() { iop::CpuSuspendIntr(&state_); }
  ~InterruptsOff() { iop::CpuResumeIntr(state_); }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  int state_ = 0;
};

int NewSema(int initial, int max) {
  iop::iop_sema s{iop::kSemaAttrPriority, 0, initial, max};
  return iop::CreateSema(&s);
}

int NewThread(void (*entry)(void*), uint32_t priority) {
  iop::iop_thread t{0x2000000, 0, entry, 0x800, priority};
  return iop::CreateThread(&t);
}

}  // namespace

// ---------------------------------------------------------------------------
// Request queues.

bool RequestQueue::Init() {
  read_ = 0;
  write_ = 0;
  countSema_ = NewSema(0, kNumRequests);
  return countSema_ > 0;
}

Request* RequestQueue::Take() {
  iop::WaitSema(countSema_);
  Request* r = ring_[read_];
  read_ = (read_ + 1) % kNumRequests;
  return r;
}

Request* RequestQueue::Poll() {
  if (iop::PollSema(countSema_) < 0) return nullptr;
  Request* r = ring_[read_];
  read_ = (read_ + 1) % kNumRequests;
  return r;
}

void RequestQueue::Put(Request* r) {
  ring_[write_] = r;
  write_ = (write_ + 1) % kNumRequests;
  iop::SignalSema(countSema_);
}

// ---------------------------------------------------------------------------
// Start-up and the two threads.

int FileServer::Start() {
  void* block = iop::AllocSysMemory(iop::kAllocFirst, sizeof(FileServer), nullptr);
  if (block == nullptr) {
    Report("no IOP memory for the server (%zu bytes)", sizeof(FileServer));
    return 1;
  }
  FileServer* s = new (block) FileServer;
  if (!s->pendingQueue_.Init() || !s->freeQueue_.Init()) return 1;
  for (Request& r : s->records_) {
    ClearRequest(r);
    s->freeQueue_.Put(&r);
  }
  for (Slot& slot : s->slots_) ClearSlot(slot);
  s->slotSema_ = NewSema(1, 1);
  if (s->slotSema_ <= 0) return 1;
  s->nextDma_ = 0;
  s->bounce_[0] = s->bounceStore_[0];
  s->bounce_[1] = s->bounceStore_[1];
  s->iopBuffers_ = nullptr;
  for (bool& f : s->iopBufferFree_) f = false;
  s->fileStatus_ = 0;
  s->requestStatus_ = 0;
  s->lastDma_ = 0;
  g_server = s;

  int worker = NewThread(&FileServer::WorkerThread, 0x53);
  if (worker <= 0) return 1;
  int rpc = NewThread(&FileServer::RpcThread, 0x52);
  if (rpc <= 0) return 1;
  if (iop::StartThread(worker, nullptr) < 0) return 1;
  if (iop::StartThread(rpc, nullptr) < 0) return 1;
  return 0;
}

void FileServer::RpcThread(void*) {
  FileServer* s = g_server;
  iop::sceSifInitRpc(0);
  iop::sceSifSetRpcQueue(&s->queue_, iop::GetThreadId());
  iop::sceSifRegisterRpc(&s->serve_, kServerId, &FileServer::Dispatch, s->receive_, nullptr, nullptr, &s->queue_,
                         sizeof s->receive_);
  iop::sceSifRpcLoop(&s->queue_);
}

void* FileServer::Dispatch(int function, void* buffer, int size) {
  FileServer* s = g_server;
  if (function < 0 || function > kFreeIopBuffer) {
    Report("command %d ignored: no such command", function);
    return nullptr;
  }
  if (size < kCommandSize[function] || size > kLargestCommand) {
    Report("command %d refused: %d bytes sent, %d expected", function, size, kCommandSize[function]);
    return nullptr;
  }
  const auto* b = static_cast<const uint8_t*>(buffer);
  switch (function) {
    case kInit: s->Init(b); break;
    case kOpen: s->Open(b); break;
    case kRead: s->Read(b); break;
    case kCancel: s->Cancel(b); break;
    case kClose: s->Close(b); break;
    case kFreeIopBuffer: s->FreeIopBuffer(b); break;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Command handlers.

void FileServer::Init(const uint8_t* buffer) {
  const InitCommand c = InitCommand::Decode(buffer);
  const uint32_t files = c.fileStatus;
  const uint32_t requests = c.requestStatus;
  if (!console::InEeMainRange(files, uint64_t{StatusRecord::kSize} * kNumFiles) ||
      !console::InEeMainRange(requests, uint64_t{StatusRecord::kSize} * kNumRequests)) {
    Report("init refused: status arrays at 0x%08x and 0x%08x are not in EE main memory", files, requests);
    return;
  }
  fileStatus_ = files;
  requestStatus_ = requests;
  IopBuf_Init();
}

void FileServer::Open(const uint8_t* buffer) {
  const OpenCommand c = OpenCommand::Decode(buffer);
  const int32_t slot = c.slot;
  if (slot < 0 || slot >= kNumFiles) {
    Report("open ignored: file slot %d", slot);
    return;
  }
  Request* r = freeQueue_.Take();
  std::memcpy(slots_[slot].path, c.path, sizeof c.path);
  r->kind = kKindOpen;
  r->slot = static_cast<int8_t>(slot);
  pendingQueue_.Put(r);
}

void FileServer::Read(const uint8_t* buffer) {
  const ReadCommand c = ReadCommand::Decode(buffer);
  const int32_t slot = c.slot;
  const int32_t id = c.id;
  if (slot < 0 || slot >= kNumFiles) {
    Report("read ignored: file slot %d", slot);
    return;
  }
  // The id picks the status record the read writes: one outside the array
  // would send the record past it.
  if (id < 0 || id >= kNumRequests) {
    Report("read ignored: request id %d", id);
    return;
  }
  Request* r = freeQueue_.Take();
  r->kind = kKindRead;
  r->slot = static_cast<int8_t>(slot);
  r->id = static_cast<int8_t>(id);
  r->offset = c.offset;
  r->count = c.count;
  r->destination = c.destination;
  pendingQueue_.Put(r);
}

void FileServer::Cancel(const uint8_t* buffer) {
  const int32_t id = WordCommand::Decode(buffer).word;
  if (id < 0 || id >= kNumRequests) {
    Report("cancel ignored: request id %d", id);
    return;
  }
  InterruptsOff off;
  for (Request& r : records_)
    if (r.kind != kKindNone && r.id == id) r.cancelled = 1;
}

void FileServer::Close(const uint8_t* buffer) {
  const int32_t slot = WordCommand::Decode(buffer).word;
  if (slot < 0 || slot >= kNumFiles) {
    Report("close ignored: file slot %d", slot);
    return;
  }
  iop::WaitSema(slotSema_);
  // Every request of the slot still queued fails now; the worker finds its
  // record cleared and only returns it to the free queue.
  for (Request& r : records_) {
    if (r.kind != kKindNone && r.slot == slot) {
      r.cancelled = 1;
      ProcessRequest(&r);
    }
  }
  Slot& s = slots_[slot];
  if (s.fd != -1) iop::close(s.fd);
  ClearSlot(s);
  iop::SignalSema(slotSema_);
}

void FileServer::FreeIopBuffer(const uint8_t* buffer) { IopBuf_Free(static_cast<uint32_t>(WordCommand::Decode(buffer).word)); }

// ---------------------------------------------------------------------------
// The worker.

void FileServer::WorkerThread(void*) {
  FileServer* s = g_server;
  Request* list[kNumRequests];
  for (;;) {
    int count = 0;
    for (Request* r = s->pendingQueue_.Take(); r != nullptr; r = s->pendingQueue_.Poll()) {
      if (r->kind == kKindOpen) {
        s->CompleteRequest(r);
      } else {
        list[count++] = r;  // at most the 64 records that exist
      }
    }
    SortRequests(list, count);
    for (int i = 0; i < count; ++i) s->CompleteRequest(list[i]);
  }
}

int FileServer::CompareRequests(const Request* a, const Request* b) {
  if (a->slot != b->slot) return a->slot - b->slot;
  return (a->offset > b->offset) - (a->offset < b->offset);  // no overflow on distant offsets
}

void FileServer::SortRequests(Request** list, int count) {
  for (int i = 0; i + 1 < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      if (CompareRequests(list[i], list[j]) > 0) {
        Request* t = list[i];
        list[i] = list[j];
        list[j] = t;
      }
    }
  }
}

void FileServer::CompleteRequest(Request* r) {
  iop::WaitSema(slotSema_);
  ProcessRequest(r);
  freeQueue_.Put(r);
  iop::SignalSema(slotSema_);
}

void FileServer::ProcessRequest(Request* r) {
  Request copy;
  {
    InterruptsOff off;
    copy = *r;
    ClearRequest(*r);
  }
  switch (copy.kind) {
    case kKindOpen:
      if (copy.cancelled) SendFailure(FileStatusAddress(copy.slot));
      else DoOpen(copy);
      break;
    case kKindRead:
      if (copy.cancelled) SendFailure(RequestStatusAddress(copy.id));
      else if (copy.destination < 0) DoReadToIopBuffer(copy);
      else DoReadToEe(copy);
      break;
    default:
      break;  // already completed by Close
  }
}

void FileServer::DoOpen(const Request& r) {
  Slot& slot = slots_[r.slot];
  DmaRecord* d = TakeDmaRecord(FileStatusAddress(r.slot));
  d->status.state = kStateBusy;
  // A descriptor left behind by an earlier client that never closed the slot.
  if (slot.fd >= 0) iop::close(slot.fd);

  int attempts = 1;
  int fd = iop::open(slot.path, iop::kIoRdOnly);
  while (fd == kTransientError && attempts < kMaxAttempts) {
    CountRetry(d->status);
    SendStatus(d);
    fd = iop::open(slot.path, iop::kIoRdOnly);
    ++attempts;
  }
  slot.fd = fd >= 0 ? fd : -1;

  int result = fd;
  if (result >= 0) {
    attempts = 1;
    result = iop::lseek(fd, 0, iop::kIoSeekEnd);
    while (result == kTransientError && attempts++ < kMaxAttempts) {
      CountRetry(d->status);
      SendStatus(d);
      result = iop::lseek(fd, 0, iop::kIoSeekEnd);
    }
    slot.size = result;
  }
  if (result >= 0) {
    attempts = 1;
    result = iop::lseek(fd, 0, iop::kIoSeekSet);
    while (result == kTransientError && attempts++ < kMaxAttempts) {
      CountRetry(d->status);
      SendStatus(d);
      result = iop::lseek(fd, 0, iop::kIoSeekSet);
    }
  }
  if (result < 0) {
    if (result == kTransientError) Report("open of \"%s\" failed after %d attempts", slot.path, kMaxAttempts);
    d->status.state = kStateFailed;
  } else {
    d->status.state = kStateDone;
    d->status.size = slot.size;
  }
  SendStatus(d);
}

void FileServer::DoReadToIopBuffer(const Request& r) {
  uint8_t* buffer = IopBuf_Malloc(r.count);
  DmaRecord* d = TakeDmaRecord(RequestStatusAddress(r.id));
  d->status.state = kStateFailed;
  int fd = slots_[r.slot].fd;
  if (buffer != nullptr && r.count > 0) {
    int result = iop::lseek(fd, r.offset, iop::kIoSeekSet);
    if (result >= 0) result = iop::read(fd, buffer, r.count);
    if (result > 0) {
      d->status.state = kStateDone;
      d->status.size = result;
      d->status.iopAddress = static_cast<int32_t>(iop::IopAddr(buffer));
      buffer = nullptr;  // lent to the EE until it frees it
    }
  }
  if (buffer != nullptr) IopBuf_Free(iop::IopAddr(buffer));
  SendStatus(d);
}

// Seeks for the next piece of a read into EE memory, retrying transient
// errors; false (with the failure sent) when the seek cannot be made.
bool FileServer::SeekForRead(DmaRecord* d, int fd, int64_t position, int& attempts) {
  for (;;) {
    int result = iop::lseek(fd, static_cast<int>(position), iop::kIoSeekSet);
    if (result >= 0) return true;
    if (result != kTransientError || ++attempts >= kMaxAttempts) {
      if (result == kTransientError) {
        Report("read failed: seek to %lld failed %d times", static_cast<long long>(position), kMaxAttempts);
      }
      d->status.state = kStateFailed;
      SendStatus(d);
      return false;
    }
    CountRetry(d->status);
    SendStatus(d);
  }
}

void FileServer::DoReadToEe(const Request& r) {
  DmaRecord* d = TakeDmaRecord(RequestStatusAddress(r.id));
  d->status.state = kStateBusy;
  const Slot& slot = slots_[r.slot];
  int64_t count = r.count;
  if (int64_t{r.offset} + count > slot.size) count = int64_t{slot.size} - r.offset;
  if (r.offset < 0) {
    Report("read refused: offset %d", r.offset);
    d->status.state = kStateFailed;
    SendStatus(d);
    return;
  }
  auto destination = static_cast<uint32_t>(r.destination);
  if (count > 0 && !console::InEeMainRange(destination, static_cast<uint64_t>(count))) {
    Report("read refused: %lld bytes at 0x%08x do not fit in EE main memory", (long long)count, destination);
    d->status.state = kStateFailed;
    SendStatus(d);
    return;
  }

  int64_t delivered = 0;
  int attempts = 0;
  int current = 0;
  if (!SeekForRead(d, slot.fd, r.offset, attempts)) return;
  while (count > 0) {
    int piece = count < kPieceSize ? static_cast<int>(count) : kPieceSize;
    int result = iop::read(slot.fd, bounce_[current], piece);
    if (result != piece) {
      // Short or failed: the piece is read again from a fresh seek.
      if (++attempts >= kMaxAttempts) {
        Report("read of \"%s\" failed: %d bytes at %lld read %d times as %d", slot.path, piece,
               (long long)(r.offset + delivered), kMaxAttempts, result);
        d->status.state = kStateFailed;
        SendStatus(d);
        return;
      }
      CountRetry(d->status);
      SendStatus(d);
      if (!SeekForRead(d, slot.fd, r.offset + delivered, attempts)) return;
      continue;
    }
    d->data = bounce_[current];
    d->dataAddress = destination;
    d->dataLength = static_cast<uint32_t>(piece);
    current ^= 1;
    delivered += piece;
    destination += static_cast<uint32_t>(piece);
    count -= piece;
    d->status.state = kStateBusy;
    d->status.size = static_cast<int32_t>(delivered);
    SendStatus(d);
    d = TakeDmaRecord(RequestStatusAddress(r.id));
    d->status.state = kStateBusy;
    attempts = 0;
  }
  d->status.state = kStateDone;
  d->status.size = static_cast<int32_t>(delivered);
  SendStatus(d);
}

// ---------------------------------------------------------------------------
// Status delivery.

DmaRecord* FileServer::TakeDmaRecord(uint32_t statusAddress) {
  DmaRecord* d = &dma_[nextDma_];
  nextDma_ ^= 1;
  d->statusAddress = statusAddress;
  d->dataAddress = 0;
  d->status = StatusRecord{};
  d->data = nullptr;
  d->dataLength = 0;
  std::memset(d->wire, 0, sizeof d->wire);
  return d;
}

void FileServer::SendFailure(uint32_t statusAddress) {
  DmaRecord* d = TakeDmaRecord(statusAddress);
  d->status.state = kStateFailed;
  SendStatus(d);
}

void FileServer::CountRetry(StatusRecord& s) {
  s.previousRetries = s.retries;
  if (s.retries != 0xFFFF) ++s.retries;
}

void FileServer::SendStatus(DmaRecord* d) {
  if (fileStatus_ == 0 || requestStatus_ == 0) {
    Report("status dropped: the EE has not sent its status arrays");
    return;
  }
  // At most one transfer of ours is in flight: wait for the previous one.
  if (lastDma_ != 0) {
    for (int polls = 0; iop::sceSifDmaStat(lastDma_) >= 0; ++polls) {
      if (polls == 10000) {
        Report("SIF DMA %u does not finish; sending anyway", lastDma_);
        break;
      }
      iop::DelayThread(100);
    }
  }

  d->status.Encode(d->wire);

  iop::sceSifDmaData transfers[2];
  int n = 0;
  if (d->data != nullptr && d->dataLength > 0) {
    if (!console::InEeMainRange(d->dataAddress, d->dataLength)) {
      Report("data piece dropped: %u bytes at 0x%08x are not in EE main memory", d->dataLength, d->dataAddress);
      return;
    }
    transfers[n++] = {iop::IopAddr(d->data), d->dataAddress, static_cast<int>(d->dataLength), 0};
  }
  transfers[n++] = {iop::IopAddr(d->wire), d->statusAddress, StatusRecord::kSize, 0};

  unsigned int id = 0;
  {
    InterruptsOff off;
    for (int tries = 0; id == 0 && tries < 16; ++tries) id = iop::sceSifSetDma(transfers, n);
  }
  if (id == 0) Report("SIF DMA to 0x%08x refused", d->statusAddress);
  lastDma_ = id;
}

// ---------------------------------------------------------------------------
// Buffers lent to the EE.

void FileServer::IopBuf_Init() {
  if (iopBuffers_ == nullptr) {
    iopBuffers_ = static_cast<uint8_t*>(iop::AllocSysMemory(iop::kAllocFirst, kIopBufferBlock, nullptr));
    if (iopBuffers_ == nullptr) Report("no IOP memory for the read buffers (%d bytes)", kIopBufferBlock);
  }
  for (bool& f : iopBufferFree_) f = iopBuffers_ != nullptr;
}

uint8_t* FileServer::IopBuf_Malloc(int32_t size) {
  if (size > kIopBufferSize) return nullptr;
  for (int i = 0; i < kNumIopBuffers; ++i) {
    if (iopBufferFree_[i]) {
      iopBufferFree_[i] = false;
      return iopBuffers_ + i * kIopBufferSize;
    }
  }
  return nullptr;
}

void FileServer::IopBuf_Free(uint32_t address) {
  if (iopBuffers_ == nullptr) return;
  for (int i = 0; i < kNumIopBuffers; ++i)
    if (address == iop::IopAddr(iopBuffers_ + i * kIopBufferSize)) iopBufferFree_[i] = true;
}

}  // namespace discio
