// Cell group bodies as a reader sees them: a stream of the chunk's name
// list and the body, of which only part may have arrived, and the reader
// run to its end over it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "tools/CellGroupWriter.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupFile.h"

namespace worldtest {

using Bytes = std::vector<uint8_t>;

inline Bytes Written(const tools::CellGroupBody& body) { return tools::WriteCellGroupStream(body); }

// A source of which only `shown` bytes have arrived.
class TrickleInput : public vrk::ResourceInput {
 public:
  explicit TrickleInput(Bytes bytes)
      : vrk::ResourceInput(static_cast<uint32_t>(bytes.size())), bytes_(std::move(bytes)), shown(bytes_.size()) {}
  int32_t GetBlock(const uint8_t*& start) override {
    start = bytes_.data() + consumed_;
    return static_cast<int32_t>(shown - consumed_);
  }
  void Consume(uint32_t n) override { consumed_ += n; }
  vrk::MemoryBuffer ReadBuffer(uint32_t) override { return vrk::MemoryBuffer(); }
  int32_t GetSourceAvailable() override { return static_cast<int32_t>(shown - consumed_); }

 private:
  Bytes bytes_;
  size_t consumed_ = 0;

 public:
  size_t shown;
};

// The stream a reader sees: the chunk's name list, then the body.
struct Stream {
  // shown: the bytes that have arrived (all by default).
  explicit Stream(const Bytes& bytes, size_t shown = SIZE_MAX) : input(bytes) {
    input.shown = std::min(shown, bytes.size());
    table.Read(input, nullptr, true);
    input.SetSymbolTable(&table);
  }
  ~Stream() { input.SetSymbolTable(nullptr); }
  vrk::SymbolTable table;
  TrickleInput input;
};

// Steps a reader until it finishes (a reader that stalls fails the test).
inline int RunToEnd(vrk::CellGroupChunkReader& reader) {
  int steps = 0;
  while (reader.Step() != vrk::CellGroupChunkReader::kFinished) {
    if (++steps > 100000) {
      ADD_FAILURE() << "the reader never finished";
      break;
    }
  }
  return steps;
}

// The group a stream builds, or null when the reader refuses it.
inline vrk::RefPtr<vrk::CellGroup> Build(const Bytes& bytes, const char* name = "yard") {
  vrk::RefPtr<vrk::CellGroup> group;
  Stream stream(bytes);
  std::unique_ptr<vrk::CellGroupChunkReader> reader(vrk::CellGroupChunkReader::Create(stream.input, vrk::Symbol(name)));
  if (!reader) return group;
  RunToEnd(*reader);
  group = reader->TakeResult();
  return group;
}
inline vrk::RefPtr<vrk::CellGroup> Build(const tools::CellGroupBody& body) { return Build(Written(body)); }

}  // namespace worldtest
