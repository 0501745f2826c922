#include "kit/Plugins/Message.h"

#include <cstring>

#include "kit/Core/SystemError.h"

namespace Kit {
namespace {

uint32_t ReadLittle32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void WriteLittle32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

Message::Message() : buffer_(new Buffer(kInitialCapacity)) { Reset(); }

Message::Message(Buffer* received) : buffer_(received ? received : new Buffer(kInitialCapacity)) {
  if (!received) Reset();
}

Message::~Message() { delete buffer_; }

uint32_t Message::GetDeclaredLength() const {
  return buffer_->GetSize() >= kHeaderSize ? ReadLittle32(buffer_->GetData()) : 0;
}

uint32_t Message::GetPayloadSize() const {
  return buffer_->GetSize() >= kHeaderSize ? buffer_->GetSize() - kHeaderSize : 0;
}

bool Message::IsComplete() const {
  return buffer_->GetSize() >= kHeaderSize && GetDeclaredLength() == GetPayloadSize();
}

void Message::Reset() {
  buffer_->Clear();
  const uint8_t header[kHeaderSize] = {};
  buffer_->Write(header, kHeaderSize, 0);
  Rewind();
}

void Message::Rewind() {
  readPosition_ = kHeaderSize;
  result_ = Result(Result::kSuccess);
}

void Message::SetReadPosition(uint32_t position) {
  readPosition_ = position < buffer_->GetSize() ? position : buffer_->GetSize();
}

uint32_t Message::GetBytesLeft() const {
  return buffer_->GetSize() > readPosition_ ? buffer_->GetSize() - readPosition_ : 0;
}

void Message::UpdateHeader() { WriteLittle32(buffer_->GetData(), buffer_->GetSize() - kHeaderSize); }

bool Message::AddRaw(const void* bytes, uint32_t count) {
  // A wrapped buffer too short for a header gets one before anything is
  // appended, so the header always counts what follows it.
  if (buffer_->GetSize() < kHeaderSize && !buffer_->SetSize(kHeaderSize)) return false;
  if (count > Buffer::kMaxSize - buffer_->GetSize()) {
    SystemError::SignalError(kErrValueOutOfRange);
    return false;
  }
  // The bytes may be this message's own (a message added to itself): the
  // buffer copies them before it lets go of a block it outgrows.
  if (count && !buffer_->Write(bytes, count)) return false;
  UpdateHeader();
  return true;
}

bool Message::AddLittle(uint64_t value, uint32_t width) {
  uint8_t bytes[8];
  for (uint32_t i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return AddRaw(bytes, width);
}

bool Message::AddFloat(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return AddUInt32(bits);
}

bool Message::AddInt32Array(const int32_t* values, uint32_t count) {
  return AddUInt32Array(reinterpret_cast<const uint32_t*>(values), count);
}

bool Message::AddUInt32Array(const uint32_t* values, uint32_t count) {
  if (count > (Buffer::kMaxSize - buffer_->GetSize()) / 4) {
    SystemError::SignalError(kErrValueOutOfRange);
    return false;
  }
  const uint32_t start = buffer_->GetSize();
  for (uint32_t i = 0; i < count; ++i) {
    if (!AddUInt32(values[i])) {
      buffer_->SetSize(start);  // all or nothing
      UpdateHeader();
      return false;
    }
  }
  return true;
}

bool Message::AddString(const char* text, uint32_t maxLength) {
  if (!text) return AddUInt16(0);
  uint32_t length = static_cast<uint32_t>(strnlen(text, kMaxStringLength + 1));
  if (maxLength && length > maxLength) length = maxLength;
  if (length > kMaxStringLength) {
    SystemError::SignalError(kErrValueOutOfRange);
    return false;
  }
  uint8_t bytes[2] = {static_cast<uint8_t>(length + 1), static_cast<uint8_t>((length + 1) >> 8)};
  const uint32_t start = buffer_->GetSize();
  const uint8_t nul = 0;
  if (AddRaw(bytes, 2) && AddRaw(text, length) && AddRaw(&nul, 1)) return true;
  buffer_->SetSize(start < kHeaderSize ? kHeaderSize : start);
  UpdateHeader();
  return false;
}

bool Message::AddString(const String& text, uint32_t maxLength) {
  return AddString(text.IsNull() ? nullptr : text.CStr(), maxLength);
}

bool Message::AddText(const char* text) {
  return AddString(text != nullptr && *text != '\0' ? text : nullptr);
}

bool Message::AddBuffer(const Buffer& bytes) {
  const uint32_t start = buffer_->GetSize();
  if (AddUInt32(bytes.GetSize()) && AddRaw(bytes.GetData(), bytes.GetSize())) return true;
  buffer_->SetSize(start < kHeaderSize ? kHeaderSize : start);
  UpdateHeader();
  return false;
}

bool Message::AddBuffer(const Message& other) {
  return AddRaw(other.buffer_->GetData(), other.buffer_->GetSize());
}

bool Message::AddMessage(const Message& other) {
  if (other.buffer_->GetSize() <= kHeaderSize) return true;
  return AddRaw(other.buffer_->GetData() + kHeaderSize, other.GetPayloadSize());
}

bool Message::Overrun() {
  result_ = Result(kErrMessageOverrun);
  return false;
}

bool Message::RefuseRead(uint32_t code) {
  result_ = Result(code);
  return false;
}

bool Message::ExtractRaw(void* bytes, uint32_t count) {
  if (count > GetBytesLeft()) return Overrun();
  if (count) std::memcpy(bytes, buffer_->GetData() + readPosition_, count);
  readPosition_ += count;
  return true;
}

bool Message::ExtractLittle(uint64_t& value, uint32_t width) {
  uint8_t bytes[8];
  if (!ExtractRaw(bytes, width)) return false;
  value = 0;
  for (uint32_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return true;
}

bool Message::ExtractInt16(int16_t& v) {
  uint16_t u;
  if (!ExtractUInt16(u)) return false;
  v = static_cast<int16_t>(u);
  return true;
}

bool Message::ExtractUInt16(uint16_t& v) {
  uint64_t u;
  if (!ExtractLittle(u, 2)) return false;
  v = static_cast<uint16_t>(u);
  return true;
}

bool Message::ExtractInt32(int32_t& v) {
  uint32_t u;
  if (!ExtractUInt32(u)) return false;
  v = static_cast<int32_t>(u);
  return true;
}

bool Message::ExtractUInt32(uint32_t& v) {
  uint64_t u;
  if (!ExtractLittle(u, 4)) return false;
  v = static_cast<uint32_t>(u);
  return true;
}

bool Message::ExtractInt64(int64_t& v) {
  uint64_t u;
  if (!ExtractLittle(u, 8)) return false;
  v = static_cast<int64_t>(u);
  return true;
}

bool Message::ExtractUInt64(uint64_t& v) { return ExtractLittle(v, 8); }

bool Message::ExtractFloat(float& v) {
  uint32_t bits;
  if (!ExtractUInt32(bits)) return false;
  std::memcpy(&v, &bits, sizeof v);
  return true;
}

bool Message::ExtractBool(bool& v) {
  uint8_t b;
  if (!ExtractUInt8(b)) return false;
  v = b != 0;
  return true;
}

bool Message::ExtractTime(Time& t) {
  int64_t ms;
  if (!ExtractInt64(ms)) return false;
  t.SetValue(ms);
  return true;
}

bool Message::ExtractDateTime(DateTime& t) {
  uint64_t value;
  if (!ExtractUInt64(value)) return false;
  t = DateTime(value);
  return true;
}

bool Message::ExtractResult(Result& r) {
  uint32_t code;
  if (!ExtractUInt32(code)) return false;
  r = Result(code);
  return true;
}

bool Message::ExtractInt32Array(int32_t* values, uint32_t count) {
  return ExtractUInt32Array(reinterpret_cast<uint32_t*>(values), count);
}

bool Message::ExtractUInt32Array(uint32_t* values, uint32_t count) {
  if (count > GetBytesLeft() / 4) return Overrun();
  for (uint32_t i = 0; i < count; ++i) ExtractUInt32(values[i]);
  return true;
}

Message::Peek Message::PeekString(uint32_t& length, const char*& chars) const {
  const uint32_t left = GetBytesLeft();
  if (left < 2) return Peek::kOverrun;
  const uint8_t* p = buffer_->GetData() + readPosition_;
  length = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
  if (length == 0) return Peek::kEmpty;
  if (length > left - 2 || p[2 + length - 1] != 0) return Peek::kOverrun;
  chars = reinterpret_cast<const char*>(p + 2);
  return Peek::kText;
}

bool Message::ExtractString(String& text) {
  uint32_t length = 0;
  const char* chars = nullptr;
  switch (PeekString(length, chars)) {
    case Peek::kOverrun:
      return Overrun();
    case Peek::kEmpty:
      readPosition_ += 2;  // a null text: its length is read, the target kept
      return false;
    case Peek::kText:
      break;
  }
  text = chars;
  readPosition_ += 2 + length;
  return true;
}

bool Message::ExtractString(char* text, uint32_t size) {
  uint32_t length = 0;
  const char* chars = nullptr;
  switch (PeekString(length, chars)) {
    case Peek::kOverrun:
      return Overrun();
    case Peek::kEmpty:
      readPosition_ += 2;
      return false;
    case Peek::kText:
      break;
  }
  const uint32_t n = static_cast<uint32_t>(strnlen(chars, length));
  if (size > 0) {
    const uint32_t kept = n < size ? n : size - 1;
    std::memcpy(text, chars, kept);
    text[kept] = '\0';
  }
  if (n >= size) result_ = Result(kResultStringTruncated);
  readPosition_ += 2 + length;
  return true;
}

bool Message::ExtractText(String& text) {
  const uint32_t at = readPosition_;
  String read;
  if (ExtractString(read)) {
    text = read.GetLength() != 0 ? read : String();
    return true;
  }
  if (readPosition_ == at) return false;
  text = String();
  return true;
}

bool Message::ExtractText(char* text, uint32_t size) {
  const uint32_t at = readPosition_;
  if (ExtractString(text, size)) return true;
  if (readPosition_ == at) return false;
  if (size > 0) text[0] = '\0';
  return true;
}

bool Message::ExtractBuffer(Buffer& bytes) {
  const uint32_t start = readPosition_;
  uint32_t count;
  if (!ExtractUInt32(count)) return false;
  if (count > GetBytesLeft()) {
    readPosition_ = start;
    return Overrun();
  }
  Buffer read(count ? count : 1);
  if (!read.Write(buffer_->GetData() + readPosition_, count, 0)) {
    readPosition_ = start;
    return false;
  }
  bytes = read;
  readPosition_ += count;
  return true;
}

Message* Message::ExtractMessage() {
  const uint32_t start = readPosition_;
  uint32_t length;
  if (!ExtractUInt32(length)) return nullptr;
  if (length > GetBytesLeft()) {
    readPosition_ = start;
    Overrun();
    return nullptr;
  }
  // The new message's buffer is the length and the bytes as they stand.
  Buffer* bytes = new Buffer(kHeaderSize + length);
  if (!bytes->Write(buffer_->GetData() + start, kHeaderSize + length, 0)) {
    delete bytes;
    readPosition_ = start;
    return nullptr;
  }
  readPosition_ += length;
  return new Message(bytes);
}

}  // namespace Kit
