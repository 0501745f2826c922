// The station roles of the kit station: several kit instances, each in its
// own process on its own address. One creates a session (its station is
// station 1, the session's master); the others find it with a LAN search
// and join it through the join job. The master admits each, and every
// station that takes part connects to every other, so each ends up holding
// a Station DO for every other. Leaving: a station marks itself Leaving,
// deletes its station and disconnects from the others.
//
//   kit_station [console flags] st_host PORT SECONDS PEERS NAME
//       creates session NAME; prints "host: stations N" whenever the number
//       of other stations taking part changes, "host: all in" once PEERS
//       are in, and ends once they have all gone again
//   kit_station [console flags] st_peer PORT LABEL NAME SECONDS LEAVE_FILE TOTAL [KEY]
//       searches for session NAME (or joins ADDRESS:PORT when NAME is one),
//       joins it, prints "peer LABEL: in" once it holds the stations of all
//       TOTAL stations, "peer LABEL: stations N" at each change, and leaves
//       once LEAVE_FILE exists; KEY is its access key
//   kit_station [console flags] st_flood PORT HOST:HOST_PORT COUNT
//       connects to the host and sends it COUNT join requests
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

int Host(uint16_t port, int seconds, int peers, const char* name) {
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
  while (!Elapsed(start, seconds)) {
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

// Leaving: the others see the state, then the station go; every
// connection is closed.
void Leave(Station* own) {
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
                                                Kit::JobConnectStation::kConnectionTimeoutMs))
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

int StationRole(const std::string& role, int argc, char** argv) {
  if (role == "st_fault") return FaultRole(argc, argv);
  const auto port = static_cast<uint16_t>(std::atoi(argv[2]));
  if (role == "st_host" && argc >= 6) return Host(port, std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
  if (role == "st_peer" && argc >= 8) {
    if (argc >= 9) {
      s_key = argv[8];
      Kit::AuthenticationInfo::SetAccessKey(s_key.c_str());
    }
    return Peer(port, argv[3], argv[4], std::atoi(argv[5]), argv[6], std::atoi(argv[7]));
  }
  if (role == "st_flood" && argc >= 5) return Flood(port, argv[3], std::atoi(argv[4]));
  return 2;
}
