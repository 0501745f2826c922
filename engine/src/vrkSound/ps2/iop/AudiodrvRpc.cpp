#include "audiodrv/AudiodrvRpc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "console/core/Memory.h"
#include "console/iop/Kernel.h"
#include "console/iop/Module.h"
#include "console/spu2/Libsd.h"

VX_IRX_MODULE(audiodrv::kModuleName, audiodrv::kModuleVersion);

extern "C" __attribute__((visibility("default"))) int IrxStart(int argc, char** argv) {
  (void)argv;
  if (argc < 0) return iop::kResidentEnd;  // the module cannot be stopped
  return audiodrv::IopSoundModule_Start() == 0 ? iop::kResidentEnd : iop::kNoResidentEnd;
}

namespace audiodrv {
namespace {

constexpr const char* kSourceName = "engine/src/vrkSound/ps2/iop/AudiodrvRpc";
constexpr int kTooManyEvery = 32;

// IOP system memory, first fit, with interrupts off around the call.
void* Allocate(size_t bytes) {
  InterruptsOff off;
  return iop::AllocSysMemory(iop::kAllocFirst, static_cast<int>(bytes), nullptr);
}

bool Overlaps(uint64_t a, uint64_t n, const void* block, size_t size) {
  const uint64_t b = reinterpret_cast<uintptr_t>(block);
  return a < b + size && b < a + n;
}

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

uint8_t* IopPointer(uint64_t address) { return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address)); }

// Copies n bytes into a ring of size z (a power of two) from position p on,
// wrapping at its end.
void CopyIntoRing(uint8_t* ring, uint32_t z, uint32_t p, const uint8_t* src, uint32_t n) {
  uint32_t at = p & (z - 1);
  while (n != 0) {
    const uint32_t piece = std::min(n, z - at);
    std::memmove(ring + at, src, piece);  // a source may lie in the ring itself
    src += piece;
    n -= piece;
    at = 0;
  }
}

// Zeroes [from, from + n) of a ring and marks each whole 16-byte frame of that
// piece as a repeat frame, which plays silence.
void SilencePiece(uint8_t* ring, uint32_t from, uint32_t n) {
  std::memset(ring + from, 0, n);
  for (uint32_t o = 0; o + 16 <= n; o += 16) ring[from + o + 1] = 2;
}

}  // namespace

int IopSoundModule_Start() { return AudiodrvRpc::Create() ? 0 : 1; }

bool AudiodrvRpc::Create() {
  void* block = Allocate(sizeof(AudiodrvRpc));
  void* state = Allocate(sizeof(HandlerState));
  if (block == nullptr || state == nullptr) {
    Report("no IOP memory for the module (%zu and %zu bytes)", sizeof(AudiodrvRpc), sizeof(HandlerState));
    return false;
  }
  auto* rpc = new (block) AudiodrvRpc;
  rpc->state_ = new (state) HandlerState;
  return rpc->Start();
}

// ---------------------------------------------------------------------------
// Dispatch.

bool AudiodrvRpc::ReadFixed(uint8_t* dst, uint32_t bytes, const char* what) {
  if (current_.payloadBytes < bytes) {
    Report("%s refused: payload of %u bytes, %u expected", what, current_.payloadBytes, bytes);
    return false;  // the pump skips the payload
  }
  return ReadPayload(dst, bytes);
}

void AudiodrvRpc::Handler(SoundMsgHeader& header) {
  uint8_t fixed[kStreamDataUploadSize];
  switch (header.id) {
    case SNDMSG_INITSPU:
      InitSPU();
      WriteReply(SNDREPLY_INITSPU, nullptr, 0);
      break;
    case SNDMSG_SETUPSPU:
      SetupSPU();
      WriteReply(SNDREPLY_SETUPSPU, nullptr, 0);
      break;
    case SNDMSG_UPLOAD:
      Upload();
      break;
    case SNDMSG_CLEARSRAM:
      if (ReadFixed(fixed, ClearSRamRecord::kSize, "clear of sound memory")) {
        const ClearSRamRecord r = ClearSRamRecord::Decode(fixed);
        if (CheckSpuRange("clear of sound memory", r.spuAddress, r.bytes)) ClearSRam(r.spuAddress, r.bytes);
      }
      break;
    case SNDMSG_CLEARIOPMEM:
      if (ReadFixed(fixed, ClearIopMemRecord::kSize, "clear of IOP memory")) ClearIopMem(ClearIopMemRecord::Decode(fixed));
      break;
    case SNDMSG_FRAME:
      FrameUpdate();
      break;
    case SNDMSG_READIOPMEM:
      if (ReadFixed(fixed, IopMemRead::kSize, "read of IOP memory")) ReadIopMem(IopMemRead::Decode(fixed));
      break;
    case SNDMSG_STREAMUPLOAD:
      if (ReadFixed(fixed, StreamUploadList::kSize, "stream upload")) UploadStreamBlocks(StreamUploadList::Decode(fixed));
      break;
    case SNDMSG_STREAMDATA:
      if (ReadFixed(fixed, StreamDataRecord::kSize, "stream data")) WriteStreamData(StreamDataRecord::Decode(fixed));
      break;
    case SNDMSG_STREAMDATAUPLOAD:
      if (ReadFixed(fixed, kStreamDataUploadSize, "stream data and upload")) {
        WriteStreamData(StreamDataRecord::Decode(fixed + StreamUploadList::kSize));
        UploadStreamBlocks(StreamUploadList::Decode(fixed));
      }
      break;
    default:  // an unknown id, or the rest of a message: skipped in pieces
      SkipPayload();
      break;
  }
}

