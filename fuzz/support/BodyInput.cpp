#include "fuzz/support/BodyInput.h"

namespace fuzz {

BodyInput::BodyInput(const uint8_t* data, size_t size) : input_(data, CappedSize(size)) {
  table_.Read(input_, nullptr, /*ownChunk=*/true);
  input_.SetSymbolTable(&table_);
}

BodyInput::~BodyInput() { input_.SetSymbolTable(nullptr); }

NamedInput::NamedInput(const uint8_t* data, size_t size) {
  const size_t n = size > 0 ? (data[0] < size - 1 ? data[0] : size - 1) : 0;
  if (size > 0) name.assign(reinterpret_cast<const char*>(data + 1), n);
  rest = size > 0 ? data + 1 + n : data;
  restSize = size > 0 ? size - 1 - n : 0;
}

}  // namespace fuzz
