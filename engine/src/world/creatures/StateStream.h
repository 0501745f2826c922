// Save-state streams: behaviours, creatures and regions write their state as
// a flat byte stream and read it back in the same order. Values follow each
// other without padding, little-endian: bool and byte 1 byte, integer and
// float 4 bytes, vector 12 bytes (x, y, z), string a length byte n (0-255)
// then n characters. A block is a 4-byte header (EnterBlock) followed by its
// values; padding exists only where a reader calls Align.
//
// A reader without a buffer answers every read with the default the caller
// passes, so the same restore code serves a fresh start and a restore; one
// shared empty reader exists for the whole program. Saved states come from
// memory cards: no read goes past the attached bytes. The first read that
// does not fit reports the truncated state once, and from then on every read
// answers its default, so a restore never mixes saved values with bytes of a
// value that was cut off. Writers are bounded the same way: a write that
// does not fit is dropped with a report, and nothing later is written.
//
// Blocks nest: the writer's BeginBlock leaves a 4-byte size placeholder
// that EndBlock fills with the bytes written after it; a reader that enters
// a block reads no further than the block's end until it leaves it, and
// leaving moves the cursor to that end whatever was read of it.
#pragma once
#include <cstdint>

namespace vrk {

struct Vector3;
class String;

class StateReader {
 public:
  // Blocks nested deeper than this are refused (the state is cut off there).
  static constexpr int kMaxDepth = 16;

  StateReader() = default;
  // A reader over size bytes at data (not owned); null data is an empty
  // reader.
  StateReader(const uint8_t* data, uint32_t size) { Attach(data, size); }

  // The owner of a saved buffer attaches it and detaches it when done.
  void Attach(const uint8_t* data, uint32_t size);
  void Detach();

  bool HasSource() const { return data_ != nullptr; }
  // Bytes read so far (the cursor's offset from the buffer's start).
  uint32_t GetOffset() const { return offset_; }
  uint32_t GetSize() const { return size_; }
  // Blocks entered and not left.
  int32_t GetDepth() const { return depth_; }
  // True once a read did not fit in the buffer.
  bool Failed() const { return failed_; }

  bool ReadBool(bool def);
  uint8_t ReadByte(uint8_t def);
  int32_t ReadInt(int32_t def);
  float ReadFloat(float def);
  // With a buffer, x, y and z of out are replaced and w is left as it was;
  // without one (or when the value is cut off), out becomes def.
  void ReadVector3(Vector3& out, const Vector3& def);
  // With a buffer, out becomes the stored string; otherwise out = def.
  void ReadString(String& out, const String& def);

  // Copies the next n bytes into out; false (out untouched, the reader
  // failed) when they are not there.
  bool ReadBytes(void* out, uint32_t n);
  // Moves the cursor n bytes on; returns the offset before the move (0
  // without a buffer).
  uint32_t Skip(uint32_t n);
  // Reads a block header (0 without a buffer) and enters the block: reads
  // stop at its end, which a header larger than what is left is cut to.
  int32_t EnterBlock();
  // Moves the cursor to the end of the block entered last.
  void LeaveBlock();
  // Bytes left before the end of the innermost block (or of the buffer).
  uint32_t GetRemaining() const { return Limit() - offset_; }
  // Rounds the cursor up to a multiple of 4.
  void Align();

  // The shared empty reader.
  static StateReader& Empty();

 private:
  // The next n bytes, or null when they are not there (the reader then
  // fails: it reports once and answers defaults from then on).
  const uint8_t* Take(uint32_t n);
  // The end of the innermost block entered, else the buffer's size.
  uint32_t Limit() const { return depth_ > 0 && depth_ <= kMaxDepth ? ends_[depth_ - 1] : size_; }

  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t offset_ = 0;
  int32_t depth_ = 0;
  bool failed_ = false;
  uint32_t ends_[kMaxDepth] = {};
};

class StateWriter {
 public:
  static constexpr int kMaxDepth = StateReader::kMaxDepth;

  StateWriter() = default;
  // A writer into capacity bytes at data (not owned).
  StateWriter(uint8_t* data, uint32_t capacity) : data_(data), capacity_(data ? capacity : 0) {}

  // Bytes written so far.
  uint32_t GetOffset() const { return offset_; }
  // True once a write did not fit (it and every later write were dropped).
  bool Overflowed() const { return overflowed_; }

  void WriteBool(bool b);
  void WriteByte(uint8_t v);
  void WriteInt(int32_t v);
  void WriteFloat(float v);
  void WriteVector3(const Vector3& v);
  // At most 255 characters are stored; a longer string is cut there (with a
  // report) so that the stream stays readable.
  void WriteString(const String& s);
  void WriteBytes(const void* data, uint32_t n);
  // Pads with zero bytes to a multiple of 4.
  void Align();

  // Opens a block: a 4-byte placeholder for its size.
  void BeginBlock();
  // Closes the innermost open block, filling in its size; returns the size
  // (0, and nothing written, without an open block).
  uint32_t EndBlock();
  int32_t GetDepth() const { return depth_; }

 private:
  // Room for n more bytes, or null (reported once).
  uint8_t* Put(uint32_t n);

  uint8_t* data_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t offset_ = 0;
  bool overflowed_ = false;
  int32_t depth_ = 0;
  uint32_t starts_[kMaxDepth] = {};
};

}  // namespace vrk
