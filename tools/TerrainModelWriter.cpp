#include "tools/TerrainModelWriter.h"

#include "tools/KeywordWriter.h"
#include "tools/ResourceWriter.h"
#include "tools/SymbolListWriter.h"

namespace tools {
namespace {

// The names are known only once the body is written, and the body's
// alignment depends on the list's length: write it twice.
template <typename Write>
std::vector<uint8_t> NamesThenBody(Write write) {
  std::vector<std::string> names = write(0);
  std::vector<uint8_t> out;
  AppendSymbolList(out, names);
  std::vector<uint8_t> bytes;
  write(static_cast<uint32_t>(out.size()), &bytes);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

std::vector<uint8_t> ModelBody(const CellGroupModel& model, std::vector<std::string>& names, uint32_t base) {
  CellGroupWriter writer(base);
  writer.Model(model);
  names = writer.Names();
  return writer.Out().Take();
}

}  // namespace

std::vector<uint8_t> WriteTerrainModelBody(const TerrainModelBody& body, SymbolNames& names,
                                           uint32_t basePosition) {
  ResourceWriter out(basePosition);
  names.Index("");  // entry 0: the empty name
  out.WriteSymbolIndex(names.Index(body.key));
  out.WriteI16(body.index);
  if (body.index < 0) out.WriteSymbolIndex(names.Index(body.instanceName));
  const int64_t length = body.imageLengthOverride >= 0 ? body.imageLengthOverride : static_cast<int64_t>(body.image.size());
  out.WriteU32(static_cast<uint32_t>(length));
  out.WriteBytes(body.image.data(), body.image.size());
  out.WriteU32(static_cast<uint32_t>(body.textures.size()));
  for (const std::string& texture : body.textures) out.WriteSymbolIndex(names.Index(texture));
  if (body.index < 0) {
    out.WriteU32(static_cast<uint32_t>(body.instanceData.size()));
    out.WriteBytes(body.instanceData.data(), body.instanceData.size());
  }
  return out.Take();
}

std::vector<uint8_t> WriteTerrainModelStream(const TerrainModelBody& body) {
  return NamesThenBody([&](uint32_t base, std::vector<uint8_t>* bytes = nullptr) {
    SymbolNames names;
    std::vector<uint8_t> written = WriteTerrainModelBody(body, names, base);
    if (bytes != nullptr) *bytes = std::move(written);
    return names.Names();
  });
}

ChunkFileResource TerrainModelResource(const std::string& name, const TerrainModelBody& body) {
  ChunkFileResource res;
  res.tag = "terrmodl";
  res.name = name;
  SymbolNames names;
  res.body = WriteTerrainModelBody(body, names);
  res.locals = names.Names();
  return res;
}

namespace {

std::vector<uint8_t> WriteModelDataBody(const ModelDataBody& body, SymbolNames& names, uint32_t basePosition) {
  ResourceWriter out(basePosition);
  names.Index("");
  out.WriteSymbolIndex(names.Index(body.model));
  const int64_t length = body.meshLengthOverride >= 0 ? body.meshLengthOverride : static_cast<int64_t>(body.mesh.size());
  out.WriteU32(static_cast<uint32_t>(length));
  out.WriteBytes(body.mesh.data(), body.mesh.size());
  out.WriteU32(static_cast<uint32_t>(body.textures.size()));
  for (const std::string& texture : body.textures) out.WriteSymbolIndex(names.Index(texture));
  return out.Take();
}

}  // namespace

std::vector<uint8_t> WriteModelDataStream(const ModelDataBody& body) {
  return NamesThenBody([&](uint32_t base, std::vector<uint8_t>* bytes = nullptr) {
    SymbolNames names;
    std::vector<uint8_t> written = WriteModelDataBody(body, names, base);
    if (bytes != nullptr) *bytes = std::move(written);
    return names.Names();
  });
}

ChunkFileResource ModelDataResource(const std::string& name, const ModelDataBody& body) {
  ChunkFileResource res;
  res.tag = "modldata";
  res.name = name;
  SymbolNames names;
  res.body = WriteModelDataBody(body, names, 0);
  res.locals = names.Names();
  return res;
}

std::vector<uint8_t> WriteModelStream(const CellGroupModel& model) {
  return NamesThenBody([&](uint32_t base, std::vector<uint8_t>* bytes = nullptr) {
    std::vector<std::string> names;
    std::vector<uint8_t> written = ModelBody(model, names, base);
    if (bytes != nullptr) *bytes = std::move(written);
    return names;
  });
}

ChunkFileResource ModelResource(const std::string& name, const CellGroupModel& model) {
  ChunkFileResource res;
  res.tag = "model";
  res.name = name;
  res.body = ModelBody(model, res.locals, 0);
  return res;
}

}  // namespace tools
