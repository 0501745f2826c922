#include "sp/app/StartRequest.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ProgramOptions.h"
#include "console/core/Console.h"
#include "console/core/RunStatus.h"
#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "game/core/GameOptions.h"
#include "game/core/LevelInfo.h"
#include "sp/flow/GameFlowData.h"

namespace sp {

namespace {

constexpr uint32_t kWhyLength = 200;

vrk::String Why(const char* format, const char* a, const char* b = "") {
  vrk::String why;
  why.Printf(kWhyLength, format, a, b);
  return why;
}

// The integer option name: present false (value def) when it is not set.
// False when it holds text that is no whole number, or a number outside
// the range its entry in the program's options gives.
bool ReadIntOption(const char* name, int32_t def, bool& present, int32_t& out, vrk::String& why) {
  out = def;
  present = false;
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  if (options == nullptr) return true;
  const vrk::Symbol key(name);
  const int32_t low = options->GetInt(key, INT32_MIN);
  if (low != INT32_MIN || options->GetInt(key, INT32_MAX) != INT32_MAX) {
    out = low;
    present = true;
  } else {
    // The option store keeps only digits as numbers: "-5" arrives as text.
    const vrk::Symbol text = options->GetSymbol(key, vrk::Symbol());
    if (text.IsEmpty()) return true;
    present = true;
    const std::string digits(text.GetText());
    char* end = nullptr;
    const long long v = std::strtoll(digits.c_str(), &end, 10);
    if (digits.empty() || *end != 0 || v < INT32_MIN || v > INT32_MAX) {
      why = Why("option \"%s\" is \"%s\", not a whole number", name, text.GetText());
      return false;
    }
    out = static_cast<int32_t>(v);
  }
  const program::ProgramOption* option = program::FindProgramOption(name);
  if (option != nullptr && option->kind != program::OptionKind::kText && !program::InRange(*option, out)) {
    const std::string range = std::to_string(option->low) + " to " + std::to_string(option->high);
    why = Why("option \"%s\" is %s", name, (std::to_string(out) + ", outside " + range).c_str());
    return false;
  }
  return true;
}

bool ReadIntOption(const char* name, int32_t def, int32_t& out, vrk::String& why) {
  bool present = false;
  return ReadIntOption(name, def, present, out, why);
}

}  // namespace

bool ParseStartRequest(StartRequest& out, vrk::String& why) {
  out = StartRequest();
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  vrk::String text;
  if (options != nullptr) {
    const vrk::Array<vrk::String>& plain = options->GetPlainWords();
    text = !plain.IsEmpty() ? plain[0] : LevelInfo::LevelOption();
  }
  int32_t loadGame = 0;
  if (!ReadIntOption("loadgame", 0, loadGame, why)) return false;
  out.resume = loadGame != 0;
  if (text.IsEmpty()) {
    out.kind = StartRequest::kGameFlow;
    out.name = vrk::Symbol(kDefaultGameFlow);
    return true;
  }
  // The level's kind follows its ending; its bare name is what the game
  // flow, mission and map are looked up by.
  LevelDescription level;
  LevelInfo::Parse(text.CStr(), level);
  if (level.name.IsEmpty()) {
    why = Why("level \"%.64s\" names no level (a name is at most 31 letters, digits, '_' or '-'%s)", text.CStr(),
              ", with an optional folder and extension");
    return false;
  }
  if (level.kind == LevelDescription::kMapList) {
    // A map list names no game flow to start: taken as one, the game flow
    // would fail and start again for ever.
    why = Why("level \"%.64s\" is a map list; campaign plays a map, a mission (%s) or a game flow (.gfl)",
              text.CStr(), ".msn");
    return false;
  }
  out.kind = level.kind;
  out.name = level.name;
  out.named = true;
  return true;
}

bool CheckNamedLevel(const StartRequest& request, vrk::String& why) {
  const bool startsFlow = request.kind == StartRequest::kRegion || request.kind == StartRequest::kMission ||
                          request.kind == StartRequest::kGameFlow;
  if (!request.named || !startsFlow || GameFlowOnDisc(request.flow.flowName)) return true;
  const char* name = request.name.GetText();
  if (request.kind == StartRequest::kRegion && LevelOnDisc(request.name)) {
    why = vrk::String();
    why.Printf(2 * kWhyLength,
               "level \"%s\" is a map, but there is no game flow \"%s\" to play it in: a level word plays the "
               "game flow, mission and map of its own name (--help); a map of a longer game flow is played in "
               "that game flow (NAME.gfl)",
               name, name);
  } else {
    why = Why("level \"%s\" names no game flow on the disc (no game flow \"%s\")", name,
              request.flow.flowName.GetText());
  }
  return false;
}

void PrepareStartRequest(StartRequest& request, bool optionB) {
  FlowRequest& flow = request.flow;
  flow = FlowRequest();
  const int32_t menuOrEach = optionB ? kStartEach : kStartMenu;
  switch (request.kind) {
    case StartRequest::kRegion:
      flow = FlowRequest{request.name, kStartNamed, request.name, kStartNamed, request.name};
      break;
    case StartRequest::kMission:
      flow = FlowRequest{request.name, kStartNamed, request.name, menuOrEach, vrk::Symbol()};
      break;
    case StartRequest::kGameFlow:
      flow = FlowRequest{request.name, menuOrEach, vrk::Symbol(), menuOrEach, vrk::Symbol()};
      break;
    case StartRequest::kMapList:
      flow = FlowRequest{vrk::Symbol(), kStartNamed, vrk::Symbol(), kStartNamed, vrk::Symbol()};
      break;
    default:
      break;
  }
}

bool ParseProfileTime(const char* text, CardDate& out) {
  out = CardDate();
  program::Stamp stamp;
  if (!program::ParseStamp(text, stamp)) return false;
  out.year = stamp.year;
  out.month = stamp.month;
  out.day = stamp.day;
  out.seconds = stamp.seconds;
  return true;
}

bool ParseLoaderHandOver(LoaderHandOver& out, vrk::String& why) {
  out = LoaderHandOver();
  int32_t fromLoader = 0;
  if (!ReadIntOption("fromloader", 0, fromLoader, why)) return false;
  out.fromLoader = fromLoader != 0;
  // Absent, the profile is none (0) and the slot none (-1); given, each is
  // 1 to 3.
  if (!ReadIntOption("profile", 0, out.profile, why)) return false;
  if (!ReadIntOption("game", -1, out.slot, why)) return false;
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  if (options != nullptr) {
    const vrk::Symbol key("profiletime");
    const vrk::Symbol stamp = options->GetSymbol(key, vrk::Symbol());
    const bool number = options->GetInt(key, INT32_MIN) != INT32_MIN || options->GetInt(key, INT32_MAX) != INT32_MAX;
    if (number || (!stamp.IsEmpty() && !ParseProfileTime(stamp.GetText(), out.profileDate))) {
      why = Why("option \"profiletime\" is \"%s\", not four whole numbers year:month:day:seconds%s",
                number ? std::to_string(options->GetInt(key, 0)).c_str() : stamp.GetText());
      return false;
    }
    out.options = vrk::String(options->GetSymbol(vrk::Symbol("options"), vrk::Symbol()).GetText());
  }
  return true;
}

bool ParseOptionsText(const char* text, vrk::String& name, ProfileOptionRecord& options) {
  if (text == nullptr) text = "";
  const char* comma = std::strchr(text, ',');
  const size_t length = std::min<size_t>(comma != nullptr ? static_cast<size_t>(comma - text) : std::strlen(text), kMaxPlayerName);
  std::string copy(text, length);
  std::replace(copy.begin(), copy.end(), '^', ' ');
  name = vrk::String(copy.c_str());
  if (comma == nullptr) return false;
  unsigned flags = 0;
  int a = 0, b = 0, p1 = 0, p2 = 0, p3 = 0, p4 = 0;
  float fraction = 0.0f;
  if (std::sscanf(comma + 1, "%x,%d,%d,%d,%d,%d,%d,%f", &flags, &a, &b, &p1, &p2, &p3, &p4, &fraction) != 8) return false;
  options.flags = flags;
  options.onFootLayout = a;
  options.vehicleLayout = b;
  options.musicVolume = static_cast<float>(p1) * 0.01f;
  options.effectsVolume = static_cast<float>(p2) * 0.01f;
  options.voiceVolume = static_cast<float>(p3) * 0.01f;
  options.colourScale = static_cast<float>(p4) * 0.01f;
  options.lookSensitivity = fraction;
  return true;
}

void ApplyLoaderHandOver(const LoaderHandOver& handOver, bool resume, SaveManager& saves) {
  saves.SetExpectedProfileDate(resume ? handOver.profileDate : CardDate());
  if (handOver.profile > 0) {
    saves.SetCurrentProfileIndex(handOver.profile - 1);
    saves.SetLoadedProfileIndex(handOver.profile - 1);
  } else {
    saves.SetCurrentProfileIndex(0);
  }
  saves.SetCurrentSlot(handOver.slot);
}

void RefuseStartRequest(const vrk::String& why) {
  vrk::ReportError("campaign: the start request is malformed: %s\n", why.CStr());
  console::StopConsole(console::kExitUsage);
}

}  // namespace sp
