#include "anim/AnimStream.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "anim/AnimChannel.h"
#include "anim/AnimManager.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "platform/Archive.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"
#include "platform/FileVolume.h"
#include "platform/ResourcePaths.h"
#include "platform/StreamManager.h"

namespace vrk {

namespace {

constexpr int kStreamKind = 7;            // the resource kind of animation streams
constexpr const char* kArchiveKind = "null";  // archive entries are filed without a kind
constexpr int32_t kRingAlignment = 2048;

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

float F32(const uint8_t* p) {
  const uint32_t bits = U32(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The file of the resolved path: the mounted archive's entry when there is
// an archive, otherwise the file on the current volume.
FileStream* OpenFile(const char* path) {
  FileVolume* volume = FileSystemBase::GetCurrentVolume();
  if (volume == nullptr) return nullptr;
  StreamManager* manager = GetStreamManager();
  Archive* archive = manager != nullptr ? manager->GetArchive() : nullptr;
  if (archive != nullptr) {
    AsyncFile* entry = archive->OpenEntry(path, Archive::KindTag(kArchiveKind));
    if (entry == nullptr) return nullptr;
    FileStream* stream = volume->WrapStream(entry, false);
    if (stream == nullptr) entry->Close();  // still ours when no stream was made
    return stream;
  }
  return volume->OpenStream(path, false);
}

}  // namespace

AnimStream::AnimStream(const char* name, int32_t units) {
  if (AllocateRing(units)) Open(name);
}

AnimStream::~AnimStream() {
  CloseFile();
  if (ring_ != nullptr) Alloc::s_systemHeap->Free(ring_);
}

bool AnimStream::AllocateRing(int32_t units) {
  if (units <= 0 || units > kMaxUnits || (units & (units - 1)) != 0) {
    ReportError("AnimStream: a ring of %d units of %d bytes is not a power of two up to %d units\n", units,
                kUnitBytes, kMaxUnits);
    return false;
  }
  Alloc::EnsureInit();
  ring_ = static_cast<uint8_t*>(Alloc::s_systemHeap->AllocAligned(kRingAlignment, units * kUnitBytes));
  if (ring_ == nullptr) return false;
  ringSize_ = units * kUnitBytes;
  return true;
}

void AnimStream::CloseFile() {
  if (file_ == nullptr) return;
  delete file_;  // closes the file
  file_ = nullptr;
}

bool AnimStream::Open(const char* name) {
  channelCount_ = 0;
  frameCount_ = 0;
  rate_ = 0.0f;
  channels_.Clear();
  consumed_ = 0;
  frameOffset_ = 0;
  frameSize_ = 0;
  arrived_ = 0;
  lastDecoded_ = 1;  // the first decode is that of frame 2: record 0 is never added
  time_ = -1.0f;
  accumulated_ = 0.0f;
  duration_ = 0.0f;
  hold_ = 0;
  CloseFile();
  if (ring_ == nullptr || name == nullptr || name[0] == '\0') return false;

  ResourcePaths* paths = GetResourcePaths();
  const String path = paths != nullptr ? paths->ResolvePath(kStreamKind, name) : String(name);
  file_ = OpenFile(path.CStr());
  if (file_ == nullptr) return false;
  if (file_->GetSize() < 0 || file_->Poll() != FileStream::kOpen || file_->Start(ring_, ringSize_) != 0 ||
      !ReadHead(name)) {
    CloseFile();
    channels_.Clear();
    channelCount_ = frameCount_ = 0;
    return false;
  }
  duration_ = static_cast<float>(frameCount_) / rate_;
  return true;
}

bool AnimStream::WaitFor(int32_t bytes) {
  const int32_t size = file_->GetSize();
  for (;;) {
    arrived_ = file_->GetFilled();
    if (arrived_ >= bytes) return true;
    // The whole file is in: a stream that waits for room now would wait
    // for this reader, which waits for bytes the file does not have.
    if (arrived_ >= size) return false;
    const int32_t state = file_->Poll();
    if (state != FileStream::kReading && state != FileStream::kWaiting) {
      arrived_ = file_->GetFilled();
      return arrived_ >= bytes;
    }
    FileSpin();
  }
}

bool AnimStream::ReadHead(const char* name) {
  uint8_t header[kHeaderBytes];
  if (!WaitFor(kHeaderBytes)) {
    ReportError("AnimStream %s: the file ends inside its header\n", name);
    return false;
  }
  ReadRing(0, header, kHeaderBytes);
  Consume(kHeaderBytes);
  const uint32_t frames = U32(header + 4);
  const uint32_t count = U32(header + 8);
  const uint32_t frameSize = U32(header + 12);
  const float rate = F32(header + 16);
  // The header and every channel record must fit the ring at once, and a
  // frame record too, or the ring could never deliver them.
  const uint32_t maxChannels = static_cast<uint32_t>((ringSize_ - kHeaderBytes) / kChannelBytes);
  if (count > maxChannels) {
    ReportError("AnimStream %s: %u channels do not fit a ring of %d bytes\n", name, count, ringSize_);
    return false;
  }
  if (frameSize == 0 || frameSize > static_cast<uint32_t>(ringSize_)) {
    ReportError("AnimStream %s: a frame record of %u bytes does not fit a ring of %d bytes\n", name, frameSize,
                ringSize_);
    return false;
  }
  if (!std::isfinite(rate) || !(rate > 0.0f)) {
    ReportError("AnimStream %s: the frame rate %g is not positive\n", name, static_cast<double>(rate));
    return false;
  }
  if (frames > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    ReportError("AnimStream %s: %u frames are too many\n", name, frames);
    return false;
  }
  const int32_t end = kHeaderBytes + static_cast<int32_t>(count) * kChannelBytes;
  if (!channels_.Resize(static_cast<int32_t>(count))) return false;
  if (!WaitFor(end)) {
    ReportError("AnimStream %s: the file ends inside its %u channel records\n", name, count);
    return false;
  }
  for (int32_t i = 0; i < static_cast<int32_t>(count); ++i) {
    uint8_t record[kChannelBytes];
    ReadRing(kHeaderBytes + i * kChannelBytes, record, kChannelBytes);
    Channel& c = channels_[i];
    c.offset = U32(record);
    c.bias = F32(record + 4);
    c.scale = F32(record + 8);
    c.value = F32(record + 12);
    const uint32_t width = c.IsRaw() ? 4u : 1u;
    if (c.offset > frameSize - width) {
      ReportError("AnimStream %s: channel %d at byte %u lies outside its %u-byte frame record\n", name, i, c.offset,
                  frameSize);
      return false;
    }
  }
  Consume(end);
  frameCount_ = static_cast<int32_t>(frames);
  channelCount_ = static_cast<int32_t>(count);
  frameSize_ = static_cast<int32_t>(frameSize);
  frameOffset_ = end;
  rate_ = rate;
  return true;
}

void AnimStream::Consume(int32_t position) {
  consumed_ = position;
  file_->Release(position);
}

void AnimStream::ReadRing(int64_t position, void* out, int32_t count) const {
  auto* bytes = static_cast<uint8_t*>(out);
  const int64_t mask = ringSize_ - 1;
  const int32_t offset = static_cast<int32_t>(position & mask);
  const int32_t first = count < ringSize_ - offset ? count : ringSize_ - offset;
  std::memcpy(bytes, ring_ + offset, static_cast<size_t>(first));
  if (first < count) std::memcpy(bytes + first, ring_, static_cast<size_t>(count - first));  // the ring wraps
}

float AnimStream::RawValue(const Channel& c, int32_t record) const {
  uint8_t bytes[4];
  ReadRing(RecordPosition(record) + c.offset, bytes, 4);
  return F32(bytes);
}

float AnimStream::Delta(const Channel& c, int32_t record) const {
  uint8_t code;
  ReadRing(RecordPosition(record) + c.offset, &code, 1);
  return static_cast<float>(code) * c.scale + c.bias;
}

int32_t AnimStream::AvailableFrames() const {
  return arrived_ > frameOffset_ ? (arrived_ - frameOffset_) / frameSize_ : 0;
}

int32_t AnimStream::Update(float dt) {
  if (file_ == nullptr || !(time_ >= 0.0f)) return 0;
  time_ += dt;
  accumulated_ += dt;
  arrived_ = file_->GetFilled();
  // Playback never passes the frame records that have arrived; held back,
  // it catches up with the accumulated time once data comes.
  const int32_t available = AvailableFrames();
  const float limit = static_cast<float>(available) / kDecodeRate;
  if (time_ * kDecodeRate >= static_cast<float>(available)) {
    time_ = limit;
  } else if (time_ < accumulated_) {
    time_ = accumulated_ < limit ? accumulated_ : limit;
  }
  const float wanted = (time_ - 1.0f / kDecodeRate) * kDecodeRate;
  const int32_t target = wanted < static_cast<float>(frameCount_) ? static_cast<int32_t>(wanted) : frameCount_;
  if (target > lastDecoded_) {
    for (int32_t frame = lastDecoded_ + 1; frame <= target; ++frame) {
      for (Channel& c : channels_) {
        if (!c.IsRaw()) c.value += Delta(c, frame - 1);
      }
    }
    // Record target - 1 was the last read; what lies before it may refill.
    Consume(static_cast<int32_t>(RecordPosition(target - 1)));
    lastDecoded_ = target;
  }
  arrived_ = file_->GetFilled();
  return 1;
}

float AnimStream::Sample(uint32_t channel, void*, const ChannelSamplePos* pos) {
  if (file_ == nullptr || channel >= static_cast<uint32_t>(channelCount_)) return 0.0f;
  const Channel& c = channels_[static_cast<int32_t>(channel)];
  const float p = (time_ > 0.0f ? time_ : 0.0f) * rate_;
  int32_t f = 0;
  float r = 0.0f;
  if (p < static_cast<float>(frameCount_)) {
    f = static_cast<int32_t>(p);
    r = p - static_cast<float>(f);
  } else if (frameCount_ > 0) {
    f = frameCount_ - 1;
  }
  if (c.IsRaw()) {
    const float value = f == 0 ? c.value : RawValue(c, f - 1);
    const bool interpolate = (pos == nullptr || pos->step == 0) && r >= 0.001f;
    if (!interpolate) return value;
    return value + (RawValue(c, f) - value) * r;
  }
  if (f < frameCount_ && r > 0.001f) return c.value + Delta(c, f) * r;
  return c.value;
}

// ---- Users and holder ----

void AnimStream::AddUser(const void* key) { users_[key] = User{}; }

void AnimStream::RemoveUser(const void* key) {
  users_.erase(key);
  LeaveIfUnused();
}

void AnimStream::SetUserTime(const void* key, float time) {
  if (hold_ != 0) return;
  users_[key].wanted = time;
  if (time_ < 0.0f) time_ = 0.0f;
}

float AnimStream::GetUserTime(const void* key) const {
  const auto found = users_.find(key);
  return found != users_.end() ? found->second.wanted : -1.0f;
}

void AnimStream::ClearHolder() {
  holder_ = nullptr;
  LeaveIfUnused();
}

void AnimStream::Hold(int32_t value) {
  time_ = -1.0f;
  hold_ = value != 0 ? 1 : 0;
}

void AnimStream::KeepAlive() {
  if (alive_ != 0) return;
  alive_ = 1;
  AddRef();
}

void AnimStream::Abandon() {
  if (alive_ == 0) return;
  alive_ = 0;
  Release();  // may free the stream
}

void AnimStream::LeaveIfUnused() {
  if (alive_ == 0 || !users_.empty() || holder_ != nullptr) return;
  if (AnimManager* manager = AnimManager::Get()) manager->RemoveAnimStream(this);
  Abandon();
}

}  // namespace vrk
