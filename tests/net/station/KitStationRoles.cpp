// The station roles of the kit station: several kit instances, each in its
// own process on its own address, with the kit's own Station class and
// station manager. One hosts (station 1); every other connects to it with
// the connection data a joining station gives, hands the end point to the
// station manager and asks it to connect: each side ends up holding the
// other's Station DO, fetched from its master. Leaving: a peer marks its
// station Leaving, deletes it and disconnects from the host; the host's
// disconnection job takes the peer's station away.
//
//   kit_station [console flags] st_host PORT SECONDS PEERS
//       hosts; prints "host: stations N" whenever the number of other
//       stations it holds changes, "host: all in" once PEERS are in, and
//       ends once they have all gone again
//   kit_station [console flags] st_peer PORT ID HOST:HOST_PORT SECONDS LEAVE_FILE
//       station ID connects to the host, prints "peer ID: in" once it holds
//       the host's Station DO and the host holds its own, and leaves once
//       LEAVE_FILE exists
//
// The station manager logs how each connection was made.
#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/core/Clock.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/Thread.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/Transport.h"
#include "kit/Product/KitGlue.h"
#include "kit/Session/JobConnectStation.h"
#include "kit/Session/Station.h"
#include "kit/Session/StationConnectionManager.h"
#include "kit/Session/StationManager.h"

