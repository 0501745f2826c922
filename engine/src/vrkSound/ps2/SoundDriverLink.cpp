#include "vrkSound/ps2/SoundDriverLink.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "console/core/Memory.h"
#include "foundation/DebugOutput.h"
#include "foundation/Timer.h"
#include "platform/IopModules.h"
#include "platform/PS2System.h"
#include "vrkSound/ps2/SampleUpload.h"
#include "vrkSound/ps2/SpuRam.h"
#include "vrkSound/ps2/Spu2CommandQueue.h"
#include "vrkSound/ps2/Voices.h"

namespace vrk {

using audiodrv::PaddedSize;
using audiodrv::SoundMsgHeader;
using audiodrv::SoundRpcReply;
using audiodrv::SoundRpcRequest;

// ---- SndRing ----

void SndRing::Reset(uint8_t* storage, uint32_t size) {
  storage_ = storage;
  size_ = storage ? size : 0;
  read_ = write_ = 0;
  empty_ = true;
}

uint32_t SndRing::Available() const {
  if (empty_) return 0;
  return write_ > read_ ? write_ - read_ : size_ - read_ + write_;
}

uint32_t SndRing::FreeRoom() const { return size_ - Available(); }

uint32_t SndRing::Copy(uint8_t* dst, uint32_t from, uint32_t n) const {
  const uint32_t first = std::min(n, size_ - from);
  std::memcpy(dst, storage_ + from, first);
  if (first < n) std::memcpy(dst + first, storage_, n - first);
  return n;
}

uint32_t SndRing::Store(const uint8_t* src, uint32_t n) {
  n = std::min(n, FreeRoom());
  if (n == 0) return 0;
  const uint32_t first = std::min(n, size_ - write_);
  if (src) {
    std::memcpy(storage_ + write_, src, first);
    if (first < n) std::memcpy(storage_, src + first, n - first);
  } else {
    std::memset(storage_ + write_, 0, first);
    if (first < n) std::memset(storage_, 0, n - first);
  }
  write_ = (write_ + n) % size_;
  empty_ = false;
  return n;
}

uint32_t SndRing::Put(const uint8_t* src, uint32_t n) { return src ? Store(src, n) : 0; }

uint32_t SndRing::PutZeros(uint32_t n) { return Store(nullptr, n); }

uint32_t SndRing::Peek(uint8_t* dst, uint32_t n) const {
  n = std::min(n, Available());
  return n == 0 ? 0 : Copy(dst, read_, n);
}

uint32_t SndRing::Take(uint8_t* dst, uint32_t n) {
  n = std::min(n, Available());
  if (n == 0) return 0;
  if (dst) Copy(dst, read_, n);
  read_ = (read_ + n) % size_;
  if (read_ == write_) empty_ = true;
  return n;
}

// ---- EeRpc ----

// The parts that cross the SIF live in EE main memory, each on its own
// cache lines.
struct EeRpc::SifBuffers {
  alignas(64) sceSifClientData client;
  alignas(64) uint8_t send[kSendBufferBytes];
  alignas(64) uint8_t receive[kReceiveBufferBytes];
};

// No pumping here: shutdown has emptied the out-ring, and at program end the
// console may already be gone, so the SIF buffers are left to it (Close
// gives them back while the console runs).
EeRpc::~EeRpc() = default;

bool EeRpc::Open() {
  if (sif_ == nullptr) {
    void* block = console::EeArenaAlloc(sizeof(SifBuffers), 64);
    if (block == nullptr) {
      ReportError("ERROR: sound driver: no EE memory for its SIF buffers\n");
      return false;
    }
    std::memset(block, 0, sizeof(SifBuffers));
    sif_ = new (block) SifBuffers;
  }
  in_.Reset(inStore_, kInRingBytes);
  out_.Reset(outStore_, kOutRingBytes);
  busy_ = false;
  moduleIdle_ = false;
  sentInFlight_ = 0;
  dropping_ = 0;
  current_ = {};
  inputSpace_ = audiodrv::kMaxMessageStretch;
  callsSent_ = 0;
  lastSend_ = lastPoll_ = GetCycleCount();
  return true;
}

void EeRpc::Bind(unsigned int serverId) {
  if (sif_ == nullptr) return;
  std::memset(&sif_->client, 0, sizeof(sif_->client));
  // The server comes up on the IOP's own time; each attempt lets it run.
  while (sif_->client.server == nullptr) sceSifBindRpc(&sif_->client, serverId, 0);
}

void EeRpc::Close() {
  in_.Reset(nullptr, 0);
  out_.Reset(nullptr, 0);
  busy_ = false;
  if (sif_) {
    sif_->~SifBuffers();
    console::EeArenaFree(sif_);
    sif_ = nullptr;
  }
}

void EeRpc::PostMessage(uint32_t id, const uint8_t* payload, uint32_t bytes) {
  if (!IsOpen()) {
    ReportError("ERROR: sound driver: message %u posted before start-up; dropped\n", id);
    return;
  }
  if (payload == nullptr) bytes = 0;
  uint8_t header[SoundMsgHeader::kSize];
  SoundMsgHeader{id, bytes}.Encode(header);
  // Header, payload, zero padding: each pass stores what the ring has room
  // for, and the pump makes more room.
  const uint64_t payloadEnd = SoundMsgHeader::kSize + uint64_t{bytes};
  const uint64_t total = SoundMsgHeader::kSize + ((uint64_t{bytes} + 63) & ~uint64_t{63});
  uint64_t done = 0;
  while (done < total) {
    if (done < SoundMsgHeader::kSize)
      done += out_.Put(header + done, static_cast<uint32_t>(SoundMsgHeader::kSize - done));
    if (done >= SoundMsgHeader::kSize && done < payloadEnd) {
      const uint64_t at = done - SoundMsgHeader::kSize;
      done += out_.Put(payload + at, static_cast<uint32_t>(std::min<uint64_t>(bytes - at, out_.FreeRoom())));
    }
    if (done >= payloadEnd && done < total) done += out_.PutZeros(static_cast<uint32_t>(total - done));
    Pump();
  }
}

void EeRpc::Pump() {
  if (!IsOpen()) return;
  const uint32_t now = GetCycleCount();
  if (busy_) Poll(now);
  if (!busy_) Send(now);
}

void EeRpc::PumpUntilSent() {
  while (IsOpen() && out_.Available() != 0) Pump();
}

void EeRpc::PumpUntilIdle() {
  PumpUntilSent();
  while (IsOpen() && (busy_ || !moduleIdle_)) Pump();
}

void EeRpc::Poll(uint32_t now) {
  if (now - lastPoll_ < kPollInterval) return;
  lastPoll_ = now;
  if (sceSifCheckStatRpc(&sif_->client) != 0) return;
  busy_ = false;
  // The module runs messages only while its reply pipe has room, and that
  // pipe empties only as calls bring replies back. An answer to a call that
  // carried no messages and could take replies, bringing none, shows the
  // module had nothing left to run.
  moduleIdle_ = sentInFlight_ == 0 && replyAsked_ != 0 && SoundRpcReply::Decode(sif_->receive).replyBytes == 0;
  TakeAnswer(sif_->receive, replyAsked_);
}

void EeRpc::TakeAnswer(const uint8_t* answer, uint32_t asked) {
  const SoundRpcReply head = SoundRpcReply::Decode(answer);
  inputSpace_ = std::min(head.inputSpace, audiodrv::kMaxMessageStretch);
  // The module never sends more than it was asked for; a count beyond that
  // would read past the answer buffer.
  const uint32_t n = std::min({head.replyBytes, asked, audiodrv::kMaxReplyStretch, in_.FreeRoom()});
  if (n < head.replyBytes)
    ReportError("ERROR: sound driver: answer of %u reply bytes, %u asked for; the rest dropped\n", head.replyBytes,
                asked);
  in_.Put(answer + SoundRpcReply::kSize, n);
  Dispatch();
}

void EeRpc::Send(uint32_t now) {
  const uint32_t elapsed = now - lastSend_;
  const uint32_t waiting = out_.Available();
  if (!(elapsed > kIdleSendInterval || (elapsed > kPollInterval && waiting > kEarlySendBytes))) return;
  SoundRpcRequest request;
  request.replyCapacity = std::min(in_.FreeRoom(), audiodrv::kMaxReplyStretch);
  request.messageBytes = std::min({waiting, inputSpace_, audiodrv::kMaxMessageStretch});
  request.callCounter = callsSent_;
  request.Encode(sif_->send);
  out_.Peek(sif_->send + SoundRpcRequest::kSize, request.messageBytes);
  const int result = sceSifCallRpc(&sif_->client, audiodrv::kProcedure, SIF_RPC_M_NOWAIT, sif_->send,
                                   static_cast<int>(PaddedSize(SoundRpcRequest::kSize + request.messageBytes)),
                                   sif_->receive,
                                   static_cast<int>(PaddedSize(SoundRpcReply::kSize + request.replyCapacity)),
                                   nullptr, nullptr);
  lastPoll_ = lastSend_ = now;
  if (result < 0) {
    // Refused: the messages stay in the ring for the next call, and the
    // receive buffer still holds the last answer, which must not be taken
    // twice.
    ReportError("ERROR: sound driver: call to server 0x%x refused (%d)\n", audiodrv::kServerId, result);
    return;
  }
  out_.Take(nullptr, request.messageBytes);
  replyAsked_ = request.replyCapacity;
  sentInFlight_ = request.messageBytes;
  if (sentInFlight_ != 0) moduleIdle_ = false;
  ++callsSent_;
  busy_ = true;
}

void EeRpc::DropOversizedReply() {
  const uint32_t n = in_.Take(nullptr, static_cast<uint32_t>(std::min<uint64_t>(dropping_, in_.Available())));
  dropping_ -= n;
}

void EeRpc::Dispatch() {
  for (;;) {
    if (dropping_ != 0) {
      DropOversizedReply();
      if (dropping_ != 0) return;
    }
    uint8_t bytes[SoundMsgHeader::kSize];
    if (in_.Peek(bytes, SoundMsgHeader::kSize) < SoundMsgHeader::kSize) return;
    const SoundMsgHeader header = SoundMsgHeader::Decode(bytes);
    const uint64_t padded = (uint64_t{header.payloadBytes} + 63) & ~uint64_t{63};
    if (SoundMsgHeader::kSize + padded > in_.Size()) {
      // It could never be whole in the ring: drop it as it arrives.
      ReportError("ERROR: sound driver: reply %u of %u bytes is larger than the reply ring; dropped\n", header.id,
                  header.payloadBytes);
      in_.Take(nullptr, SoundMsgHeader::kSize);
      dropping_ = padded;
      continue;
    }
    if (in_.Available() < SoundMsgHeader::kSize + padded) return;  // the rest comes with a later answer
    in_.Take(nullptr, SoundMsgHeader::kSize);
    current_ = header;
    do {
      Handler(current_);
      current_.id = UINT32_MAX;
    } while (current_.payloadBytes != 0);
    in_.Take(nullptr, static_cast<uint32_t>(padded - header.payloadBytes));
  }
}

uint32_t EeRpc::ReadPayload(uint8_t* dst, uint32_t n) {
  n = in_.Take(dst, std::min(n, current_.payloadBytes));
  current_.payloadBytes -= n;
  return n;
}

void EeRpc::SkipPayload() {
  const uint32_t n = in_.Take(nullptr, std::min(current_.payloadBytes, kMaxSkipPiece));
  current_.payloadBytes -= n;
}

// ---- EeSndRpc and the driver ----

namespace {

EeSndRpc g_link;
SndReplyHandlers g_handlers;
bool g_initialised = false;
bool g_spuInitialised = false;
bool g_frameDone = false;
uint32_t g_voiceAddresses[audiodrv::kVoiceEntries] = {};

}  // namespace

void EeSndRpc::Handler(SoundMsgHeader& header) {
  using namespace audiodrv;
  if (header.id < kNumReplyIds && header.payloadBytes < kReplyPayload[header.id]) {
    ReportError("ERROR: sound driver: reply %u with %u payload bytes, %u expected; dropped\n", header.id,
                header.payloadBytes, kReplyPayload[header.id]);
    SkipPayload();
    return;
  }
  static_assert(kVoiceAddrPayload >= kIopMemPayload && kVoiceAddrPayload >= kTagPayload);
  uint8_t payload[kVoiceAddrPayload];
  switch (header.id) {
    case SNDREPLY_INITSPU:
      g_spuInitialised = true;
      break;
    case SNDREPLY_SETUPSPU:
      break;
    case SNDREPLY_FRAME:
      g_frameDone = true;
      break;
    case SNDREPLY_VOICEADDR:
      ReadPayload(payload, kVoiceAddrPayload);
      for (uint32_t i = 0; i < kVoiceEntries; ++i) g_voiceAddresses[i] = wire::GetU32(payload + 4 * i);
      break;
    case SNDREPLY_IOPMEM:
      ReadPayload(payload, kIopMemPayload);
      if (g_handlers.headerRead) g_handlers.headerRead(wire::GetU32(payload), payload + 4, kIopMemPayload - 4);
      break;
    case SNDREPLY_UPLOAD:
    case SNDREPLY_STREAMDATA:
    case SNDREPLY_STREAMUPLOAD: {
      ReadPayload(payload, kTagPayload);
      const uint32_t word = wire::GetU32(payload);
      void (*handler)(uint32_t) = header.id == SNDREPLY_UPLOAD       ? g_handlers.sampleUploaded
                                  : header.id == SNDREPLY_STREAMDATA ? g_handlers.streamDataDone
                                                                     : g_handlers.streamUploaded;
      if (handler) handler(word);
      break;
    }
    default:
      SkipPayload();
      break;
  }
}

EeSndRpc& GetSoundLink() { return g_link; }
void SND_SetReplyHandlers(const SndReplyHandlers& handlers) { g_handlers = handlers; }
bool SND_SpuInitialised() { return g_spuInitialised; }
bool SND_FrameDone() { return g_frameDone; }
void SND_ClearFrameDone() { g_frameDone = false; }
bool SND_IsInitialised() { return g_initialised; }

uint32_t SND_VoiceAddress(int index) {
  return index >= 0 && index < static_cast<int>(audiodrv::kVoiceEntries) ? g_voiceAddresses[index] : 0;
}

void SND_LoadModules() {
  const PS2System* system = GetPS2System();
  const char* device = system ? system->GetModuleDevice() : PS2System::kHostModuleDevice;
  const char* directory = system ? system->GetModuleDirectory() : PS2System::kHostModuleDirectory;
  for (const char* file : {"LIBSD.IRX", "SDRDRV.IRX"}) LoadIopModule(device, directory, file, 0, nullptr);
  // One server per IOP session: a driver started again binds to the one
  // already running.
  if (sceSifSearchModuleByName(audiodrv::kModuleName) < 0)
    LoadIopModule(device, directory, audiodrv::kModuleFile, 0, nullptr);
}

int SND_Init() {
  if (g_initialised) return 0;
  if (!g_link.Open()) return 0;
  g_link.Bind(audiodrv::kServerId);
  g_spuInitialised = false;
  g_link.PostMessage(audiodrv::SNDMSG_INITSPU, nullptr, 0);
  while (!g_spuInitialised) g_link.Pump();
  std::fill(std::begin(g_voiceAddresses), std::end(g_voiceAddresses), 0u);
  SND_InitSamples();
  SND_InitSRAM();
  SND_InitVoices();
  SND_QueueMasterVolumes();
  SND_VoiceMasks() = SndVoiceMasks{};
  SND_FlushCommands(false);
  g_initialised = true;
  return 0;
}

void SND_InitSPU() {
  g_spuInitialised = false;
  g_link.PostMessage(audiodrv::SNDMSG_INITSPU, nullptr, 0);
  SND_QueueMasterVolumes();
  SND_FlushCommands(true);
  while (g_link.IsOpen() && !g_spuInitialised) g_link.Pump();
}

void SND_Shutdown() {
  if (!g_initialised) return;
  SND_StopAllVoices();
  SND_ReleaseSampleMemory();
  SND_Update(0.0f);
  // Calls go on until the module has run every message: with its reply
  // pipe full it would otherwise hold the rest until the next start-up.
  g_link.PumpUntilIdle();
  g_initialised = false;
}

void SND_WaitMessagesSent() { g_link.PumpUntilSent(); }

bool SND_PipeHasRoom(int bytes) {
  g_link.Pump();
  const uint32_t room = g_link.OutRingFreeRoom();
  const uint32_t usable = room > audiodrv::kHeaderBytes ? room - audiodrv::kHeaderBytes : 0;
  return bytes <= 0 || static_cast<uint32_t>(bytes) <= usable;
}

bool SND_MessageFits(int bytes) {
  return bytes < static_cast<int>(EeRpc::kOutRingBytes - audiodrv::kHeaderBytes);
}

}  // namespace vrk
