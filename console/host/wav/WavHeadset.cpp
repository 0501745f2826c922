#include "console/host/wav/WavHeadset.h"

#include <chrono>
#include <cinttypes>
#include <cstring>

namespace console::host {
namespace {

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU16(uint8_t* p, uint16_t v) { p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8); }

// The 44-byte header of a 16-bit mono file of `samples` samples.
void Header(uint8_t* h, int rate, uint64_t samples) {
  const uint64_t bytes64 = samples * 2;
  const uint32_t bytes = bytes64 > 0xFFFFFFD3u ? 0xFFFFFFD3u : static_cast<uint32_t>(bytes64);
  std::memcpy(h, "RIFF", 4);
  PutU32(h + 4, 36 + bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutU32(h + 16, 16);
  PutU16(h + 20, 1);
  PutU16(h + 22, 1);
  PutU32(h + 24, static_cast<uint32_t>(rate));
  PutU32(h + 28, static_cast<uint32_t>(rate) * 2);
  PutU16(h + 32, 2);
  PutU16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  PutU32(h + 40, bytes);
}

}  // namespace

bool ParseMonoWav(const uint8_t* data, size_t size, HostVector<int16_t>* samples, int* rate, HostString* error) {
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    return fail("not a RIFF WAVE file");
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= size) {
    const uint32_t length = U32(data + at + 4);
    const uint8_t* body = data + at + 8;
    const size_t room = size - at - 8;
    if (std::memcmp(data + at, "fmt ", 4) == 0) {
      if (length < 16 || room < 16) return fail("a WAVE format chunk cut short");
      if (U16(body) != 1 || U16(body + 2) != 1 || U16(body + 14) != 16)
        return fail("the WAVE file is not 16-bit mono PCM");
      const uint32_t r = U32(body + 4);
      if (r == 0 || r > 192000) return fail("the WAVE file's rate is out of range");
      *rate = static_cast<int>(r);
      haveFormat = true;
    } else if (std::memcmp(data + at, "data", 4) == 0) {
      if (!haveFormat) return fail("the WAVE file's data comes before its format");
      // A length past the file's end (a file cut short) takes what is there.
      const size_t bytes = (length < room ? length : room) & ~size_t{1};
      samples->resize(bytes / 2);
      for (size_t i = 0; i < bytes / 2; ++i) (*samples)[i] = static_cast<int16_t>(U16(body + 2 * i));
      return true;
    }
    if (length > room) break;
    at += 8 + length + (length & 1);
  }
  return fail(haveFormat ? "the WAVE file has no data chunk" : "the WAVE file has no format chunk");
}

bool ReadMonoWav(const char* path, HostVector<int16_t>* samples, int* rate, HostString* error) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    if (error) *error = HostString("cannot open ") + path;
    return false;
  }
  HostVector<uint8_t> bytes;
  uint8_t block[65536];
  size_t n = 0;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
  std::fclose(f);
  HostString why;
  if (!ParseMonoWav(bytes.data(), bytes.size(), samples, rate, &why)) {
    if (error) *error = HostString(path) + ": " + why;
    return false;
  }
  return true;
}

WavHeadset::WavHeadset(const char* micPath, const char* speakerPath, Clock clock)
    : micPath_(micPath ? micPath : ""), speakerPath_(speakerPath ? speakerPath : ""), clock_(std::move(clock)) {}

WavHeadset::~WavHeadset() { CloseSpeaker(); }

bool WavHeadset::Load(HostString* error) {
  if (micPath_.empty()) return true;
  return ReadMonoWav(micPath_.c_str(), &mic_, &micRate_, error);
}

bool WavHeadset::StartCapture(int rate, HostString* error) {
  if (!micPath_.empty() && rate != micRate_) {
    if (error) *error = "the microphone's file is not at the rate asked for";
    return false;
  }
  capturing_ = true;
  captureRate_ = rate;
  captureStart_ = clock_();
  delivered_ = 0;
  Log("microphone on", captureStart_);
  return true;
}

void WavHeadset::StopCapture() {
  if (capturing_) Log("microphone off", clock_());
  capturing_ = false;
}

