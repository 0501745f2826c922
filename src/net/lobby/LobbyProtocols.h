// The lobby's own service protocols with the back end, client side: the
// MatchMaking extra protocol (ID 101: tuning values, statistics, the match
// search, personal statistics, the end of a participation) and the friends
// protocol (ID 103). Both ride the kit's service-protocol framing.
//
// Request after the protocol byte (ID | 0x80) and the call ID: u32 method
// ID, then the arguments. Reply results: u32 method ID | 0x8000, then the
// method's value. A list is a u32 count and the elements in order; the
// statistics map is a u32 count and (String, float) pairs in ascending key
// order. A gathering travels in a holder (kit/Services/AnyObjectAdapter.h),
// read through the program's gathering adapter.
//
// Each stub sends one request and answers whether it was sent; the value
// arrives in *result (when given) once the call context has completed.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "kit/Core/ClientProtocol.h"
#include "kit/Core/Protocol.h"
#include "kit/Core/String.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/StationURL.h"
#include "kit/Services/Gathering.h"
#include "net/lobby/MatchSearch.h"

// One line of a statistics table.
struct StatsRow {
  static constexpr uint32_t kMinWireSize = 2 + 2 + 4 + 4;
  Kit::String m_key{""};
  Kit::String m_name{""};
  int32_t m_number = 0;
  std::vector<float> m_values;
  bool AddToMessage(Kit::Message& message) const;
  bool ExtractFromMessage(Kit::Message& message);
};

// A found match and the station URLs of its participants.
struct MatchQueryResult {
  // Owns its gatherings: moved, never copied.
  MatchQueryResult() = default;
  MatchQueryResult(MatchQueryResult&&) = default;
  MatchQueryResult& operator=(MatchQueryResult&&) = default;
  MatchQueryResult(const MatchQueryResult&) = delete;
  MatchQueryResult& operator=(const MatchQueryResult&) = delete;
  static constexpr uint32_t kMinWireSize = 2 + 4 + 4;
  Kit::GatheringHolder m_gathering;
  std::vector<Kit::StationURL> m_urls;
  bool AddToMessage(Kit::Message& message) const;
  bool ExtractFromMessage(Kit::Message& message);
};

// A friend: identity, status, details, text and current matches.
struct FriendRecord {
  // Owns its gatherings: moved, never copied.
  FriendRecord() = default;
  FriendRecord(FriendRecord&&) = default;
  FriendRecord& operator=(FriendRecord&&) = default;
  FriendRecord(const FriendRecord&) = delete;
  FriendRecord& operator=(const FriendRecord&) = delete;
  static constexpr uint32_t kMinWireSize = 4 + 2 + 1 + 2 + 2 + 4;
  int32_t m_id = 0;
  Kit::String m_name{""};
  int8_t m_status = 0;
  Kit::String m_details{""};
  Kit::String m_text{""};
  std::vector<Kit::GatheringHolder> m_gatherings;
  bool AddToMessage(Kit::Message& message) const;
  bool ExtractFromMessage(Kit::Message& message);
};

// The personal statistics, by name.
using PersonalStats = std::map<Kit::String, float>;

class LobbyMatchMakingProtocolClient : public Kit::ClientProtocol {
 public:
  static constexpr uint32_t kProtocolID = 101;
  enum Method : uint32_t {
    kGetTunes = 1,
    kGetStats = 2,
    kFindBySQLQuery = 3,
    kAddStatsPersonal = 4,
    kEndParticipation = 5,
  };

  LobbyMatchMakingProtocolClient();
  const char* GetType() const override { return "LobbyMatchMakingProtocolClient"; }

  static bool CallGetTunes(LobbyMatchMakingProtocolClient* client, Kit::ProtocolCallContext* context,
                           std::vector<float>* result);
  static bool CallGetStats(LobbyMatchMakingProtocolClient* client, Kit::ProtocolCallContext* context, int8_t kind,
                           const Kit::String& name, int32_t count, std::vector<StatsRow>* result);
  // The search takes its clause only as built from numbers.
  static bool CallFindBySQLQuery(LobbyMatchMakingProtocolClient* client, Kit::ProtocolCallContext* context,
                                 const MatchSearchClause& clause, std::vector<MatchQueryResult>* result);
  static bool CallAddStatsPersonal(LobbyMatchMakingProtocolClient* client, Kit::ProtocolCallContext* context,
                                   const PersonalStats& stats);
  static bool CallEndParticipation(LobbyMatchMakingProtocolClient* client, Kit::ProtocolCallContext* context,
                                   int32_t id, const Kit::String& text, bool* result);

  // Reads a reply's method ID and value into the call's first
  // out-parameter (or a discarded temporary); false when it does not read,
  // with 0x80010002 for a method ID it does not know or that answers
  // another method than the call's.
  bool ExtractCallResponse(Kit::Message& reply, Kit::ProtocolCallContext* context);

 protected:
  bool ExtractCallResults(Kit::MessageReader& reply, Kit::CallContext* context) override;
};

class SvcFriendsProtocolClient : public Kit::ClientProtocol {
 public:
  static constexpr uint32_t kProtocolID = 103;
  enum Method : uint32_t {
    kFriendInvite = 1,
    kFriendAccept = 2,
    kFriendReject = 3,
    kFriendDelete = 4,
    kFriendsQuery = 5,
  };

  SvcFriendsProtocolClient();
  const char* GetType() const override { return "SvcFriendsProtocolClient"; }

  static bool CallFriendInvite(SvcFriendsProtocolClient* client, Kit::ProtocolCallContext* context,
                               const Kit::String& playerName, bool* result);
  static bool CallFriendAccept(SvcFriendsProtocolClient* client, Kit::ProtocolCallContext* context, int32_t id,
                               bool* result);
  static bool CallFriendReject(SvcFriendsProtocolClient* client, Kit::ProtocolCallContext* context, int32_t id,
                               bool block, bool* result);
  static bool CallFriendDelete(SvcFriendsProtocolClient* client, Kit::ProtocolCallContext* context, int32_t id,
                               bool* result);
  static bool CallFriendsQuery(SvcFriendsProtocolClient* client, Kit::ProtocolCallContext* context,
                               const Kit::String& playerName, std::vector<FriendRecord>* result);

  bool ExtractCallResponse(Kit::Message& reply, Kit::ProtocolCallContext* context);

 protected:
  bool ExtractCallResults(Kit::MessageReader& reply, Kit::CallContext* context) override;
};
