// The sound message protocol between the EE's sound driver and the audiodrv
// module, for both sides: SIF RPC server 0x31, procedure 0. Each call carries
// the next stretch of the EE-to-IOP message stream and brings back the next
// stretch of the IOP-to-EE reply stream. Both streams are framed alike: a
// 64-byte header {id, payload bytes}, the payload, then zero padding up to a
// multiple of 64. A stretch may end anywhere, inside a header or a payload.
//
// All words are 32-bit little-endian, written and read field by field at the
// offsets below, never by laying a host structure over the bytes.
#pragma once
#include <cstdint>

#include "console/core/Wire.h"

namespace audiodrv {

namespace wire = console::wire;

// The module: its file in the module directory and the name it registers.
inline constexpr const char* kModuleFile = "audiodrv.IRX";
inline constexpr const char* kModuleName = "VRK_SND";
inline constexpr uint16_t kModuleVersion = 0x0002;

inline constexpr unsigned int kServerId = 0x31;
inline constexpr int kProcedure = 0;

// Buffer and pipe sizes.
inline constexpr uint32_t kReceiveBufferBytes = 39936;  // the module's receive buffer
inline constexpr uint32_t kAnswerBufferBytes = 4096;    // the module's answer buffer
inline constexpr uint32_t kCallHeaderBytes = 12;        // request and reply words before the stretch
inline constexpr uint32_t kMaxMessageStretch = kReceiveBufferBytes - kCallHeaderBytes;  // 39924
inline constexpr uint32_t kMaxReplyStretch = kAnswerBufferBytes - kCallHeaderBytes;     // 4084
inline constexpr uint32_t kInputPipeBytes = 74752;
inline constexpr uint32_t kOutputPipeBytes = 5120;

// Framing.
inline constexpr uint32_t kHeaderBytes = 64;
inline constexpr uint32_t kAlign = 64;
inline constexpr uint32_t PaddedSize(uint32_t payload) { return (payload + (kAlign - 1)) & ~(kAlign - 1); }
inline constexpr uint32_t PaddingOf(uint32_t payload) { return (kAlign - payload % kAlign) % kAlign; }

// Message ids (EE to IOP).
enum MessageId : uint32_t {
  SNDMSG_INITSPU = 0,
  SNDMSG_SETUPSPU = 1,
  SNDMSG_UPLOAD = 2,
  SNDMSG_CLEARSRAM = 3,
  SNDMSG_CLEARIOPMEM = 4,
  SNDMSG_FRAME = 5,
  SNDMSG_READIOPMEM = 6,
  SNDMSG_STREAMUPLOAD = 7,
  SNDMSG_STREAMDATA = 8,
  SNDMSG_STREAMDATAUPLOAD = 9,
};
inline constexpr uint32_t kNumMessageIds = 10;

// Reply ids (IOP to EE).
enum ReplyId : uint32_t {
  SNDREPLY_INITSPU = 0,
  SNDREPLY_SETUPSPU = 1,
  SNDREPLY_FRAME = 2,
  SNDREPLY_UPLOAD = 3,
  SNDREPLY_VOICEADDR = 4,
  SNDREPLY_IOPMEM = 5,
  SNDREPLY_STREAMDATA = 6,
  SNDREPLY_STREAMUPLOAD = 7,
};
inline constexpr uint32_t kNumReplyIds = 8;

// ---- The call ----

// SoundRpcRequest: 12 bytes, then the stretch.
struct SoundRpcRequest {
  static constexpr uint32_t kSize = kCallHeaderBytes;
  static constexpr int kReplyCapacityAt = 0;
  static constexpr int kMessageBytesAt = 4;
  static constexpr int kCallCounterAt = 8;
  uint32_t replyCapacity = 0;
  uint32_t messageBytes = 0;
  uint32_t callCounter = 0;

