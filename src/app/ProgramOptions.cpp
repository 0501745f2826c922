#include "app/ProgramOptions.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"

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
    {"hud/disable", "1: campaign plays without its HUD"},
    {"loadnotify", "1: a notice while a saved game loads"},
    {"harbordemo", "1: the harbour demo's script switch"},
    {"norubble", "1: no rubble (every piece of debris goes at once)"},
    // Engine settings.
    {"garbagetime", "the garbage collector's time budget"},
    {"timershowtype", "what the frame timers show"},
    {"maxaudiostreams", "how many sound streams may play at once"},
    {"disablestrstreams", "1: no streamed sounds"},
    {"disablesoundeffects", "1: no sound effects"},
    {"vrk/sys/usepumice", "1: the Pumice sound modules in place of LIBSD"},
    {"volume", "the volume before the base path (set from the program path)"},
    {"basepath", "the folder of the game's data (set to /proj/vx2/)"},
    {"gogame_dir", "the root of the game tree (set to /proj/)"},
    // Networking.
    {"netport", "the UDP port of the network (default 4659)"},
    {"lanhost", "1: the LAN front end hosts a match at once with the net/create settings"},
    {"lancapture", "N: in a LAN match the station's network statistics are captured for N seconds"},
    {"lancaptureround", "N: the capture waits for round N (from 0)"},
    {"lanleave", "N: a LAN match is left after N seconds in it"},
    {"lannextmap", "N: the LAN host ends each round after N seconds on its map"},
    {"lanmute", "NAME: in a LAN match the voice of the participant NAME is muted"},
    {"lanrespawn", "N: in a LAN match the death/pause screen continues after N seconds"},
    {"net/uselandatarates", "1: a LAN match uses the LAN data rates"},
    {"netserverhostname", "the host name of the online service"},
    {"netvoiceminfps", "voice packets a second (default 5)"},
    {"netvoiceprebufferpackets", "voice packets buffered before playing (default 3)"},
    {"skipagreement", "1: online play skips the licence agreement"},
    {"forcedownload", "1: the patch check downloads even a current patch"},
    {"bgx", "with b: also bind the online screens' package"},
    {"net/create/*", "the match settings the game keeps (net/create/SessionName, ...)"},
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

// "startscreenN": the numbered option names match any decimal number;
// "net/create/*" every name under that folder.
bool Matches(const char* pattern, const std::string& name) {
  const size_t n = std::strlen(pattern);
  if (n > 0 && pattern[n - 1] == '*') return name.size() >= n && name.compare(0, n - 1, pattern, n - 1) == 0;
  if (n > 0 && pattern[n - 1] == 'N') {
    if (name.size() < n || name.compare(0, n - 1, pattern, n - 1) != 0) return false;
    for (size_t i = n - 1; i < name.size(); ++i)
      if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
  }
  return name == pattern;
}

bool Known(const std::string& name) {
  for (const ProgramOption& option : kOptions)
    if (Matches(option.name, name)) return true;
  return false;
}

// The option's name in lower case: the text up to '=', a blank or a tab,
// after the '-' of a word that begins with one.
std::string NameOf(const char* word) {
  std::string name;
  for (const char* p = word[0] == '-' ? word + 1 : word; *p != 0 && *p != '=' && *p != ' ' && *p != '\t'; ++p)
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return name;
}

// Edits (insert, delete, replace a character) between two names.
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::span<const ProgramOption> ProgramOptions() { return kOptions; }

bool IsProgramOption(const char* word) {
  if (word == nullptr || word[0] != '-') return false;
  const std::string name = NameOf(word);
  return !name.empty() && Known(name);
}

std::vector<std::string> UnknownOptions(std::span<const char* const> words) {
  std::vector<std::string> unknown;
  for (const char* word : words) {
    // An option word as the option store takes one: a leading '-', or an
    // '=' after the first character.
    if (word == nullptr || word[0] == 0 || (word[0] != '-' && std::strchr(word + 1, '=') == nullptr)) continue;
    const std::string name = NameOf(word);
    if (name.empty() || Known(name) || std::find(unknown.begin(), unknown.end(), name) != unknown.end()) continue;
    unknown.push_back(name);
  }
  return unknown;
}

std::string ClosestOption(const std::string& name) {
  std::string best;
  size_t bestDistance = 3;  // at most two edits away
  for (const ProgramOption& option : kOptions) {
    const std::string candidate = option.name;
    if (candidate.back() == 'N' || candidate.back() == '*') continue;
    const size_t d = Distance(name, candidate);
    if (d < bestDistance) {
      best = candidate;
      bestDistance = d;
    }
  }
  return best;
}

void WarnOfUnknownOptions() {
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  if (options == nullptr) return;
  std::vector<const char*> words;
  for (const vrk::String& word : options->GetWords()) words.push_back(word.CStr());
  for (const std::string& name : UnknownOptions(words)) {
    const std::string closest = ClosestOption(name);
    vrk::GetDebugStream().Printf("Unknown option \"%s\" ignored%s%s%s (--help lists the options)\n", name.c_str(),
                                 closest.empty() ? "" : "; did you mean \"", closest.c_str(), closest.empty() ? "" : "\"?");
  }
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
