#include "tools/ScriptPackageWriter.h"

#include <algorithm>

#include "tools/ResourceWriter.h"

namespace tools {

uint16_t LocalIndex(std::vector<std::string>& locals, const std::string& name) {
  auto it = std::find(locals.begin(), locals.end(), name);
  if (it != locals.end()) return static_cast<uint16_t>(it - locals.begin());
  locals.push_back(name);
  return static_cast<uint16_t>(locals.size() - 1);
}

void AppendScriptPackageBody(ResourceWriter& out, const ScriptPackageDesc& package, std::vector<std::string>& locals) {
  out.WriteU16(package.version);
  out.WriteU32(package.stamp);
  out.WriteU16(static_cast<uint16_t>(package.imports.size()));
  for (const std::string& name : package.imports) out.WriteSymbolIndex(LocalIndex(locals, name));
  out.WriteU16(static_cast<uint16_t>(package.classes.size()));
  for (const std::string& name : package.classes) out.WriteSymbolIndex(LocalIndex(locals, name));
}

ChunkFileResource WriteScriptPackage(const ScriptPackageDesc& package) {
  ChunkFileResource out;
  out.tag = "bpackage";
  out.name = package.name;
  ResourceWriter w;
  AppendScriptPackageBody(w, package, out.locals);
  out.body = w.Take();
  return out;
}

}  // namespace tools
