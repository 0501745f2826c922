// Save-state streams: behaviours and creatures read their saved state back
// in the order they wrote it. A reader without a buffer answers every read
// with the default the caller passes, so the same restore code serves a
// fresh start and a restore; one shared empty reader exists for the whole
// program. Reads never go past the end of the attached bytes: a read that
// does not fit answers its default.
#pragma once
#include <cstdint>

namespace vrk {

class StateReader {
 public:
  StateReader() = default;
  // A reader over size bytes at data (not owned).
  StateReader(const uint8_t* data, uint32_t size) : cursor_(data), end_(data ? data + size : nullptr) {}

  bool HasSource() const { return cursor_ != nullptr; }
  bool ReadBool(bool def);
  uint8_t ReadByte(uint8_t def);
  int32_t ReadInt(int32_t def);
  float ReadFloat(float def);

  // The shared empty reader.
  static StateReader& Empty();

 private:
  // The next n bytes, or null (nothing moves) when they are not there.
  const uint8_t* Take(uint32_t n);

  const uint8_t* cursor_ = nullptr;
  const uint8_t* end_ = nullptr;
};

class StateWriter;

}  // namespace vrk
