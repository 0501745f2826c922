#include "kit/PlayStation2/TarnLink.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/core/Clock.h"
#include "console/core/Console.h"
#include "console/core/Address.h"
#include "console/core/Memory.h"
#include "console/ee/Kernel.h"
#include "console/net/Inet.h"
#include "console/sif/SifCmd.h"

namespace Kit {
namespace {

using namespace tarn;

int NewSema(int initial, int max) {
  SemaParam p{};
  p.initCount = initial;
  p.maxCount = max;
  return CreateSema(&p);
}

std::vector<uint8_t> Words(std::initializer_list<int32_t> words) {
  std::vector<uint8_t> b(words.size() * 4);
  int i = 0;
  for (int32_t w : words) SetWord(b.data(), i++, w);
  return b;
}

}  // namespace

TarnLink& TarnLink::Instance() {
  static TarnLink* link = new TarnLink;
  return *link;
}

void TarnLink::OnCommand(void* packet, void* data) {
  auto* self = static_cast<TarnLink*>(data);
  const CommandPacket p = CommandPacket::Decode(static_cast<const uint8_t*>(packet));
  switch (p.subType) {
    case kSubData:
      iSignalSema(self->filledSema_);
      break;
    case kSubDone:
      iSignalSema(self->freeSendSema_);
      break;
    case kSubReply:
      break;
    default:
      std::fprintf(stderr, "TarnLink: SIF command of unknown sub-type %u dropped\n", p.subType);
      break;
  }
}

int TarnLink::Init() {
  if (IsReady()) return 0;
  if (!client_) {
    client_ = static_cast<sceSifClientData*>(console::EeArenaAlloc(sizeof(sceSifClientData), 64));
    rpc_ = static_cast<uint8_t*>(console::EeArenaAlloc(kRpcBufferBytes, 64));
    receiveQueue_ = static_cast<uint8_t*>(console::EeArenaAlloc(kQueueBytes, 64));
    entry_ = static_cast<uint8_t*>(console::EeArenaAlloc(kEntryBytes, 64));
    packet_ = static_cast<uint8_t*>(console::EeArenaAlloc(kPacketBytes, 64));
    if (!client_ || !rpc_ || !receiveQueue_ || !entry_ || !packet_) return kErrSemaphore;
  }
  std::memset(client_, 0, sizeof *client_);
  std::memset(receiveQueue_, 0, kQueueBytes);
  sceSifInitRpc(0);
  if (sceSifBindRpc(client_, kServerId, 0) != 0 || !client_->server) {
    std::fprintf(stderr, "TarnLink: server 0x%x is not there\n", kServerId);
    return kSifErrNoServer;
  }
  if (filledSema_ < 0) filledSema_ = NewSema(0, kQueueEntries);
  if (freeSendSema_ < 0) freeSendSema_ = NewSema(kQueueEntries, kQueueEntries);
  if (filledSema_ < 0 || freeSendSema_ < 0) return kErrSemaphore;
  sceSifInitCmd();
  sceSifAddCmdHandler(kCommandIndex, &TarnLink::OnCommand, this);
  readIndex_ = sendIndex_ = 0;
  const int queue = Call(kInit, Words({kVersion, kCommandIndex, static_cast<int32_t>(console::ToAddr(receiveQueue_))}), 4);
  if (queue == kErrUnknown || queue == kErrSemaphore || queue == 0) {
    std::fprintf(stderr, "TarnLink: the module refused the link (%d)\n", queue);
    return queue == 0 ? kErrSemaphore : queue;
  }
  sendQueue_ = static_cast<uint32_t>(queue);
  return 0;
}

void TarnLink::Shutdown() {
  sceSifRemoveCmdHandler(kCommandIndex);
  for (int* sema : {&filledSema_, &freeSendSema_}) {
    if (*sema >= 0) DeleteSema(*sema);
    *sema = -1;
  }
  sendQueue_ = 0;
  sockets_.clear();
  held_.clear();
  aborting_ = false;
  counters_ = {};
}

void TarnLink::Forget() {
  filledSema_ = freeSendSema_ = -1;
  sendQueue_ = 0;
  if (client_) std::memset(client_, 0, sizeof *client_);
  sockets_.clear();
  held_.clear();
  aborting_ = false;
  counters_ = {};
}

int TarnLink::Call(int command, const std::vector<uint8_t>& request, int replyBytes, std::vector<uint8_t>* reply) {
  if (!client_ || !client_->server) return kSifErrNoServer;
  const int send = static_cast<int>(request.size());
  if (send > kRpcBufferBytes || replyBytes < 4 || replyBytes > kRpcBufferBytes) return kSifErrBadArgument;
  std::memcpy(rpc_, request.data(), request.size());
  const int rc = sceSifCallRpc(client_, command, 0, rpc_, (send + 3) & ~3, rpc_, (replyBytes + 3) & ~3, nullptr, nullptr);
  if (rc != 0) return rc;
  if (reply) reply->assign(rpc_, rpc_ + replyBytes);
  return Word(rpc_, 0);
}

int TarnLink::CreateSocket(uint16_t port) {
  std::vector<uint8_t> request(4 + iop::kInetParamBytes, 0);
  wire::PutI32(request.data() + 4 + iop::kInetParamTypeAt, iop::kInetTypeDatagram);
  wire::PutU32(request.data() + 4 + iop::kInetParamLocalPortAt, port);
  std::vector<uint8_t> reply;
  const int rc = Call(kCreate, request, 4, &reply);
  const int id = reply.empty() ? rc : CreateReply(reply.data());
  if (id > 0) sockets_.push_back(id);
  return id;
}

int TarnLink::CreateReply(const uint8_t* reply) {
  const int id = Word(reply, 0);
  return id == 0 ? kErrSemaphore : id;  // no connection id is 0
}

int TarnLink::InterfaceList(int max, std::vector<int>* ids) {
  ids->clear();
  if (max < 0 || max > kRpcBufferBytes / 4 - 1) return kErrBadRequest;
  std::vector<uint8_t> reply;
  const int n = Call(kInterfaceList, Words({max}), 4 * (max + 1), &reply);
  if (n < 0) return n;
  if (n > max) {
    std::fprintf(stderr, "TarnLink: interface list of %d ids refused (%d asked for)\n", n, max);
    return kErrBadRequest;
  }
  for (int i = 0; i < n; ++i) ids->push_back(Word(reply.data(), 1 + i));
  return n;
}

bool TarnLink::TakeHeld(int socket, Datagram* out) {
  const auto it = std::find_if(held_.begin(), held_.end(),
                               [socket](const Datagram& d) { return socket == kAnySocket || d.socket == socket; });
  if (it == held_.end()) return false;
  *out = std::move(*it);
  held_.erase(it);
  return true;
}

void TarnLink::Hold(Datagram&& d) {
  const auto n = std::count_if(held_.begin(), held_.end(), [&d](const Datagram& h) { return h.socket == d.socket; });
  if (n >= kQueueEntries) {
    ++counters_.refused;
    std::fprintf(stderr, "TarnLink: datagram for socket %d dropped: %d already wait for its reader\n", d.socket,
                 kQueueEntries);
    return;
  }
  held_.push_back(std::move(d));
}

int TarnLink::CloseSocket(int socket) {
  sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), socket), sockets_.end());
  held_.erase(std::remove_if(held_.begin(), held_.end(), [socket](const Datagram& d) { return d.socket == socket; }),
              held_.end());
  return Call(kClose, Words({socket, 0}), 4);
}