  void Encode(uint8_t* out) const {
    wire::PutU32(out + kReplyCapacityAt, replyCapacity);
    wire::PutU32(out + kMessageBytesAt, messageBytes);
    wire::PutU32(out + kCallCounterAt, callCounter);
  }
  static SoundRpcRequest Decode(const uint8_t* in) {
    return {wire::GetU32(in + kReplyCapacityAt), wire::GetU32(in + kMessageBytesAt), wire::GetU32(in + kCallCounterAt)};
  }
};

// SoundRpcReply: 12 bytes, then the reply stretch.
struct SoundRpcReply {
  static constexpr uint32_t kSize = kCallHeaderBytes;
  static constexpr int kInputSpaceAt = 0;
  static constexpr int kReplyBytesAt = 4;
  static constexpr int kSequenceAt = 8;
  uint32_t inputSpace = 0;
  uint32_t replyBytes = 0;
  uint32_t sequence = 0;

  void Encode(uint8_t* out) const {
    wire::PutU32(out + kInputSpaceAt, inputSpace);
    wire::PutU32(out + kReplyBytesAt, replyBytes);
    wire::PutU32(out + kSequenceAt, sequence);
  }
  static SoundRpcReply Decode(const uint8_t* in) {
    return {wire::GetU32(in + kInputSpaceAt), wire::GetU32(in + kReplyBytesAt), wire::GetU32(in + kSequenceAt)};
  }
};

// ---- Framing ----

// SoundMsgHeader: 64 bytes; the 56 bytes after the two words are written as
// zero and ignored on reading.
struct SoundMsgHeader {
  static constexpr uint32_t kSize = kHeaderBytes;
  static constexpr int kIdAt = 0;
  static constexpr int kPayloadBytesAt = 4;
  uint32_t id = 0;
  uint32_t payloadBytes = 0;

  void Encode(uint8_t* out) const {
    for (uint32_t i = 0; i < kSize; ++i) out[i] = 0;
    wire::PutU32(out + kIdAt, id);
    wire::PutU32(out + kPayloadBytesAt, payloadBytes);
  }
  static SoundMsgHeader Decode(const uint8_t* in) {
    return {wire::GetU32(in + kIdAt), wire::GetU32(in + kPayloadBytesAt)};
  }
};

// ---- Message payloads ----

// UploadHeader: 16 bytes; d = payload - 16 data bytes follow it.
struct UploadHeader {
  static constexpr uint32_t kSize = 16;
  static constexpr uint32_t kMaxData = 32768;
  static constexpr uint32_t kMaxPayload = kSize + kMaxData;  // 32784; the module's buffer holds 32832
  static constexpr int kSpuAddressAt = 0;
  static constexpr int kTagAt = 4;
  uint32_t spuAddress = 0;
  uint32_t tag = 0;

  void Encode(uint8_t* out) const {
    for (uint32_t i = 0; i < kSize; ++i) out[i] = 0;
    wire::PutU32(out + kSpuAddressAt, spuAddress);
    wire::PutU32(out + kTagAt, tag);
  }
  static UploadHeader Decode(const uint8_t* in) { return {wire::GetU32(in + kSpuAddressAt), wire::GetU32(in + kTagAt)}; }
};

// Payload of SNDMSG_CLEARSRAM: SPU address, byte count, an unused word.
struct ClearSRamRecord {
  static constexpr uint32_t kSize = 12;
  uint32_t spuAddress = 0;
  uint32_t bytes = 0;

  void Encode(uint8_t* out) const {
    wire::PutU32(out + 0, spuAddress);
    wire::PutU32(out + 4, bytes);
    wire::PutU32(out + 8, 0);
  }
  static ClearSRamRecord Decode(const uint8_t* in) { return {wire::GetU32(in + 0), wire::GetU32(in + 4)}; }
};

// Payload of SNDMSG_CLEARIOPMEM: IOP address, byte count.
struct ClearIopMemRecord {
  static constexpr uint32_t kSize = 8;
  uint32_t iopAddress = 0;
  uint32_t bytes = 0;

