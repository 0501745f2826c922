// The archive source's words: files, quoted words and numbers, vectors,
// colours and lists.
#include "ArchiveLines.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>


namespace disc {

// The folder part of a path, with its trailing '/', or "" for none.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool ReadFile(const std::string& file, std::vector<uint8_t>& data) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Reads the next word of a line, or the text of a quoted one. False at the
// badQuote.
bool NextWord(std::istringstream& in, std::string& word, bool& badQuote) {
  word.clear();
  in >> std::ws;
  if (in.peek() == '#') return false;
  if (in.peek() != '"') return static_cast<bool>(in >> word);
  in.get();
  for (int c = in.get(); c != EOF; c = in.get()) {
    if (c == '"') return true;
    if (c == '\\') {
      c = in.get();
      if (c == EOF) break;
    }
    word.push_back(static_cast<char>(c));
  }
  badQuote = true;
  return false;
}

bool ParseInt(const std::string& text, int32_t& out) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || errno != 0 || v < INT32_MIN || v > UINT32_MAX) return false;
  out = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

bool ParseGraphKey(const std::string& text, tools::ValueGraphKey& key) {
  std::vector<float> numbers;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    char* end = nullptr;
    const float v = std::strtof(item.c_str(), &end);
    if (item.empty() || *end != '\0') return false;
    numbers.push_back(v);
  }
  if (numbers.size() < 2) return false;
  key.duration = numbers.back();
  numbers.pop_back();
  key.values = std::move(numbers);
  return true;
}

bool ParseVector(const std::string& text, float (&out)[3]) {
  std::istringstream in(text);
  int n = 0;
  for (std::string item; std::getline(in, item, ',');) {
    char* end = nullptr;
    const float v = std::strtof(item.c_str(), &end);
    if (item.empty() || *end != '\0' || n == 3) return false;
    out[n++] = v;
  }
  return n == 3;
}

// R,G,B of 0-255 each, as 0x00BBGGRR.
bool ParseColour(const std::string& text, uint32_t& out) {
  float c[3];
  if (!ParseVector(text, c)) return false;
  out = 0;
  for (int i = 0; i < 3; ++i) {
    if (!(c[i] >= 0.0f && c[i] <= 255.0f)) return false;
    out |= static_cast<uint32_t>(c[i]) << (8 * i);
  }
  return true;
}

// One number.
bool ParseNumber(const std::string& text, float& out) {
  std::vector<float> v;
  if (!ParseFloats(text, v) || v.size() != 1) return false;
  out = v[0];
  return true;
}

bool ParseFloats(const std::string& text, std::vector<float>& out) {
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    char* end = nullptr;
    out.push_back(std::strtof(item.c_str(), &end));
    if (item.empty() || *end != '\0') return false;
  }
  return true;
}

bool ParsePairs(const std::string& text, std::vector<std::pair<int32_t, int32_t>>& out) {
  if (text == "-") return true;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    const size_t colon = item.find(':');
    int32_t id = 0, control = 0;
    if (colon == std::string::npos || !ParseInt(item.substr(0, colon), id) || !ParseInt(item.substr(colon + 1), control))
      return false;
    out.push_back({id, control});
  }
  return true;
}

}  // namespace disc