int TarnLink::StartPolling(int socket) {
  const int r = Call(kSetOption, Words({socket, kOptionPoll, 4, kOptionPollValue}), 4);
  if (r < 0) return r;
  return Call(kSetOption, Words({socket, kOptionEnable, 4, 1}), 4);
}

bool TarnLink::KnownSocket(int socket) const {
  return socket > 0 && std::find(sockets_.begin(), sockets_.end(), socket) != sockets_.end();
}

void TarnLink::Post(uint32_t subType) {
  CommandPacket{subType, 0}.Encode(packet_);
  sceSifSendCmd(kCommandIndex, packet_, kPacketBytes, nullptr, nullptr, 0);
}

int TarnLink::SendTo(int socket, const uint8_t* data, int length, uint32_t address, uint16_t port) {
  if (!IsReady()) return kSifErrNotInitialised;
  if (length < 0 || length > kMaxDatagram || !KnownSocket(socket)) return kErrBadRequest;
  while (PollSema(freeSendSema_) < 0) {
    if (aborting_) return iop::kInetErrAborted;
    console::SpinHook();
  }
  QueueEntry{socket, length, address, port, 0}.EncodeHeader(entry_);
  if (length > 0) std::memcpy(entry_ + kEntryHeaderBytes, data, static_cast<size_t>(length));
  const uint32_t slot = sendQueue_ + static_cast<uint32_t>(sendIndex_ * kEntryBytes);
  CommandPacket{kSubData, 0}.Encode(packet_);
  if (sceSifSendCmd(kCommandIndex, packet_, kPacketBytes, entry_, reinterpret_cast<void*>(static_cast<uintptr_t>(slot)),
                    kEntryHeaderBytes + length) == 0) {
    SignalSema(freeSendSema_);
    return kErrBadRequest;
  }
  sendIndex_ = (sendIndex_ + 1) % kQueueEntries;
  ++counters_.sent;
  return length;
}