namespace {

using Kit::Station;

void Frame() {
  NetKitGlue::Service(0);
  Kit::Thread::Sleep(10);
}

bool Elapsed(uint64_t start, int seconds) {
  return console::ClockCycles() - start >= static_cast<uint64_t>(seconds) * console::kEeClockHz;
}

int Fail(const char* role, const char* why, int status) {
  std::printf("%s: %s\n", role, why);
  std::fflush(stdout);
  return status;
}

// This process's own station: mastered here, Participating, with its URLs.
Station* MakeOwnStation(uint32_t id) {
  const Kit::DOHandle handle = Station::MakeStationHandle(id);
  auto* own = static_cast<Station*>(Kit::DOCore::CreateDuplicaInstance(handle, handle, 2));
  if (own == nullptr) return nullptr;
  Station::SetLocalStation(handle);
  own->UpdateConnectionInfo();
  own->SetState(Kit::StationLink::kParticipating);
  if (!own->StartAddDuplica(nullptr, 0)) return nullptr;
  return own;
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

bool Listen(uint16_t port) {
  Kit::Network::SetKitPort(port);
  Kit::StationManager* manager = Kit::StationManager::GetInstance();
  return manager != nullptr && manager->StartListening();
}

// Serves until the station manager has had no job for a while (a late
// message from a station that left starts a connection job that fails).
void Drain(uint64_t start, int seconds) {
  Kit::StationManager* manager = Kit::StationManager::GetInstance();
  for (int idle = 0; idle < 30 && !Elapsed(start, seconds); Frame())
    idle = manager->GetSlotCount() == 0 ? idle + 1 : 0;
}

int Host(uint16_t port, int seconds, int peers) {
  Station* own = MakeOwnStation(1);
  if (own == nullptr) return Fail("host", "no station", 1);
  if (!Listen(port)) return Fail("host", "not listening", 1);
  own->UpdateConnectionInfo();
  std::printf("listening state %u url %s\n", own->GetState(), own->GetStationURL(0));
  std::fflush(stdout);
  const uint64_t start = console::ClockCycles();
  int last = 0;
  bool allIn = false;
  while (!Elapsed(start, seconds)) {
    Frame();
    const int n = CountOthers();
    if (n == last) continue;
    last = n;
    std::printf("host: stations %d\n", n);
    if (n == peers && !allIn) {
      allIn = true;
      std::printf("host: all in\n");
    }
    std::fflush(stdout);
    if (allIn && n == 0) break;
  }
  Drain(start, seconds);
  const Kit::ObjDupProtocol::Counters& c = Kit::ObjDupProtocol::GetInstance()->GetCounters();
  std::printf("host: done stations %d jobs %u dropped %llu\n", CountOthers(),
              Kit::StationManager::GetInstance()->GetSlotCount(), static_cast<unsigned long long>(c.dropped));
  std::fflush(stdout);
  own->Delete();
  return allIn && last == 0 ? 0 : 3;
}

int Peer(uint16_t port, uint32_t id, const std::string& host, int seconds, const std::string& leaveFile) {
  const std::string role = "peer " + std::to_string(id);
  Station* own = MakeOwnStation(id);
  if (own == nullptr) return Fail(role.c_str(), "no station", 1);
  if (!Listen(port)) return Fail(role.c_str(), "not listening", 1);
  own->UpdateConnectionInfo();
  Kit::StationManager* manager = Kit::StationManager::GetInstance();
  const size_t colon = host.find(':');
  in_addr a{};
  if (colon == std::string::npos || ::inet_pton(AF_INET, host.substr(0, colon).c_str(), &a) != 1) return 2;
  Kit::StationURL url("rudp:/");
  url.SetInetAddress(ntohl(a.s_addr), static_cast<uint16_t>(std::atoi(host.c_str() + colon + 1)));
  url.SetStreamID(1);
  const Kit::DOHandle hostStation = Station::MakeStationHandle(1);
  const Kit::Buffer data = Kit::StationConnectionManager::MakeConnectionData(Station::GetLocalStation(), hostStation);
  Kit::CallContext connect;
  Kit::EndPoint* endPoint = nullptr;
  const uint64_t start = console::ClockCycles();
  if (!manager->GetConnectionManager()->Connect(&connect, &data, nullptr, {url}, &endPoint,
                                                Kit::JobConnectStation::kConnectionTimeoutMs))
    return Fail(role.c_str(), "no connection started", 1);
  while (connect.GetState() == Kit::CallContext::kCallInProgress && !Elapsed(start, seconds)) Frame();
  if (connect.GetState() != Kit::CallContext::kCallSuccess || endPoint == nullptr)
    return Fail(role.c_str(), "the connection failed", 3);
  endPoint->SetFarStation(hostStation.GetValue());
  endPoint->SetEventHandler(Kit::ObjDupProtocol::GetInstance());
  std::printf("%s: connected\n", role.c_str());
  std::fflush(stdout);
  manager->SetInitialEndPoint(hostStation, endPoint);
  manager->ConnectStation(hostStation);
  endPoint->GetTransport()->ReleaseEndPoint(endPoint);
  while (CountOthers() < 1 && !Elapsed(start, seconds)) Frame();
  if (CountOthers() < 1) {
    if (Station* h = Station::Find(hostStation))
      std::printf("%s: host station flags %x state %u connected %d url %s master %x\n", role.c_str(), h->GetFlags(), h->GetState(),
                  h->IsConnected(), h->GetStationURL(0), h->GetMasterStation().GetValue());
    return Fail(role.c_str(), "the host's station did not arrive", 4);
  }
  std::printf("%s: in\n", role.c_str());
  std::fflush(stdout);
  while (::access(leaveFile.c_str(), F_OK) != 0 && !Elapsed(start, seconds)) Frame();
  // Leaving: the others see the state, then the station go.
  own->SetLeaving(false);
  for (int i = 0; i < 10; ++i) Frame();
  own->Delete();
  if (Station* hostDO = Station::Find(hostStation)) manager->DisconnectStation(hostDO);
  Drain(start, seconds);
  std::printf("%s: left stations %d\n", role.c_str(), CountOthers());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int StationRole(const std::string& role, int argc, char** argv) {
  const auto port = static_cast<uint16_t>(std::atoi(argv[2]));
  if (role == "st_host" && argc >= 5) return Host(port, std::atoi(argv[3]), std::atoi(argv[4]));
  if (role == "st_peer" && argc >= 7)
    return Peer(port, static_cast<uint32_t>(std::atoi(argv[3])), argv[4], std::atoi(argv[5]), argv[6]);
  return 2;
}
