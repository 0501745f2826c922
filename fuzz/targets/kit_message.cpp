// The kit's message reads: the input after the first byte is a received
// message's buffer; the first byte's bits choose, step by step, which value
// to read (integers, floats, bools, strings into a kit string or a small
// fixed buffer, arrays with counts taken from the step, length-prefixed
// buffers and nested messages), until a read fails or the bytes run out.
// A read never moves the position back, never past the end, and a failed
// read moves it not at all.
#include <memory>

#include "fuzz/FuzzTarget.h"
#include "kit/Core/Buffer.h"
#include "kit/Core/String.h"
#include "kit/Plugins/Message.h"

namespace {

// One read of kind k; false when it failed.
bool ReadOne(Kit::Message& m, uint32_t k, uint32_t step) {
  switch (k) {
    case 0: {
      int8_t v;
      return m.ExtractInt8(v);
    }
    case 1: {
      uint16_t v;
      return m.ExtractUInt16(v);
    }
    case 2: {
      int32_t v;
      return m.ExtractInt32(v);
    }
    case 3: {
      uint64_t v;
      return m.ExtractUInt64(v);
    }
    case 4: {
      float v;
      return m.ExtractFloat(v);
    }
    case 5: {
      Kit::String s;
      return m.ExtractString(s);
    }
    case 6: {
      char s[8];
      return m.ExtractString(s, sizeof s);
    }
    case 7: {
      uint8_t bytes[64];
      return m.ExtractUInt8Array(bytes, step % 65);
    }
    case 8: {
      uint32_t words[16];
      return m.ExtractUInt32Array(words, step % 17);
    }
    case 9: {
      Kit::Buffer b(16);
      return m.ExtractBuffer(b);
    }
    case 10: {
      std::unique_ptr<Kit::Message> inner(m.ExtractMessage());
      if (!inner) return false;
      if (!inner->IsComplete()) __builtin_trap();  // made from a length and that many bytes
      Kit::String s;
      inner->ExtractString(s);
      return true;
    }
    case 11: {
      bool b;
      return m.ExtractBool(b);
    }
    default: {
      Kit::Time t;
      return m.ExtractTime(t);
    }
  }
}

}  // namespace

VX_FUZZ_TARGET(kit_message) {
  if (size == 0) return;
  const uint8_t plan = data[0];
  auto* bytes = new Kit::Buffer(64);
  if (!bytes->Write(data + 1, static_cast<uint32_t>(size - 1), 0)) {
    delete bytes;
    return;
  }
  Kit::Message m(bytes);
  m.IsComplete();
  for (uint32_t step = 0; m.GetBytesLeft() > 0 && step < 4096; ++step) {
    const uint32_t before = m.GetReadPosition();
    const bool read = ReadOne(m, (plan + step * 5) % 13, step);
    const uint32_t after = m.GetReadPosition();
    if (after < before || after > bytes->GetSize()) __builtin_trap();
    if (!read && after != before && m.GetResult().GetCode() == Kit::kErrMessageOverrun) __builtin_trap();
    if (!read && m.GetResult().GetCode() == Kit::kErrMessageOverrun) break;
  }
}
