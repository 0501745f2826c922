// Lays out the data block of a tune record whose structure holds pointers:
// fields are written little-endian at offsets, and each pointer becomes a
// relocation (slot, target) that the loader turns into the target's address.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/TuneDataWriter.h"

namespace tools {

class TuneBlockBuilder {
 public:
  // Appends `bytes` zero bytes at the next multiple of 4; their offset.
  uint32_t Reserve(uint32_t bytes);
  // Appends the text and its NUL; its offset.
  uint32_t AddString(const std::string& text);
  void PutU32(uint32_t at, uint32_t value);
  void PutI32(uint32_t at, int32_t value) { PutU32(at, static_cast<uint32_t>(value)); }
  void PutF32(uint32_t at, float value);
  // The word at `slot` points at `target` once loaded.
  void PutPointer(uint32_t slot, uint32_t target);
  // The word at `slot` points at a copy of the name; an empty name leaves
  // the slot null.
  void PutName(uint32_t slot, const std::string& name) {
    if (!name.empty()) PutPointer(slot, AddString(name));
  }
  uint32_t Size() const { return static_cast<uint32_t>(record_.data.size()); }
  const TuneRecord& Record() const { return record_; }

 private:
  TuneRecord record_;
};

}  // namespace tools
