#include "tools/DiscWriter.h"

#include <cctype>
#include <filesystem>
#include <fstream>

namespace tools {
namespace {

namespace fs = std::filesystem;

// The names of a path split at '/' and '\' (empty names and "." dropped);
// false when one is "..".
bool SplitNames(const std::string& path, std::vector<std::string>& names) {
  std::string name;
  for (size_t i = 0; i <= path.size(); ++i) {
    const char c = i < path.size() ? path[i] : '/';
    if (c != '/' && c != '\\') {
      name += c;
      continue;
    }
    if (name == "..") return false;
    if (!name.empty() && name != ".") names.push_back(name);
    name.clear();
  }
  return true;
}

std::string Join(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : "/") + n;
  return out;
}

std::string WithoutSpaces(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

std::string Shortened(const std::string& name) { return WithoutSpaces(name).substr(0, 6) + "~1"; }

bool HasSpace(const std::string& s) { return s.find(' ') != std::string::npos; }

// A disc directory: a space always shortens it, otherwise 9 characters or more.
std::string DiscDirectory(const std::string& name) {
  return HasSpace(name) || name.size() >= 9 ? Shortened(name) : name;
}

// A disc file name: 8.3, with the base shortened when it or its extension is
// too long.
std::string DiscFileName(const std::string& name) {
  const size_t dot = name.find('.');
  // Without an extension only the length counts: the spaces stay.
  if (dot == std::string::npos) return name.size() > 8 ? name.substr(0, 6) + "~1" : name;
  std::string base = name.substr(0, dot);
  std::string ext = name.substr(dot + 1);
  const bool longExt = ext.size() >= 4;
  if (HasSpace(base) || base.size() >= 9 || longExt) base = Shortened(base);
  if (longExt) ext.resize(3);
  return base + "." + ext;
}

}  // namespace

std::string DiscName(const std::string& gamePath) {
  std::string path = gamePath;
  for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '/' || path[2] == '\\')) path.erase(0, 2);
  std::vector<std::string> names;
  if (!SplitNames(path, names) || names.empty()) return {};
  for (size_t i = 0; i + 1 < names.size(); ++i) names[i] = DiscDirectory(names[i]);
  names.back() = DiscFileName(names.back());
  return Join(names);
}

std::string HostName(const std::string& gamePath) {
  std::vector<std::string> names;
  if (!SplitNames(gamePath, names)) return {};
  return Join(names);
}

DiscWriter::DiscWriter(std::string discDir, std::string hostDir)
    : discDir_(std::move(discDir)), hostDir_(std::move(hostDir)) {
  std::error_code ec;
  fs::create_directories(discDir_, ec);
  fs::create_directories(hostDir_, ec);
}

std::string DiscWriter::DiscFile(const std::string& gamePath) const {
  const std::string name = DiscName(gamePath);
  return name.empty() ? std::string() : discDir_ + "/" + name;
}

std::string DiscWriter::HostFile(const std::string& gamePath) const {
  const std::string name = HostName(gamePath);
  return name.empty() ? std::string() : hostDir_ + "/" + name;
}

bool DiscWriter::Write(const std::string& file, const std::vector<uint8_t>& data, std::string* why) {
  if (file.empty()) {
    if (why) *why = "the path names no file inside the folder";
    return false;
  }
  std::error_code ec;
  fs::create_directories(fs::path(file).parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  out.close();
  if (!out) {
    if (why) *why = "cannot write " + file;
    return false;
  }
  return true;
}

bool DiscWriter::AddDiscFile(const std::string& gamePath, const std::vector<uint8_t>& data, std::string* why) {
  return Write(DiscFile(gamePath), data, why);
}

bool DiscWriter::AddHostFile(const std::string& gamePath, const std::vector<uint8_t>& data, std::string* why) {
  return Write(HostFile(gamePath), data, why);
}

bool DiscWriter::WriteGameIni(const KeywordList& options, bool onDisc, std::string* why,
                              const std::string& basePath, const std::string& name) {
  // The option store compares names in lower case.
  KeywordList lowered = options;
  for (KeywordItem& item : lowered.items)
    for (char& c : item.key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string text;
  if (!WriteKeywordText(lowered, text, why)) return false;
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  const std::string path = basePath + name;
  return onDisc ? AddDiscFile(path, bytes, why) : AddHostFile(path, bytes, why);
}

}  // namespace tools
