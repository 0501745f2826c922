#include "app/ProgramOptions.h"

#include <cctype>
#include <cstring>
#include <string>

namespace program {
namespace {

// What the engine and the game read from the option store (the command line
// first, then "game.ini"), and the words the loader program passes.
constexpr ProgramOption kOptions[] = {
    // Start-up.
    {"cd", "on a host boot, take the IOP modules and the data from the disc"},
    {"cddata", "the same as -cd"},
    {"ini", "the settings file under the base path (default game.ini)"},
    {"writelogfile", "1: write the log file"},
    {"logfile", "the log file's name (default vx2log.txt)"},
    {"locale", "the locale (default the console's language)"},
    {"localeset", "the locales the data holds, separated by '/'"},
    {"archiveps2/cd", "the game archive on a disc boot"},
    {"archiveps2/host", "the game archive on a host boot"},
    {"loadoverridefile", "1: read the resource override list"},
    {"c", "1: load compressed bigfiles (.cg2)"},
    {"usecompressedbigfiles", "the same as c"},
    {"startscreennum", "how many start screens to show"},
    {"startscreenN", "start screen N's bigfile (from 0)"},
    {"noplayer", "1: no player data (weapon lists)"},
    {"closedbeta", "1: the closed beta's save folder and product code"},
    {"lanpressdemo", "1: the LAN press demo"},
    // Playing.
    {"level", "the level to play (also the first word that is no option)"},
    {"streamcells", "1: load the level's cells from their own bigfiles"},
    {"playbackfile", "replay the controller input of this file"},
    {"movie", "play this movie at the first frame"},
    {"b", "1: shut down after start-up"},
    {"lan", "1 (default): LAN play"},
    {"noplanner", "1: no path planning (regions load no plan data)"},
    // Engine settings.
    {"garbagetime", "the garbage collector's time budget"},
    {"timershowtype", "what the frame timers show"},
    {"maxaudiostreams", "how many sound streams may play at once"},
    {"disablestrstreams", "1: no streamed sounds"},
    {"disablesoundeffects", "1: no sound effects"},
    {"common/win/camflythrough/xpos", "the fly-through camera's saved position and angles (and ypos, zpos, xrot, yrot, zrot)"},
    {"common/win/camflythrough/ypos", nullptr},
    {"common/win/camflythrough/zpos", nullptr},
    {"common/win/camflythrough/xrot", nullptr},
    {"common/win/camflythrough/yrot", nullptr},
    {"common/win/camflythrough/zrot", nullptr},
    // From the loader program.
    {"fromloader", "started by the loader program"},
    {"loadgame", "the loader's saved game to load"},
    {"profile", "the loader's profile"},
    {"game", "the loader's game slot"},
    {"profiletime", "the loader's profile time"},
    {"options", "the loader's options"},
    {"joinsession", "the session to join"},
    {"joinuser", "the user to join"},
};

// "startscreenN": the numbered option names match any decimal number.
bool Matches(const char* pattern, const std::string& name) {
  const size_t n = std::strlen(pattern);
  if (n > 0 && pattern[n - 1] == 'N') {
    if (name.size() < n || name.compare(0, n - 1, pattern, n - 1) != 0) return false;
    for (size_t i = n - 1; i < name.size(); ++i)
      if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
  }
  return name == pattern;
}

}  // namespace

std::span<const ProgramOption> ProgramOptions() { return kOptions; }

bool IsProgramOption(const char* word) {
  if (word == nullptr || word[0] != '-') return false;
  std::string name;
  for (const char* p = word + 1; *p != 0 && *p != '=' && *p != ' ' && *p != '\t'; ++p)
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  if (name.empty()) return false;
  for (const ProgramOption& option : kOptions)
    if (Matches(option.name, name)) return true;
  return false;
}

const char* ProgramOptionsHelp() {
  static const std::string text = [] {
    std::string t = "Program options (name=value, or -name for 1), also read from \"game.ini\":\n";
    for (const ProgramOption& option : kOptions) {
      if (option.help == nullptr) continue;
      std::string left = std::string("  ") + option.name;
      if (left.size() < 24) left.resize(24, ' ');
      t += left + " " + option.help + "\n";
    }
    return t;
  }();
  return text.c_str();
}

}  // namespace program
