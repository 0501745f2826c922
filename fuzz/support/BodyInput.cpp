#include "fuzz/support/BodyInput.h"

namespace fuzz {

BodyInput::BodyInput(const uint8_t* data, size_t size) : input_(data, CappedSize(size)) {
  table_.Read(input_, nullptr, /*ownChunk=*/true);
  input_.SetSymbolTable(&table_);
}

BodyInput::~BodyInput() { input_.SetSymbolTable(nullptr); }

}  // namespace fuzz
