// The network lobby of the online back end: open from when the front end
// connects until it is shut down (on leaving, or at a power-off request).
// While it exists, the account records' prototypes are registered, so that
// account data of those types can be sent and received.
//
// Its login to the back end registers the match record's prototype, makes
// the matchmaking client and registers the game's own protocols on it (the
// MatchMaking extra protocol as 101, the friends protocol as 103), then
// asks for the tuning values and keeps the first. No back end is reachable
// yet: the client has no end point, so that request fails at once and the
// tuning value keeps its default.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/MemCategory.h"
#include "kit/Core/Protocol.h"

namespace Kit {
class MatchMakingClient;
class ProtocolRequestBroker;
}  // namespace Kit
class LobbyMatchMakingProtocolClient;
class SvcFriendsProtocolClient;

class NetLobby {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemLobby;

  static void Create();
  static void Destroy();

  // Leaves whatever the lobby is part of and closes it; a closed lobby stays
  // closed.
  virtual void Shutdown();
  virtual ~NetLobby();

  NetLobby();

  bool IsOpen() const { return open_; }

  // Logs in once (later calls change nothing); false when the protocols
  // could not be registered.
  bool Login();
  bool IsLoggedIn() const { return matchMaking_ != nullptr; }
  Kit::MatchMakingClient* GetMatchMakingClient() const { return matchMaking_; }
  LobbyMatchMakingProtocolClient* GetMatchMakingProtocol() const { return matchMakingProtocol_; }
  SvcFriendsProtocolClient* GetFriendsProtocol() const { return friendsProtocol_; }
  // The first tuning value the back end sent, 0 until it sent one.
  float GetTune() const;

 private:
  void Logout();

  bool open_ = true;
  Kit::ProtocolRequestBroker* serviceBroker_ = nullptr;
  Kit::MatchMakingClient* matchMaking_ = nullptr;
  LobbyMatchMakingProtocolClient* matchMakingProtocol_ = nullptr;
  SvcFriendsProtocolClient* friendsProtocol_ = nullptr;
  Kit::ProtocolCallContext tunesCall_;
  std::vector<float> tunes_;
};

// The lobby, or null when there is none.
NetLobby* GetNetLobby();
