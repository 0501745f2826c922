// The writer of "bpackage" chunk bodies (script packages): uint16 version,
// uint32 layout stamp, uint16 import count and the imports' names, uint16
// class count and the classes' names. Names are uint16 indexes into the
// chunk's local list, which the writer builds alongside the body.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ChunkFileWriter.h"

namespace tools {

struct ScriptPackageDesc {
  std::string name;  // the chunk's name (the body does not hold it)
  uint32_t stamp = 0;
  std::vector<std::string> imports;
  std::vector<std::string> classes;
  uint16_t version = 8;
};

class ResourceWriter;

// Appends a package body to out; names go to locals.
void AppendScriptPackageBody(ResourceWriter& out, const ScriptPackageDesc& package, std::vector<std::string>& locals);

// The body and local list of a package; the resource is ready for
// ChunkFileWriter::AddResource (tag "bpackage").
ChunkFileResource WriteScriptPackage(const ScriptPackageDesc& package);

// Index of name in locals, appending it when new.
uint16_t LocalIndex(std::vector<std::string>& locals, const std::string& name);

}  // namespace tools
