#include "kit/Session/SessionDescription.h"

#include <cstring>
#include <string>

#include "kit/Plugins/Message.h"
#include "kit/Session/SessionDiscoveryTable.h"

namespace Kit {

bool SessionDescription::SetAttribute(const char* key, const char* value) {
  if (key == nullptr || value == nullptr) return false;
  if (std::strchr(key, '=') != nullptr || std::strchr(value, '|') != nullptr) return false;
  if (std::strlen(key) > kMaxAttributeText || std::strlen(value) > kMaxAttributeText) return false;
  attributes_[String(key)] = String(value);
  return true;
}

bool SessionDescription::GetAttribute(const char* key, char* buffer, uint32_t length) const {
  if (key == nullptr || buffer == nullptr || length == 0) return false;
  const auto it = attributes_.find(String(key));
  if (it == attributes_.end()) return false;
  std::strncpy(buffer, it->second.CStr(), length);
  buffer[length - 1] = '\0';
  return true;
}

bool SessionDescription::FormatAttributes(char* buffer, uint32_t length) const {
  if (buffer == nullptr || length == 0) return true;
  std::string block;
  for (const auto& [key, value] : attributes_) {
    block += key.CStr();
    block += '=';
    block += value.CStr();
    block += '|';
  }
  const size_t kept = block.size() < length ? block.size() : length - 1;
  std::memcpy(buffer, block.data(), kept);
  buffer[kept] = '\0';
  return true;
}

bool SessionDescription::ParseAttributes(const char* text) {
  attributes_.clear();
  if (text == nullptr) return true;
  const char* at = text;
  while (*at != '\0') {
    const char* equals = std::strchr(at, '=');
    if (equals == nullptr) break;
    const char* bar = std::strchr(equals + 1, '|');
    if (bar == nullptr) break;
    const size_t keyLength = static_cast<size_t>(equals - at);
    const size_t valueLength = static_cast<size_t>(bar - equals - 1);
    if (keyLength <= kMaxParsedText && valueLength <= kMaxParsedText) {
      const std::string key(at, keyLength), value(equals + 1, valueLength);
      SetAttribute(key.c_str(), value.c_str());  // skips what breaks the limits
    }
    at = bar + 1;
  }
  return true;
}

void SessionDescription::TraceAttributes() const {
  for (const auto& attribute : attributes_) (void)attribute;
}

bool SessionDescription::AddToMessage(Message& m) const {
  char block[kAttributeBlockSize];
  FormatAttributes(block, sizeof block);
  return m.AddUInt8(kFormatVersion) && m.AddText(accessKey_) && m.AddText(sessionName_) &&
         m.AddUInt32(version_) && m.AddUInt32(build_) && m.AddUInt32(reservedWord_) && m.AddUInt32(sessionID_) &&
         m.AddText(discoveryProtocol_) && m.AddText(reservedText_) && m.AddText(hostStationURL_) &&
         m.AddText(block);
}

bool SessionDescription::ExtractFromMessage(Message& m) {
  uint8_t format = 0;
  if (!m.ExtractUInt8(format) || format != kFormatVersion) return false;
  if (!m.ExtractText(accessKey_) || !m.ExtractText(sessionName_) || !m.ExtractUInt32(version_) ||
      !m.ExtractUInt32(build_) || !m.ExtractUInt32(reservedWord_) || !m.ExtractUInt32(sessionID_) ||
      !m.ExtractText(discoveryProtocol_) || !m.ExtractText(reservedText_) || !m.ExtractText(hostStationURL_))
    return false;
  // A block that is absent or empty leaves no attribute; a longer one than
  // the block holds is cut, its cut pair dropped by the parse.
  char block[kAttributeBlockSize];
  if (!m.ExtractText(block, sizeof block)) block[0] = '\0';
  ParseAttributes(block);
  return true;
}

bool SessionDescription::NotifyChange() {
  if (owner_ == nullptr || !owner_->IsHosting()) return false;
  owner_->Reannounce();
  if (changeCallback_ != nullptr) changeCallback_();
  return true;
}

}  // namespace Kit
