#include "tools/CinematicCompiler.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tools {
namespace {

// Field kinds of a command's stored data, one character each: n name or
// string, y file symbol, i i32, s slot (an i32 from 0 to 3), o node (an i32
// from -1 to 65535), f f32, b bool, c colour.
struct Layout {
  const char* name;
  const char* fields;
};

const Layout kLayouts[] = {
    {"effectonce", "nsib"},   {"soundonce", "nsf"},     {"sound2donce", "nsf"},   {"soundfade", "sff"},     {"soundstop", "s"},
    {"soundpitch", "sff"},    {"soundgroupfade", "nff"}, {"augs", "ibb"},         {"timescale", "ff"},
    {"linkcreature", "n"},    {"rotateplayer", ""},     {"switchlevels", "n"},    {"cameraselect", "n"},
    {"cinteractive", "ffffbi"}, {"endcinteractive", ""}, {"camerashake", "ffffif"}, {"shakeramp", "ff"},
    {"floor", "b"},           {"rumble", "n"},          {"hide", "b"},            {"endcinematic", "b"},
    {"missionfailed", "b"},   {"flash", "fcfb"},        {"fade", "nfcbn"},        {"debugtext", "n"},
    {"textdelete", "n"},      {"textfade", "nff"},      {"headtrack", "n"},       {"aimweapon", "n"},
    {"hideactor", "nb"},      {"scriptmessage", "ni"},  {"doorchange", "yb"},     {"fsfx", "nsf"},
    {"fsfxramp", "sff"},      {"animloop", "nnibb"},    {"animonce", "nnibb"},
    {"text", "nnnffiiififfcfffb"}, {"stopcellfsfx", ""},
    {"modulate", "fc"},       {"attachtobone", "yoo"},  {"shadow", "b"},          {"fullscreenblur", "ff"},
    {"openanimstream", "ni"}, {"streamanim", "n"},      {"texturescroll", "ffi"}, {"textureanimate", "fi"},
    {"texturesetframe", "ii"},
};

// What the reader accepts: four slots, node -1 (none) to 65535, names no
// longer than a symbol, and 16-bit counts.
constexpr int32_t kSlots = 4;
constexpr int32_t kNoNode = -1;
constexpr int32_t kMaxNode = 0xFFFF;
constexpr size_t kMaxName = 1023;
constexpr size_t kMaxCount = 0xFFFF;

const Layout* FindLayout(const std::string& name) {
  for (const Layout& layout : kLayouts) {
    if (name == layout.name) return &layout;
  }
  return nullptr;
}

// Splits at blanks; "..." is one token (possibly empty).
bool Tokenize(const std::string& line, std::vector<std::string>& tokens) {
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string::npos) return false;
      tokens.push_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    tokens.push_back(line.substr(i, end - i));
    i = end;
  }
  return true;
}

bool ParseFloat(const std::string& token, float& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtof(token.c_str(), &end);
  return !token.empty() && *end == 0 && errno == 0;
}

bool ParseInt(const std::string& token, int32_t& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(token.c_str(), &end, 0);
  out = static_cast<int32_t>(v);
  return !token.empty() && *end == 0 && errno == 0 && v >= INT32_MIN && v <= INT32_MAX;
}

