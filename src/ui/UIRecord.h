// A checked view of a record inside a loaded data block (a tune record's
// block, a UI package's records): 32-bit words, floats, and pointers held in
// 32-bit slots, each checked against the block before use. A pointer is
// null or an address inside the block; a C string must end inside it; an
// array must fit in it. Readers of UI records go through this view, so a
// damaged record fails its load with a report instead of reading outside.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

namespace vrk {
class TuneData;
}

class UIRecord {
 public:
  // An empty view (IsValid false).
  UIRecord() = default;
  // The record at offset inside a block of size bytes at block (whose
  // loaded 32-bit address is blockAddress: pointer slots hold addresses).
  UIRecord(const uint8_t* block, uint32_t blockAddress, uint32_t blockSize, uint32_t offset);
  // The whole block of a tune record.
  static UIRecord Of(const vrk::TuneData* record);

  bool IsValid() const { return block_ != nullptr && offset_ <= size_; }
  uint32_t GetOffset() const { return offset_; }
  // Bytes from the record's start to the block's end.
  uint32_t GetRemaining() const { return IsValid() ? size_ - offset_ : 0; }
  const uint8_t* GetData() const { return IsValid() ? block_ + offset_ : nullptr; }

  // False when the field at byte offset at does not lie inside the block.
  bool Word(uint32_t at, uint32_t& out) const;
  bool Int(uint32_t at, int32_t& out) const;
  bool Float(uint32_t at, float& out) const;
  // Four floats from at: red, green, blue, alpha into x, y, z, w.
  bool Colour(uint32_t at, vrk::Vector4& out) const;
  // The C string the slot at points at: true with null for a null pointer;
  // false for a pointer outside the block or a string that runs to its end.
  bool String(uint32_t at, const char*& out) const;
  // The array of count elements of elementSize bytes the slot at points
  // at: out views its first element. A null pointer is accepted only with
  // count 0 (out stays empty). False when it does not fit the block.
  bool Array(uint32_t at, uint32_t count, uint32_t elementSize, UIRecord& out) const;
  // The record elementSize * index bytes further on (no check: the fields
  // read from it are checked).
  UIRecord Element(uint32_t index, uint32_t elementSize) const;

 private:
  bool Target(uint32_t address, uint32_t& offset) const;

  const uint8_t* block_ = nullptr;
  uint32_t address_ = 0;
  uint32_t size_ = 0;
  uint32_t offset_ = 0;
};
