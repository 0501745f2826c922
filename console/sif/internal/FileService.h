// The console's own file service, for both sides: the IOP serves SIF RPC
// server kServerId with the IOP's file calls (console/iop/Ioman.h), and the
// EE's file calls (console/sif/FileIo.h) call it. One call per procedure:
// the send buffer is a Request head, followed for an open or a mkdir by the
// path and its NUL and for a write by the data; the answer is an Answer head, followed for
// a read by the bytes read. A read or a write carries at most kPieceSize
// bytes: longer ones are split by the EE side.
//
// Records are little-endian 32-bit words, written and read field by field at
// the offsets below.
#pragma once
#include <cstdint>

#include "console/core/Wire.h"

namespace console::sif::files {

// The console's system servers number from 0x80000000; the programs' own
// (0x31, 0x40, the network module's 0x80001201) stay clear of this one.
inline constexpr unsigned int kServerId = 0x80000001;

enum Procedure : int { kOpen = 0, kClose = 1, kRead = 2, kWrite = 3, kLseek = 4, kMkdir = 5 };

// The data one read or write carries, and the longest path an open carries
// (longer than any host path, so every path that resolves fits).
inline constexpr int kPieceSize = 16384;
inline constexpr int kMaxPath = kPieceSize - 1;

using wire::GetI32;
using wire::PutI32;

// The head of every call. Fields a procedure does not use are 0.
struct Request {
  static constexpr int kSize = 20;
  static constexpr int kFdAt = 0;      // i32: the descriptor (close, read, write, lseek)
  static constexpr int kFlagsAt = 4;   // i32: open flags (console/iop/Ioman.h)
  static constexpr int kCountAt = 8;   // i32: bytes to read or write; for an open, the path's bytes with its NUL
  static constexpr int kOffsetAt = 12; // i32: lseek offset
  static constexpr int kWhenceAt = 16; // i32: lseek origin

  int32_t fd = 0;
  int32_t flags = 0;
  int32_t count = 0;
  int32_t offset = 0;
  int32_t whence = 0;

  void Write(uint8_t* p) const {
    PutI32(p + kFdAt, fd);
    PutI32(p + kFlagsAt, flags);
    PutI32(p + kCountAt, count);
    PutI32(p + kOffsetAt, offset);
    PutI32(p + kWhenceAt, whence);
  }
  static Request Read(const uint8_t* p) {
    return Request{GetI32(p + kFdAt), GetI32(p + kFlagsAt), GetI32(p + kCountAt), GetI32(p + kOffsetAt),
                   GetI32(p + kWhenceAt)};
  }
};
static_assert(Request::kSize == Request::kWhenceAt + 4, "the request head is five words");

// The head of every answer: the call's result (a descriptor, byte count or
// position, or a negative errno), then a read's bytes.
struct Answer {
  static constexpr int kSize = 4;
  static constexpr int kResultAt = 0;  // i32

  int32_t result = 0;

  void Write(uint8_t* p) const { PutI32(p + kResultAt, result); }
  static Answer Read(const uint8_t* p) { return Answer{GetI32(p + kResultAt)}; }
};
static_assert(Answer::kSize == Answer::kResultAt + 4, "the answer head is one word");

// A buffer that holds any request or answer with its payload: the EE's
// staging buffer and the service's receive buffer.
inline constexpr int kBufferSize = Request::kSize + kPieceSize;
static_assert(Answer::kSize <= Request::kSize, "answers fit where requests do");
static_assert(kBufferSize == 16404, "head and one piece");

}  // namespace console::sif::files
