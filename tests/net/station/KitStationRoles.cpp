// The station roles of the kit station: several kit instances, each in its
// own process on its own address. One creates a session (its station is
// station 1, the session's master); the others find it with a LAN search
// and join it through the join job. The master admits each, and every
// station that takes part connects to every other, so each ends up holding
// a Station DO for every other. Leaving: a station marks itself Leaving,
// deletes its station and disconnects from the others.
//
//   kit_station [console flags] st_host PORT SECONDS PEERS NAME [STOP_FILE]
//       creates session NAME; prints "host: stations N" whenever the number
//       of other stations taking part changes, "host: all in" once PEERS
//       are in, and ends once they have all gone again (or STOP_FILE exists)
//   kit_station [console flags] st_peer PORT LABEL NAME SECONDS LEAVE_FILE TOTAL [KEY]
//       searches for session NAME (or joins ADDRESS:PORT when NAME is one),
//       joins it, prints "peer LABEL: in" once it holds the stations of all
//       TOTAL stations, "peer LABEL: stations N" at each change, and leaves
//       once LEAVE_FILE exists; KEY is its access key
//   kit_station [console flags] st_flood PORT HOST:HOST_PORT COUNT
//       connects to the host and sends it COUNT join requests
//   kit_station [console flags] st_door_host PORT SECONDS LEAVE_FILE
//       the game's classes: creates a session with the game's well-known
//       objects, and once station 2 is in, a door and a projectile that it
//       holds; waits for the door to be opened and for LEAVE_FILE, then
//       leaves the session
//   kit_station [console flags] st_door_peer PORT HOST:HOST_PORT SECONDS
//       joins, asks for the door to be opened, waits to master it after
//       station 1's leave, and lets it shut when its time is up
//
// The station manager logs how each connection was made.
#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../objdup/ObjDupTestSet.h"
#include "console/core/Clock.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/SystemError.h"
#include "kit/Core/Thread.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/Transport.h"
#include "kit/Product/KitGlue.h"
#include "kit/Session/AuthenticationInfo.h"
#include "kit/Session/JobConnectStation.h"
#include "kit/Session/JobProcessJoinRequest.h"
#include "kit/Session/Session.h"
#include "kit/Session/SessionCreatedCallbacks.h"
#include "kit/Session/Station.h"
#include "kit/Session/StationConnectionManager.h"
#include "kit/Session/StationManager.h"
#include "StationRoles.h"
#include "kit/Core/DataSetTimeSource.h"
#include "kit/Session/SessionClock.h"
#include "net/ddl/GameDDL.h"

using Kit::Station;

namespace station_roles {

void Frame() {
  NetKitGlue::Service(0);
  Kit::Thread::Sleep(10);
}

uint64_t MsSince(uint64_t start) { return (console::ClockCycles() - start) / (console::kEeClockHz / 1000); }

bool Elapsed(uint64_t start, int seconds) { return MsSince(start) >= static_cast<uint64_t>(seconds) * 1000; }

int Fail(const std::string& role, const char* why, int status) {
  std::printf("%s: %s\n", role.c_str(), why);
  std::fflush(stdout);
  return status;
}

// The other stations held here that take part in the session.
int CountOthers() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  const Kit::Selection& all = store->GetAllDOs();
  int n = 0;
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
    Station* s = Station::Find(h);
    if (s != nullptr && !s->IsLocal() && s->HoldsSelfReference() &&
        (s->GetFlags() & Kit::DuplicatedObject::kAwaitingMasterState) == 0 &&
        s->GetState() == Kit::StationLink::kParticipating)
      ++n;
  }
  return n;
}

bool ParseAddress(const std::string& text, Kit::StationURL& url) {
  const size_t colon = text.find(':');
  in_addr a{};
  if (colon == std::string::npos || ::inet_pton(AF_INET, text.substr(0, colon).c_str(), &a) != 1) return false;
  url.SetInetAddress(ntohl(a.s_addr), static_cast<uint16_t>(std::atoi(text.c_str() + colon + 1)));
  return true;
}

// As a game makes its own well-known objects when it creates a session.
void CreateTestObjects(bool master) {
  if (!master) return;
  for (Kit::WKHandle* handle : {&objdup_test::g_hTestMatch, &objdup_test::g_hTestLeader}) {
    if (Kit::DuplicatedObject* object = Kit::DuplicatedObject::CreateWellKnownDO(*handle)) object->Publish(0);
  }
}

}  // namespace station_roles