// ---------------------------------------------------------------------------
// Checks.

bool AudiodrvRpc::CheckSpuRange(const char* what, uint64_t address, uint64_t bytes) const {
  if (address <= kSpuRamBytes && bytes <= kSpuRamBytes - address) return true;
  Report("%s refused: %llu bytes at sound memory 0x%llx do not fit", what, static_cast<unsigned long long>(bytes),
         static_cast<unsigned long long>(address));
  return false;
}

// IOP memory the EE names: reads may come from anywhere in it, writes go only
// to the part that modules allocate from; neither touches the module's own
// server and buffers (its state holds host pointers, which never go into a
// message).
bool AudiodrvRpc::CheckIopRange(const char* what, uint64_t address, uint64_t bytes, bool write) const {
  const uint64_t low = console::kIopBase + (write ? iop::kSysMemReserved : 0);
  const uint64_t high = console::kIopBase + console::kIopSize;
  if (address < low || address > high || bytes > high - address) {
    Report("%s refused: %llu bytes at IOP 0x%llx are not in IOP %s", what, static_cast<unsigned long long>(bytes),
           static_cast<unsigned long long>(address), write ? "system memory" : "memory");
    return false;
  }
  if (Overlaps(address, bytes, this, sizeof *this) || Overlaps(address, bytes, state_, sizeof *state_)) {
    Report("%s refused: %llu bytes at IOP 0x%llx overlap the sound module", what,
           static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(address));
    return false;
  }
  return true;
}

bool AudiodrvRpc::CheckStreamBlock(const StreamUploadRecord& r) const {
  const char* what = "stream block";
  if (!IsPowerOfTwo(r.ringSize) || r.ringSize < 16) {
    Report("%s refused: ring size %u is not a power of two of at least 16", what, r.ringSize);
    return false;
  }
  if (r.bytes % 16 != 0 || r.bytes > r.ringSize || r.spuOffset > kStreamBufferBytes ||
      r.bytes > kStreamBufferBytes - r.spuOffset) {
    Report("%s refused: %u bytes at offset %u do not fit a ring of %u and a stream buffer of %u", what, r.bytes,
           r.spuOffset, r.ringSize, kStreamBufferBytes);
    return false;
  }
  return CheckIopRange(what, r.ringAddress, r.ringSize, true) &&
         CheckSpuRange(what, uint64_t{r.spuBuffer} + r.spuOffset, r.bytes);
}

bool AudiodrvRpc::CheckStreamList(const StreamUploadList& list) const {
  if (list.count > static_cast<int32_t>(StreamUploadList::kMaxRecords)) {
    Report("stream upload refused: %d blocks, at most %u", list.count, StreamUploadList::kMaxRecords);
    return false;
  }
  for (int32_t i = 0; i < list.count; ++i)
    if (!CheckStreamBlock(list.records[i])) return false;
  return true;
}

bool AudiodrvRpc::CheckStreamData(const StreamDataRecord& r) const {
  const char* what = "stream data";
  const bool stereo = r.channels == 2;
  if (!IsPowerOfTwo(r.ringSize)) {
    Report("%s refused: ring size %u is not a power of two", what, r.ringSize);
    return false;
  }
  if (stereo && r.bytes % 2 != 0) {
    Report("%s refused: %u stereo bytes do not split into left and right", what, r.bytes);
    return false;
  }
  return CheckIopRange(what, uint64_t{r.sourceBuffer} + r.sourceOffset, r.bytes, false) &&
         CheckIopRange(what, r.leftRing, r.ringSize, true) && (!stereo || CheckIopRange(what, r.rightRing, r.ringSize, true));
}

