#include "audiodrv/IopRpc.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/iop/Kernel.h"

namespace audiodrv {
namespace {

IopRpc* g_rpc = nullptr;  // the one server object, reached by the RPC procedure

constexpr uint32_t kThreadAttr = 0x2000000;  // C-language thread
constexpr uint32_t kPriority = 11;
constexpr uint32_t kStackBytes = 4096;
constexpr uint32_t kSkipPiece = 1024;

int NewThread(void (*entry)(void*), uintptr_t option) {
  iop::iop_thread t{kThreadAttr, option, entry, kStackBytes, kPriority};
  return iop::CreateThread(&t);
}

}  // namespace

void Report(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(stderr, "audiodrv: %s\n", text);
}

InterruptsOff::InterruptsOff() { iop::CpuSuspendIntr(&state_); }
InterruptsOff::~InterruptsOff() { iop::CpuResumeIntr(state_); }

bool IopSema::Create(int initial, int max) {
  iop::iop_sema s{0, 0, initial, max};
  id_ = iop::CreateSema(&s);
  return id_ > 0;
}
void IopSema::Wait() const { iop::WaitSema(id_); }
void IopSema::Signal() const { iop::SignalSema(id_); }

// ---------------------------------------------------------------------------
// The ring.

void RingBuffer::Reset(uint8_t* storage, uint32_t size) {
  storage_ = storage;
  size_ = size;
  publishedRead_ = read_ = publishedWrite_ = write_ = 0;
  empty_ = true;
  full_ = false;
}

uint32_t RingBuffer::Available() const {
  if (empty_) return 0;
  return read_ < publishedWrite_ ? publishedWrite_ - read_ : size_ - read_ + publishedWrite_;
}

uint32_t RingBuffer::FreeRoom() const {
  if (full_) return 0;
  return write_ < publishedRead_ ? publishedRead_ - write_ : size_ - write_ + publishedRead_;
}

uint32_t RingBuffer::Put(const uint8_t* src, uint32_t n) {
  uint32_t done = 0;
  while (done < n && !full_) {
    const uint32_t contiguous = write_ < publishedRead_ ? publishedRead_ - write_ : size_ - write_;
    const uint32_t chunk = std::min(n - done, contiguous);
    std::memcpy(storage_ + write_, src + done, chunk);
    empty_ = false;
    write_ += chunk;
    if (write_ == size_) write_ = 0;
    publishedWrite_ = write_;
    if (write_ == publishedRead_) full_ = true;
    done += chunk;
  }
  return done;
}

uint32_t RingBuffer::Take(uint8_t* dst, uint32_t n) {
  uint32_t done = 0;
  while (done < n && !empty_) {
    const uint32_t contiguous = read_ < publishedWrite_ ? publishedWrite_ - read_ : size_ - read_;
    const uint32_t chunk = std::min(n - done, contiguous);
    std::memcpy(dst + done, storage_ + read_, chunk);
    full_ = false;
    read_ += chunk;
    if (read_ == size_) read_ = 0;
    publishedRead_ = read_;
    if (read_ == publishedWrite_) empty_ = true;
    done += chunk;
  }
  return done;
}

// ---------------------------------------------------------------------------
// The pipe. The semaphores are batons: each side re-signals its own while
// work remains for it, and signals the other's when it has just turned the
// other's blocked condition (no data, no room) into a possible one.

bool IopPipe::Open(uint8_t* storage, uint32_t size) {
  const bool made = readable_.Create(0, 1) && writable_.Create(1, 1);
  ring_.Reset(storage, size);
  open_ = made;
  return made;
}

bool IopPipe::Write(const uint8_t* src, uint32_t n) {
  while (n != 0) {
    writable_.Wait();
    if (!open_) return false;
    bool readerStarved;
    uint32_t stored;
    bool roomLeft;
    {
      InterruptsOff off;
      readerStarved = ring_.Available() == 0;
      stored = ring_.Put(src, n);
      roomLeft = ring_.FreeRoom() != 0;
    }
    if (roomLeft) writable_.Signal();
    if (readerStarved && stored != 0) readable_.Signal();
    src += stored;
    n -= stored;
  }
  return true;
}

bool IopPipe::Read(uint8_t* dst, uint32_t n) {
  while (n != 0) {
    readable_.Wait();
    if (!open_) return false;
    bool writerBlocked;
    uint32_t taken;
    bool dataLeft;
    {
      InterruptsOff off;
      writerBlocked = ring_.FreeRoom() == 0;
      taken = ring_.Take(dst, n);
      dataLeft = ring_.Available() != 0;
    }
    if (dataLeft) readable_.Signal();
    if (writerBlocked && taken != 0) writable_.Signal();
    dst += taken;
    n -= taken;
  }
  return true;
}

uint32_t IopPipe::FreeRoom() {
  InterruptsOff off;
  return ring_.FreeRoom();
}

uint32_t IopPipe::Available() {
  InterruptsOff off;
  return ring_.Available();
}

void IopPipe::Close() {
  open_ = false;
  readable_.Signal();
  writable_.Signal();
}

// ---------------------------------------------------------------------------
// The server.

bool IopRpc::Start() {
  replyLock_.Create(1, 1);
  output_.Open(outputStore_, kOutputPipeBytes);
  input_.Open(inputStore_, kInputPipeBytes);
  g_rpc = this;
  running_ = true;
  const int pump = NewThread(&IopRpc::PumpThread, reinterpret_cast<uintptr_t>(this));
  if (pump > 0) iop::StartThread(pump, nullptr);
  const int rpc = NewThread(&IopRpc::RpcThread, 0);
  if (rpc > 0) iop::StartThread(rpc, nullptr);
  if (pump <= 0 || rpc <= 0) Report("could not create its threads");
  return pump > 0 && rpc > 0;
}

// The pump thread's entry: its option word names the object.
void IopRpc::PumpThread(void*) {
  iop::iop_thread_info info{};
  iop::ReferThreadStatus(iop::GetThreadId(), &info);
  reinterpret_cast<IopRpc*>(info.option)->PumpMessages();
}

void IopRpc::RpcThread(void*) {
  IopRpc* s = g_rpc;
  iop::sceSifInitRpc(0);
  iop::sceSifSetRpcQueue(&s->queue_, iop::GetThreadId());
  iop::sceSifRegisterRpc(&s->serve_, kServerId, &IopRpc::RpcHandler, s->receive_, nullptr, nullptr, &s->queue_,
                         sizeof s->receive_);
  iop::sceSifRpcLoop(&s->queue_);
}

void* IopRpc::RpcHandler(int procedure, void* data, int size) {
  return g_rpc->Answer(procedure, static_cast<const uint8_t*>(data), size);
}

void* IopRpc::Answer(int procedure, const uint8_t* data, int size) {
  if (procedure != kProcedure) return nullptr;
  if (size < static_cast<int>(SoundRpcRequest::kSize)) {
    Report("call refused: %d bytes are too few for a request", size);
    return nullptr;
  }
  const SoundRpcRequest request = SoundRpcRequest::Decode(data);
  replyCapacity_ = request.replyCapacity;
  StoreHeld();
  const uint32_t n = request.messageBytes;
  if (n != 0) {
    const uint32_t sent = static_cast<uint32_t>(size) - SoundRpcRequest::kSize;
    if (n > sent || n > kMaxMessageStretch) {
      Report("call refused: %u message bytes claimed, %u sent", n, sent);
    } else if (n > kMaxMessageStretch - heldBytes_) {
      // Only a sender that ignores the input space of 0 it was given gets
      // here: the kept bytes and this stretch would not fit the keep.
      Report("call refused: %u message bytes while %u bytes of an earlier call wait for input space", n,
             heldBytes_);
    } else {
      TakeStretch(data + SoundRpcRequest::kSize, n);
    }
  }
  SoundRpcReply reply;
  reply.inputSpace = heldBytes_ != 0 ? 0 : std::min(input_.FreeRoom(), kMaxMessageStretch);
  reply.replyBytes = std::min({output_.Available(), replyCapacity_, kMaxReplyStretch});
  reply.sequence = sequence_++;
  reply.Encode(answer_);
  if (reply.replyBytes != 0) output_.Read(answer_ + SoundRpcReply::kSize, reply.replyBytes);
  return answer_;
}

void IopRpc::StoreHeld() {
  if (heldBytes_ == 0) return;
  // Only this thread writes the pipe, so what FreeRoom gives is there.
  const uint32_t n = std::min(heldBytes_, input_.FreeRoom());
  if (n == 0) return;
  input_.Write(held_, n);
  std::memmove(held_, held_ + n, heldBytes_ - n);
  heldBytes_ -= n;
}

void IopRpc::TakeStretch(const uint8_t* data, uint32_t n) {
  uint32_t now = 0;
  if (heldBytes_ == 0) {
    now = std::min(n, input_.FreeRoom());
    if (now != 0) input_.Write(data, now);
  }
  // The stream stays in order: what is kept goes in before anything later.
  std::memcpy(held_ + heldBytes_, data + now, n - now);
  heldBytes_ += n - now;
}

void IopRpc::PumpMessages() {
  uint8_t header[SoundMsgHeader::kSize];
  for (;;) {
    if (!input_.Read(header, sizeof header)) break;
    current_ = SoundMsgHeader::Decode(header);
    const uint32_t padding = PaddingOf(current_.payloadBytes);
    do {
      Handler(current_);
      current_.id = UINT32_MAX;  // what remains is skipped
    } while (current_.payloadBytes != 0);
    if (padding != 0 && !input_.Read(scratch_, padding)) break;
  }
  input_.Close();
}

bool IopRpc::ReadPayload(uint8_t* dst, uint32_t n) {
  n = std::min(n, current_.payloadBytes);
  current_.payloadBytes -= n;
  return input_.Read(dst, n);
}

void IopRpc::SkipPayload() { ReadPayload(scratch_, std::min(current_.payloadBytes, kSkipPiece)); }

void IopRpc::WriteReply(uint32_t id, const uint8_t* payload, uint32_t bytes) {
  static constexpr uint8_t kZeros[kAlign] = {};
  uint8_t header[SoundMsgHeader::kSize];
  SoundMsgHeader{id, bytes}.Encode(header);
  replyLock_.Wait();
  if (running_) {
    output_.Write(header, sizeof header);
    if (bytes != 0) output_.Write(payload, bytes);
    if (PaddingOf(bytes) != 0) output_.Write(kZeros, PaddingOf(bytes));
  }
  replyLock_.Signal();
}

}  // namespace audiodrv