namespace {

using namespace station_roles;

std::string s_key;

// Prints the count of other stations when it changed; returns it.
int ReportCount(const std::string& role, int& last) {
  const int n = CountOthers();
  if (n != last) {
    last = n;
    std::printf("%s: stations %d\n", role.c_str(), n);
    std::fflush(stdout);
  }
  return n;
}

// Serves until the station manager has had no job for a while (a late
// message from a station that left starts a connection job that fails).
void Drain(uint64_t start, int seconds) {
  Kit::StationManager* manager = Kit::StationManager::GetInstance();
  for (int idle = 0; idle < 30 && !Elapsed(start, seconds); Frame())
    idle = manager->GetSlotCount() == 0 ? idle + 1 : 0;
}

int Host(uint16_t port, int seconds, int peers, const char* name, const std::string& stopFile) {
  Kit::Network::SetKitPort(port);
  Kit::SessionCreatedCallbacks::Add(&CreateTestObjects);
  if (!Kit::Session::CreateSession(name, true)) {
    std::printf("host: no session, error %x\n", Kit::SystemError::GetLastError());
    std::fflush(stdout);
    return 1;
  }
  Station* own = Station::Find(Station::GetLocalStation());
  if (own == nullptr) return Fail("host", "no station", 1);
  std::printf("listening state %u url %s role %u\n", own->GetState(), own->GetStationURL(0), Kit::Session::GetRole());
  std::fflush(stdout);
  const uint64_t start = console::ClockCycles();
  int last = 0;
  uint32_t mostJobs = 0;
  bool allIn = false;
  // Messages a station sent before it left may still arrive once it is out
  // of the session and are rightly dropped; only drops before the first
  // leave point to a fault.
  const Kit::ObjDupProtocol::Counters& c = Kit::ObjDupProtocol::GetInstance()->GetCounters();
  uint64_t droppedBeforeLeave = 0;
  bool leaving = false;
  while (!Elapsed(start, seconds) && (stopFile.empty() || ::access(stopFile.c_str(), F_OK) != 0)) {
    Frame();
    if (Kit::JobProcessJoinRequest::GetLiveCount() > mostJobs) mostJobs = Kit::JobProcessJoinRequest::GetLiveCount();
    const int before = last;
    const int n = ReportCount("host", last);
    if (n == before) continue;
    if (allIn && n < before && !leaving) {
      leaving = true;
      droppedBeforeLeave = c.dropped;
    }
    if (n == peers && !allIn) {
      allIn = true;
      std::printf("host: all in\n");
      std::fflush(stdout);
    }
    if (allIn && n == 0) break;
  }
  Drain(start, seconds);
  if (!leaving) droppedBeforeLeave = c.dropped;
  std::printf("host: join jobs at most %u, requests dropped %llu\n", mostJobs,
              static_cast<unsigned long long>(Kit::StationManager::GetInstance()->GetAdmission().GetDroppedCount()));
  std::printf("host: done stations %d jobs %u dropped %llu\n", CountOthers(),
              Kit::StationManager::GetInstance()->GetSlotCount(), static_cast<unsigned long long>(droppedBeforeLeave));
  std::fflush(stdout);
  own->Delete();
  return allIn && last == 0 ? 0 : 3;
}

// The session's host URL: from a LAN search for name, or name itself when
// it is an address.
bool FindHost(const std::string& role, const std::string& name, uint64_t start, int seconds, Kit::StationURL& url) {
  if (ParseAddress(name, url)) return true;
  while (!Elapsed(start, seconds)) {
    Kit::SessionDiscoveryTable::DescriptionList found;
    Kit::CallContext search;
    if (!Kit::Session::FindSessions(&search, &found, true, 500)) return false;
    while (search.GetState() == Kit::CallContext::kCallInProgress) Frame();
    for (const Kit::SessionDescription& d : found) {
      if (name != d.GetSessionName()) continue;
      std::printf("%s: found %s at %s\n", role.c_str(), d.GetSessionName(), d.GetHostStationURL());
      url = Kit::StationURL(d.GetHostStationURL());
      return true;
    }
  }
  return false;
}

// Leaving, as the game leaves: the objects that outlive the station move
// to another, the others see the state, then the station go; every
// connection is closed.
void Leave(Station* own) {
  // What outlives the station moves on first; the rest of its own goes.
  for (int i = 0; i < 300 && Kit::Session::HandOverUserMasters() > 0; ++i) Frame();
  own->SetLeaving(false);
  for (int i = 0; i < 10; ++i) Frame();
  own->Delete();
  Kit::StationManager* manager = Kit::StationManager::GetInstance();
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  const Kit::Selection& all = store->GetAllDOs();
  std::vector<Kit::DOHandle> others;
  std::vector<Kit::DOHandle> duplicas;
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
    Station* s = Station::Find(h);
    if (s != nullptr && !s->IsLocal()) others.push_back(h);
    Kit::DuplicatedObject* o = store->Find(h);
    if (s == nullptr && o != nullptr && o->IsADuplica() && o->HoldsSelfReference()) duplicas.push_back(h);
  }
  // The session's objects go with it: they hold their masters' stations.
  for (Kit::DOHandle h : duplicas) {
    if (Kit::DuplicatedObject* o = store->Find(h)) o->StartRemoveFromStore(Station::GetLocalStation(), true, false);
  }
  for (Kit::DOHandle h : others) {
    if (Station* s = Station::Find(h)) manager->DisconnectStation(s);
  }
}

