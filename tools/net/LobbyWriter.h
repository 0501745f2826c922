// Builds the lobby's back-end records and the values of its two service
// protocols as they travel (little-endian; a text is a u16 length counting
// its NUL, the characters and the NUL): for test fixtures and fuzz seeds.
//
//   gathering         u32 ID, u32 owner, u32 host, u16 min and u16 max
//                     participants, u32 policy, u32 policy argument, u32
//                     flags, u32 state, text description
//   VX2Match          the gathering, then u8 fixedA, u8 game type, u8 mods,
//                     u8 loadouts, u8 fixedB, i32 map ID
//   SvcAccountPrivate u8 options, text postal code, u64 birth date
//   SvcAccountPublic  i32 value
//   holder            text type name, u32 N, then N bytes: a u32 holding
//                     N - 4 and the record
//   list              u32 count, then the elements
//   StatsRow          text key, text name, i32 number, list of f32
//   MatchQueryResult  gathering holder, list of station URLs (texts)
//   FriendRecord      i32 ID, text name, i8 status, text details, text
//                     text, list of gathering holders
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct LobbyWriter {
  using Bytes = std::vector<uint8_t>;

  struct GatheringFields {
    uint32_t id = 0;
    uint32_t owner = 0;
    uint32_t host = 0;
    uint16_t minParticipants = 0;
    uint16_t maxParticipants = 0;
    uint32_t policy = 1;
    uint32_t policyArgument = 0;
    uint32_t flags = 0;
    uint32_t state = 0;
    std::string description;
  };
  struct Match {
    GatheringFields gathering;
    uint8_t fixedA = 0;
    uint8_t gameType = 0;
    uint8_t mods = 0;
    uint8_t loadouts = 0;
    uint8_t fixedB = 0;
    int32_t mapID = 0;
  };
  struct Friend {
    int32_t id = 0;
    std::string name;
    int8_t status = 0;
    std::string details;
    std::string text;
    std::vector<Bytes> gatherings;  // holders
  };

  static Bytes Gathering(const GatheringFields& g);
  static Bytes VX2Match(const Match& m);
  static Bytes AccountPrivate(uint8_t options, const std::string& postalCode, uint64_t birthDate);
  static Bytes AccountPublic(int32_t value);
  // The kit's date-time: second, minute, hour, day, month from bit 0 on
  // (6, 6, 5, 5, 4 bits), the year above.
  static uint64_t DateTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                           uint32_t second);

  static Bytes Holder(const std::string& typeName, const Bytes& record);
  static Bytes List(const std::vector<Bytes>& elements);
  static Bytes StatsRow(const std::string& key, const std::string& name, int32_t number,
                        const std::vector<float>& values);
  static Bytes MatchQueryResult(const Bytes& gatheringHolder, const std::vector<std::string>& urls);
  static Bytes FriendRecord(const Friend& f);

  static void Text(Bytes& out, const std::string& text);
  static void U8(Bytes& out, uint8_t value) { out.push_back(value); }
  static void U16(Bytes& out, uint16_t value);
  static void U32(Bytes& out, uint32_t value);
  static void U64(Bytes& out, uint64_t value);
  static void F32(Bytes& out, float value);
  static void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
};

}  // namespace tools
