#include "online/NetLobby.h"

#include <new>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Services/MatchMakingClient.h"
#include "net/lobby/LobbyProtocols.h"
#include "net/lobby/LobbyRecords.h"

namespace {

NetLobby* g_lobby = nullptr;

}  // namespace

void NetLobby::Create() {
  if (g_lobby) return;
  vrk::Alloc::EnsureInit();
  void* p = vrk::Alloc::s_defAllocator->Alloc(sizeof(NetLobby), kCategory);
  if (p) g_lobby = ::new (p) NetLobby();
}

void NetLobby::Destroy() {
  if (!g_lobby) return;
  g_lobby->~NetLobby();
  vrk::Alloc::s_defAllocator->Free(g_lobby);
  g_lobby = nullptr;
}

NetLobby::NetLobby() { LobbyRecords::RegisterAccountPrototypes(); }

NetLobby::~NetLobby() {
  Logout();
  LobbyRecords::UnregisterAccountPrototypes();
}

bool NetLobby::Login() {
  if (IsLoggedIn()) return true;
  // The service stream's broker: the back end's replies will reach the
  // protocols through it once a transport carries them.
  serviceBroker_ = new Kit::ProtocolRequestBroker();
  matchMaking_ = new Kit::MatchMakingClient(serviceBroker_);
  LobbyRecords::RegisterMatchPrototype();
  matchMakingProtocol_ = new LobbyMatchMakingProtocolClient();
  friendsProtocol_ = new SvcFriendsProtocolClient();
  // The clans protocol (102) is not built: its ID stays free.
  const bool registered =
      matchMaking_->RegisterExtraProtocol(matchMakingProtocol_, LobbyMatchMakingProtocolClient::kProtocolID) &&
      matchMaking_->RegisterExtraProtocol(friendsProtocol_, SvcFriendsProtocolClient::kProtocolID);
  if (!registered) {
    vrk::GetDebugStream().Printf("NetLobby: the lobby's protocols could not be registered\n");
    Logout();
    return false;
  }
  if (!LobbyMatchMakingProtocolClient::CallGetTunes(matchMakingProtocol_, &tunesCall_, &tunes_))
    vrk::GetDebugStream().Printf("NetLobby: no tuning values: the online service is not available\n");
  return true;
}

float NetLobby::GetTune() const {
  return tunesCall_.GetState() == Kit::CallContext::kCallSuccess && !tunes_.empty() ? tunes_.front() : 0.0f;
}

void NetLobby::Logout() {
  // A call still waiting must not fill tunes_ after this.
  if (tunesCall_.GetState() == Kit::CallContext::kCallInProgress)
    tunesCall_.SetState(Kit::CallContext::kCallCancelled);
  // The client lets go of its protocols (and of the gathering registry,
  // which drops the match prototype with its last user).
  delete matchMaking_;
  matchMaking_ = nullptr;
  for (Kit::ClientProtocol* protocol : {static_cast<Kit::ClientProtocol*>(matchMakingProtocol_),
                                        static_cast<Kit::ClientProtocol*>(friendsProtocol_)})
    if (protocol != nullptr) protocol->ReleaseRef();
  matchMakingProtocol_ = nullptr;
  friendsProtocol_ = nullptr;
  delete serviceBroker_;
  serviceBroker_ = nullptr;
}

void NetLobby::Shutdown() { open_ = false; }

NetLobby* GetNetLobby() { return g_lobby; }
