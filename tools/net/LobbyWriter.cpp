#include "tools/net/LobbyWriter.h"

#include <cstring>

namespace tools {

void LobbyWriter::U16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void LobbyWriter::U32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void LobbyWriter::U64(Bytes& out, uint64_t value) {
  U32(out, static_cast<uint32_t>(value));
  U32(out, static_cast<uint32_t>(value >> 32));
}

void LobbyWriter::F32(Bytes& out, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  U32(out, bits);
}

void LobbyWriter::Text(Bytes& out, const std::string& text) {
  U16(out, static_cast<uint16_t>(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

LobbyWriter::Bytes LobbyWriter::Gathering(const GatheringFields& g) {
  Bytes out;
  U32(out, g.id);
  U32(out, g.owner);
  U32(out, g.host);
  U16(out, g.minParticipants);
  U16(out, g.maxParticipants);
  U32(out, g.policy);
  U32(out, g.policyArgument);
  U32(out, g.flags);
  U32(out, g.state);
  Text(out, g.description);
  return out;
}

LobbyWriter::Bytes LobbyWriter::VX2Match(const Match& m) {
  Bytes out = Gathering(m.gathering);
  for (uint8_t b : {m.fixedA, m.gameType, m.mods, m.loadouts, m.fixedB}) U8(out, b);
  U32(out, static_cast<uint32_t>(m.mapID));
  return out;
}

LobbyWriter::Bytes LobbyWriter::AccountPrivate(uint8_t options, const std::string& postalCode, uint64_t birthDate) {
  Bytes out{options};
  Text(out, postalCode);
  U64(out, birthDate);
  return out;
}

LobbyWriter::Bytes LobbyWriter::AccountPublic(int32_t value) {
  Bytes out;
  U32(out, static_cast<uint32_t>(value));
  return out;
}

uint64_t LobbyWriter::DateTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                               uint32_t second) {
  return static_cast<uint64_t>(year) << 26 | static_cast<uint64_t>(month & 0xF) << 22 |
         static_cast<uint64_t>(day & 0x1F) << 17 | static_cast<uint64_t>(hour & 0x1F) << 12 |
         static_cast<uint64_t>(minute & 0x3F) << 6 | (second & 0x3F);
}

LobbyWriter::Bytes LobbyWriter::Holder(const std::string& typeName, const Bytes& record) {
  Bytes out;
  Text(out, typeName);
  U32(out, static_cast<uint32_t>(record.size() + 4));
  U32(out, static_cast<uint32_t>(record.size()));
  Append(out, record);
  return out;
}

LobbyWriter::Bytes LobbyWriter::List(const std::vector<Bytes>& elements) {
  Bytes out;
  U32(out, static_cast<uint32_t>(elements.size()));
  for (const Bytes& e : elements) Append(out, e);
  return out;
}

LobbyWriter::Bytes LobbyWriter::StatsRow(const std::string& key, const std::string& name, int32_t number,
                                         const std::vector<float>& values) {
  Bytes out;
  Text(out, key);
  Text(out, name);
  U32(out, static_cast<uint32_t>(number));
  U32(out, static_cast<uint32_t>(values.size()));
  for (float v : values) F32(out, v);
  return out;
}

LobbyWriter::Bytes LobbyWriter::MatchQueryResult(const Bytes& gatheringHolder, const std::vector<std::string>& urls) {
  Bytes out = gatheringHolder;
  U32(out, static_cast<uint32_t>(urls.size()));
  for (const std::string& url : urls) Text(out, url);
  return out;
}

LobbyWriter::Bytes LobbyWriter::FriendRecord(const Friend& f) {
  Bytes out;
  U32(out, static_cast<uint32_t>(f.id));
  Text(out, f.name);
  U8(out, static_cast<uint8_t>(f.status));
  Text(out, f.details);
  Text(out, f.text);
  Append(out, List(f.gatherings));
  return out;
}

}  // namespace tools
