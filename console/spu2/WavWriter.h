// A WAV file of 16-bit stereo samples at the SPU2's rate, written as the
// samples come. The header's sizes are brought up to date now and then and
// at the end, so a run that is cut short still leaves a file that plays.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "console/core/HostAlloc.h"

namespace console::spu2 {

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter() { Close(nullptr); }

  // Creates (or truncates) the file; false with the reason.
  bool Open(const char* path, HostString* error);
  bool IsOpen() const { return file_ != nullptr; }
  // Appends `frames` left/right pairs; false with the reason (the file stays
  // open and holds what was written before).
  bool Write(const int16_t* samples, size_t frames, HostString* error);
  // Writes the final sizes and closes; false with the reason.
  bool Close(HostString* error);
  uint64_t Frames() const { return frames_; }

 private:
  bool WriteHeader(HostString* error);
  std::FILE* file_ = nullptr;
  HostVector<char> buffer_;  // the file's buffer: the C library would give one of a disc block only
  uint64_t frames_ = 0;
  uint64_t sinceHeader_ = 0;
};

}  // namespace console::spu2
