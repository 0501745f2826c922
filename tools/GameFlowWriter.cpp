#include "tools/GameFlowWriter.h"

#include <cstring>

namespace tools {

namespace {

void WriteNames(ResourceWriter& out, const std::vector<std::string>& names, std::vector<std::string>& locals) {
  out.WriteI32(static_cast<int32_t>(names.size()));
  for (const std::string& name : names) out.WriteSymbolIndex(LocalIndex(locals, name));
}

void AppendScript(ResourceWriter& out, const FlowScriptDesc& script, std::vector<std::string>& locals) {
  out.BeginChunk("bpackage", 8);
  AppendScriptPackageBody(out, script.package, locals);
  out.EndChunk();
  out.BeginChunk("savevars", 1);
  const std::vector<uint8_t> image = WriteScriptPersistImage(script.savedVariables);
  out.Align(4);
  out.WriteBytes(image.data(), image.size());
  out.EndChunk();
}

ChunkFileResource Resource(const char* tag, const std::string& name) {
  ChunkFileResource res;
  res.tag = tag;
  res.name = name;
  // The empty name comes first: index 0 stands for none.
  res.locals.push_back("");
  return res;
}

// A little-endian reader over a package body, aligned as the resource input
// aligns it.
struct BodyReader {
  const std::vector<uint8_t>& bytes;
  size_t at = 0;
  bool ok = true;
  uint32_t Read(size_t n) {
    at = (at + n - 1) / n * n;
    if (at + n > bytes.size()) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    at += n;
    return v;
  }
};

}  // namespace

void AppendGameFlowBody(ResourceWriter& out, const GameFlowDesc& flow, std::vector<std::string>& locals) {
  out.WriteFloat(flow.idleTimeout);
  out.WriteSymbolIndex(LocalIndex(locals, flow.frontEndMap));
  out.WriteU8(flow.hasFrontEnd ? 1 : 0);
  WriteNames(out, flow.missions, locals);
  AppendScript(out, flow.script, locals);
}

void AppendMissionBody(ResourceWriter& out, const MissionDesc& mission, std::vector<std::string>& locals) {
  out.WriteI32(static_cast<int32_t>(mission.maps.size()));
  for (const MissionMapDesc& map : mission.maps) {
    out.WriteSymbolIndex(LocalIndex(locals, map.name));
    out.WriteU8(map.saveOnEntry ? 1 : 0);
  }
  for (const std::vector<std::string>& list : mission.keys) WriteNames(out, list, locals);
  AppendScript(out, mission.script, locals);
}

ChunkFileResource GameFlowResource(const GameFlowDesc& flow) {
  ChunkFileResource res = Resource("gameflow", flow.name);
  ResourceWriter body;
  AppendGameFlowBody(body, flow, res.locals);
  res.body = body.Take();
  return res;
}

ChunkFileResource MissionResource(const MissionDesc& mission) {
  ChunkFileResource res = Resource("mission", mission.name);
  ResourceWriter body;
  AppendMissionBody(body, mission, res.locals);
  res.body = body.Take();
  return res;
}

bool ScriptPackageFromResource(const ChunkFileResource& resource, ScriptPackageDesc& out, std::string* why) {
  out = ScriptPackageDesc();
  out.name = resource.name;
  BodyReader in{resource.body};
  out.version = static_cast<uint16_t>(in.Read(2));
  out.stamp = in.Read(4);
  for (std::vector<std::string>* list : {&out.imports, &out.classes}) {
    const uint32_t count = in.Read(2);
    for (uint32_t i = 0; i < count && in.ok; ++i) {
      const uint32_t index = in.Read(2);
      if (index >= resource.locals.size()) in.ok = false;
      if (in.ok) list->push_back(resource.locals[index]);
    }
  }
  if (!in.ok && why != nullptr) *why = "package \"" + resource.name + "\" is damaged";
  return in.ok;
}

std::vector<uint8_t> FlowBigFile(const ChunkFileResource& resource, const std::vector<ChunkFileResource>& groups,
                                 const std::vector<ChunkFileResource>& leading) {
  ChunkFileWriter file;
  for (const ChunkFileResource& first : leading) file.AddResource(first);
  file.AddResource(resource);
  for (const ChunkFileResource& group : groups) file.AddResource(group);
  std::vector<uint8_t> bytes;
  file.Write(bytes);
  return bytes;
}

}  // namespace tools
