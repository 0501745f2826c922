// The matchmaking service's client, as far as the game's own protocols
// need it: while it lives it is a user of the gathering registry, and the
// game registers its extra protocols on it. An extra protocol rides the
// service stream's request broker under its own ID (100 and up; the IDs
// below are the kit's) and calls through the client's end point.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/Core/ClientProtocol.h"
#include "kit/Core/MemoryManager.h"
#include "kit/Core/Protocol.h"

namespace Kit {

class ProtocolRequestBroker;

class MatchMakingClient : public RootObject {
 public:
  static constexpr uint32_t kFirstExtraProtocolID = 100;

  // broker: the request broker of the service stream, or null while the
  // client has none.
  explicit MatchMakingClient(ProtocolRequestBroker* broker);
  // Unregisters the extra protocols and lets them go.
  virtual ~MatchMakingClient();
  MatchMakingClient(const MatchMakingClient&) = delete;
  MatchMakingClient& operator=(const MatchMakingClient&) = delete;

  // Registers protocol under id and gives it the client's end point; the
  // client holds a reference to it from then on. False without a broker,
  // for an ID below 100, or an ID another protocol holds.
  bool RegisterExtraProtocol(ClientProtocol* protocol, uint8_t id);
  // The end point the client's calls go through (null: not connected);
  // the extra protocols take it too.
  void SetEndPoint(ProtocolEndPoint* endPoint);
  ProtocolEndPoint* GetEndPoint() const { return endPoint_; }
  uint32_t GetExtraProtocolCount() const { return static_cast<uint32_t>(extras_.size()); }

 private:
  ProtocolRequestBroker* broker_;
  ProtocolEndPoint* endPoint_ = nullptr;
  std::vector<ClientProtocol*> extras_;
};

}  // namespace Kit
