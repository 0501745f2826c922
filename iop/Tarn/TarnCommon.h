// The network link between the EE's socket layer and the Tarn module on the
// IOP, for both sides, the tools and the tests: RPC server 0x80001201 with
// its commands, the 1056-byte queue entry both queues hold, and the 32-byte
// SIF command packet the two sides post to each other. Records are written
// and read word by word (32-bit little-endian) at the offsets below.
#pragma once
#include <cstdint>
#include <cstring>

#include "console/core/Wire.h"

namespace tarn {

namespace wire = console::wire;

// The module: its file in the module directory and the name it registers.
inline constexpr const char* kModuleFile = "Tarn.irx";
inline constexpr const char* kModuleName = "Tarn";

inline constexpr unsigned int kServerId = 0x80001201;
inline constexpr int kVersion = 3;

// The RPC buffer the server receives requests in and answers from.
inline constexpr int kRpcBufferBytes = 2048;

// Replies.
inline constexpr int kErrSemaphore = -540;   // a semaphore could not be made, waited on or deleted
inline constexpr int kErrUnknown = -541;     // unknown (or refused) command
inline constexpr int kErrNotified = -544;    // no notification, failed notifications, or a stop class
// A refused request whose record failed a check (bad length, count or socket).
inline constexpr int kErrBadRequest = -542;

enum Command : int {
  kCreate = 1, kOpen = 2, kClose = 3, kRecv = 4, kSend = 5, kName2Address = 6, kAddress2String = 7,
  kInterfaceList = 8, kInterfaceControl = 9, kInetExport27 = 10, kInetExport30 = 11, kInetExport36 = 12,
  kRecvFrom = 13, kSendTo = 14, kAbort = 15, kInetExport41 = 16, kInetExport38 = 17, kControl = 18,
  kSetOption = 19, kPoll = 20,
  kNotifyStart = 30, kNotifyStop = 31, kInetCtl4 = 32, kWaitUp = 33, kWaitDown = 34, kWaitNotification = 35,
  kInetCtl5 = 50, kInetCtl6 = 51, kInetCtl7 = 52, kInetCtl10 = 53,
  kSetPriority = 1000, kInit = 1001,
};

// Both queues: 64 entries of 1056 bytes.
inline constexpr int kQueueEntries = 64;
inline constexpr int kEntryBytes = 1056;
inline constexpr int kEntryHeaderBytes = 32;
inline constexpr int kMaxDatagram = 1024;
inline constexpr int kQueueBytes = kQueueEntries * kEntryBytes;
static_assert(kEntryHeaderBytes + kMaxDatagram == kEntryBytes);
static_assert(kQueueBytes == 67584);

// The socket table the receive thread polls.
inline constexpr int kSocketTableSize = 10;
// The handler table the IOP installs.
inline constexpr int kCommandIndexes = 64;

// Set-option values that ask for polling: option 8 with value 2 registers
// a socket with the receive thread; option 1 on a registered socket
// enables its polling.
inline constexpr int kOptionPoll = 8;
inline constexpr int kOptionPollValue = 2;
inline constexpr int kOptionEnable = 1;

// ---- Queue entry: 1056 bytes ----
struct QueueEntry {
  static constexpr int kSocketAt = 0;    // i32: socket id, 0 = empty slot
  static constexpr int kLengthAt = 4;    // i32: data length (or a receive's result)
  static constexpr int kAddressAt = 8;   // u32: peer IPv4 address, a.b.c.d as (a << 24) | ...
  static constexpr int kPortAt = 12;     // u32: peer UDP port
  static constexpr int kFlagsAt = 28;    // u32: flags
  static constexpr int kDataAt = kEntryHeaderBytes;

  int32_t socket = 0;
  int32_t length = 0;
  uint32_t address = 0;
  uint32_t port = 0;
  uint32_t flags = 0;

