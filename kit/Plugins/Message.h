// The kit's serialisation buffer. A message is one byte buffer: a 4-byte
// little-endian header holding the number of bytes after it, then values in
// little-endian order at their natural widths, with no tags and no fill.
// Writers append and keep the header current; readers advance a read
// position that starts after the header.
//
// Reads are checked: a read that would pass the end answers false, records
// kErrMessageOverrun in the message's result and leaves both the target and
// the read position unchanged. Counts and lengths read from the message are
// checked against the bytes left before anything is reserved for them.
#pragma once
#include <cstdint>

#include "kit/Core/Buffer.h"
#include "kit/Core/MemoryManager.h"
#include "kit/Core/MessageReader.h"
#include "kit/Core/Result.h"
#include "kit/Core/String.h"
#include "kit/Core/SystemError.h"
#include "kit/Core/Time.h"
#include "kit/Plugins/StationURL.h"

namespace Kit {

class EndPoint;

// A message is also the reader through which a protocol reads a reply's
// payload: ReadBytes is ExtractRaw, so a short read fails like any other.
class Message : public RootObject, public MessageReader {
 public:
  static constexpr uint32_t kHeaderSize = 4;
  static constexpr uint32_t kInitialCapacity = 1024;
  // The longest text a kit string carries: its 16-bit length counts the
  // NUL, so 65,534 characters make the largest length, 0xFFFF; longer texts
  // are refused rather than wrapped.
  static constexpr uint32_t kMaxStringLength = 65534;

  // An empty outgoing message: the header (0) and nothing else.
  Message();
  // An incoming message over a received buffer, which the message takes
  // over (null: an empty buffer); reads start after the header.
  explicit Message(Buffer* received);
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;
  ~Message() override;

  Buffer* GetBuffer() { return buffer_; }
  const Buffer* GetBuffer() const { return buffer_; }
  // The length the header declares (0 when the buffer has no header).
  uint32_t GetDeclaredLength() const;
  // The bytes after the header.
  uint32_t GetPayloadSize() const;
  static uint32_t GetHeaderSize() { return kHeaderSize; }
  // True when the header equals the number of bytes after it.
  bool IsComplete() const;
  // Back to an empty outgoing message.
  void Reset();
  // Read position to the start of the payload, result to success.
  void Rewind();
  uint32_t GetReadPosition() const { return readPosition_; }
  // Restores a saved read position (at most the end of the buffer).
  void SetReadPosition(uint32_t position);
  uint32_t GetBytesLeft() const override;
  const Result& GetResult() const { return result_; }
  // Refuses a read that the message's bytes cannot satisfy (a count of
  // more elements than could follow it, or than the reader takes): records
  // code as the message's result and answers false.
  bool RefuseRead(uint32_t code = kErrMessageOverrun);

  // Writers: false only when the buffer cannot grow (or, for strings, the
  // text is too long); nothing is written then.
  bool AddInt8(int8_t v) { return AddRaw(&v, 1); }
  bool AddUInt8(uint8_t v) { return AddRaw(&v, 1); }
  bool AddInt16(int16_t v) { return AddLittle(static_cast<uint16_t>(v), 2); }
  bool AddUInt16(uint16_t v) { return AddLittle(v, 2); }
  bool AddInt32(int32_t v) { return AddLittle(static_cast<uint32_t>(v), 4); }
  bool AddUInt32(uint32_t v) { return AddLittle(v, 4); }
  bool AddInt64(int64_t v) { return AddLittle(static_cast<uint64_t>(v), 8); }
  bool AddUInt64(uint64_t v) { return AddLittle(v, 8); }
  bool AddFloat(float v);
  // One byte, 1 or 0.
  bool AddBool(bool v) { return AddUInt8(v ? 1 : 0); }
  bool AddTime(const Time& t) { return AddInt64(t.GetValue()); }
  bool AddDateTime(const DateTime& t) { return AddUInt64(t.GetValue()); }
  bool AddResult(const Result& r) { return AddUInt32(r.GetCode()); }
  // count values as they are, with no count written.
  bool AddInt8Array(const int8_t* values, uint32_t count) { return AddRaw(values, count); }
  bool AddUInt8Array(const uint8_t* values, uint32_t count) { return AddRaw(values, count); }
  bool AddInt32Array(const int32_t* values, uint32_t count);
  bool AddUInt32Array(const uint32_t* values, uint32_t count);
  // A kit string: 16-bit length counting the NUL, the characters, the NUL;
  // a null text is a lone 16-bit 0. A non-zero maxLength cuts the text to
  // that many characters. A text longer than kMaxStringLength is refused.
  bool AddString(const char* text, uint32_t maxLength = 0);
  bool AddString(const String& text, uint32_t maxLength = 0);
  // A session text (a station's identification and connection data, a
  // session's description): the empty text, null or not, in its one form,
  // the lone length 0 of a text without storage; any other as AddString.
  bool AddText(const char* text);
  bool AddText(const String& text) { return AddText(text.CStr()); }
  // A 32-bit length, then the bytes (how a service protocol carries one).
  bool AddBuffer(const Buffer& bytes);
  // Another message's whole buffer, header included.
  bool AddBuffer(const Message& other);
  // Another message's payload.
  bool AddMessage(const Message& other);

