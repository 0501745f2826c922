// The file server's protocol, for both sides: the discio module serves SIF RPC
// server 0x40, the EE's FileServerClient calls it. Six commands, each with its
// own send buffer of 32-bit little-endian words and no reply; the server
// answers opens and reads through 16-byte status records that it writes into
// two EE arrays by SIF DMA (file slot s at fileStatus + 16*s, request id r at
// requestStatus + 16*r), after the data they report.
//
// Every record is written and read field by field at the offsets below.
#pragma once
#include <cstdint>
#include <cstring>

#include "console/core/Wire.h"

namespace discio {

// The module: its file in the module directory and the name it registers.
inline constexpr const char* kModuleFile = "discio.IRX";
inline constexpr const char* kModuleName = "VRK_FSRV";

inline constexpr unsigned int kServerId = 0x40;
inline constexpr int kNumFiles = 16;      // file slots 0..15
inline constexpr int kNumRequests = 64;   // request ids 0..63
inline constexpr int kMaxPath = 255;      // path characters an Open carries
inline constexpr int kPieceSize = 32768;  // a read into EE memory arrives in pieces of at most this
inline constexpr int32_t kMaxIopRead = 0x8800;  // the largest read into an IOP buffer
// A negative destination asks for a read into an IOP buffer; the EE sends this one.
inline constexpr int32_t kIopBufferDestination = INT32_MIN;

enum Command : int { kInit = 0, kOpen = 1, kRead = 2, kCancel = 3, kClose = 4, kFreeIopBuffer = 5 };
inline constexpr int kNumCommands = 6;

// Status states. The EE writes Reset (and Busy before a command the record
// answers); the server writes the others.
enum State : int32_t { kStateReset = 0, kStateBusy = 1, kStateDone = 2, kStateFailed = 3 };

namespace wire = console::wire;

// ---- Status record: 16 bytes in EE memory ----

struct StatusRecord {
  static constexpr int kSize = 16;
  static constexpr int kStateAt = 0;             // i32: a State
  static constexpr int kSizeAt = 4;              // i32: file size, or bytes delivered / read
  static constexpr int kIopAddressAt = 8;        // i32: the lent IOP buffer, else 0
  static constexpr int kRetriesAt = 12;          // u16: retries so far (saturates)
  static constexpr int kPreviousRetriesAt = 14;  // u16: retries before the last increment

  int32_t state = kStateReset;
  int32_t size = 0;
  int32_t iopAddress = 0;
  uint16_t retries = 0;
  uint16_t previousRetries = 0;

  void Encode(uint8_t* out) const {
    wire::PutI32(out + kStateAt, state);
    wire::PutI32(out + kSizeAt, size);
    wire::PutI32(out + kIopAddressAt, iopAddress);
    wire::PutU16(out + kRetriesAt, retries);
    wire::PutU16(out + kPreviousRetriesAt, previousRetries);
  }
  static StatusRecord Decode(const uint8_t* in) {
    return {wire::GetI32(in + kStateAt), wire::GetI32(in + kSizeAt), wire::GetI32(in + kIopAddressAt),
            wire::GetU16(in + kRetriesAt), wire::GetU16(in + kPreviousRetriesAt)};
  }
};
static_assert(StatusRecord::kPreviousRetriesAt + 2 == StatusRecord::kSize);
static_assert(StatusRecord::kStateAt % 4 == 0, "the EE loads the state word whole");

// ---- Commands: what each send buffer holds ----

// 0 Init: the EE addresses of the two status arrays.
struct InitCommand {
  static constexpr int kSize = 8;
  uint32_t fileStatus = 0;
  uint32_t requestStatus = 0;

  void Encode(uint8_t* out) const {
    wire::PutU32(out, fileStatus);
    wire::PutU32(out + 4, requestStatus);
  }
  static InitCommand Decode(const uint8_t* in) { return {wire::GetU32(in), wire::GetU32(in + 4)}; }
};

// 1 Open: the slot, then a 256-byte path field of at most 255 characters,
// zero-padded. The server keeps the first 255 bytes and terminates them.
struct OpenCommand {
  static constexpr int kPathAt = 4;
  static constexpr int kPathField = 256;
  static constexpr int kSize = kPathAt + kPathField;
  int32_t slot = 0;
  char path[kMaxPath + 1] = {};

  // Encodes slot and the first kMaxPath characters of path (null: empty).
  static void Encode(uint8_t* out, int32_t slot, const char* path) {
    std::memset(out, 0, kSize);
    wire::PutI32(out, slot);
    if (path != nullptr) std::memcpy(out + kPathAt, path, strnlen(path, kMaxPath));
  }
  static OpenCommand Decode(const uint8_t* in) {
    OpenCommand c;
    c.slot = wire::GetI32(in);
    std::memcpy(c.path, in + kPathAt, kMaxPath);
    c.path[kMaxPath] = '\0';
    return c;
  }
};
static_assert(OpenCommand::kSize == 260);

// 2 Read: slot, request id, file offset, byte count, destination (an EE
// address, or negative for an IOP buffer).
struct ReadCommand {
  static constexpr int kSize = 20;
  int32_t slot = 0;
  int32_t id = 0;
  int32_t offset = 0;
  int32_t count = 0;
  int32_t destination = 0;

  void Encode(uint8_t* out) const {
    wire::PutI32(out, slot);
    wire::PutI32(out + 4, id);
    wire::PutI32(out + 8, offset);
    wire::PutI32(out + 12, count);
    wire::PutI32(out + 16, destination);
  }
  static ReadCommand Decode(const uint8_t* in) {
    return {wire::GetI32(in), wire::GetI32(in + 4), wire::GetI32(in + 8), wire::GetI32(in + 12),
            wire::GetI32(in + 16)};
  }
};

// 3 Cancel (request id), 4 Close (file slot), 5 FreeIopBuffer (the buffer's
// IOP address): one word each.
struct WordCommand {
  static constexpr int kSize = 4;
  int32_t word = 0;

  void Encode(uint8_t* out) const { wire::PutI32(out, word); }
  static WordCommand Decode(const uint8_t* in) { return {wire::GetI32(in)}; }
};

// The bytes each command sends, by command number; the largest is Open's.
inline constexpr int kCommandSize[kNumCommands] = {InitCommand::kSize, OpenCommand::kSize, ReadCommand::kSize,
                                                   WordCommand::kSize, WordCommand::kSize, WordCommand::kSize};
inline constexpr int kLargestCommand = OpenCommand::kSize;

}  // namespace discio
