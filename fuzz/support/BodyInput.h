// The input of a resource-body target: a symbol list chunk (the chunk's
// local names, as the chunk-file loader hands them to a type) followed by
// the body. Both are read from one stream, so the body keeps the alignment
// its writer gave it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"

namespace fuzz {

class BodyInput {
 public:
  BodyInput(const uint8_t* data, size_t size);
  ~BodyInput();
  BodyInput(const BodyInput&) = delete;
  BodyInput& operator=(const BodyInput&) = delete;

  // Positioned at the body, with the list as its symbol table.
  vrk::ResourceInput& Input() { return input_; }

 private:
  vrk::SymbolTable table_;
  vrk::MemoryInputStream input_;
};

// The input of a target whose reader files what it reads by name (and
// finds it, frees it, by that name): one byte n, n bytes of the name (n
// may be 0: the empty name), then the rest for the reader.
struct NamedInput {
  NamedInput(const uint8_t* data, size_t size);
  std::string name;
  const uint8_t* rest = nullptr;
  size_t restSize = 0;
};

// The largest input a target copies into engine memory.
inline constexpr size_t kMaxInput = 1 << 20;
inline uint32_t CappedSize(size_t size) { return static_cast<uint32_t>(size < kMaxInput ? size : kMaxInput); }

}  // namespace fuzz
