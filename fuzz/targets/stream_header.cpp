// Stream file headers as the stream loader takes them: the input is the
// file size (a 32-bit little-endian word) followed by the header bytes the
// driver fetched. A header is either refused with a reason or gives a
// stream of 1 or 2 channels, a playable rate and a loop inside the audio
// that starts where the data can be read from.
#include <cstdlib>

#include "console/core/Wire.h"
#include "fuzz/FuzzTarget.h"
#include "vrkSound/ps2/Streams.h"
#include "vrkSound/ps2/Voices.h"

VX_FUZZ_TARGET(stream_header) {
  if (size < 4) return;
  const int32_t fileSize = console::wire::GetI32(data);
  vrk::StreamFormat format{};
  const char* why = nullptr;
  if (!vrk::ReadStreamHeader(data + 4, static_cast<uint32_t>(size - 4), fileSize, format, why)) {
    if (why == nullptr) std::abort();
    return;
  }
  const int64_t audio = static_cast<int64_t>(fileSize) - vrk::kStreamHeaderBytes;
  if (format.channels != 1 && format.channels != 2) std::abort();
  if (format.sampleRate < vrk::kSndMinFrequency || format.sampleRate > vrk::kSndMaxFrequency) std::abort();
  if (format.loopStart < -1 || (format.loopStart >= 0 && int64_t{format.loopStart} * format.channels >= audio)) std::abort();
  // A loop starts on a frame, and in stereo on an interleave block.
  const int32_t unit = format.channels == 2 ? vrk::kStreamInterleave : 16;
  if (format.loopStart > 0 && format.loopStart % unit != 0) std::abort();
}