bool ParseBool(const std::string& token, uint8_t& out) {
  if (token == "1" || token == "true") {
    out = 1;
  } else if (token == "0" || token == "false") {
    out = 0;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool CinematicCompiler::IsKnownKind(const std::string& name) { return FindLayout(name) != nullptr; }

std::vector<std::string> CinematicCompiler::KnownKinds() {
  std::vector<std::string> names;
  for (const Layout& layout : kLayouts) names.emplace_back(layout.name);
  return names;
}

bool CinematicCompiler::Fail(const std::string& message) {
  error_ = message;
  return false;
}

uint16_t CinematicCompiler::SymbolIndex(const std::string& name) {
  for (size_t i = 0; i < symbols_.size(); ++i) {
    if (symbols_[i] == name) return static_cast<uint16_t>(i);
  }
  symbols_.push_back(name);
  return static_cast<uint16_t>(symbols_.size() - 1);
}

bool CinematicCompiler::WriteCommand(ResourceWriter& writer, const std::string& line) {
  std::vector<std::string> tokens;
  if (!Tokenize(line, tokens) || tokens.empty()) return Fail("cannot split command line: " + line);
  const Layout* layout = FindLayout(tokens[0]);
  if (layout == nullptr) return Fail("unknown command kind: " + tokens[0]);
  size_t needed = 1;
  for (const char* f = layout->fields; *f; ++f) needed += *f == 'c' ? 4 : 1;
  if (tokens.size() != needed) {
    return Fail(tokens[0] + ": " + std::to_string(needed - 1) + " field tokens expected in: " + line);
  }
  writer.WriteString(tokens[0]);
  size_t t = 1;
  for (const char* f = layout->fields; *f; ++f) {
    const std::string& token = tokens[t];
    float fv = 0.0f;
    int32_t iv = 0;
    uint8_t bv = 0;
    switch (*f) {
      case 'n':
        if (token.find('\0') != std::string::npos) return Fail("a name holds a NUL: " + line);
        if (token.size() > kMaxName) return Fail("a name longer than " + std::to_string(kMaxName) + ": " + line);
        writer.WriteString(token);
        break;
      case 'y':
        writer.WriteSymbolIndex(SymbolIndex(token));
        break;
      case 'i':
        if (!ParseInt(token, iv)) return Fail("not an integer: " + token);
        writer.WriteI32(iv);
        break;
      case 's':
        if (!ParseInt(token, iv) || iv < 0 || iv >= kSlots) return Fail("not a slot (0 to 3): " + token);
        writer.WriteI32(iv);
        break;
      case 'o':
        if (!ParseInt(token, iv) || iv < kNoNode || iv > kMaxNode) return Fail("not a node (-1 to 65535): " + token);
        writer.WriteI32(iv);
        break;
      case 'f':
        if (!ParseFloat(token, fv)) return Fail("not a number: " + token);
        writer.WriteFloat(fv);
        break;
      case 'b':
        if (!ParseBool(token, bv)) return Fail("not a bool: " + token);
        writer.WriteU8(bv);
        break;
      case 'c':
        for (int k = 0; k < 4; ++k) {
          if (!ParseFloat(tokens[t + k], fv)) return Fail("not a number: " + tokens[t + k]);
          writer.WriteFloat(fv);
        }
        t += 3;
        break;
      default:
        return Fail("bad layout");
    }
    ++t;
  }
  return true;
}

bool CinematicCompiler::WriteCommandList(ResourceWriter& writer, const std::vector<std::string>& commands) {
  writer.WriteU32(static_cast<uint32_t>(commands.size()));
  for (const std::string& line : commands) {
    if (!WriteCommand(writer, line)) return false;
  }
  return true;
}

template <class Record>
bool CinematicCompiler::CheckRecords(const std::vector<Record>& records, const char* what) {
  if (records.size() > kMaxCount) return Fail(std::string("more than 65535 ") + what);
  for (size_t i = 1; i < records.size(); ++i) {
    if (records[i].time < records[i - 1].time) return Fail(std::string(what) + " times out of order");
  }
  return true;
}

bool CinematicCompiler::WriteEvents(ResourceWriter& writer, const std::vector<CinematicEventSource>& events) {
  if (!CheckRecords(events, "events")) return false;
  writer.WriteU16(static_cast<uint16_t>(events.size()));
  for (const CinematicEventSource& event : events) {
    writer.WriteFloat(event.time);
    if (!WriteCommandList(writer, event.commands)) return false;
  }
  return true;
}

bool CinematicCompiler::WritePathKeys(ResourceWriter& writer, const std::vector<CinematicPathKeySource>& keys) {
  if (!CheckRecords(keys, "path keys")) return false;
  writer.WriteU16(static_cast<uint16_t>(keys.size()));
  for (const CinematicPathKeySource& key : keys) {
    writer.WriteVector3(key.position[0], key.position[1], key.position[2]);
    writer.WriteVector3(key.handle[0], key.handle[1], key.handle[2]);
    writer.WriteFloat(key.time);
    if (!WriteCommandList(writer, key.commands)) return false;
  }
  return true;
}

bool CinematicCompiler::WriteScalarKeys(ResourceWriter& writer, const std::vector<CinematicScalarKeySource>& keys) {
  if (!CheckRecords(keys, "scalar keys")) return false;
  writer.WriteU16(static_cast<uint16_t>(keys.size()));
  for (const CinematicScalarKeySource& key : keys) {
    writer.WriteFloat(key.value);
    writer.WriteFloat(key.slope);
    writer.WriteFloat(key.time);
  }
  return true;
}

bool CinematicCompiler::WriteName(ResourceWriter& writer, const std::string& name) {
  if (name.find('\0') != std::string::npos || name.size() > kMaxName) return Fail("not a name: " + name);
  writer.WriteString(name);
  return true;
}

bool CinematicCompiler::WriteActor(ResourceWriter& writer, const CinematicTrackSource& track) {
  if (!WriteName(writer, track.name) || !WritePathKeys(writer, track.path) || !WriteScalarKeys(writer, track.keys) ||
      !WritePathKeys(writer, track.scale) || !WriteEvents(writer, track.events) || !WriteName(writer, track.target)) {
    return false;
  }
  writer.WriteVector4(track.extra[0], track.extra[1], track.extra[2], track.extra[3]);
  if (!WriteName(writer, track.creatureClass) || !WriteName(writer, track.doubleName)) return false;
  writer.WriteU8(track.doubleFlag);
  writer.WriteU8(track.startAtDouble);
  writer.WriteFloat(track.value);
  return true;
}

bool CinematicCompiler::Compile(const CinematicSource& source, std::vector<uint8_t>& out, uint32_t base) {
  ResourceWriter writer(base);
  if (!Write(writer, source)) return false;
  out = writer.Take();
  return true;
}

bool CinematicCompiler::Write(ResourceWriter& writer, const CinematicSource& source) {
  if (source.tracks.size() > kMaxCount) return Fail("more than 65535 tracks");
  writer.WriteU8(source.looping);
  writer.WriteU8(source.skippable);
  writer.WriteU8(source.presentationStyle);
  writer.WriteFloat(source.duration);
  writer.WriteU16(static_cast<uint16_t>(source.tracks.size()));
  for (const CinematicTrackSource& track : source.tracks) {
    writer.WriteU16(track.kind);
    bool ok = true;
    switch (track.kind) {
      case CinematicTrackSource::kDirector:
      case CinematicTrackSource::kCommand:
        ok = WriteEvents(writer, track.events);
        break;
      case CinematicTrackSource::kFov:
        ok = WriteScalarKeys(writer, track.keys);
        break;
      case CinematicTrackSource::kActor:
        ok = WriteActor(writer, track);
        break;
      default:
        break;  // a kind the reader does not know: no body
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace tools
