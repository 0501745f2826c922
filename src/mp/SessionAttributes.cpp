#include "mp/SessionAttributes.h"

#include <cstdio>

#include "kit/Session/SessionDescription.h"
#include "mp/MatchSettings.h"

namespace {

void WriteByte(Kit::SessionDescription& description, const char* key, uint32_t value) {
  const char text[2] = {static_cast<char>(value & 0xFF), '\0'};
  description.SetAttribute(key, text);
}

uint8_t ReadByte(const Kit::SessionDescription& description, const char* key) {
  char text[2] = {};
  if (!description.GetAttribute(key, text, sizeof text)) return 0;
  return static_cast<uint8_t>(text[0]);
}

}  // namespace

void WriteMatchAttributes(Kit::SessionDescription& description, const MatchSettings& settings, bool online) {
  WriteByte(description, "pt", online ? 0x81 : 0x01);
  WriteByte(description, "gt", settings.gameType);
  WriteByte(description, "sl", settings.scoreLimit);
  WriteByte(description, "tl", settings.timeLimit);
  WriteByte(description, "gm", settings.modFlags);
  WriteByte(description, "lo", settings.loadouts);
  WriteByte(description, "mp", settings.maxPlayers);
}

int8_t ReadGameTypeAttribute(const Kit::SessionDescription& d) { return static_cast<int8_t>(ReadByte(d, "gt")); }
uint8_t ReadModFlagsAttribute(const Kit::SessionDescription& d) { return ReadByte(d, "gm"); }
uint8_t ReadMaxPlayersAttribute(const Kit::SessionDescription& d) { return ReadByte(d, "mp"); }
uint8_t ReadPlayerCountAttribute(const Kit::SessionDescription& d) { return ReadByte(d, "np"); }

uint32_t ReadMapIdAttribute(const Kit::SessionDescription& description) {
  char text[256] = {};
  if (!description.GetAttribute("mi", text, sizeof text)) return 0;
  uint32_t id = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    id <<= 4;
    if (*c >= '0' && *c <= '9') id += static_cast<uint32_t>(*c - '0');
    else if (*c >= 'a' && *c <= 'f') id += static_cast<uint32_t>(*c - 'a' + 10);
    else if (*c >= 'A' && *c <= 'F') id += static_cast<uint32_t>(*c - 'A' + 10);
  }
  return id;
}

void WriteMapIdAttribute(Kit::SessionDescription& description, uint32_t mapId) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", mapId);
  description.SetAttribute("mi", vrk::String(text).CStr());
}

void WritePlayerCountAttribute(Kit::SessionDescription& description, uint8_t count) {
  WriteByte(description, "np", count);
}

vrk::String GetSessionName(const Kit::SessionDescription& description) {
  return vrk::String(description.GetSessionName());
}
