#include "online/NetLobby.h"

#include <new>

#include "foundation/Alloc.h"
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

NetLobby::~NetLobby() { LobbyRecords::UnregisterAccountPrototypes(); }

void NetLobby::Shutdown() { open_ = false; }

NetLobby* GetNetLobby() { return g_lobby; }
