#include "platform/PS2ControllerPlaybackStream.h"

#include <cmath>
#include <cstring>

#include "console/core/Wire.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/SystemHeap.h"
#include "platform/File.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"

namespace {

// A value read from the file, held to [low, high]; false when it had to be
// changed.
bool Held(float& v, float low, float high) {
  if (std::isnan(v)) {
    v = 0.0f;
    return false;
  }
  if (v < low || v > high) {
    v = v < low ? low : high;
    return false;
  }
  return true;
}

using console::wire::GetF32;

}  // namespace

bool ControllerPlaybackRecord::Decode(const uint8_t* bytes) {
  bool clean = true;
  for (int i = 0; i < ControllerDevice::kNumAxes; ++i) {
    axes[i] = GetF32(bytes + 4 * i);
    clean &= Held(axes[i], -1.0f, 1.0f);
  }
  for (int i = 0; i < ControllerDevice::kNumButtons; ++i) {
    pressures[i] = GetF32(bytes + 16 + 4 * i);
    clean &= Held(pressures[i], 0.0f, 1.0f);
  }
  const uint32_t raw = console::wire::GetU32(bytes + 80);
  mask = raw & 0xFFFFu;
  return clean && mask == raw;
}

// ---- the reader ----

ControllerPlaybackReader::ControllerPlaybackReader(const char* fileName) {
  FileVolume* volume = FileSystem::GetCurrentVolume();
  if (volume == nullptr || fileName == nullptr) return;
  stream_ = volume->OpenStream(fileName, false);
  if (stream_ == nullptr) return;
  while (stream_->Poll() == FileStream::kOpening) FileSpin();
  if (stream_->Poll() != FileStream::kOpen) {
    delete stream_;
    stream_ = nullptr;
    return;
  }
  remaining_ = stream_->GetSize();
}

ControllerPlaybackReader::~ControllerPlaybackReader() {
  if (stream_) {
    stream_->Close();
    delete stream_;
  }
  if (ring_) vrk::Alloc::s_systemHeap->Free(ring_);
}

bool ControllerPlaybackReader::Start() {
  if (stream_ == nullptr || ring_ != nullptr) return ring_ != nullptr;
  vrk::Alloc::EnsureInit();
  ring_ = static_cast<uint8_t*>(vrk::Alloc::s_systemHeap->AllocAligned(kRingAlignment, kRingSize));
  if (ring_ == nullptr) return false;
  if (stream_->Start(ring_, kRingSize) != 0) {
    vrk::Alloc::s_systemHeap->Free(ring_);
    ring_ = nullptr;
    return false;
  }
  return true;
}

bool ControllerPlaybackReader::ReadRecord(uint8_t* out) {
  if (ring_ == nullptr) return false;
  const int32_t size = ControllerPlaybackRecord::kSize;
  // Waits while the stream delivers; a stream that ended or failed short of
  // a whole record will deliver no more.
  while (stream_->GetFilled() - position_ < size) {
    const int32_t state = stream_->Poll();
    if (stream_->GetFilled() - position_ >= size) break;
    if (state == FileStream::kClosed || state == FileStream::kFailed || state == FileStream::kEnding) return false;
    FileSpin();
  }
  const int32_t at = position_ % kRingSize;
  const int32_t first = size < kRingSize - at ? size : kRingSize - at;
  std::memcpy(out, ring_ + at, static_cast<size_t>(first));
  std::memcpy(out + first, ring_, static_cast<size_t>(size - first));
  remaining_ -= size;
  position_ += size;
  stream_->Release(position_);
  return true;
}

// ---- the playback ----

PS2ControllerPlaybackStream::PS2ControllerPlaybackStream(const char* fileName)
    : name_(fileName), reader_(new (kCategory) ControllerPlaybackReader(fileName)) {}

PS2ControllerPlaybackStream::~PS2ControllerPlaybackStream() { delete reader_; }

bool PS2ControllerPlaybackStream::Start() {
  if (reader_ == nullptr || !reader_->HasStream()) {
    vrk::ReportError("Controller playback: cannot open \"%s\"\n", name_.CStr());
    return false;
  }
  const int32_t tail = reader_->GetRemaining() % ControllerPlaybackRecord::kSize;
  if (tail != 0)
    vrk::GetDebugStream().Printf("Controller playback: the last %d bytes of \"%s\" are not a whole record\n",
                                 tail, name_.CStr());
  return reader_->Start();
}

bool PS2ControllerPlaybackStream::Advance() {
  if (reader_ == nullptr || !reader_->IsStarted() || reader_->GetRemaining() < ControllerPlaybackRecord::kSize)
    return true;
  uint8_t bytes[ControllerPlaybackRecord::kSize];
  if (!reader_->ReadRecord(bytes)) return true;
  previous_ = current_;
  if (!current_.Decode(bytes) && !reportedBadValues_) {
    reportedBadValues_ = true;
    vrk::ReportError("Controller playback: record %d of \"%s\" holds values out of range (corrected)\n",
                     recordsRead_, name_.CStr());
  }
  ++recordsRead_;
  return false;
}

bool PS2ControllerPlaybackStream::IsAnyInput() {
  if (current_.mask != 0) return true;
  for (float a : current_.axes)
    if (a != 0.0f) return true;
  return false;
}

bool PS2ControllerPlaybackStream::IsButtonDown(int button) {
  return IsButton(button) && ((current_.mask >> button) & 1u) != 0;
}

bool PS2ControllerPlaybackStream::IsButtonChanged(int button) {
  return IsButton(button) && (((current_.mask ^ previous_.mask) >> button) & 1u) != 0;
}
