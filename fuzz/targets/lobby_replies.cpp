// Replies of the lobby's two service protocols, as the kit hands them over
// after the protocol byte. The first byte chooses the call in progress:
// bit 0 the protocol (0 MatchMaking, 1 friends), bits 1 to 3 the method
// (1 to 5), bit 4 a call without a result variable. The rest is the reply:
// success byte, error, call ID (the call's is 1 on a fresh kit core),
// method ID and value.
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/QuietKit.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/Core/Protocol.h"
#include "kit/Plugins/Message.h"
#include "kit/Services/Gathering.h"
#include "net/lobby/LobbyProtocols.h"
#include "net/lobby/LobbyRecords.h"
#include "support/EeRunner.h"

namespace {


struct Results {
  std::vector<float> tunes;
  std::vector<StatsRow> rows;
  std::vector<MatchQueryResult> matches;
  std::vector<FriendRecord> friends;
  bool answer = false;
};

// Starts the chosen call; the protocol that will read its reply.
Kit::ClientProtocol* Start(uint8_t choice, LobbyMatchMakingProtocolClient* mm, SvcFriendsProtocolClient* friends,
                           Kit::ProtocolCallContext* call, Results& r) {
  const uint32_t method = 1 + ((choice >> 1) & 7) % 5;
  const bool none = (choice & 0x10) != 0;
  using MM = LobbyMatchMakingProtocolClient;
  using Friends = SvcFriendsProtocolClient;
  if ((choice & 1) == 0) {
    switch (method) {
      case 1: MM::CallGetTunes(mm, call, none ? nullptr : &r.tunes); break;
      case 2: MM::CallGetStats(mm, call, 1, "VX2Stats", 10, none ? nullptr : &r.rows); break;
      case 3: MM::CallFindBySQLQuery(mm, call, MatchSearchClause(MatchSearchCriteria{}), none ? nullptr : &r.matches); break;
      case 4: MM::CallAddStatsPersonal(mm, call, {}); break;
      default: MM::CallEndParticipation(mm, call, 1, "", none ? nullptr : &r.answer); break;
    }
    return mm;
  }
  switch (method) {
    case 1: Friends::CallFriendInvite(friends, call, "ann", none ? nullptr : &r.answer); break;
    case 2: Friends::CallFriendAccept(friends, call, 1, none ? nullptr : &r.answer); break;
    case 3: Friends::CallFriendReject(friends, call, 1, false, none ? nullptr : &r.answer); break;
    case 4: Friends::CallFriendDelete(friends, call, 1, none ? nullptr : &r.answer); break;
    default: Friends::CallFriendsQuery(friends, call, "ann", none ? nullptr : &r.friends); break;
  }
  return friends;
}

}  // namespace

VX_FUZZ_TARGET(lobby_replies) {
  if (size == 0) return;
  console::test::RunOnEe([&] {
    fuzz::QuietKit quiet;
    Kit::AnyGatheringAdapter::GetInstance().Acquire();
    LobbyRecords::RegisterMatchPrototype();
    fuzz::SilentWire wire;
    fuzz::SilentBroker broker;
    auto* mm = new LobbyMatchMakingProtocolClient;
    auto* friends = new SvcFriendsProtocolClient;
    for (Kit::ClientProtocol* c : {static_cast<Kit::ClientProtocol*>(mm), static_cast<Kit::ClientProtocol*>(friends)}) {
      c->SetRequestBroker(&broker);
      c->SetEndPoint(&wire);
    }
    {
      Results results;
      Kit::ProtocolCallContext call;
      Kit::ClientProtocol* reader = Start(data[0], mm, friends, &call, results);
      Kit::Message reply;
      reply.AddUInt8Array(data + 1, static_cast<uint32_t>(size - 1));
      reply.Rewind();
      Kit::ClientProtocol::ProcessResponse(reader, reply, &wire);
      if (call.GetState() == Kit::CallContext::kCallInProgress) call.SetState(Kit::CallContext::kCallCancelled);
    }
    mm->ReleaseRef();
    friends->ReleaseRef();
    Kit::AnyGatheringAdapter::GetInstance().Release();
  });
}