size_t WavHeadset::Capture(int16_t* out, size_t max) {
  if (!capturing_ || captureRate_ <= 0) return 0;
  const uint64_t due = (clock_() - captureStart_) * static_cast<uint64_t>(captureRate_) / 1000000u;
  size_t n = due > delivered_ ? static_cast<size_t>(due - delivered_) : 0;
  if (n > max) n = max;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t at = delivered_ + i;
    out[i] = at < mic_.size() ? mic_[at] : 0;
  }
  delivered_ += n;
  return n;
}

bool WavHeadset::StartPlayback(int rate, HostString* error) {
  if (speaker_ != nullptr) return true;
  speakerRate_ = rate;
  played_ = 0;
  if (speakerPath_.empty()) return true;
  speaker_ = std::fopen(speakerPath_.c_str(), "wb");
  if (speaker_ == nullptr) {
    if (error) *error = HostString("cannot create ") + speakerPath_;
    return false;
  }
  uint8_t h[44];
  Header(h, rate, 0);
  std::fwrite(h, 1, sizeof h, speaker_);
  speakerStart_ = clock_();
  Log("earpiece on", speakerStart_);
  return true;
}

// The earpiece went quiet: the file keeps running until now.
void WavHeadset::StopPlayback() {
  if (speaker_ == nullptr) return;
  CatchUpSpeaker();
  UpdateSpeakerHeader();
}

void WavHeadset::Play(const int16_t* samples, size_t count) {
  if (speaker_ == nullptr) return;
  uint64_t now = 0;
  // After a pause the earpiece starts again on what comes now: that moment
  // is where a new stream begins in the file.
  if (CatchUpSpeaker(&now) >= static_cast<uint64_t>(speakerRate_) / 10u && played_ > 0) Log("earpiece resumes", now);
  WriteSpeaker(samples, count);
  UpdateSpeakerHeader();
}

uint64_t WavHeadset::CatchUpSpeaker(uint64_t* at) {
  const uint64_t now = clock_();
  if (at != nullptr) *at = now;
  const uint64_t elapsed = now > speakerStart_ ? now - speakerStart_ : 0;
  const uint64_t due = elapsed * static_cast<uint64_t>(speakerRate_) / 1000000u;
  static const int16_t kSilence[512] = {};
  const uint64_t silent = due > played_ ? due - played_ : 0;
  while (played_ < due) {
    const uint64_t left = due - played_;
    WriteSpeaker(kSilence, left < 512 ? static_cast<size_t>(left) : 512);
  }
  return silent;
}

void WavHeadset::WriteSpeaker(const int16_t* samples, size_t count) {
  uint8_t block[2 * 512];
  while (count > 0) {
    const size_t n = count < 512 ? count : 512;
    for (size_t i = 0; i < n; ++i) PutU16(block + 2 * i, static_cast<uint16_t>(samples[i]));
    std::fwrite(block, 2, n, speaker_);
    samples += n, count -= n, played_ += n;
  }
}

// The sizes are kept up to date, so a run cut short leaves a file that plays.
void WavHeadset::UpdateSpeakerHeader() {
  uint8_t h[44];
  Header(h, speakerRate_, played_);
  const long end = std::ftell(speaker_);
  std::fseek(speaker_, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, speaker_);
  std::fseek(speaker_, end, SEEK_SET);
  std::fflush(speaker_);
}

// One line: the console's time and the host's wall clock at that moment
// (the same moment in a real-time run).
void WavHeadset::Log(const char* what, uint64_t consoleUs) const {
  const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  std::fprintf(stderr, "headset: %s at console %" PRIu64 ".%06" PRIu64 " s, host %lld.%06lld s\n", what,
               consoleUs / 1000000u, consoleUs % 1000000u, static_cast<long long>(wall / 1000000),
               static_cast<long long>(wall % 1000000));
}

void WavHeadset::CloseSpeaker() {
  if (speaker_ == nullptr) return;
  std::fclose(speaker_);
  speaker_ = nullptr;
}

}  // namespace console::host
