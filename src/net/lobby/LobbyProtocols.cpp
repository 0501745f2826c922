#include "net/lobby/LobbyProtocols.h"

#include <utility>

#include "kit/Core/CallContext.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Services/AnyObjectAdapter.h"

using Kit::Message;

namespace {

// --- values and lists on the wire

template <class T>
struct Wire;
template <>
struct Wire<float> {
  static constexpr uint32_t kMin = 4;
  static bool Add(Message& m, float v) { return m.AddFloat(v); }
  static bool Read(Message& m, float& v) { return m.ExtractFloat(v); }
};
template <>
struct Wire<bool> {
  static bool Read(Message& m, bool& v) { return m.ExtractBool(v); }
};
template <>
struct Wire<Kit::StationURL> {
  static constexpr uint32_t kMin = 2;
  static bool Add(Message& m, const Kit::StationURL& v) { return v.AddToMessage(m); }
  static bool Read(Message& m, Kit::StationURL& v) { return v.ExtractFromMessage(m); }
};
template <>
struct Wire<Kit::GatheringHolder> {
  static constexpr uint32_t kMin = 2 + 4;
  static Kit::AnyGatheringAdapter* Adapter() {
    Kit::AnyGatheringAdapter* adapter = Kit::AnyGatheringAdapter::s_current;
    if (adapter == nullptr) Kit::EventLog::Log(Kit::EventLog::kWarning, "No gathering adapter to stream a gathering");
    return adapter;
  }
  static bool Add(Message& m, const Kit::GatheringHolder& v) {
    Kit::AnyGatheringAdapter* adapter = Adapter();
    return adapter != nullptr && adapter->AddToMessage(m, v.Get());
  }
  static bool Read(Message& m, Kit::GatheringHolder& v) {
    Kit::AnyGatheringAdapter* adapter = Adapter();
    return adapter != nullptr && adapter->ExtractFromMessage(m, v);
  }
};
template <class R>
struct RecordWire {
  static constexpr uint32_t kMin = R::kMinWireSize;
  static bool Add(Message& m, const R& v) { return v.AddToMessage(m); }
  static bool Read(Message& m, R& v) { return v.ExtractFromMessage(m); }
};
template <>
struct Wire<StatsRow> : RecordWire<StatsRow> {};
template <>
struct Wire<MatchQueryResult> : RecordWire<MatchQueryResult> {};
template <>
struct Wire<FriendRecord> : RecordWire<FriendRecord> {};

template <class T>
struct Wire<std::vector<T>> {
  static bool Add(Message& m, const std::vector<T>& list) {
    if (!m.AddUInt32(static_cast<uint32_t>(list.size()))) return false;
    for (const T& v : list)
      if (!Wire<T>::Add(m, v)) return false;
    return true;
  }
  // The list is emptied first; it gets the elements only when all read.
  static bool Read(Message& m, std::vector<T>& list) {
    list.clear();
    uint32_t count = 0;
    if (!Kit::ServiceWire::ExtractCount(m, count, Wire<T>::kMin)) return false;
    std::vector<T> read;
    for (uint32_t i = 0; i < count; ++i) {
      T v{};
      if (!Wire<T>::Read(m, v)) return false;
      read.push_back(std::move(v));
    }
    list = std::move(read);
    return true;
  }
};

// A reply's value into the call's out-parameter, or into a temporary that
// is dropped when the caller gave none.
template <class T>
bool ReadInto(Message& m, void* out) {
  T temporary{};
  return Wire<T>::Read(m, out != nullptr ? *static_cast<T*>(out) : temporary);
}

// The steps every stub takes: under the scheduler lock, the request's
// header and call ID, the method ID and arguments, the result's place,
// then the send. A context that is missing or still in use sends nothing.
template <class WriteArgs>
bool SendCall(Kit::ClientProtocol* client, Kit::ProtocolCallContext* context, uint32_t method, bool hasResult,
              void* result, WriteArgs&& writeArgs) {
  if (client == nullptr) return false;
  Kit::ScopedSchedulerLock hold;
  Message m;
  if (!Kit::Protocol::AddProtocolID(m, client->GetProtocolID(), Kit::Protocol::kServer) ||
      !Kit::Protocol::AddCallContext(m, context))
    return false;
  if (!Kit::Protocol::AddMethodID(m, method) || !writeArgs(m)) {
    // The call was started: it ends here, unsent.
    context->SetState(Kit::CallContext::kCallFailure, Kit::Result(Kit::Result::kFailure));
    return false;
  }
  context->SetMethodID(method);
  if (hasResult) context->AddOutParameter(result);
  return Kit::ClientProtocol::SendRMCMessage(client, context, Kit::ServiceWire::PayloadOf(m));
}

bool NoArguments(Message&) { return true; }

constexpr uint32_t Reply(uint32_t method) { return method | Kit::Protocol::kReplyMethodBit; }

// Whether a reply's method ID answers the call's method: a reply of
// another method would be read into a variable of another type.
bool AnswersTheCall(uint32_t method, const Kit::ProtocolCallContext* context, const Kit::String& protocol) {
  if (context == nullptr || method == Reply(context->GetMethodID())) return true;
  Kit::EventLog::Log(Kit::EventLog::kWarning, "Dropped a reply of method %x to a call of method %u of protocol %s",
                     method, context->GetMethodID(), protocol.CStr());
  return false;
}

}  // namespace