  bool ExtractInt8(int8_t& v) { return ExtractRaw(&v, 1); }
  bool ExtractUInt8(uint8_t& v) { return ExtractRaw(&v, 1); }
  bool ExtractInt16(int16_t& v);
  bool ExtractUInt16(uint16_t& v);
  bool ExtractInt32(int32_t& v);
  bool ExtractUInt32(uint32_t& v);
  bool ExtractInt64(int64_t& v);
  bool ExtractUInt64(uint64_t& v);
  bool ExtractFloat(float& v);
  // Any non-zero byte is true.
  bool ExtractBool(bool& v);
  bool ExtractTime(Time& t);
  bool ExtractDateTime(DateTime& t);
  bool ExtractResult(Result& r);
  bool ExtractInt8Array(int8_t* values, uint32_t count) { return ExtractRaw(values, count); }
  bool ExtractUInt8Array(uint8_t* values, uint32_t count) { return ExtractRaw(values, count); }
  bool ReadBytes(void* out, uint32_t count) override { return ExtractRaw(out, count); }
  bool ExtractInt32Array(int32_t* values, uint32_t count);
  bool ExtractUInt32Array(uint32_t* values, uint32_t count);
  // A kit string. A length of 0 (a null text) reads past the length and
  // answers false with the target unchanged, so that the fields after it
  // still read (a caller tells it from a failed read by the read position,
  // which moved).
  // A string whose last byte is not NUL is refused like a read past the end.
  bool ExtractString(String& text);
  // The same into a fixed buffer of size bytes: a longer text is cut to
  // size - 1 characters and kResultStringTruncated recorded.
  bool ExtractString(char* text, uint32_t size);
  // A session text: the lone length 0 and the length 1 of a lone NUL both
  // read as the empty text (so that a text emptied on one side empties on
  // the other); false only when the read fails, the target unchanged then.
  bool ExtractText(String& text);
  bool ExtractText(char* text, uint32_t size);
  bool ExtractBuffer(Buffer& bytes);
  // A 32-bit length and that many bytes, as a new message (null on failure).
  Message* ExtractMessage();

  // What the receiving side notes on a message.
  const Time& GetReceptionTime() const { return receptionTime_; }
  void SetReceptionTime(const Time& t) { receptionTime_ = t; }
  uint32_t GetSourceStation() const { return sourceStation_; }
  void SetSourceStation(uint32_t handle) { sourceStation_ = handle; }
  // The end point the message came through; null for local messages.
  EndPoint* GetSourceEndPoint() const { return sourceEndPoint_; }
  void SetSourceEndPoint(EndPoint* endPoint) { sourceEndPoint_ = endPoint; }
  const StationURL& GetSourceURL() const { return sourceURL_; }
  void SetSourceURL(const StationURL& url) { sourceURL_ = url; }

 private:
  bool AddRaw(const void* bytes, uint32_t count);
  bool AddLittle(uint64_t value, uint32_t width);
  bool ExtractRaw(void* bytes, uint32_t count);
  bool ExtractLittle(uint64_t& value, uint32_t width);
  enum class Peek { kOverrun, kEmpty, kText };
  // The kit string at the read position, checked (length counts the NUL);
  // the read position is not moved.
  Peek PeekString(uint32_t& length, const char*& chars) const;
  bool Overrun();
  void UpdateHeader();

  Buffer* buffer_;
  uint32_t readPosition_ = kHeaderSize;
  Result result_{Result::kSuccess};
  Time receptionTime_;
  uint32_t sourceStation_ = 0;
  EndPoint* sourceEndPoint_ = nullptr;
  StationURL sourceURL_{""};
};

}  // namespace Kit
