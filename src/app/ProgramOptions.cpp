#include "app/ProgramOptions.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"

namespace program {
namespace {

constexpr ProgramOption Text(const char* name, const char* help) { return {name, help, OptionKind::kText}; }
constexpr ProgramOption Switch(const char* name, const char* help) { return {name, help, OptionKind::kSwitch, 0, 1}; }
constexpr ProgramOption Number(const char* name, const char* help, int32_t low, int32_t high) {
  return {name, help, OptionKind::kNumber, low, high};
}
constexpr ProgramOption StampOption(const char* name, const char* help) { return {name, help, OptionKind::kStamp}; }

// What the engine and the game read from the option store (the command line
// first, then "game.ini"), and the words the loader program passes. The
// first entry that matches a name is its option.
constexpr ProgramOption kOptions[] = {
    // Start-up.
    Switch("cd", "on a host boot, take the IOP modules and the data from the disc"),
    Switch("cddata", "the same as -cd"),
    Text("ini", "the settings file under the base path (default game.ini)"),
    Switch("writelogfile", "1: write the log file"),
    Text("logfile", "the log file's name (default vx2log.txt)"),
    Text("locale", "the locale (default the console's language)"),
    Text("localeset", "the locales the data holds, separated by '/'"),
    Text("archiveps2/cd", "the game archive on a disc boot"),
    Text("archiveps2/host", "the game archive on a host boot"),
    Switch("loadoverridefile", "1: read the resource override list"),
    Switch("c", "1: load compressed bigfiles (.cg2)"),
    Switch("usecompressedbigfiles", "the same as c"),
    Number("startscreennum", "how many start screens to show", 0, 99),
    Text("startscreenN", "start screen N's bigfile (from 0)"),
    Switch("noplayer", "1: no player data (weapon lists)"),
    Switch("closedbeta", "1: the closed beta's save folder and product code"),
    Switch("lanpressdemo", "1: the LAN press demo"),
    // Playing.
    Text("level", "the level to play (also the first word that is no option)"),
    Switch("streamcells", "1: load the level's cells from their own bigfiles"),
    Text("playbackfile", "replay the controller input of this file"),
    Text("movie", "play this movie at the first frame"),
    Switch("b", "1: shut down after start-up"),
    Switch("lan", "1 (default): LAN play"),
    Switch("noplanner", "1: no path planning (regions load no plan data)"),
    Switch("hud/disable", "1: campaign plays without its HUD"),
    Switch("loadnotify", "1: a notice while a saved game loads"),
    Switch("harbordemo", "1: the harbour demo's script switch"),
    Switch("norubble", "1: no rubble (every piece of debris goes at once)"),
    // Engine settings.
    Number("garbagetime", "the garbage collector's time budget", INT32_MIN, INT32_MAX),
    Number("timershowtype", "what the frame timers show", 0, 3),
    Number("maxaudiostreams", "how many sound streams may play at once", 0, INT32_MAX),
    Switch("disablestrstreams", "1: no streamed sounds"),
    Switch("disablesoundeffects", "1: no sound effects"),
    Switch("vrk/sys/usepumice", "1: the Pumice sound modules in place of LIBSD"),
    Text("volume", "the volume before the base path (set from the program path)"),
    Text("basepath", "the folder of the game's data (set to /proj/vx2/)"),
    Text("gogame_dir", "the root of the game tree (set to /proj/)"),
    // Networking.
    Number("netport", "the UDP port of the network (default 4659)", 0, 65535),
    Number("netconnecttimeout", "how long a connection to a station or a join may take, in ms (default 30000)", 1000,
           600000),
    Text("netlankey", "the text every station of a LAN derives its discovery key from (default LANSessionDiscovery)"),
    Switch("lanhost", "1: the LAN front end hosts a match at once with the net/create settings"),
    Number("lancapture", "N: in a LAN match the station's network statistics are captured for N seconds", 0, 3600),
    Number("lancaptureround", "N: the capture waits for round N (from 0)", 0, INT32_MAX),
    Number("lanleave", "N: a LAN match is left after N seconds in it", 0, INT32_MAX),
    Text("lanmute", "NAME: in a LAN match the voice of the participant NAME is muted"),
    Number("lanrespawn", "N: in a LAN match the death/pause screen continues after N seconds", 0, INT32_MAX),
    Number("lannextmap", "N: the host ends each round once it has run N seconds on its map", 0, INT32_MAX),
    Switch("net/uselandatarates", "1: a LAN match uses the LAN data rates"),
    Text("netserverhostname", "the host name of the online service"),
    Number("netvoiceminfps", "voice packets a second (default 5)", 1, 1000),
    Number("netvoiceprebufferpackets", "voice packets buffered before playing (default 3)", 1, 1000),
    Switch("skipagreement", "1: online play skips the licence agreement"),
    Switch("forcedownload", "1: the patch check downloads even a current patch"),
    Switch("bgx", "with b: also bind the online screens' package"),
    Number("net/create/gametype", "the game type to host: dm tdm ctf at tat hnt dem stf hot, from 0", 0, 8),
    Text("net/create/*", "the match settings the game keeps (net/create/SessionName, ...)"),
    Text("common/win/camflythrough/xpos", "the fly-through camera's saved position and angles (and ypos, zpos, xrot, yrot, zrot)"),
    Text("common/win/camflythrough/ypos", nullptr),
    Text("common/win/camflythrough/zpos", nullptr),
    Text("common/win/camflythrough/xrot", nullptr),
    Text("common/win/camflythrough/yrot", nullptr),
    Text("common/win/camflythrough/zrot", nullptr),
    // From the loader program.
    Switch("fromloader", "started by the loader program"),
    Switch("loadgame", "the loader's saved game to load"),
    Number("profile", "the loader's profile", 1, 3),
    Number("game", "the loader's game slot", 1, 3),
    StampOption("profiletime", "the loader's profile time"),
    Text("options", "the loader's options"),
    Text("joinsession", "the session to join"),
    Text("joinuser", "the user to join"),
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

bool Known(const std::string& name) { return FindProgramOption(name) != nullptr; }

// Where an option word's name ends: at '=', a blank or a tab.
const char* NameEnd(const char* word) {
  const char* p = word[0] == '-' ? word + 1 : word;
  while (*p != 0 && *p != '=' && *p != ' ' && *p != '\t') ++p;
  return p;
}

// The option's name in lower case: the text up to '=', a blank or a tab,
// after the '-' of a word that begins with one.
std::string NameOf(const char* word) {
  std::string name;
  const char* end = NameEnd(word);
  for (const char* p = word[0] == '-' ? word + 1 : word; p != end; ++p)
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return name;
}

// An option word as the option store takes one: a leading '-', or an '='
// after the first character.
bool IsOptionWord(const char* word) {
  return word != nullptr && word[0] != 0 && (word[0] == '-' || std::strchr(word + 1, '=') != nullptr);
}

// A whole number in decimal, with an optional '-'; nothing else around it.
bool ParseWhole(const std::string& text, int64_t& out) {
  const size_t digits = text.size() - (text.starts_with('-') ? 1 : 0);
  if (digits == 0 || digits > 12) return false;
  for (size_t i = text.size() - digits; i < text.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  out = std::strtoll(text.c_str(), nullptr, 10);
  return true;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string RangeText(const ProgramOption& option) {
  if (option.low == INT32_MIN && option.high == INT32_MAX) return "";
  if (option.high == INT32_MAX) return " of " + std::to_string(option.low) + " or more";
  return " from " + std::to_string(option.low) + " to " + std::to_string(option.high);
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

const ProgramOption* FindProgramOption(const std::string& name) {
  for (const ProgramOption& option : kOptions)
    if (Matches(option.name, name)) return &option;
  return nullptr;
}

bool InRange(const ProgramOption& option, int64_t value) {
  return option.kind != OptionKind::kText && option.kind != OptionKind::kStamp && value >= option.low &&
         value <= option.high;
}

bool ParseStamp(const char* text, Stamp& out) {
  out = Stamp();
  if (text == nullptr) return false;
  const std::string all(text);
  int64_t field[4] = {};
  const int64_t most[4] = {UINT16_MAX, UINT8_MAX, UINT8_MAX, UINT32_MAX};
  size_t from = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t colon = i < 3 ? all.find(':', from) : all.size();
    if (colon == std::string::npos) return false;
    const std::string part = all.substr(from, colon - from);
    if (part.starts_with('-') || !ParseWhole(part, field[i]) || field[i] > most[i]) return false;
    from = colon + 1;
  }
  out.year = static_cast<uint16_t>(field[0]);
  out.month = static_cast<uint8_t>(field[1]);
  out.day = static_cast<uint8_t>(field[2]);
  out.seconds = static_cast<uint32_t>(field[3]);
  return true;
}

std::string OptionValueError(const char* word) {
  if (!IsOptionWord(word)) return "";
  const std::string name = NameOf(word);
  const ProgramOption* option = name.empty() ? nullptr : FindProgramOption(name);
  if (option == nullptr || option->kind == OptionKind::kText) return "";
  // "-name" alone sets 1, as the option store reads it.
  const char* end = NameEnd(word);
  const std::string value = *end == 0 && word[0] == '-' ? std::string("1") : std::string(*end == 0 ? end : end + 1);
  const std::string head = "option " + Quoted(name) + " is " + Quoted(value) + ": ";
  int64_t number = 0;
  switch (option->kind) {
    case OptionKind::kSwitch:
      return ParseWhole(value, number) && InRange(*option, number) ? "" : head + "not 0 or 1";
    case OptionKind::kNumber:
      return ParseWhole(value, number) && InRange(*option, number) ? "" : head + "not a whole number" + RangeText(*option);
    case OptionKind::kStamp: {
      Stamp stamp;
      return ParseStamp(value.c_str(), stamp) ? "" : head + "not four whole numbers year:month:day:seconds";
    }
    case OptionKind::kText:
      break;
  }
  return "";
}

bool IsProgramOption(const char* word) {
  if (word == nullptr || word[0] != '-') return false;
  const std::string name = NameOf(word);
  return !name.empty() && Known(name);
}

std::vector<std::string> UnknownOptions(std::span<const char* const> words) {
  std::vector<std::string> unknown;
  for (const char* word : words) {
    if (!IsOptionWord(word)) continue;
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
    vrk::ReportWarning("Unknown option \"%s\" ignored%s%s%s (--help lists the options)\n", name.c_str(),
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
      t += left + " " + option.help;
      if (option.kind == OptionKind::kNumber && option.high == INT32_MAX && option.low != INT32_MIN)
        t += " (" + std::to_string(option.low) + " or more)";
      else if (option.kind == OptionKind::kNumber && option.low != INT32_MIN)
        t += " (" + std::to_string(option.low) + " to " + std::to_string(option.high) + ")";
      else if (option.kind == OptionKind::kStamp)
        t += " (year:month:day:seconds)";
      t += "\n";
    }
    return t;
  }();
  return text.c_str();
}

}  // namespace program