// ---------------------------------------------------------------------------
// Transfers into sound memory.

int AudiodrvRpc::FirstChannel() const { return iop::sceSdVoiceTransStatus(0, iop::kSdTransStatusCheck) == 1 ? 0 : 1; }

bool AudiodrvRpc::Transfer(int* channel, uint8_t* source, uint32_t spuAddress, uint32_t bytes, int line) {
  for (int attempt = 1;; ++attempt) {
    const auto ch = static_cast<int16_t>(*channel);
    iop::sceSdVoiceTransStatus(ch, iop::kSdTransStatusWait);
    int result;
    {
      InterruptsOff off;
      result = iop::sceSdVoiceTrans(ch, iop::kSdTransWrite, source, spuAddress, bytes);
    }
    if (result >= 0) {
      state_->channelUsed[ch] = true;
      return true;
    }
    if (line != 0 && attempt % kTooManyEvery == 0) std::fprintf(stderr, "%s(%d): Too many sceSdVoiceTrans()\n", kSourceName, line);
    if (attempt >= kMaxTransferAttempts) {
      Report("gave up a transfer of %u bytes to sound memory 0x%x after %d refusals", bytes, spuAddress, attempt);
      return false;
    }
    *channel = 1 - *channel;
  }
}

void AudiodrvRpc::WaitUsedChannels() {
  for (int16_t ch = 0; ch < 2; ++ch)
    if (state_->channelUsed[ch]) iop::sceSdVoiceTransStatus(ch, iop::kSdTransStatusWait);
}

void AudiodrvRpc::Upload() {
  const uint32_t p = current_.payloadBytes;
  if (p < UploadHeader::kSize || p > UploadHeader::kMaxPayload) {
    Report("upload refused: payload of %u bytes (%u to %u)", p, UploadHeader::kSize, UploadHeader::kMaxPayload);
    return;
  }
  if (!ReadPayload(state_->upload, p)) return;
  const UploadHeader h = UploadHeader::Decode(state_->upload);
  const uint32_t d = p - UploadHeader::kSize;
  if (!CheckSpuRange("upload", h.spuAddress, d)) return;
  state_->channelUsed[0] = state_->channelUsed[1] = false;
  int channel = FirstChannel();
  if (!Transfer(&channel, state_->upload + UploadHeader::kSize, h.spuAddress, d, 0)) return;
  WaitUsedChannels();
  uint8_t tag[kTagPayload];
  wire::PutU32(tag, h.tag);
  WriteReply(SNDREPLY_UPLOAD, tag, sizeof tag);
}

void AudiodrvRpc::ClearSRam(uint32_t spuAddress, uint32_t bytes) {
  std::memset(state_->upload, 0, kClearPiece);
  state_->channelUsed[0] = state_->channelUsed[1] = false;
  int channel = FirstChannel();
  for (uint32_t offset = 0; offset < bytes;) {
    const uint32_t piece = std::min(bytes - offset, kClearPiece);
    if (!Transfer(&channel, state_->upload, spuAddress + offset, piece, 0)) break;
    offset += piece;
  }
  WaitUsedChannels();
}

// ---------------------------------------------------------------------------
// Set-up and the frame.

void AudiodrvRpc::InitSPU() {
  if (state_->spuInitialised) {
    for (int16_t ch = 0; ch < 2; ++ch)
      if (iop::sceSdVoiceTransStatus(ch, iop::kSdTransStatusCheck) != 1)
        iop::sceSdVoiceTransStatus(ch, iop::kSdTransStatusWait);
  }
  iop::sceSdInit(0);
  state_->spuInitialised = true;
  SetupSPU();
}

void AudiodrvRpc::SetupSPU() {
  uint8_t* silent = state_->upload;
  std::memset(silent, 0, kSilentBlockBytes);
  silent[1] = 1;   // frame 0: loop end
  silent[17] = 3;  // frame 1: loop end and repeat
  state_->channelUsed[0] = state_->channelUsed[1] = false;
  int channel = 0;
  Transfer(&channel, silent, kSilentBlock, kSilentBlockBytes, 0);
  WaitUsedChannels();
  ClearSRam(kEffectAreaStart[0], kEffectAreaBytes);
  ClearSRam(kEffectAreaStart[1], kEffectAreaBytes);
  for (int core = 0; core < 2; ++core) {
    {
      InterruptsOff off;
      iop::sceSdSetAddr(static_cast<uint16_t>(iop::kSdEffectEnd | core), kEffectAreaEnd[core]);
      iop::sceSdEffectAttr attr{static_cast<uint16_t>(core), 0, 0, 0, 0, 0};
      iop::sceSdSetEffectAttr(core, &attr);
      iop::sceSdSetCoreAttr(static_cast<uint16_t>(iop::kSdCoreEffectEnable | core), 0);
      iop::sceSdSetParam(static_cast<uint16_t>(iop::kSdEffectVolL | core), 0);
      iop::sceSdSetParam(static_cast<uint16_t>(iop::kSdEffectVolR | core), 0);
    }
    state_->reverbMode[core] = 0;
  }
}

