#include "platform/FileSystemPath.h"

#include <cstring>

#include "platform/PS2System.h"

namespace {

bool HasSpace(const vrk::String& s) { return s.Find(" ") >= 0; }

// The first six characters of the name, then "~1".
vrk::String Truncated(const vrk::String& name) { return vrk::String::SubString(name, 0, 6) + "~1"; }

// The same of the name without its spaces.
vrk::String ShortForm(const vrk::String& name) { return Truncated(StripSpaces(name)); }

vrk::String ShortDirectory(const vrk::String& name) {
  if (HasSpace(name) || name.Length() >= 9) return ShortForm(name);
  return name;
}

vrk::String ShortFileName(vrk::String name) {
  const int32_t version = name.Find(";1");
  if (version >= 0) name = vrk::String::SubString(name, 0, static_cast<uint32_t>(version));
  const int32_t dot = name.Find(".");
  // A name without an extension keeps its spaces: only its length counts.
  if (dot < 0) return name.Length() > 8 ? Truncated(name) : name;

  vrk::String base = vrk::String::SubString(name, 0, static_cast<uint32_t>(dot));
  vrk::String ext = vrk::String::SubString(name, static_cast<uint32_t>(dot) + 1);
  const bool longExt = ext.Length() >= 4;
  if (HasSpace(base) || base.Length() >= 9 || longExt) base = ShortForm(base);
  if (longExt) ext = vrk::String::SubString(ext, 0, 3);
  return base + "." + ext;
}

}  // namespace

vrk::String StripSpaces(const vrk::String& text) {
  vrk::String out;
  const char* s = text.CStr();
  const char* runStart = s;
  for (const char* p = s;; ++p) {
    if (*p == ' ' || *p == '\0') {
      if (p > runStart) out.Append(runStart, static_cast<uint32_t>(p - runStart));
      if (*p == '\0') break;
      runStart = p + 1;
    }
  }
  return out;
}

vrk::String MakeShortPath(const vrk::String& path) {
  const int32_t first = path.Find("\\");
  if (first < 0) return path;

  vrk::String out = vrk::String::SubString(path, 0, static_cast<uint32_t>(first));
  out += "\\";
  uint32_t at = static_cast<uint32_t>(first) + 1;
  for (;;) {
    const int32_t next = path.Find("\\", at);
    if (next < 0) break;
    out = out + ShortDirectory(vrk::String::SubString(path, at, static_cast<uint32_t>(next) - at)) + "\\";
    at = static_cast<uint32_t>(next) + 1;
  }
  out = out + ShortFileName(vrk::String::SubString(path, at));
  out += ";1";
  return out;
}

vrk::String BuildDevicePath(const char* prefix, const char* path, bool shortNames, bool discRules) {
  if (prefix == nullptr) prefix = "";
  if (path == nullptr) path = "";
  const size_t prefixLength = std::strlen(prefix);
  const size_t pathLength = std::strlen(path);
  // Prefix, separator, path and ";1" must fit the console's path limit.
  if (prefixLength + pathLength + 3 > static_cast<size_t>(kMaxDevicePath)) return vrk::String();

  vrk::String copy(path);
  if (!discRules) {
    copy.ReplaceChar('\\', '/');
    return vrk::String(prefix) + copy;
  }

  char work[kMaxDevicePath + 1];
  for (size_t i = 0; i <= pathLength; ++i) {
    char c = path[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c == '/') c = '\\';
    work[i] = c;
  }
  copy = work;
  vrk::String result(prefix);
  if (copy.Length() >= 3 && copy[1] == ':' && copy[2] == '\\') {
    result = result + vrk::String::SubString(copy, 2);  // a drive letter: the path after it
  } else {
    if (copy[0] != '\\') result += "\\";
    result = result + copy;
  }
  result += ";1";
  return shortNames ? MakeShortPath(result) : result;
}

vrk::String BuildDevicePath(const char* prefix, const char* path, bool shortNames) {
  const PS2System* system = GetPS2System();
  return BuildDevicePath(prefix, path, shortNames, system != nullptr && system->UsesDisc());
}
