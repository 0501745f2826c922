// Reading what the tools' writers made, as the resource loader would: the
// body's local symbols are in scope while it is read. Users link the
// engine's foundation and platform.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/ResourceType.h"
#include "tools/ChunkFileWriter.h"

namespace testsupport {

// read(input) over the bytes with the locals in scope; gives what it gives.
template <class Read>
auto ReadWithLocals(const uint8_t* data, size_t size, const std::vector<std::string>& locals, Read read) {
  vrk::SymbolTable symbols;
  for (const std::string& local : locals) symbols.Add(vrk::Symbol(local.c_str()));
  vrk::MemoryInputStream input(data, static_cast<uint32_t>(size));
  input.SetSymbolTable(&symbols);
  auto made = read(input);
  input.SetSymbolTable(nullptr);
  return made;
}

template <class Read>
auto ReadWithLocals(const std::vector<uint8_t>& body, const std::vector<std::string>& locals, Read read) {
  return ReadWithLocals(body.data(), body.size(), locals, read);
}

// The body read through type under name.
inline vrk::RefObject* ReadThrough(::ResourceType& type, const std::vector<uint8_t>& body,
                                   const std::vector<std::string>& locals, const char* name) {
  return ReadWithLocals(body, locals, [&](vrk::MemoryInputStream& in) { return type.Read(in, vrk::Symbol(name)); });
}

inline vrk::RefObject* ReadThrough(::ResourceType& type, const tools::ChunkFileResource& res) {
  return ReadThrough(type, res.body, res.locals, res.name.c_str());
}

}  // namespace testsupport
