#include "app/LoaderRelaunch.h"

#include <cstring>

#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "foundation/Symbol.h"
#include "platform/FileSystemPath.h"
#include "platform/PS2System.h"

const char* const kLoaderExcludedOptions[kLoaderExcludedOptionCount] = {
    "game.gfl", "-loadgame", "-profile", "-game", "-profiletime",
    "-fromloader", "-options", "-lan", "-JoinSession", "-JoinUser",
};

namespace {

constexpr const char* kHostLoaderName = "bootstrap.elf";

}  // namespace

bool IsRunningFromDisc() {
  const PS2System* system = GetPS2System();
  return system != nullptr && system->BootedFromDisc();
}

const char* GetLoaderProductCode() {
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  const bool closedBeta = options != nullptr && options->GetInt(vrk::Symbol("closedbeta"), 0) != 0;
  return closedBeta ? "slus_469.52" : "slus_482.60";
}

vrk::String MakeLoaderPath(const char* name) {
  if (IsRunningFromDisc()) {
    vrk::String path = BuildDevicePath("cdrom0:", name, true, true);
    path.ReplaceChar('/', '\\');
    return path;
  }
  // The folder of the program path: after the device's ':' up to and
  // including the last separator. A path without a folder gives none (not
  // the program's own file name).
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  const vrk::String program = options != nullptr ? options->GetProgramName() : vrk::String();
  const int32_t colon = program.Find(":");
  const uint32_t start = colon >= 0 ? static_cast<uint32_t>(colon) + 1 : 0;
  const int32_t lastSeparator = program.FindLastOf("\\/");
  vrk::String path("host0:");
  if (lastSeparator >= static_cast<int32_t>(start)) {
    path += vrk::String::SubString(program, start, static_cast<uint32_t>(lastSeparator) + 1 - start).CStr();
  }
  path += name;
  return path;
}

void FilterForwardedArgs(vrk::Array<vrk::String>& out, int count, const char* const* excluded) {
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  if (options == nullptr) return;
  const vrk::Array<vrk::String>& words = options->GetWords();
  for (int i = 0; i < words.GetCount(); ++i) {
    const char* word = words[i].CStr();
    const char* eq = std::strchr(word, '=');
    const size_t nameLength = eq != nullptr ? static_cast<size_t>(eq - word) : std::strlen(word);
    bool drop = false;
    for (int e = 0; e < count && !drop; ++e) {
      drop = std::strlen(excluded[e]) == nameLength && std::strncmp(word, excluded[e], nameLength) == 0;
    }
    if (!drop) out.Add(words[i]);
  }
}

void RelaunchLoaderProgram() {
  PS2System* system = GetPS2System();
  if (system == nullptr) {
    vrk::ReportError("RelaunchLoaderProgram: no console system to run the loader\n");
    return;
  }
  const char* name = IsRunningFromDisc() ? GetLoaderProductCode() : kHostLoaderName;
  vrk::Array<vrk::String> commandLine(PS2System::kCategory);
  commandLine.Add(MakeLoaderPath(name));
  commandLine.Add(vrk::String("-fromgame=1"));
  FilterForwardedArgs(commandLine, kLoaderExcludedOptionCount, kLoaderExcludedOptions);
  system->RequestExec(commandLine);
}
