#include "world/creatures/StateStream.h"

#include <cstring>

#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "foundation/Vector.h"

namespace vrk {

namespace {

constexpr uint32_t kMaxStringLength = 255;

}  // namespace

// ---------------------------------------------------------------------------
// Reader

void StateReader::Attach(const uint8_t* data, uint32_t size) {
  data_ = data;
  size_ = data ? size : 0;
  offset_ = 0;
  depth_ = 0;
  failed_ = false;
}

void StateReader::Detach() { Attach(nullptr, 0); }

const uint8_t* StateReader::Take(uint32_t n) {
  if (data_ == nullptr || failed_) return nullptr;
  const uint32_t limit = Limit();
  if (limit - offset_ < n) {
    if (limit == size_) {
      ReportError("Saved state is cut off: %u bytes wanted at offset %u of %u\n", n, offset_, size_);
    } else {
      ReportError("Saved state: %u bytes wanted at offset %u pass the end of their block at %u\n", n, offset_,
                  limit);
    }
    failed_ = true;
    offset_ = limit;
    return nullptr;
  }
  const uint8_t* p = data_ + offset_;
  offset_ += n;
  return p;
}

bool StateReader::ReadBool(bool def) {
  const uint8_t* p = Take(1);
  return p ? *p != 0 : def;
}

uint8_t StateReader::ReadByte(uint8_t def) {
  const uint8_t* p = Take(1);
  return p ? *p : def;
}

int32_t StateReader::ReadInt(int32_t def) {
  const uint8_t* p = Take(4);
  if (p == nullptr) return def;
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

float StateReader::ReadFloat(float def) {
  const uint8_t* p = Take(4);
  if (p == nullptr) return def;
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

void StateReader::ReadVector3(Vector3& out, const Vector3& def) {
  const uint8_t* p = Take(12);
  if (p == nullptr) {
    out = def;
    return;
  }
  std::memcpy(&out.x, p, 4);
  std::memcpy(&out.y, p + 4, 4);
  std::memcpy(&out.z, p + 8, 4);
}

void StateReader::ReadString(String& out, const String& def) {
  const uint8_t* length = Take(1);
  const uint8_t* text = length ? Take(*length) : nullptr;
  if (text == nullptr) {
    out = def;
    return;
  }
  out.Assign(reinterpret_cast<const char*>(text), *length);
}

bool StateReader::ReadBytes(void* out, uint32_t n) {
  const uint8_t* p = Take(n);
  if (p == nullptr) return false;
  if (n > 0) std::memcpy(out, p, n);
  return true;
}

uint32_t StateReader::Skip(uint32_t n) {
  const uint32_t before = offset_;
  Take(n);
  return before;
}

int32_t StateReader::EnterBlock() {
  if (data_ == nullptr) return 0;
  const int32_t header = ReadInt(0);
  if (depth_ >= kMaxDepth) {
    if (!failed_) ReportError("Saved state: blocks nested deeper than %d\n", kMaxDepth);
    failed_ = true;
    ++depth_;
    return header;
  }
  const uint32_t limit = Limit();
  const uint32_t left = limit - offset_;
  const uint32_t size = header > 0 ? static_cast<uint32_t>(header) : 0;
  ends_[depth_] = offset_ + (size < left ? size : left);
  ++depth_;
  return header;
}

void StateReader::LeaveBlock() {
  if (data_ == nullptr) return;
  if (depth_ == 0) {
    ReportError("Saved state: a block is left that was not entered\n");
    return;
  }
  // What was not read of the block is passed over.
  if (depth_ <= kMaxDepth && !failed_ && offset_ < ends_[depth_ - 1]) offset_ = ends_[depth_ - 1];
  --depth_;
}

void StateReader::Align() {
  const uint32_t aligned = (offset_ + 3u) & ~3u;
  if (aligned != offset_) Skip(aligned - offset_);
}

StateReader& StateReader::Empty() {
  static StateReader empty;
  return empty;
}

// ---------------------------------------------------------------------------
// Writer

uint8_t* StateWriter::Put(uint32_t n) {
  if (overflowed_) return nullptr;
  if (capacity_ - offset_ < n) {
    ReportError("Saved state does not fit: %u bytes more at offset %u of %u\n", n, offset_, capacity_);
    overflowed_ = true;
    return nullptr;
  }
  uint8_t* p = data_ + offset_;
  offset_ += n;
  return p;
}

void StateWriter::WriteBool(bool b) { WriteByte(b ? 1 : 0); }

void StateWriter::WriteByte(uint8_t v) {
  if (uint8_t* p = Put(1)) *p = v;
}

void StateWriter::WriteInt(int32_t v) {
  if (uint8_t* p = Put(4)) std::memcpy(p, &v, 4);
}

void StateWriter::WriteFloat(float v) {
  if (uint8_t* p = Put(4)) std::memcpy(p, &v, 4);
}

void StateWriter::WriteVector3(const Vector3& v) {
  if (uint8_t* p = Put(12)) {
    std::memcpy(p, &v.x, 4);
    std::memcpy(p + 4, &v.y, 4);
    std::memcpy(p + 8, &v.z, 4);
  }
}

void StateWriter::WriteString(const String& s) {
  uint32_t length = static_cast<uint32_t>(s.Length());
  if (length > kMaxStringLength) {
    ReportError("Saved state: string of %u characters cut to %u\n", length, kMaxStringLength);
    length = kMaxStringLength;
  }
  // Length and characters go in together or not at all.
  if (uint8_t* p = Put(1 + length)) {
    p[0] = static_cast<uint8_t>(length);
    std::memcpy(p + 1, s.CStr(), length);
  }
}

void StateWriter::WriteBytes(const void* data, uint32_t n) {
  if (uint8_t* p = Put(n)) {
    if (n > 0) std::memcpy(p, data, n);
  }
}

void StateWriter::Align() {
  const uint32_t pad = (4u - (offset_ & 3u)) & 3u;
  if (uint8_t* p = pad > 0 ? Put(pad) : nullptr) std::memset(p, 0, pad);
}

void StateWriter::BeginBlock() {
  if (depth_ >= kMaxDepth) {
    if (!overflowed_) ReportError("Saved state: blocks nested deeper than %d are not written\n", kMaxDepth);
    overflowed_ = true;
    ++depth_;
    return;
  }
  starts_[depth_++] = offset_;
  WriteInt(0);
}

uint32_t StateWriter::EndBlock() {
  if (depth_ == 0) return 0;
  --depth_;
  if (overflowed_ || depth_ >= kMaxDepth) return 0;
  const uint32_t start = starts_[depth_];
  const uint32_t size = offset_ - start - 4;
  std::memcpy(data_ + start, &size, 4);
  return size;
}

}  // namespace vrk
