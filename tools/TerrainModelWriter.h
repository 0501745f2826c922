// Writers of the chunk bodies that carry model render data: "terrmodl"
// bodies (a cell group's model or named instance), "modldata" bodies (a
// model set's render data for one model) and "model" bodies (one cooked
// model).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/CellGroupWriter.h"
#include "tools/ChunkFileWriter.h"

namespace tools {

struct TerrainModelBody {
  std::string key;           // the cell group
  int16_t index = 0;         // >= 0: model index; < 0: named record
  std::string instanceName;  // named records only
  std::vector<uint8_t> image;
  std::vector<std::string> textures;
  std::vector<uint8_t> instanceData;  // named records only
  // When set, the image length written instead of the image's size (to
  // build a body that lies).
  int64_t imageLengthOverride = -1;
};

// The body, starting at basePosition; its names are added to names.
std::vector<uint8_t> WriteTerrainModelBody(const TerrainModelBody& body, SymbolNames& names,
                                           uint32_t basePosition = 0);
// The name list chunk followed by the body, as one stream: what a reader of
// the body sees.
std::vector<uint8_t> WriteTerrainModelStream(const TerrainModelBody& body);
ChunkFileResource TerrainModelResource(const std::string& name, const TerrainModelBody& body);

struct ModelDataBody {
  std::string model;
  std::vector<uint8_t> mesh;
  std::vector<std::string> textures;
  int64_t meshLengthOverride = -1;  // as for TerrainModelBody
};
std::vector<uint8_t> WriteModelDataStream(const ModelDataBody& body);
ChunkFileResource ModelDataResource(const std::string& name, const ModelDataBody& body);

// A "model" body: one cooked model.
std::vector<uint8_t> WriteModelStream(const CellGroupModel& model);
ChunkFileResource ModelResource(const std::string& name, const CellGroupModel& model);

}  // namespace tools
