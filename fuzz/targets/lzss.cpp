// LZSS streams: the input is a compressed file opened as a compressed
// stream and read to its end as a reader does. The first byte picks how
// much the reader takes per step.
#include <algorithm>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "platform/FileStream.h"
#include "platform/LzssStream.h"
#include "fuzz/support/MemoryVolume.h"

VX_FUZZ_TARGET(lzss) {
  if (size == 0) return;
  static const bool installed = (LzssStream::Install(), true);
  (void)installed;
  const int32_t takes[4] = {1 << 30, 1, 7, 4096};
  const int32_t take = takes[data[0] & 3];

  fuzz::MemoryVolume memory;
  memory.device->files["packed.lz"].assign(data + 1, data + size);
  FileStream* stream = memory.volume->OpenStream("packed.lz", /*compressed=*/true);
  if (stream == nullptr) return;
  std::vector<uint8_t> ring(LzssStream::kRingSize);
  if (stream->Start(ring.data(), LzssStream::kRingSize) == 0) {
    int32_t read = 0;
    // A stream that neither ends nor delivers would make this loop the
    // hang the fuzzer reports.
    for (;;) {
      const int32_t filled = stream->GetFilled();
      read += std::min(filled - read, take);
      stream->Release(read);
      const int32_t state = stream->Poll();
      if (read == stream->GetFilled() && state != FileStream::kReading && state != FileStream::kWaiting) break;
    }
  }
  delete stream;
}