  void EncodeHeader(uint8_t* out) const {
    std::memset(out, 0, kEntryHeaderBytes);
    wire::PutI32(out + kSocketAt, socket);
    wire::PutI32(out + kLengthAt, length);
    wire::PutU32(out + kAddressAt, address);
    wire::PutU32(out + kPortAt, port);
    wire::PutU32(out + kFlagsAt, flags);
  }
  static QueueEntry DecodeHeader(const uint8_t* in) {
    QueueEntry e;
    e.socket = wire::GetI32(in + kSocketAt);
    e.length = wire::GetI32(in + kLengthAt);
    e.address = wire::GetU32(in + kAddressAt);
    e.port = wire::GetU32(in + kPortAt);
    e.flags = wire::GetU32(in + kFlagsAt);
    return e;
  }
  // Whether a received entry may be used: a datagram of 0 to 1024 bytes.
  bool LengthValid() const { return length >= 0 && length <= kMaxDatagram; }
};

// ---- SIF command packet: 32 bytes ----
// The SIF's 12-byte header, the sub-type at byte 12, and at byte 16 a word
// each side echoes from the last packet it received.
inline constexpr int kPacketBytes = 32;
enum SubType : uint32_t {
  kSubReply = 1,      // IOP to EE: an answer
  kSubPing = 2,       // EE to IOP: answered with a reply
  kSubSendBack = 3,   // EE to IOP: the described data comes back with a reply
  kSubPollSocket = 4, // EE to IOP: enable polling of a socket
  kSubData = 8,       // IOP to EE: a receive-queue entry; EE to IOP: a send-queue entry was filled
  kSubDone = 9,       // IOP to EE: a send-queue entry is done; EE to IOP: a receive slot was freed
};
struct CommandPacket {
  static constexpr int kSubTypeAt = 12;
  static constexpr int kEchoAt = 16;
  static constexpr int kArgAt = 20;        // sub-type 4: the socket; sub-type 3: source address
  static constexpr int kArg2At = 24;       // sub-type 3: destination address
  static constexpr int kArg3At = 28;       // sub-type 3: size in bytes

  uint32_t subType = 0;
  uint32_t echo = 0;
  uint32_t arg = 0, arg2 = 0, arg3 = 0;

  void Encode(uint8_t* out) const {
    std::memset(out, 0, kPacketBytes);
    wire::PutU32(out + kSubTypeAt, subType);
    wire::PutU32(out + kEchoAt, echo);
    wire::PutU32(out + kArgAt, arg);
    wire::PutU32(out + kArg2At, arg2);
    wire::PutU32(out + kArg3At, arg3);
  }
  static CommandPacket Decode(const uint8_t* in) {
    CommandPacket p;
    p.subType = wire::GetU32(in + kSubTypeAt);
    p.echo = wire::GetU32(in + kEchoAt);
    p.arg = wire::GetU32(in + kArgAt);
    p.arg2 = wire::GetU32(in + kArg2At);
    p.arg3 = wire::GetU32(in + kArg3At);
    return p;
  }
};

// ---- Request layouts (word indexes into the RPC buffer) ----
inline constexpr int kSendDataAt = 16;     // command 5: data from word 4
inline constexpr int kSendToPeerAt = 20;   // command 14: peer address word 5, port word 6
inline constexpr int kSendToDataAt = 36;   // command 14: data from byte 36
inline constexpr int kRecvDataAt = 8;      // command 4 reply: data from word 2
inline constexpr int kRecvFromDataAt = 16; // command 13 reply: [1] address, [2] port, [3] flags, data from word 4
inline constexpr int kControlDataAt = 12;  // command 9: data from word 3
inline constexpr int kPollRecordsAt = 8;   // command 20: records from word 2
inline constexpr int kPollRecordBytes = 8; // {i32 socket, i16 events, i16 returned events}
inline constexpr int kNameAt = 20;         // command 6: the name from word 5

// The most poll records a request can carry.
inline constexpr int kMaxPollRecords = (kRpcBufferBytes - kPollRecordsAt) / kPollRecordBytes;

inline int32_t Word(const uint8_t* buffer, int index) { return wire::GetI32(buffer + 4 * index); }
inline void SetWord(uint8_t* buffer, int index, int32_t v) { wire::PutI32(buffer + 4 * index, v); }

}  // namespace tarn
