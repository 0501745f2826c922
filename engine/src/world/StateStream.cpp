#include "world/StateStream.h"

#include <cstring>

namespace vrk {

const uint8_t* StateReader::Take(uint32_t n) {
  if (cursor_ == nullptr || static_cast<uint32_t>(end_ - cursor_) < n) return nullptr;
  const uint8_t* p = cursor_;
  cursor_ += n;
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

StateReader& StateReader::Empty() {
  static StateReader empty;
  return empty;
}

}  // namespace vrk