int Peer(uint16_t port, const std::string& label, const std::string& name, int seconds, const std::string& leaveFile,
         int total) {
  const std::string role = "peer " + label;
  Kit::Network::SetKitPort(port);
  const uint64_t start = console::ClockCycles();
  Kit::StationURL url;
  if (!FindHost(role, name, start, seconds, url)) return Fail(role, "no session found", 4);
  Kit::CallContext join;
  if (!Kit::Session::JoinSession(&join, std::vector<Kit::StationURL>{url})) return Fail(role, "no join started", 1);
  while (join.GetState() == Kit::CallContext::kCallInProgress) Frame();
  if (join.GetState() != Kit::CallContext::kCallSuccess) {
    std::printf("%s: join ended %d outcome %u after %llu ms\n", role.c_str(), join.GetState(),
                join.GetOutcome().GetCode(), static_cast<unsigned long long>(MsSince(start)));
    std::fflush(stdout);
    return 5;
  }
  Station* own = Station::Find(Station::GetLocalStation());
  if (own == nullptr) return Fail(role, "no station", 1);
  std::printf("%s: participating as station %x after %llu ms role %u\n", role.c_str(), own->GetHandle().GetValue(),
              static_cast<unsigned long long>(MsSince(start)), Kit::Session::GetRole());
  std::fflush(stdout);
  int last = -1;
  while (ReportCount(role, last) < total - 1 && !Elapsed(start, seconds)) Frame();
  if (last < total - 1) {
    Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
    const Kit::Selection& all = store->GetAllDOs();
    for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
      if (Station* st = Station::Find(h))
        std::printf("%s: station %x state %u flags %x connected %d master %x\n", role.c_str(), h.GetValue(),
                    st->GetState(), st->GetFlags(), st->IsConnected(), st->GetMasterStation().GetValue());
    }
    return Fail(role, "not every station arrived", 4);
  }
  std::printf("%s: in\n", role.c_str());
  std::fflush(stdout);
  while (::access(leaveFile.c_str(), F_OK) != 0 && !Elapsed(start, seconds)) {
    Frame();
    ReportCount(role, last);
  }
  Leave(own);
  Drain(start, seconds);
  std::printf("%s: left stations %d\n", role.c_str(), CountOthers());
  std::fflush(stdout);
  return 0;
}

// --- a door across a real leave

Kit::DuplicatedObject* FindOf(uint32_t classId) {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  const Kit::Selection& all = store->GetAllDOs();
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
    Kit::DuplicatedObject* o = store->Find(h);
    if (h.GetClassID() == classId && o != nullptr && o->HoldsSelfReference()) return o;
  }
  return nullptr;
}

DODoor* FindDoor() { return dynamic_cast<DODoor*>(FindOf(Kit::_DO_DODoor::s_uiClassID)); }

void PrintDoor(const char* role, const char* when, const DODoor* door) {
  std::printf("%s: door %s team %d ruid %u nonce %d open %d master %08X here %d\n", role, when, door->ds_type.m_nTeam,
              static_cast<unsigned>(door->ds_type.m_nRUID), static_cast<int>(door->ds_type.m_nMapNonce),
              door->ds_state.m_bOpen ? 1 : 0, door->GetMasterStation().GetValue(),
              door->IsADuplicationMaster() ? 1 : 0);
  std::fflush(stdout);
}

// As the game makes its well-known objects when it creates a session.
void CreateGameWellKnowns(bool master) {
  if (!master) return;
  for (Kit::WKHandle* handle :
       {&Kit::g_hRoundInvite, &Kit::g_hAssaultBaseTeam0, &Kit::g_hAssaultBaseTeam1, &Kit::g_hAssaultPoints,
        &Kit::g_hBomb, &Kit::g_hFlagTeam0, &Kit::g_hFlagTeam1, &Kit::g_hHunterToken, &Kit::g_hSession,
        &Kit::g_hVoiceChannelAll, &Kit::g_hVoiceChannelTeam0, &Kit::g_hVoiceChannelTeam1}) {
    if (Kit::DuplicatedObject* object = Kit::DuplicatedObject::CreateWellKnownDO(*handle)) object->Publish(0);
  }
}