void AudiodrvRpc::SwitchReverb(int core, int32_t mode) {
  InterruptsOff off;
  iop::sceSdSetAddr(static_cast<uint16_t>(iop::kSdEffectEnd | core), kEffectAreaEnd[core]);
  iop::sceSdEffectAttr attr{static_cast<uint16_t>(core), static_cast<uint16_t>(mode), 0, 0, 0, 0};
  iop::sceSdSetEffectAttr(core, &attr);
  if (mode != 0) iop::sceSdSetCoreAttr(static_cast<uint16_t>(iop::kSdCoreEffectEnable | core), 1);
  state_->reverbMode[core] = mode;
}

void AudiodrvRpc::FrameUpdate() {
  const uint32_t p = current_.payloadBytes;
  if (p < FrameUpdateHeader::kSize || p > FrameUpdateHeader::kMaxPayload) {
    Report("frame refused: payload of %u bytes (%u to %u)", p, FrameUpdateHeader::kSize, FrameUpdateHeader::kMaxPayload);
    return;
  }
  if (!ReadPayload(state_->frame, p)) return;
  const FrameUpdateHeader h = FrameUpdateHeader::Decode(state_->frame);
  if (h.batchCount > (p - FrameUpdateHeader::kSize) / FrameUpdateHeader::kBatchRecordSize) {
    Report("frame refused: %u batch records in a payload of %u bytes", h.batchCount, p);
    return;
  }
  // A mode the sound library does not have leaves that core's effect as it is.
  bool change[2];
  for (int core = 0; core < 2; ++core) {
    const int32_t mode = h.reverbMode[core];
    const bool known = mode >= 0 && mode < iop::kSdEffectModes;
    if (!known) Report("frame: reverb mode %d of core %d is not an effect mode; the core keeps its effect", mode, core);
    change[core] = known && mode != state_->reverbMode[core];
  }
  // Every changed core's work area is cleared before any new mode is set.
  for (int core = 0; core < 2; ++core) {
    if (!change[core]) continue;
    iop::sceSdSetCoreAttr(static_cast<uint16_t>(iop::kSdCoreEffectEnable | core), 0);
    ClearSRam(kEffectAreaStart[core], kEffectAreaBytes);
  }
  for (int core = 0; core < 2; ++core)
    if (change[core]) SwitchReverb(core, h.reverbMode[core]);
  for (int core = 0; core < 2; ++core)
    iop::sceSdSetParam(static_cast<uint16_t>(iop::kSdMixRouting | core), kMixRouting[core]);

  static_assert(sizeof(iop::sceSdBatch) == FrameUpdateHeader::kBatchRecordSize);
  iop::sceSdBatch* batch = state_->batch;
  const uint8_t* at = state_->frame + FrameUpdateHeader::kSize;
  for (uint32_t i = 0; i < h.batchCount; ++i, at += FrameUpdateHeader::kBatchRecordSize)
    batch[i] = {wire::GetU16(at), wire::GetU16(at + 2), wire::GetU32(at + 4)};
  iop::sceSdProcBatch(batch, nullptr, h.batchCount);

  uint8_t addresses[kVoiceAddrPayload];
  for (uint32_t i = 0; i < kVoiceEntries; ++i) {
    const auto entry = iop::SdVoiceEntry(static_cast<int>(i % 2), static_cast<int>(i / 2));
    wire::PutU32(addresses + 4 * i, iop::sceSdGetAddr(static_cast<uint16_t>(iop::kSdVoiceNext | entry)));
  }
  WriteReply(SNDREPLY_FRAME, nullptr, 0);
  WriteReply(SNDREPLY_VOICEADDR, addresses, sizeof addresses);
}

// ---------------------------------------------------------------------------
// IOP memory.

