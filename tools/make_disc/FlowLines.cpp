// The archive source's game flow, mission and dialog script lines.
#include "ArchiveLines.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tools/DialogScriptWriter.h"
#include "tools/GameFlowWriter.h"
#include "tools/ScriptAssembler.h"

namespace disc {

namespace {

// "KIND:CLASS:VAR,..." into the saved-variables image of a package.
bool ParseSavedVariables(const std::string& text, const tools::ScriptPackageDesc& package,
                         tools::ScriptPersistImageDesc& out, std::string& why) {
  out = tools::ScriptPersistImageDesc();
  out.stamp = static_cast<int32_t>(package.stamp);
  out.classCount = static_cast<uint16_t>(package.classes.size());
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    std::istringstream parts(item);
    std::string kind, cls, var;
    std::getline(parts, kind, ':');
    std::getline(parts, cls, ':');
    std::getline(parts, var, ':');
    int32_t c = 0, v = 0;
    if ((kind != "word" && kind != "byte") || !ParseInt(cls, c) || !ParseInt(var, v) || c < 0 || v < 0) {
      why = "a saved variable is word:CLASS:VAR or byte:CLASS:VAR, not \"" + item + "\"";
      return false;
    }
    out.areas[kind == "word" ? 0 : 2].push_back(
        tools::ScriptPersistAddress(static_cast<uint16_t>(c), 0, static_cast<uint32_t>(v)));
  }
  return true;
}

// The package "PREFIX_NAME" of the assembled SCRIPTS file as a nested package,
// and the rest of its chunks (the groups).
bool ReadFlowScripts(const std::string& file, const std::string& packageName, tools::FlowScriptDesc& script,
                     std::vector<tools::ChunkFileResource>& groups, std::string& why) {
  std::vector<uint8_t> text;
  if (!ReadFile(file, text)) {
    why = "cannot read " + file;
    return false;
  }
  tools::AssembledScripts assembled;
  std::string error;
  if (!tools::AssembleScripts(std::string(text.begin(), text.end()), &assembled, &error)) {
    why = file + ": " + error;
    return false;
  }
  bool found = false;
  for (const tools::ChunkFileResource& chunk : assembled.chunks) {
    if (chunk.tag == "bpackage" && chunk.name == packageName) {
      if (!tools::ScriptPackageFromResource(chunk, script.package, &why)) return false;
      found = true;
    } else {
      groups.push_back(chunk);
    }
  }
  if (!found) why = file + ": no package \"" + packageName + "\"";
  return found;
}

}  // namespace

bool ReadFlowLine(const std::string& word, const std::vector<std::string>& args, const std::string& folder,
                  const std::vector<tools::ChunkFileResource>& extras, FlowLine& out, std::string& why) {
  const bool isFlow = word == "gameflow";
  const std::string& name = args[0];
  const std::string file = args[1].front() == '/' ? args[1] : folder + args[1];
  std::vector<std::string> plain;
  std::string saved;
  std::array<std::vector<std::string>, 3> keys;
  static const char* const kKeyLists[3] = {"nanokeys=", "keycodes=", "logins="};
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool taken = false;
    if (a.rfind("save=", 0) == 0) {
      saved = a.substr(5);
      taken = true;
    }
    for (int k = 0; k < 3 && !taken && !isFlow; ++k) {
      if (a.rfind(kKeyLists[k], 0) != 0) continue;
      std::istringstream in(a.substr(std::strlen(kKeyLists[k])));
      for (std::string key; std::getline(in, key, ',');) keys[k].push_back(key);
      taken = true;
    }
    if (!taken) plain.push_back(a);
  }
  std::vector<tools::ChunkFileResource> groups;
  tools::FlowScriptDesc script;
  if (!ReadFlowScripts(file, (isFlow ? "global_" : "mission_") + name, script, groups, why)) return false;
  if (!ParseSavedVariables(saved, script.package, script.savedVariables, why)) return false;
  tools::ChunkFileResource resource;
  if (isFlow) {
    tools::GameFlowDesc flow;
    flow.name = name;
    flow.script = script;
    char* end = nullptr;
    if (plain.size() < 3) {
      why = "a game flow is NAME SCRIPTS TIMEOUT FRONTENDMAP FRONTEND MISSION ...";
      return false;
    }
    flow.idleTimeout = std::strtof(plain[0].c_str(), &end);
    if (*end != 0 || flow.idleTimeout < 0.0f || (plain[2] != "0" && plain[2] != "1")) {
      why = "a game flow's time-out is a number of seconds and its title flag 0 or 1";
      return false;
    }
    flow.frontEndMap = plain[1] == "-" ? "" : plain[1];
    flow.hasFrontEnd = plain[2] == "1";
    flow.missions.assign(plain.begin() + 3, plain.end());
    resource = tools::GameFlowResource(flow);
    out.bigFile.first = tools::GameFlowBigFileName(name);
  } else {
    tools::MissionDesc mission;
    mission.name = name;
    mission.script = script;
    mission.keys = keys;
    for (const std::string& map : plain) {
      const size_t colon = map.find(':');
      tools::MissionMapDesc desc{map.substr(0, colon), true};
      if (colon != std::string::npos) {
        if (map.substr(colon + 1) != "nosave") {
          why = "a mission's map is MAP or MAP:nosave";
          return false;
        }
        desc.saveOnEntry = false;
      }
      mission.maps.push_back(desc);
    }
    resource = tools::MissionResource(mission);
    out.bigFile.first = tools::MissionBigFileName(name);
  }
  // The dialog scripts first: the package's initialisers look them up.
  out.bigFile.second = tools::FlowBigFile(resource, groups, extras);
  return true;
}

// "dialogscript MISSION NAME FLAGA FLAGB STEP ..." into its resource.
bool ReadDialogScriptLine(const std::vector<std::string>& args, tools::ChunkFileResource& out, std::string& why) {
  tools::DialogScriptDesc script;
  script.name = args[1];
  if ((args[2] != "0" && args[2] != "1") || (args[3] != "0" && args[3] != "1")) {
    why = "a dialog script's flags are 0 or 1";
    return false;
  }
  script.flagA = args[2] == "1" ? 1 : 0;
  script.flagB = args[3] == "1" ? 1 : 0;
  for (size_t i = 4; i < args.size(); ++i) {
    tools::DialogStepDesc step;
    if (!tools::ParseDialogStep(args[i], step, &why)) return false;
    script.steps.push_back(step);
  }
  out = tools::DialogScriptResource(script);
  return true;
}

}  // namespace disc