// Station 1: the session with a door that station 2 holds; once station 2
// has opened it and LEAVE_FILE exists, leaves the session.
int DoorHost(uint16_t port, int seconds, const std::string& leaveFile) {
  Kit::Network::SetKitPort(port);
  Kit::SessionCreatedCallbacks::Add(&CreateGameWellKnowns);
  if (!Kit::Session::CreateSession("doors", true)) {
    std::printf("door host: no session, error %x\n", Kit::SystemError::GetLastError());
    std::fflush(stdout);
    return 1;
  }
  Station* own = Station::Find(Station::GetLocalStation());
  if (own == nullptr) return Fail("door host", "no station", 1);
  std::printf("listening\n");
  std::fflush(stdout);
  const uint64_t start = console::ClockCycles();
  while (CountOthers() < 1 && !Elapsed(start, seconds)) Frame();
  if (CountOthers() < 1) return Fail("door host", "station 2 did not join", 3);
  DODoor* door = Kit::_DO_DODoor::Create(0xFFFFFFFF);
  if (door == nullptr) return Fail("door host", "no door", 4);
  door->ds_type.m_nMapNonce = 3;
  door->ds_type.m_nRUID = 12;
  door->ds_type.m_nTeam = 1;
  if (!door->Publish(0xFFFFFFFF)) return Fail("door host", "the door was not published", 4);
  Kit::DORef hold(door);
  // Beside it a projectile, which does not outlive its station.
  DOProjectile* projectile = Kit::_DO_DOProjectile::Create(0xFFFFFFFF);
  if (projectile == nullptr || !projectile->Publish(0xFFFFFFFF)) return Fail("door host", "no projectile", 4);
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  const Kit::Selection& all = store->GetAllDOs();
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
    if (Station* s = Station::Find(h); s != nullptr && !s->IsLocal()) {
      door->AddDuplicaLocation(Station::GetLocalStation(), h, false, Station::GetLocalStation());
      projectile->AddDuplicaLocation(Station::GetLocalStation(), h, false, Station::GetLocalStation());
    }
  }
  PrintDoor("door host", "made", door);
  while (!door->ds_state.m_bOpen && !Elapsed(start, seconds)) Frame();
  PrintDoor("door host", "asked", door);
  while (::access(leaveFile.c_str(), F_OK) != 0 && !Elapsed(start, seconds)) Frame();
  hold.Release();
  Leave(own);
  Drain(start, seconds);
  std::printf("door host: left stations %d\n", CountOthers());
  std::fflush(stdout);
  return 0;
}

// Station 2: joins, asks for the door to be opened for its team, and once
// station 1 has left holds the door as its master, still open, and shuts
// it when its time is up.
int DoorPeer(uint16_t port, const std::string& host, int seconds) {
  Kit::Network::SetKitPort(port);
  const uint64_t start = console::ClockCycles();
  Kit::StationURL url;
  if (!ParseAddress(host, url)) return 2;
  Kit::CallContext join;
  if (!Kit::Session::JoinSession(&join, std::vector<Kit::StationURL>{url})) return Fail("door peer", "no join", 1);
  while (join.GetState() == Kit::CallContext::kCallInProgress && !Elapsed(start, seconds)) Frame();
  if (join.GetState() != Kit::CallContext::kCallSuccess) return Fail("door peer", "the join failed", 3);
  DODoor* door = nullptr;
  while (((door = FindDoor()) == nullptr || FindOf(Kit::_DO_DOProjectile::s_uiClassID) == nullptr) &&
         !Elapsed(start, seconds))
    Frame();
  if (door == nullptr) return Fail("door peer", "no door arrived", 4);
  Kit::DORef hold(door);
  PrintDoor("door peer", "arrived", door);
  const Kit::Time asked = Kit::DataSetTimeSource::GetTime();
  const bool sent = door->RequestOpen(0);
  while (!door->ds_state.m_bOpen && !Elapsed(start, seconds)) Frame();
  std::printf("door peer: asked %d\n", sent ? 1 : 0);
  PrintDoor("door peer", "opened", door);
  const int64_t closesAfter = door->ds_state.m_closeTime - asked.GetValue();
  while (!door->IsADuplicationMaster() && !Elapsed(start, seconds)) Frame();
  // The door moves before its station goes; then station 1 leaves.
  while (CountOthers() > 0 && !Elapsed(start, seconds)) Frame();
  for (int i = 0; i < 20; ++i) Frame();
  // Until the door's own clock says so: it stays open after the leave.
  PrintDoor("door peer", "after the leave", door);
  std::printf("door peer: stations %d close time kept %d projectile %d\n", CountOthers(),
              door->ds_state.m_closeTime - asked.GetValue() == closesAfter ? 1 : 0,
              FindOf(Kit::_DO_DOProjectile::s_uiClassID) != nullptr ? 1 : 0);
  std::fflush(stdout);
  // The session clock came over with the door: the time it closes by runs on.
  Kit::SessionClock* clock = Kit::SessionClock::GetInstance();
  std::printf("door peer: clock master %08X here %d ready %d\n", clock ? clock->GetMasterStation().GetValue() : 0u,
              clock && clock->IsADuplicationMaster() ? 1 : 0, Kit::SessionClock::IsReady() ? 1 : 0);
  std::fflush(stdout);
  while (door->ds_state.m_bOpen && !Elapsed(start, seconds)) {
    door->Tick();
    Frame();
  }
  const int64_t shut = Kit::DataSetTimeSource::GetTime().GetValue() - door->ds_state.m_closeTime;
  std::printf("door peer: shut %d late %d\n", door->ds_state.m_bOpen ? 0 : 1, shut >= 0 && shut < 1000 ? 0 : 1);
  std::fflush(stdout);
  hold.Release();
  return 0;
}

