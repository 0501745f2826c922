// The kit's bit-stream reader: the input is a stream's bytes; the first
// byte's bits choose, step by step, which read to make (a field of 1 to 32
// bits, a byte, a 32-bit word, a length-prefixed buffer), until the stream
// reports an error or runs dry.
#include "fuzz/FuzzTarget.h"
#include "kit/Core/BitStream.h"
#include "kit/Core/Buffer.h"

VX_FUZZ_TARGET(kit_bitstream) {
  if (size == 0) return;
  const uint8_t plan = data[0];
  Kit::Buffer bytes(64);
  if (!bytes.Write(data + 1, static_cast<uint32_t>(size - 1), 0)) return;
  Kit::BitStream stream(&bytes);
  for (uint32_t step = 0; !stream.GetError() && step < 4096; ++step) {
    const uint64_t before = stream.GetBitsLeft();
    switch ((plan >> (2 * (step % 4))) & 3) {
      case 0: {
        uint32_t field = 0;
        stream.ReadField(field, 1 + (step * 7 + plan) % 32);
        break;
      }
      case 1: {
        uint8_t b = 0;
        stream.Read(b);
        break;
      }
      case 2: {
        uint32_t w = 0;
        stream.Read(w);
        break;
      }
      case 3: {
        Kit::Buffer inner(16);
        stream.ReadBuffer(inner);
        break;
      }
    }
    if (stream.GetError()) break;
    if (stream.GetBitsLeft() > before) __builtin_trap();  // a read never moves back
  }
}
