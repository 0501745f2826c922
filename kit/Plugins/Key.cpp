#include "kit/Plugins/Key.h"

#include <cstring>
#include <string>

namespace Kit {

Key::Key(const uint8_t* bytes, uint32_t size) { Assign(bytes, size); }

Key& Key::operator=(const Key& other) {
  if (this != &other) Assign(other.GetData(), other.GetSize());
  return *this;
}

bool Key::Assign(const uint8_t* bytes, uint32_t size) {
  Buffer copy(size ? size : 1);
  if (size && !copy.Write(bytes, size, 0)) return false;
  bytes_ = copy;
  return bytes_.GetSize() == size;
}

bool Key::operator==(const Key& other) const {
  return GetSize() == other.GetSize() && (GetSize() == 0 || std::memcmp(GetData(), other.GetData(), GetSize()) == 0);
}

String Key::ToString() const {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(GetSize() * 2);
  for (uint32_t i = 0; i < GetSize(); ++i) {
    text += kDigits[GetData()[i] >> 4];
    text += kDigits[GetData()[i] & 0xF];
  }
  return String(text.c_str());
}

}  // namespace Kit