// --- records

bool StatsRow::AddToMessage(Message& m) const {
  return m.AddString(m_key) && m.AddString(m_name) && m.AddInt32(m_number) && Wire<std::vector<float>>::Add(m, m_values);
}

bool StatsRow::ExtractFromMessage(Message& m) {
  return Kit::ServiceWire::ExtractText(m, m_key) && Kit::ServiceWire::ExtractText(m, m_name) &&
         m.ExtractInt32(m_number) && Wire<std::vector<float>>::Read(m, m_values);
}

bool MatchQueryResult::AddToMessage(Message& m) const {
  return Wire<Kit::GatheringHolder>::Add(m, m_gathering) && Wire<std::vector<Kit::StationURL>>::Add(m, m_urls);
}

bool MatchQueryResult::ExtractFromMessage(Message& m) {
  return Wire<Kit::GatheringHolder>::Read(m, m_gathering) && Wire<std::vector<Kit::StationURL>>::Read(m, m_urls);
}

bool FriendRecord::AddToMessage(Message& m) const {
  return m.AddInt32(m_id) && m.AddString(m_name) && m.AddInt8(m_status) && m.AddString(m_details) &&
         m.AddString(m_text) && Wire<std::vector<Kit::GatheringHolder>>::Add(m, m_gatherings);
}

bool FriendRecord::ExtractFromMessage(Message& m) {
  return m.ExtractInt32(m_id) && Kit::ServiceWire::ExtractText(m, m_name) && m.ExtractInt8(m_status) &&
         Kit::ServiceWire::ExtractText(m, m_details) && Kit::ServiceWire::ExtractText(m, m_text) &&
         Wire<std::vector<Kit::GatheringHolder>>::Read(m, m_gatherings);
}

// --- the MatchMaking extra protocol

LobbyMatchMakingProtocolClient::LobbyMatchMakingProtocolClient() : ClientProtocol("LobbyMatchMakingProtocolClient") {
  SetProtocolID(kProtocolID);
}

bool LobbyMatchMakingProtocolClient::CallGetTunes(LobbyMatchMakingProtocolClient* client,
                                                  Kit::ProtocolCallContext* context, std::vector<float>* result) {
  return SendCall(client, context, kGetTunes, true, result, NoArguments);
}

bool LobbyMatchMakingProtocolClient::CallGetStats(LobbyMatchMakingProtocolClient* client,
                                                  Kit::ProtocolCallContext* context, int8_t kind,
                                                  const Kit::String& name, int32_t count,
                                                  std::vector<StatsRow>* result) {
  return SendCall(client, context, kGetStats, true, result,
                  [&](Message& m) { return m.AddInt8(kind) && m.AddString(name) && m.AddInt32(count); });
}

bool LobbyMatchMakingProtocolClient::CallFindBySQLQuery(LobbyMatchMakingProtocolClient* client,
                                                        Kit::ProtocolCallContext* context,
                                                        const MatchSearchClause& clause,
                                                        std::vector<MatchQueryResult>* result) {
  return SendCall(client, context, kFindBySQLQuery, true, result,
                  [&](Message& m) { return m.AddString(clause.GetText()); });
}

bool LobbyMatchMakingProtocolClient::CallAddStatsPersonal(LobbyMatchMakingProtocolClient* client,
                                                          Kit::ProtocolCallContext* context,
                                                          const PersonalStats& stats) {
  // The map keeps its keys in ascending order.
  return SendCall(client, context, kAddStatsPersonal, false, nullptr, [&](Message& m) {
    if (!m.AddUInt32(static_cast<uint32_t>(stats.size()))) return false;
    for (const auto& [key, value] : stats)
      if (!m.AddString(key) || !m.AddFloat(value)) return false;
    return true;
  });
}

bool LobbyMatchMakingProtocolClient::CallEndParticipation(LobbyMatchMakingProtocolClient* client,
                                                          Kit::ProtocolCallContext* context, int32_t id,
                                                          const Kit::String& text, bool* result) {
  return SendCall(client, context, kEndParticipation, true, result,
                  [&](Message& m) { return m.AddInt32(id) && m.AddString(text); });
}