  void Encode(uint8_t* out) const {
    wire::PutU32(out + 0, iopAddress);
    wire::PutU32(out + 4, bytes);
  }
  static ClearIopMemRecord Decode(const uint8_t* in) { return {wire::GetU32(in + 0), wire::GetU32(in + 4)}; }
};

// FrameUpdateHeader: 16 bytes; k sceSdBatch records of 8 bytes follow
// (u16 function, u16 entry, u32 value), handed to the sound library as sent.
struct FrameUpdateHeader {
  static constexpr uint32_t kSize = 16;
  static constexpr uint32_t kBatchRecordSize = 8;
  static constexpr uint32_t kMaxPayload = 4160;  // the module's frame buffer
  static constexpr uint32_t kMaxBatch = (kMaxPayload - kSize) / kBatchRecordSize;  // 518
  int32_t reverbMode[2] = {0, 0};
  uint32_t batchCount = 0;

  void Encode(uint8_t* out) const {
    wire::PutI32(out + 0, reverbMode[0]);
    wire::PutI32(out + 4, reverbMode[1]);
    wire::PutU32(out + 8, batchCount);
    wire::PutU32(out + 12, 0);
  }
  static FrameUpdateHeader Decode(const uint8_t* in) {
    FrameUpdateHeader h;
    h.reverbMode[0] = wire::GetI32(in + 0);
    h.reverbMode[1] = wire::GetI32(in + 4);
    h.batchCount = wire::GetU32(in + 8);
    return h;
  }
};

// IopMemRead: 12 bytes.
struct IopMemRead {
  static constexpr uint32_t kSize = 12;
  static constexpr uint32_t kMaxBytes = 124;
  uint32_t tag = 0;
  uint32_t bytes = 0;
  uint32_t iopAddress = 0;

  void Encode(uint8_t* out) const {
    wire::PutU32(out + 0, tag);
    wire::PutU32(out + 4, bytes);
    wire::PutU32(out + 8, iopAddress);
  }
  static IopMemRead Decode(const uint8_t* in) { return {wire::GetU32(in + 0), wire::GetU32(in + 4), wire::GetU32(in + 8)}; }
};

// StreamUploadRecord: 28 bytes; one block of ADPCM data to move from an IOP
// ring into an SPU stream buffer.
struct StreamUploadRecord {
  static constexpr uint32_t kSize = 28;
  uint32_t bytes = 0;          // n, a multiple of 16
  int32_t validBytes = 0;      // v: data at the block's start; the rest is made silent
  uint32_t ringAddress = 0;    // IOP
  uint32_t ringPosition = 0;   // taken modulo the ring size
  uint32_t spuBuffer = 0;      // SPU address of the 32768-byte stream buffer
  uint32_t spuOffset = 0;      // the block's offset in it
  uint32_t ringSize = 0;       // a power of two

  void Encode(uint8_t* out) const {
    wire::PutU32(out + 0, bytes);
    wire::PutI32(out + 4, validBytes);
    wire::PutU32(out + 8, ringAddress);
    wire::PutU32(out + 12, ringPosition);
    wire::PutU32(out + 16, spuBuffer);
    wire::PutU32(out + 20, spuOffset);
    wire::PutU32(out + 24, ringSize);
  }
  static StreamUploadRecord Decode(const uint8_t* in) {
    return {wire::GetU32(in + 0),  wire::GetI32(in + 4),  wire::GetU32(in + 8), wire::GetU32(in + 12),
            wire::GetU32(in + 16), wire::GetU32(in + 20), wire::GetU32(in + 24)};
  }
};

// StreamUploadList: 64 bytes: count c (0 to 2), tag, c records, zeroes.
struct StreamUploadList {
  static constexpr uint32_t kSize = 64;
  static constexpr uint32_t kMaxRecords = 2;
  static constexpr int kRecordsAt = 8;
  int32_t count = 0;
  uint32_t tag = 0;
  StreamUploadRecord records[kMaxRecords];