int Flood(uint16_t port, const std::string& host, int count) {
  Kit::Network::SetKitPort(port);
  Kit::StationManager* manager = Kit::StationManager::GetInstance();
  Kit::StationURL url;
  if (!ParseAddress(host, url) || !manager->StartListening()) return 2;
  url.SetStreamType(1);
  url.SetStreamID(1);
  const Kit::Buffer data = Kit::StationConnectionManager::MakeConnectionData(0, 0);
  Kit::CallContext connect;
  Kit::EndPoint* endPoint = nullptr;
  const uint64_t start = console::ClockCycles();
  if (!manager->GetConnectionManager()->Connect(&connect, &data, nullptr, {url}, &endPoint,
                                                Kit::Network::GetConnectionTimeout()))
    return Fail("flood", "no connection started", 1);
  while (connect.GetState() == Kit::CallContext::kCallInProgress && !Elapsed(start, 40)) Frame();
  if (connect.GetState() != Kit::CallContext::kCallSuccess || endPoint == nullptr)
    return Fail("flood", "the connection failed", 3);
  Kit::ObjDupProtocol* protocol = Kit::ObjDupProtocol::GetInstance();
  Kit::AuthenticationInfo authentication;
  authentication.UpdateKeyChecksum();
  int sent = 0;
  for (int i = 0; i < count && !Elapsed(start, 60); ++i) {
    Kit::Message* request = protocol->CreateJoinRequest(authentication.GetWire(), {});
    if (protocol->SendDirect(endPoint, *request, Kit::EndPoint::kSendReliable).IsSuccess()) ++sent;
    protocol->DeleteMessage(request);
    if (i % 50 == 49) Frame();
  }
  for (int i = 0; i < 300; ++i) Frame();
  std::printf("flood: sent %d\n", sent);
  std::fflush(stdout);
  endPoint->GetTransport()->ReleaseEndPoint(endPoint);
  return 0;
}

}  // namespace

int FaultRole(int argc, char** argv);
int MeshRole(int argc, char** argv);

int StationRole(const std::string& role, int argc, char** argv) {
  if (role == "st_fault") return FaultRole(argc, argv);
  if (role == "st_mesh") return MeshRole(argc, argv);
  const auto port = static_cast<uint16_t>(std::atoi(argv[2]));
  if (role == "st_host" && argc >= 6)
    return Host(port, std::atoi(argv[3]), std::atoi(argv[4]), argv[5], argc >= 7 ? argv[6] : "");
  if (role == "st_peer" && argc >= 8) {
    if (argc >= 9) {
      s_key = argv[8];
      Kit::AuthenticationInfo::SetAccessKey(s_key.c_str());
    }
    return Peer(port, argv[3], argv[4], std::atoi(argv[5]), argv[6], std::atoi(argv[7]));
  }
  if (role == "st_door_host" && argc >= 5) return DoorHost(port, std::atoi(argv[3]), argv[4]);
  if (role == "st_door_peer" && argc >= 5) return DoorPeer(port, argv[3], std::atoi(argv[4]));
  if (role == "st_flood" && argc >= 5) return Flood(port, argv[3], std::atoi(argv[4]));
  return 2;
}
