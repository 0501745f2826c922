#include "ui/UIRecord.h"

#include <cstring>

#include "platform/TuneData.h"

UIRecord::UIRecord(const uint8_t* block, uint32_t blockAddress, uint32_t blockSize, uint32_t offset)
    : block_(block), address_(blockAddress), size_(blockSize), offset_(offset) {}

UIRecord UIRecord::Of(const vrk::TuneData* record) {
  if (record == nullptr || record->GetData() == nullptr) return UIRecord();
  return UIRecord(record->GetData(), record->GetDataAddress(), record->GetSize(), 0);
}

bool UIRecord::Word(uint32_t at, uint32_t& out) const {
  if (!IsValid() || at > size_ - offset_ || size_ - offset_ - at < 4) return false;
  std::memcpy(&out, block_ + offset_ + at, 4);
  return true;
}

bool UIRecord::Int(uint32_t at, int32_t& out) const {
  uint32_t word = 0;
  if (!Word(at, word)) return false;
  out = static_cast<int32_t>(word);
  return true;
}

bool UIRecord::Float(uint32_t at, float& out) const {
  uint32_t word = 0;
  if (!Word(at, word)) return false;
  std::memcpy(&out, &word, 4);
  return true;
}

bool UIRecord::Colour(uint32_t at, vrk::Vector4& out) const {
  return Float(at, out.x) && Float(at + 4, out.y) && Float(at + 8, out.z) && Float(at + 12, out.w);
}

bool UIRecord::Target(uint32_t address, uint32_t& offset) const {
  if (address < address_ || address - address_ >= size_) return false;
  offset = address - address_;
  return true;
}

bool UIRecord::String(uint32_t at, const char*& out) const {
  uint32_t address = 0;
  if (!Word(at, address)) return false;
  out = nullptr;
  if (address == 0) return true;
  uint32_t start = 0;
  if (!Target(address, start)) return false;
  const void* end = std::memchr(block_ + start, 0, size_ - start);
  if (end == nullptr) return false;
  out = reinterpret_cast<const char*>(block_ + start);
  return true;
}

bool UIRecord::Array(uint32_t at, uint32_t count, uint32_t elementSize, UIRecord& out) const {
  uint32_t address = 0;
  if (!Word(at, address)) return false;
  out = UIRecord();
  if (address == 0) return count == 0;
  uint32_t start = 0;
  if (!Target(address, start)) return false;
  const uint64_t bytes = static_cast<uint64_t>(count) * elementSize;
  if (bytes > size_ - start) return false;
  out = UIRecord(block_, address_, size_, start);
  return true;
}

UIRecord UIRecord::Element(uint32_t index, uint32_t elementSize) const {
  const uint64_t offset = offset_ + static_cast<uint64_t>(index) * elementSize;
  if (!IsValid() || offset > size_) return UIRecord();
  return UIRecord(block_, address_, size_, static_cast<uint32_t>(offset));
}
