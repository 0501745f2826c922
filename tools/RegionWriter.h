// Writer for regions: the "region" chunk (a wrapper chunk holding the
// region's own symbol list and its header chunk with the sub-chunks) and the
// body of its "entities" sub-chunk (u16 not used, u16 count, then one
// "entity" chunk each).
#pragma once
#include "tools/ObjectivesWriter.h"  // objectives
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/ChunkFileWriter.h"
#include "tools/CinematicCompiler.h"
#include "tools/GameNetWriter.h"
#include "tools/ResourceWriter.h"
#include "tools/ScriptPackageWriter.h"
#include "tools/TuneDataWriter.h"

namespace tools {

struct RegionEntity {
  std::string name;
  std::string className;
  float position[3] = {};
  float rotation[3] = {};  // Euler angles, radians
  uint16_t tag = 0;
  uint16_t value = 0;
  bool markerPlaced = false;
  bool conditional = false;  // born only when asked for
  TuneRecord properties;     // the creature's behaviour parameters
};

// Appends an "entities" body; names go to locals.
void AppendRegionEntities(ResourceWriter& out, const std::vector<RegionEntity>& entities,
                          std::vector<std::string>& locals);

// A script package of the region with its globals record.
struct RegionPackage {
  ScriptPackageDesc package;  // its name is the region's script name
  int32_t value = 0;
  uint16_t shortValue = 0;
  uint16_t counts[4] = {};
  std::vector<uint32_t> words;  // as many as the counts add up to
};

// A cinematic of the region's "cinematc" sub-chunk.
struct RegionCinematic {
  std::string name;
  CinematicSource source;
};

// Appends a "cinematc" body: u16 count, then per cinematic its name and its
// stored form (tools/CinematicCompiler.h); the commands' file symbols go to
// locals. The body must start at a multiple of 4, as a sub-chunk's does.
// False, with the reason, when a cinematic cannot be compiled.
bool AppendRegionCinematics(ResourceWriter& out, const std::vector<RegionCinematic>& cinematics,
                            std::vector<std::string>& locals, std::string* why = nullptr);

struct RegionChunk {
  bool stringTable = false;           // the region uses the string table named like it
  std::string headerSymbols[2];       // file symbols the region keeps
  bool headerFlag = false;
  std::vector<std::string> cellGroups;  // names of the cell groups it uses
  std::vector<RegionPackage> packages;  // none: no "packages" sub-chunk
  std::vector<RegionEntity> entities;   // none: no "entities" sub-chunk
  // The map's objectives: none, no "objectvs" sub-chunk.
  std::vector<ObjectiveName> objectives;
  std::vector<GameNetDesc> gameNets;    // none: no "gamenet" sub-chunk
  // Further sub-chunks, written last as they are: {tag, body} (the
  // cinematics' body comes from AppendRegionCinematics).
  std::vector<std::pair<std::string, std::vector<uint8_t>>> extra;
};

// Appends a "region" chunk body; file symbols go to locals, cell group names
// to the region's own list.
void AppendRegionChunk(ResourceWriter& out, const RegionChunk& region, std::vector<std::string>& locals);
// A whole "region" resource.
ChunkFileResource RegionResource(const std::string& name, const RegionChunk& region);

// The file name of a region's bigfile: the first ".rgn" of the region's
// resolved path replaced by ".cg2" (compressed) or ".bg2".
std::string RegionBigFileName(const std::string& rgnPath, bool compressed);
// A region bigfile: a chunk file holding the given resources (the "region"
// chunk and the chunks it needs, such as its cell groups), in order. False,
// with the reason, when the file cannot be written.
bool WriteRegionBigFile(const std::vector<ChunkFileResource>& resources, std::vector<uint8_t>& out,
                        std::string* why = nullptr);

}  // namespace tools