  void Encode(uint8_t* out) const {
    for (uint32_t i = 0; i < kSize; ++i) out[i] = 0;
    wire::PutI32(out + 0, count);
    wire::PutU32(out + 4, tag);
    for (int32_t i = 0; i < count && i < static_cast<int32_t>(kMaxRecords); ++i)
      records[i].Encode(out + kRecordsAt + StreamUploadRecord::kSize * i);
  }
  // Reads the count and tag, and the records that fit the 64 bytes.
  static StreamUploadList Decode(const uint8_t* in) {
    StreamUploadList l;
    l.count = wire::GetI32(in + 0);
    l.tag = wire::GetU32(in + 4);
    for (uint32_t i = 0; i < kMaxRecords; ++i)
      l.records[i] = StreamUploadRecord::Decode(in + kRecordsAt + StreamUploadRecord::kSize * i);
    return l;
  }
};

// StreamDataRecord: 36 bytes; stream data to copy from an IOP buffer into
// one ring (mono) or two (stereo, interleaved by 1024-byte blocks).
struct StreamDataRecord {
  static constexpr uint32_t kSize = 36;
  static constexpr uint32_t kInterleave = 1024;
  uint32_t channels = 0;       // 2 stereo, anything else mono
  uint32_t sourceBuffer = 0;   // IOP, returned in SNDREPLY_STREAMDATA
  uint32_t sourceOffset = 0;
  uint32_t bytes = 0;
  uint32_t leftRing = 0;       // IOP
  uint32_t rightRing = 0;      // IOP, stereo only
  uint32_t leftPosition = 0;
  uint32_t rightPosition = 0;
  uint32_t ringSize = 0;       // a power of two

  void Encode(uint8_t* out) const {
    const uint32_t words[9] = {channels, sourceBuffer, sourceOffset, bytes, leftRing,
                               rightRing, leftPosition, rightPosition, ringSize};
    for (int i = 0; i < 9; ++i) wire::PutU32(out + 4 * i, words[i]);
  }
  static StreamDataRecord Decode(const uint8_t* in) {
    return {wire::GetU32(in + 0),  wire::GetU32(in + 4),  wire::GetU32(in + 8),  wire::GetU32(in + 12), wire::GetU32(in + 16),
            wire::GetU32(in + 20), wire::GetU32(in + 24), wire::GetU32(in + 28), wire::GetU32(in + 32)};
  }
};

// SNDMSG_STREAMDATAUPLOAD: the list, then the data record.
inline constexpr uint32_t kStreamDataUploadSize = StreamUploadList::kSize + StreamDataRecord::kSize;  // 100

// ---- Reply payloads ----

inline constexpr uint32_t kVoiceEntries = 48;  // entry i: core i % 2, voice i / 2
inline constexpr uint32_t kVoiceAddrPayload = 4 * kVoiceEntries;                  // 192
inline constexpr uint32_t kIopMemPayload = 4 + IopMemRead::kMaxBytes;             // 128
inline constexpr uint32_t kTagPayload = 4;
// The payload each reply id carries.
inline constexpr uint32_t kReplyPayload[kNumReplyIds] = {0, 0, 0, kTagPayload, kVoiceAddrPayload, kIopMemPayload,
                                                         kTagPayload, kTagPayload};

static_assert(SoundRpcRequest::kSize + kMaxMessageStretch == kReceiveBufferBytes);
static_assert(SoundRpcReply::kSize + kMaxReplyStretch == kAnswerBufferBytes);
static_assert(StreamUploadList::kRecordsAt + StreamUploadList::kMaxRecords * StreamUploadRecord::kSize <=
              StreamUploadList::kSize);
static_assert(kStreamDataUploadSize == 100);
static_assert(FrameUpdateHeader::kMaxBatch == 518);
static_assert(PaddedSize(kVoiceAddrPayload) + kHeaderBytes == 256);
static_assert(PaddedSize(kIopMemPayload) + kHeaderBytes == 192);
static_assert(kInputPipeBytes % kAlign == 0 && kOutputPipeBytes % kAlign == 0);

}  // namespace audiodrv
