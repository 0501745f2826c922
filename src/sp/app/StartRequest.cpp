#include "sp/app/StartRequest.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// A whole number, signed: the option store keeps only digits as numbers, so
// "-5" arrives as text.
bool ParseWhole(const char* text, int32_t& out) {
  if (text == nullptr || *text == 0) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (*end != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// The integer option name, def when absent. False when it holds text that
// is no whole number.
bool ReadIntOption(const char* name, int32_t def, int32_t& out, vrk::String& why) {
  out = def;
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  if (options == nullptr) return true;
  const vrk::Symbol key(name);
  const int32_t low = options->GetInt(key, INT32_MIN);
  if (low != INT32_MIN || options->GetInt(key, INT32_MAX) != INT32_MAX) {
    out = low;
    return true;
  }
  const vrk::Symbol text = options->GetSymbol(key, vrk::Symbol());
  if (text.IsEmpty()) return true;
  if (ParseWhole(text.GetText(), out)) return true;
  why = Why("option \"%s\" is \"%s\", not a whole number", name, text.GetText());
  return false;
}

}  // namespace

bool ParseStartRequest(StartRequest& out, vrk::String& why) {
  out = StartRequest();
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  vrk::String text;
  if (options != nullptr) {
    const vrk::Array<vrk::String>& plain = options->GetPlainWords();
    text = !plain.IsEmpty() ? plain[0] : vrk::String(options->GetSymbol(vrk::Symbol("level"), vrk::Symbol()).GetText());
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
  int year = 0, month = 0, day = 0, seconds = 0;
  char tail = 0;
  if (text == nullptr || std::sscanf(text, "%d:%d:%d:%d%c", &year, &month, &day, &seconds, &tail) != 4) return false;
  out.year = static_cast<uint16_t>(year);
  out.month = static_cast<uint8_t>(month);
  out.day = static_cast<uint8_t>(day);
  out.seconds = static_cast<uint32_t>(seconds);
  return true;
}

bool ParseLoaderHandOver(LoaderHandOver& out, vrk::String& why) {
  out = LoaderHandOver();
  int32_t fromLoader = 0;
  if (!ReadIntOption("fromloader", 0, fromLoader, why)) return false;
  out.fromLoader = fromLoader != 0;
  if (!ReadIntOption("profile", 0, out.profile, why)) return false;
  if (out.profile > SaveManager::kProfileCount) {
    why = Why("option \"profile\" is %s; a profile is 1 to 3%s", std::to_string(out.profile).c_str());
    return false;
  }
  if (!ReadIntOption("game", -1, out.slot, why)) return false;
  if (out.slot > SaveManager::kSlotCount) {
    why = Why("option \"game\" is %s; a slot is 1 to 3%s", std::to_string(out.slot).c_str());
    return false;
  }
  if (out.slot < 0) out.slot = -1;
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  if (options != nullptr) {
    // A stamp that does not give four numbers is a zero stamp: the profile
    // is then not checked against it.
    ParseProfileTime(options->GetSymbol(vrk::Symbol("profiletime"), vrk::Symbol("0:0:0:0")).GetText(), out.profileDate);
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
