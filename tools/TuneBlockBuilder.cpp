#include "tools/TuneBlockBuilder.h"

#include <cstring>

namespace tools {

uint32_t TuneBlockBuilder::Reserve(uint32_t bytes) {
  while (record_.data.size() % 4 != 0) record_.data.push_back(0);
  const uint32_t at = Size();
  record_.data.resize(record_.data.size() + bytes, 0);
  return at;
}

uint32_t TuneBlockBuilder::AddString(const std::string& text) {
  const uint32_t at = Size();
  record_.data.insert(record_.data.end(), text.begin(), text.end());
  record_.data.push_back(0);
  return at;
}

void TuneBlockBuilder::PutU32(uint32_t at, uint32_t value) {
  for (int b = 0; b < 4; ++b) record_.data.at(at + b) = static_cast<uint8_t>(value >> (8 * b));
}

void TuneBlockBuilder::PutF32(uint32_t at, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  PutU32(at, bits);
}

void TuneBlockBuilder::PutPointer(uint32_t slot, uint32_t target) {
  PutU32(slot, 0);
  record_.relocations.push_back({slot, target});
}

}  // namespace tools
