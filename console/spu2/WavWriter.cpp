#include "console/spu2/WavWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/spu2/Spu2.h"

namespace console::spu2 {
namespace {

constexpr uint32_t kHeaderBytes = 44;
// The header is rewritten after about a second of sound.
constexpr uint64_t kHeaderEvery = kSampleRate;
constexpr size_t kBufferBytes = 64u << 10;

void Put16(uint8_t* p, uint32_t v) { p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { Put16(p, v & 0xFFFF), Put16(p + 2, v >> 16); }

bool Fail(HostString* error) {
  if (error) *error = std::strerror(errno);
  return false;
}

}  // namespace

bool WavWriter::Open(const char* path, HostString* error) {
  Close(nullptr);
  file_ = std::fopen(path, "wb");
  if (!file_) return Fail(error);
  // About a third of a second of sound per host write: the mixer gives a few
  // hundred samples at a time.
  buffer_.resize(kBufferBytes);
  std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
  frames_ = sinceHeader_ = 0;
  return WriteHeader(error);
}

bool WavWriter::WriteHeader(HostString* error) {
  // A RIFF file holds at most 4 GB: past that the sizes stay at their largest.
  const uint64_t data = std::min<uint64_t>(frames_ * 4, 0xFFFFFFFFu - kHeaderBytes);
  uint8_t h[kHeaderBytes];
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, static_cast<uint32_t>(data + kHeaderBytes - 8));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, 2);  // stereo
  Put32(h + 24, kSampleRate);
  Put32(h + 28, kSampleRate * 4);
  Put16(h + 32, 4);
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, static_cast<uint32_t>(data));
  const long end = std::ftell(file_);
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) return Fail(error);
  if (end > 0 && std::fseek(file_, end, SEEK_SET) != 0) return Fail(error);
  sinceHeader_ = 0;
  return std::fflush(file_) == 0 || Fail(error);
}

bool WavWriter::Write(const int16_t* samples, size_t frames, HostString* error) {
  if (!file_) {
    if (error) *error = "the file is not open";
    return false;
  }
  uint8_t block[4096];
  size_t done = 0;
  while (done < frames) {
    const size_t n = std::min(frames - done, sizeof block / 4);
    for (size_t i = 0; i < 2 * n; ++i) Put16(block + 2 * i, static_cast<uint16_t>(samples[2 * done + i]));
    if (std::fwrite(block, 4, n, file_) != n) return Fail(error);
    done += n;
  }
  frames_ += frames;
  sinceHeader_ += frames;
  return sinceHeader_ < kHeaderEvery || WriteHeader(error);
}

bool WavWriter::Close(HostString* error) {
  if (!file_) return true;
  bool ok = WriteHeader(error);
  if (std::fclose(file_) != 0 && ok) ok = Fail(error);
  file_ = nullptr;
  return ok;
}

}  // namespace console::spu2
