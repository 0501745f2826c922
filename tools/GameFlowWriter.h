// Writer of the game flow and mission resources ("gameflow", "mission") and
// of the named bigfiles that carry them ("<name>_gfl", "<name>_msn").
//
//   gameflow body: float idleTimeout, u16 frontEndMap (local), u8
//     hasFrontEnd, i32 mission count, count x u16 mission name
//   mission body: i32 map count, per map {u16 name, u8 saveOnEntry}, three
//     key lists (nanokeys, keycodes, logins), each i32 count and u16 names
//   then, in both, the chunk "bpackage" (version 8) holding the state
//   script's package body and the chunk "savevars" holding the persistent-
//   data image of its saved variables. Values are aligned to their size;
//   names are indexes into the chunk's local list.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ChunkFileWriter.h"
#include "tools/ResourceWriter.h"
#include "tools/ScriptPackageWriter.h"
#include "tools/ScriptPersistWriter.h"

namespace tools {

struct FlowScriptDesc {
  ScriptPackageDesc package;  // its name: "global_" or "mission_" + the flow's
  ScriptPersistImageDesc savedVariables;
};

struct GameFlowDesc {
  std::string name;
  float idleTimeout = 0.0f;
  std::string frontEndMap;
  bool hasFrontEnd = false;
  std::vector<std::string> missions;
  FlowScriptDesc script;
};

struct MissionMapDesc {
  std::string name;
  bool saveOnEntry = true;
};

struct MissionDesc {
  std::string name;
  std::vector<MissionMapDesc> maps;
  std::array<std::vector<std::string>, 3> keys;
  FlowScriptDesc script;
};

// The bodies, for fixtures that damage them on purpose; names join locals.
void AppendGameFlowBody(ResourceWriter& out, const GameFlowDesc& flow, std::vector<std::string>& locals);
void AppendMissionBody(ResourceWriter& out, const MissionDesc& mission, std::vector<std::string>& locals);

ChunkFileResource GameFlowResource(const GameFlowDesc& flow);
ChunkFileResource MissionResource(const MissionDesc& mission);

// The bigfile names the game looks the resources up by.
inline std::string GameFlowBigFileName(const std::string& name) { return name + "_gfl"; }
inline std::string MissionBigFileName(const std::string& name) { return name + "_msn"; }

// The package of an assembled "bpackage" resource, so that it can be nested
// in a game flow or mission; false with the reason for a damaged one.
bool ScriptPackageFromResource(const ChunkFileResource& resource, ScriptPackageDesc& out, std::string* why);

// A game flow or mission's bigfile: the leading resources (those its state
// script names, read before it), the resource, then the script groups of
// its package (the classes of its state script).
std::vector<uint8_t> FlowBigFile(const ChunkFileResource& resource, const std::vector<ChunkFileResource>& groups,
                                 const std::vector<ChunkFileResource>& leading = {});

}  // namespace tools
