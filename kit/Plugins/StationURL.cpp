#include "kit/Plugins/StationURL.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/Plugins/Message.h"

namespace Kit {
namespace {

constexpr std::string_view kDefaultURL = "rudp:/";
constexpr std::string_view kSeparator = ":/";

using Pairs = std::vector<std::pair<std::string, std::string>>;

bool IsNumericKey(std::string_view key) {
  for (std::string_view k : {"port", "stream", "sid", "type", "PID", "CID", "SVCID"})
    if (key == k) return true;
  return false;
}

// A plain decimal number that fits 32 bits.
bool ParseNumber(std::string_view text, uint32_t& value) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > UINT32_MAX) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

// The scheme (lower-cased) and the pairs of a URL text; false when the text
// has no scheme.
bool Parse(std::string_view text, std::string& scheme, Pairs& pairs) {
  const size_t colon = text.find(kSeparator);
  if (colon == std::string_view::npos || colon == 0) return false;
  scheme.clear();
  for (char c : text.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  pairs.clear();
  std::string_view rest = text.substr(colon + kSeparator.size());
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    const std::string_view item = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;  // malformed: dropped
    std::string key(item.substr(0, eq));
    std::string value(item.substr(eq + 1));
    uint32_t number;
    if (IsNumericKey(key) && ParseNumber(value, number)) value = std::to_string(number);
    bool replaced = false;
    for (auto& pair : pairs) {
      if (pair.first == key) {
        pair.second = value;
        replaced = true;
      }
    }
    if (!replaced) pairs.emplace_back(std::move(key), std::move(value));
  }
  return true;
}

std::string Compose(const std::string& scheme, const Pairs& pairs) {
  std::string text = scheme + std::string(kSeparator);
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i) text += ';';
    text += pairs[i].first + '=' + pairs[i].second;
  }
  return text;
}

}  // namespace

StationURL::StationURL() : text_(std::string(kDefaultURL).c_str()) {}

StationURL::StationURL(const char* text) { SetURL(text); }

void StationURL::SetURL(const char* text) {
  std::string scheme;
  Pairs pairs;
  if (!text || !Parse(text, scheme, pairs)) {
    text_ = text ? text : "";
    return;
  }
  text_ = Compose(scheme, pairs).c_str();
}

bool StationURL::FindKey(const char* key, String& value) const {
  std::string scheme;
  Pairs pairs;
  if (!Parse(text_.CStr(), scheme, pairs)) return false;
  for (const auto& pair : pairs) {
    if (pair.first == key) {
      value = pair.second.c_str();
      return true;
    }
  }
  return false;
}

uint32_t StationURL::GetNumber(const char* key, uint32_t max) const {
  String value;
  uint32_t number;
  if (!FindKey(key, value) || !ParseNumber(value.CStr(), number) || number > max) return 0;
  return number;
}

void StationURL::SetKey(const char* key, const char* value) {
  std::string scheme;
  Pairs pairs;
  if (!Parse(text_.CStr(), scheme, pairs)) {
    scheme = std::string(kDefaultURL.substr(0, kDefaultURL.find(kSeparator)));
    pairs.clear();
  }
  const std::string text = Compose(scheme, pairs) + (pairs.empty() ? "" : ";") + key + '=' + value;
  SetURL(text.c_str());  // an existing key takes the new value at its place
}

void StationURL::SetNumber(const char* key, uint32_t value) { SetKey(key, std::to_string(value).c_str()); }

String StationURL::GetAddress() const {
  String value("");
  FindKey("address", value);
  return value;
}

bool StationURL::SetAddress(const char* address) {
  if (!address) address = "";
  if (std::string_view(address).find(';') != std::string_view::npos) return false;
  SetKey("address", address);
  return true;
}

uint16_t StationURL::GetPort() const { return static_cast<uint16_t>(GetNumber("port", UINT16_MAX)); }
void StationURL::SetPort(uint16_t port) { SetNumber("port", port); }
uint32_t StationURL::GetStreamType() const { return GetNumber("stream", UINT32_MAX); }
void StationURL::SetStreamType(uint32_t type) { SetNumber("stream", type); }
uint32_t StationURL::GetStreamID() const { return GetNumber("sid", UINT32_MAX); }
void StationURL::SetStreamID(uint32_t id) { SetNumber("sid", id); }
uint32_t StationURL::GetType() const { return GetNumber("type", UINT32_MAX); }
void StationURL::SetType(uint32_t type) { SetNumber("type", type); }
uint32_t StationURL::GetPrincipalID() const { return GetNumber("PID", UINT32_MAX); }
void StationURL::SetPrincipalID(uint32_t id) { SetNumber("PID", id); }
uint32_t StationURL::GetConnectionID() const { return GetNumber("CID", UINT32_MAX); }
void StationURL::SetConnectionID(uint32_t id) { SetNumber("CID", id); }
uint32_t StationURL::GetServiceID() const { return GetNumber("SVCID", UINT32_MAX); }
void StationURL::SetServiceID(uint32_t id) { SetNumber("SVCID", id); }

bool StationURL::GetInetAddress(uint32_t& address, uint16_t& port) const {
  const std::string text = GetAddress().CStr();
  uint32_t parts[4];
  std::string_view rest = text;
  for (int i = 0; i < 4; ++i) {
    const size_t dot = rest.find('.');
    if ((i < 3) == (dot == std::string_view::npos)) return false;
    const std::string_view part = rest.substr(0, dot);
    if (part.size() > 3 || !ParseNumber(part, parts[i]) || parts[i] > 255) return false;
    rest = i < 3 ? rest.substr(dot + 1) : std::string_view();
  }
  // A port that does not fit 16 bits names no port at all: refused rather
  // than read as 0 or cut to its low bits.
  String portText;
  uint32_t number = 0;
  if (FindKey("port", portText) && (!ParseNumber(portText.CStr(), number) || number > UINT16_MAX)) return false;
  address = parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
  port = static_cast<uint16_t>(number);
  return true;
}

void StationURL::SetInetAddress(uint32_t address, uint16_t port) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                address & 0xFF);
  SetAddress(text);
  SetPort(port);
}

bool StationURL::AddToMessage(Message& message) const { return message.AddString(text_); }

bool StationURL::ExtractFromMessage(Message& message) {
  String text;
  const uint32_t at = message.GetReadPosition();
  if (message.ExtractString(text)) {
    SetURL(text.CStr());
    return true;
  }
  // A null text is read and leaves the URL as it was.
  return message.GetReadPosition() != at;
}

}  // namespace Kit
