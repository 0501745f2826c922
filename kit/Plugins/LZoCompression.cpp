#include "kit/Plugins/LZoCompression.h"

#include <lzo/lzo1x.h>

#include <cstring>

#include "kit/Core/SystemError.h"

namespace Kit {
namespace {

bool LzoReady() {
  static const bool ready = lzo_init() == LZO_E_OK;
  return ready;
}

// How every LZO1X stream ends.
constexpr uint8_t kEndMarker[3] = {0x11, 0x00, 0x00};

// The largest LZO1X-1 output for n input bytes.
uint32_t WorstCase(uint32_t n) { return n + n / 16 + 64 + 3; }

}  // namespace

LZoCompression::LZoCompression()
    : workMemory_(MemoryManager::Allocate(nullptr, LZO1X_1_MEM_COMPRESS, "../Plugins/LZoCompression", 0,
                                          kAllocCodecState)) {}

LZoCompression::~LZoCompression() { MemoryManager::Free(nullptr, workMemory_, kAllocCodecState); }

bool LZoCompression::Compress(const Buffer& input, Buffer& output) {
  const uint32_t n = input.GetSize();
  if (n > kMaxOriginalSize || !workMemory_ || !LzoReady()) {
    SystemError::SignalError(kErrValueOutOfRange);
    return false;
  }
  if (!output.SetSize(kHeaderSize + WorstCase(n))) return false;
  uint8_t* out = output.GetData();
  lzo_uint packed = 0;
  const bool lzo = n > 0 && lzo1x_1_compress(input.GetData(), n, out + kHeaderSize, &packed, workMemory_) == LZO_E_OK &&
                   packed < n;
  if (!lzo) {
    packed = n;
    if (n) std::memcpy(out + kHeaderSize, input.GetData(), n);
  }
  out[0] = lzo ? kLZO1X : kStored;
  for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<uint8_t>(n >> (8 * i));
  return output.SetSize(kHeaderSize + static_cast<uint32_t>(packed));
}

bool LZoCompression::Decompress(const Buffer& input, Buffer& output) {
  output.Clear();
  if (input.GetSize() < kHeaderSize || !LzoReady()) return false;
  const uint8_t* in = input.GetData();
  uint32_t original = 0;
  for (int i = 0; i < 4; ++i) original |= static_cast<uint32_t>(in[1 + i]) << (8 * i);
  const uint32_t packed = input.GetSize() - kHeaderSize;
  if (original > kMaxOriginalSize) return false;
  if (in[0] == kStored) {
    if (packed != original) return false;
    return output.Write(in + kHeaderSize, packed, 0);
  }
  // The decompressor ignores some bits of the end marker; only the marker
  // the compressor writes is taken, so a damaged one is not let through.
  if (in[0] != kLZO1X || packed < sizeof kEndMarker ||
      std::memcmp(in + input.GetSize() - sizeof kEndMarker, kEndMarker, sizeof kEndMarker) != 0 ||
      !output.SetSize(original))
    return false;
  lzo_uint made = original;
  const int status = lzo1x_decompress_safe(in + kHeaderSize, packed, output.GetData(), &made, nullptr);
  if (status != LZO_E_OK || made != original) {
    output.Clear();
    return false;
  }
  return true;
}

}  // namespace Kit