void TarnLink::FreeSlot() {
  wire::PutI32(receiveQueue_ + readIndex_ * kEntryBytes + QueueEntry::kSocketAt, 0);
  readIndex_ = (readIndex_ + 1) % kQueueEntries;
  Post(kSubDone);
}

bool TarnLink::ReadEntry(const uint8_t* slot, const std::vector<int>& sockets, Datagram* out, std::string* why) {
  const QueueEntry e = QueueEntry::DecodeHeader(slot);
  if (!e.LengthValid()) {
    *why = "a length of " + std::to_string(e.length) + " bytes";
    return false;
  }
  if (e.socket <= 0 || std::find(sockets.begin(), sockets.end(), e.socket) == sockets.end()) {
    *why = "unknown socket " + std::to_string(e.socket);
    return false;
  }
  out->socket = e.socket;
  out->address = e.address;
  out->port = e.port;
  out->data.assign(slot + kEntryHeaderBytes, slot + kEntryHeaderBytes + e.length);
  return true;
}

int TarnLink::Receive(int socket, Datagram* out, int timeoutMs) { return Next(socket, out, timeoutMs); }

int TarnLink::ReceiveAny(Datagram* out, int timeoutMs) { return Next(kAnySocket, out, timeoutMs); }

int TarnLink::Next(int socket, Datagram* out, int timeoutMs) {
  if (!IsReady()) return kSifErrNotInitialised;
  if (TakeHeld(socket, out)) return 1;
  const uint64_t start = console::ClockCycles();
  const uint64_t wait = static_cast<uint64_t>(std::max(timeoutMs, 0)) * (console::kEeClockHz / 1000);
  for (;;) {
    // Entries are read in the order the module wrote them.
    while (PollSema(filledSema_) >= 0) {
      const uint8_t* slot = receiveQueue_ + readIndex_ * kEntryBytes;
      Datagram d;
      std::string why;
      if (!ReadEntry(slot, sockets_, &d, &why)) {
        ++counters_.refused;
        std::fprintf(stderr, "TarnLink: receive-queue entry %d dropped: %s\n", readIndex_, why.c_str());
        FreeSlot();
        continue;
      }
      ++counters_.received;
      FreeSlot();
      if (socket != kAnySocket && d.socket != socket) {
        Hold(std::move(d));  // another socket's: kept for its reader
        continue;
      }
      *out = std::move(d);
      return 1;
    }
    if (aborting_) {
      aborting_ = false;
      return iop::kInetErrAborted;
    }
    if (console::ClockCycles() - start >= wait) return 0;
    console::SpinHook();
  }
}

bool TarnLink::WaitSent(int timeoutMs) {
  if (!IsReady()) return false;
  const uint64_t start = console::ClockCycles();
  const uint64_t wait = static_cast<uint64_t>(std::max(timeoutMs, 0)) * (console::kEeClockHz / 1000);
  for (;;) {
    SemaParam p{};
    ReferSemaStatus(freeSendSema_, &p);
    if (p.count == kQueueEntries) return true;
    if (console::ClockCycles() - start >= wait) return false;
    console::SpinHook();
  }
}

void TarnLink::AbortAll() { aborting_ = true; }

int TarnLink::PendingEntries() const {
  SemaParam p{};
  ReferSemaStatus(filledSema_, &p);
  return p.count;
}

}  // namespace Kit
