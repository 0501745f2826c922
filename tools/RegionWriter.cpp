#include "tools/RegionWriter.h"

#include "tools/SymbolListWriter.h"

namespace tools {

void AppendRegionEntities(ResourceWriter& out, const std::vector<RegionEntity>& entities,
                          std::vector<std::string>& locals) {
  out.WriteU16(0);
  out.WriteU16(static_cast<uint16_t>(entities.size()));
  for (const RegionEntity& e : entities) {
    EntityPlacementRecord record;
    record.firstName = e.name;
    record.secondName = e.className;
    for (int i = 0; i < 3; ++i) {
      record.first[i] = e.position[i];
      record.second[i] = e.rotation[i];
    }
    record.valueA = e.tag;
    record.valueB = e.value;
    record.flagA = e.markerPlaced;
    record.flagB = e.conditional;
    record.tune = e.properties;
    AppendEntityPlacement(out, record, locals);
  }
}

bool AppendRegionCinematics(ResourceWriter& out, const std::vector<RegionCinematic>& cinematics,
                            std::vector<std::string>& locals, std::string* why) {
  if (cinematics.size() > 0x7FFF) {
    if (why != nullptr) *why = "more than 32767 cinematics";
    return false;
  }
  out.WriteU16(static_cast<uint16_t>(cinematics.size()));
  CinematicCompiler compiler;
  compiler.SetSymbols(locals);
  for (const RegionCinematic& cinematic : cinematics) {
    const bool named = cinematic.name.find('\0') == std::string::npos && cinematic.name.size() <= 1023;
    if (named) out.WriteString(cinematic.name);
    if (!named || !compiler.Write(out, cinematic.source)) {
      if (why != nullptr) *why = "cinematic " + cinematic.name + ": " + (named ? compiler.Error() : "not a name");
      return false;
    }
  }
  locals = compiler.Symbols();
  return true;
}

void AppendRegionChunk(ResourceWriter& out, const RegionChunk& region, std::vector<std::string>& locals) {
  out.BeginChunk("region");
  // The region's own list, at a multiple of 4 as the list's padding expects.
  out.Align(4);
  std::vector<uint8_t> list;
  AppendSymbolList(list, region.cellGroups);
  out.WriteBytes(list.data(), list.size());
  out.BeginChunk("header");
  out.WriteU8(region.stringTable ? 1 : 0);
  out.WriteSymbolIndex(Local(locals, region.headerSymbols[0]));
  out.WriteSymbolIndex(Local(locals, region.headerSymbols[1]));
  out.WriteU8(region.headerFlag ? 1 : 0);
  if (!region.packages.empty()) {
    out.BeginChunk("packages");
    out.WriteU16(static_cast<uint16_t>(region.packages.size()));
    for (const RegionPackage& p : region.packages) {
      out.BeginChunk("bpackage");
      AppendScriptPackageBody(out, p.package, locals);
      out.WriteI32(p.value);
      out.WriteU16(p.shortValue);
      for (uint16_t count : p.counts) out.WriteU16(count);
      for (uint32_t word : p.words) out.WriteU32(word);
      out.EndChunk();
    }
    out.EndChunk();
  }
  if (!region.entities.empty()) {
    out.BeginChunk("entities");
    AppendRegionEntities(out, region.entities, locals);
    out.EndChunk();
  }
  if (!region.cellGroups.empty()) {
    out.BeginChunk("cellgrup");
    out.WriteU16(static_cast<uint16_t>(region.cellGroups.size()));
    for (size_t i = 0; i < region.cellGroups.size(); ++i) out.WriteU16(static_cast<uint16_t>(i));
    out.EndChunk();
  }
  if (!region.objectives.empty()) {
    const std::vector<uint8_t> objectives = ObjectivesChunkBody(region.objectives, locals);
    out.BeginChunk("objectvs");
    out.WriteBytes(objectives.data(), objectives.size());
    out.EndChunk();
  }
  if (!region.gameNets.empty()) {
    out.BeginChunk("gamenet");
    AppendGameNets(out, region.gameNets, locals);
    out.EndChunk();
  }
  for (const auto& [tag, body] : region.extra) {
    out.BeginChunk(tag.c_str());
    out.WriteBytes(body.data(), body.size());
    out.EndChunk();
  }
  out.EndChunk();
  out.EndChunk();
}

ChunkFileResource RegionResource(const std::string& name, const RegionChunk& region) {
  ChunkFileResource res;
  res.tag = "region";
  res.name = name;
  ResourceWriter body;
  AppendRegionChunk(body, region, res.locals);
  res.body = body.Take();
  return res;
}

std::string RegionBigFileName(const std::string& rgnPath, bool compressed) {
  std::string name = rgnPath;
  const size_t at = name.find(".rgn");
  if (at != std::string::npos) name.replace(at, 4, compressed ? ".cg2" : ".bg2");
  return name;
}

bool WriteRegionBigFile(const std::vector<ChunkFileResource>& resources, std::vector<uint8_t>& out, std::string* why) {
  ChunkFileWriter file;
  for (const ChunkFileResource& resource : resources) file.AddResource(resource);
  return file.Write(out, why);
}

}  // namespace tools