void AudiodrvRpc::ClearIopMem(const ClearIopMemRecord& r) {
  if (CheckIopRange("clear of IOP memory", r.iopAddress, r.bytes, true)) std::memset(IopPointer(r.iopAddress), 0, r.bytes);
}

void AudiodrvRpc::ReadIopMem(const IopMemRead& r) {
  if (r.bytes > IopMemRead::kMaxBytes) {
    Report("read of IOP memory refused: %u bytes, at most %u", r.bytes, IopMemRead::kMaxBytes);
    return;
  }
  if (!CheckIopRange("read of IOP memory", r.iopAddress, r.bytes, false)) return;
  uint8_t* record = state_->record;
  std::memset(record, 0, kIopMemPayload);
  wire::PutU32(record, r.tag);
  std::memcpy(record + 4, IopPointer(r.iopAddress), r.bytes);
  WriteReply(SNDREPLY_IOPMEM, record, kIopMemPayload);
}

// ---------------------------------------------------------------------------
// Streams.

void AudiodrvRpc::UploadStreamBlocks(const StreamUploadList& list) {
  if (!CheckStreamList(list)) return;
  for (int32_t i = 0; i < list.count; ++i) UploadStreamBlock(list.records[i]);
  uint8_t tag[kTagPayload];
  wire::PutU32(tag, list.tag);
  WriteReply(SNDREPLY_STREAMUPLOAD, tag, sizeof tag);
}

void AudiodrvRpc::UploadStreamBlock(const StreamUploadRecord& r) {
  uint8_t* ring = IopPointer(r.ringAddress);
  const uint32_t z = r.ringSize;
  const uint32_t mask = z - 1;
  const uint32_t n = r.bytes;
  const uint32_t v = r.validBytes <= 0 ? 0 : static_cast<uint32_t>(r.validBytes);
  // The block's invalid tail becomes silence, in the ring itself.
  if (v < n) {
    const uint32_t tail = n - v;
    const uint32_t t = (r.ringPosition + v) & mask;
    if (z - t >= tail) {
      SilencePiece(ring, t, tail);
    } else {
      SilencePiece(ring, t, z - t);
      SilencePiece(ring, 0, tail - (z - t));
    }
  }
  // Loop start on the stream buffer's first frame; loop end on its last
  // frame (0x7FF0), so that the voice plays every frame of the buffer before
  // it goes round.
  if (r.spuOffset == 0) ring[((r.ringPosition & mask) + 1) & mask] |= 4;
  if (r.spuOffset + n > kStreamBufferBytes - 1)
    ring[(((r.ringPosition + kStreamBufferBytes - r.spuOffset - kStreamFrameBytes) & mask) + 1) & mask] |= 1;
  if (n == 0) return;

  state_->channelUsed[0] = state_->channelUsed[1] = false;
  int channel = FirstChannel();
  const uint32_t first = r.ringPosition & mask;
  const uint32_t contiguous = z - first;
  const uint32_t spu = r.spuBuffer + r.spuOffset;
  if (contiguous >= n) {
    Transfer(&channel, ring + first, spu, n, __LINE__);
  } else if (Transfer(&channel, ring + first, spu, contiguous, __LINE__)) {
    channel = 1 - channel;  // the wrapped half starts on the other channel
    Transfer(&channel, ring, spu + contiguous, n - contiguous, __LINE__);
  }
  WaitUsedChannels();
}

void AudiodrvRpc::WriteStreamData(const StreamDataRecord& r) {
  if (!CheckStreamData(r)) return;
  const uint8_t* source = IopPointer(uint64_t{r.sourceBuffer} + r.sourceOffset);
  uint8_t* left = IopPointer(r.leftRing);
  if (r.channels == 2) {
    uint8_t* right = IopPointer(r.rightRing);
    uint32_t pl = r.leftPosition;
    uint32_t pr = r.rightPosition;
    for (uint32_t remaining = r.bytes; remaining != 0;) {
      const uint32_t block = remaining >= 2 * StreamDataRecord::kInterleave ? StreamDataRecord::kInterleave : remaining / 2;
      CopyIntoRing(left, r.ringSize, pl, source, block);
      source += block;
      pl += block;
      CopyIntoRing(right, r.ringSize, pr, source, block);
      source += block;
      pr += block;
      remaining -= 2 * block;
    }
  } else {
    CopyIntoRing(left, r.ringSize, r.leftPosition, source, r.bytes);
  }
  uint8_t buffer[kTagPayload];
  wire::PutU32(buffer, r.sourceBuffer);
  WriteReply(SNDREPLY_STREAMDATA, buffer, sizeof buffer);
}

}  // namespace audiodrv