bool LobbyMatchMakingProtocolClient::ExtractCallResults(Kit::MessageReader& reply, Kit::CallContext* context) {
  Message m;
  return Kit::ServiceWire::TakeRest(reply, m) &&
         ExtractCallResponse(m, dynamic_cast<Kit::ProtocolCallContext*>(context));
}

bool LobbyMatchMakingProtocolClient::ExtractCallResponse(Message& m, Kit::ProtocolCallContext* context) {
  uint32_t method = 0;
  if (!Kit::Protocol::ExtractMethodID(m, method)) return false;
  if (!AnswersTheCall(method, context, GetName())) {
    SetResultsError(Kit::Result(Kit::Protocol::kErrUnknownMethod));
    return false;
  }
  void* out = context != nullptr ? context->GetOutParameter(0) : nullptr;
  switch (method) {
    case Reply(kGetTunes):
      return ReadInto<std::vector<float>>(m, out);
    case Reply(kGetStats):
      return ReadInto<std::vector<StatsRow>>(m, out);
    case Reply(kFindBySQLQuery):
      return ReadInto<std::vector<MatchQueryResult>>(m, out);
    case Reply(kAddStatsPersonal):
      return true;
    case Reply(kEndParticipation):
      return ReadInto<bool>(m, out);
    default:
      SetResultsError(Kit::Result(Kit::Protocol::kErrUnknownMethod));
      return false;
  }
}

// --- the friends protocol

SvcFriendsProtocolClient::SvcFriendsProtocolClient() : ClientProtocol("SvcFriendsProtocolClient") {
  SetProtocolID(kProtocolID);
}

bool SvcFriendsProtocolClient::CallFriendInvite(SvcFriendsProtocolClient* client, Kit::ProtocolCallContext* context,
                                                const Kit::String& playerName, bool* result) {
  return SendCall(client, context, kFriendInvite, true, result,
                  [&](Message& m) { return m.AddString(playerName); });
}

bool SvcFriendsProtocolClient::CallFriendAccept(SvcFriendsProtocolClient* client, Kit::ProtocolCallContext* context,
                                                int32_t id, bool* result) {
  return SendCall(client, context, kFriendAccept, true, result, [&](Message& m) { return m.AddInt32(id); });
}

bool SvcFriendsProtocolClient::CallFriendReject(SvcFriendsProtocolClient* client, Kit::ProtocolCallContext* context,
                                                int32_t id, bool block, bool* result) {
  return SendCall(client, context, kFriendReject, true, result,
                  [&](Message& m) { return m.AddInt32(id) && m.AddBool(block); });
}

bool SvcFriendsProtocolClient::CallFriendDelete(SvcFriendsProtocolClient* client, Kit::ProtocolCallContext* context,
                                                int32_t id, bool* result) {
  return SendCall(client, context, kFriendDelete, true, result, [&](Message& m) { return m.AddInt32(id); });
}

bool SvcFriendsProtocolClient::CallFriendsQuery(SvcFriendsProtocolClient* client, Kit::ProtocolCallContext* context,
                                                const Kit::String& playerName, std::vector<FriendRecord>* result) {
  return SendCall(client, context, kFriendsQuery, true, result,
                  [&](Message& m) { return m.AddString(playerName); });
}

bool SvcFriendsProtocolClient::ExtractCallResults(Kit::MessageReader& reply, Kit::CallContext* context) {
  Message m;
  return Kit::ServiceWire::TakeRest(reply, m) &&
         ExtractCallResponse(m, dynamic_cast<Kit::ProtocolCallContext*>(context));
}

bool SvcFriendsProtocolClient::ExtractCallResponse(Message& m, Kit::ProtocolCallContext* context) {
  uint32_t method = 0;
  if (!Kit::Protocol::ExtractMethodID(m, method)) return false;
  if (!AnswersTheCall(method, context, GetName())) {
    SetResultsError(Kit::Result(Kit::Protocol::kErrUnknownMethod));
    return false;
  }
  void* out = context != nullptr ? context->GetOutParameter(0) : nullptr;
  switch (method) {
    case Reply(kFriendInvite):
    case Reply(kFriendAccept):
    case Reply(kFriendReject):
    case Reply(kFriendDelete):
      return ReadInto<bool>(m, out);
    case Reply(kFriendsQuery):
      return ReadInto<std::vector<FriendRecord>>(m, out);
    default:
      SetResultsError(Kit::Result(Kit::Protocol::kErrUnknownMethod));
      return false;
  }
}
