#include "game/core/LevelInfo.h"

#include <climits>
#include <cstring>

#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "foundation/String.h"

namespace {

bool EndsWith(const vrk::String& s, const char* ending) {
  const uint32_t n = static_cast<uint32_t>(std::strlen(ending));
  const uint32_t len = static_cast<uint32_t>(s.Length());
  return len >= n && std::strcmp(s.CStr() + (len - n), ending) == 0;
}

// A bare name becomes part of bigfile paths ("NAME/NAME_art"): letters,
// digits, '_' and '-' only, and short enough for the disc's path rules.
bool IsUsableName(const vrk::String& name) {
  if (static_cast<uint32_t>(name.Length()) > LevelInfo::kMaxNameLength) return false;
  for (uint32_t i = 0; i < static_cast<uint32_t>(name.Length()); ++i) {
    const char c = name.CStr()[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

namespace LevelInfo {

void Parse(const char* text, LevelDescription& info) {
  info.kind = LevelDescription::kMap;
  info.name = vrk::Symbol();
  if (text == nullptr) return;
  if (std::strlen(text) > kMaxTextLength) {
    vrk::ReportError("level \"%.32s...\": the level's name is too long\n", text);
    return;
  }
  vrk::String level(text);
  level.ReplaceChar('\\', '/');
  vrk::ToLower(level);

  // The last of the three extensions that matches decides; none is a region.
  struct Ending {
    const char* ext;
    int32_t kind;
  };
  static const Ending kEndings[] = {
      {".msn", LevelDescription::kMission},
      {".gfl", LevelDescription::kGameFlow},
      {".bfl", LevelDescription::kMapList},
  };
  int32_t kind = LevelDescription::kMap;
  const char* ext = ".rgn";
  for (const Ending& e : kEndings) {
    if (EndsWith(level, e.ext)) {
      kind = e.kind;
      ext = e.ext;
    }
  }

  // The bare name: no drive, no folders, no extension of that kind.
  int32_t from = level.ReverseFind('/') + 1;
  if (from == 0) from = level.ReverseFind(':') + 1;
  uint32_t to = static_cast<uint32_t>(level.Length());
  if (EndsWith(level, ext)) to -= static_cast<uint32_t>(std::strlen(ext));
  const uint32_t start = static_cast<uint32_t>(from);
  vrk::String name = start < to ? vrk::String::SubString(level, start, to - start) : vrk::String();

  if (!IsUsableName(name)) {
    vrk::ReportError("level \"%s\": a level's name is at most %u letters, digits, '_' or '-'\n", level.CStr(),
                     kMaxNameLength);
    return;
  }
  info.kind = kind;
  info.name = name.IsEmpty() ? vrk::Symbol() : vrk::Symbol(name);
}

void Init(LevelDescription& info) {
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  if (!options) {
    Parse("", info);
    return;
  }
  const vrk::Array<vrk::String>& plain = options->GetPlainWords();
  if (!plain.IsEmpty()) {
    Parse(plain[0].CStr(), info);
    return;
  }
  Parse(LevelOption().CStr(), info);
}

vrk::String LevelOption() {
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  if (options == nullptr) return vrk::String();
  const vrk::Symbol key("level");
  const vrk::Symbol text = options->GetSymbol(key, vrk::Symbol());
  if (!text.IsEmpty()) return vrk::String(text.GetText());
  const int32_t low = options->GetInt(key, INT32_MIN);
  if (low == INT32_MIN && options->GetInt(key, INT32_MAX) == INT32_MAX) return vrk::String();
  vrk::String digits;
  digits.Printf(16, "%d", static_cast<int>(low));
  return digits;
}

}  // namespace LevelInfo
