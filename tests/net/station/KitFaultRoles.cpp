// The fault roles of the kit station: stations of one session, each
// mastering a few test players duplicated to every other
// station; station 1 also masters the promotion referee and the session
// clock. The harness kills stations (kill -9); every survivor reports when
// no DO it holds is mastered by a dead station any more, with the master of
// every DO, then the new masters update their players and every survivor
// reports once it has seen every update.
//
//   kit_station [console flags] st_fault PORT ID SECONDS STATIONS PLAYERS STOP_FILE [HOST:PORT]
//       station 1 creates the session; station ID (2 to STATIONS) joins it
//       at HOST:PORT; it prints
//         "st ID: station H"        its station handle, once in the session
//         "st ID: ready"            once it holds every station and DO
//         "st ID: fault X"          when the connection to station X faulted
//         "st ID: recovered R"      after the R-th recovery, followed by
//         "st ID: R DO=... M=..."   one line per player (the session's leader
//                                   too), the referee, the session and the clock
//         "st ID: updated R"        once every player shows its new master's update
//         "st ID: clock ROLE W S responses N"  five times a second once the
//                                   clock is ready: the machine's steady
//                                   clock in us and the session time in ms
//       and ends once STOP_FILE exists.
//
//   kit_station [console flags] st_mesh PORT ID SECONDS STOP_FILE [HOST:PORT]
//       station 1 creates the session, another joins it at HOST:PORT; it
//       prints "st ID: station H" and, at every change, "st ID: mesh A B ..."
//       (the other stations held, by handle, each followed by "?" unless it
//       takes part and is connected to this one) and "st ID: left" once its
//       session or station is gone; it ends once STOP_FILE exists.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "../objdup/ObjDupTestSet.h"
#include "StationRoles.h"
#include "console/core/Clock.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/StationLink.h"
#include "kit/Session/PromotionReferee.h"
#include "kit/Session/Session.h"
#include "kit/Session/SessionClock.h"
#include "kit/Plugins/Network.h"
#include "kit/Session/Station.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/SystemError.h"
#include "kit/Session/SessionCreatedCallbacks.h"

namespace {

using namespace station_roles;
using Kit::DOHandle;
using Kit::Station;
using objdup_test::TestPlayer;

Kit::DuplicatedObjectStore* Store() { return Kit::DuplicatedObjectStore::GetInstance(); }

std::vector<DOHandle> AllHandles() {
  std::vector<DOHandle> out;
  const Kit::Selection& all = Store()->GetAllDOs();
  for (DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) out.push_back(h);
  return out;
}

int CountPlayers(bool duplicasOnly) {
  int n = 0;
  for (DOHandle h : AllHandles()) {
    Kit::DuplicatedObject* o = Store()->Find(h);
    // The session's well-known leader is not one of the stations' players.
    if (h == objdup_test::g_hTestLeader.GetHandle()) continue;
    if (o != nullptr && o->IsA(TestPlayer::s_uiClassID) && o->HoldsSelfReference() &&
        (!duplicasOnly || o->IsADuplica()))
      ++n;
  }
  return n;
}

// Every player mastered here goes to every other station held (the
// session's own DOs come with the join).
void DuplicateToAll() {
  std::vector<DOHandle> stations;
  for (DOHandle h : AllHandles())
    if (Station* s = Station::Find(h); s != nullptr && !s->IsLocal()) stations.push_back(h);
  for (DOHandle h : AllHandles()) {
    auto* o = dynamic_cast<Kit::RootDO*>(Store()->Find(h));
    if (o == nullptr || !o->IsADuplicationMaster() || !o->IsA(TestPlayer::s_uiClassID)) continue;
    for (DOHandle s : stations) o->AddDuplicaLocation(Station::GetLocalStation(), s, true, Station::GetLocalStation());
  }
}

// Whether a DO held here is still mastered by a dead station.
bool Orphans(const std::set<uint32_t>& dead) {
  for (DOHandle h : AllHandles()) {
    Kit::DuplicatedObject* o = Store()->Find(h);
    if (o != nullptr && o->HoldsSelfReference() && dead.count(o->GetMasterStation().GetValue()) != 0) return true;
  }
  return false;
}

void Report(uint32_t id, int round) {
  std::printf("st %u: recovered %d\n", id, round);
  for (DOHandle h : AllHandles()) {
    Kit::DuplicatedObject* o = Store()->Find(h);
    if (o == nullptr || !o->HoldsSelfReference()) continue;
    if (o->IsA(TestPlayer::s_uiClassID) || o->IsA(Kit::_DO_PromotionReferee::s_uiClassID) ||
        o->IsA(Kit::_DO_Session::s_uiClassID) || o->IsA(Kit::_DO_SessionClock::s_uiClassID))
      std::printf("st %u: %d DO=%08X M=%08X\n", id, round, h.GetValue(), o->GetMasterStation().GetValue());
  }
  std::fflush(stdout);
}

// The players mastered here show the round; true once every player does.
bool Update(int round) {
  bool all = true;
  for (DOHandle h : AllHandles()) {
    auto* p = dynamic_cast<TestPlayer*>(Store()->Find(h));
    if (p == nullptr || !p->HoldsSelfReference()) continue;
    if (p->IsADuplicationMaster() && p->ds_state.health != 500 + round) {
      p->ds_state.health = 500 + round;
      p->RequestUpdate(&p->ds_state);
    }
    if (p->ds_state.health != 500 + round) all = false;
  }
  return all;
}

// Station 1 creates the session (its referee and clock come with it); the
// others join it one after another through host.
bool Form(const std::string& role, uint16_t port, uint32_t id, const std::string& host, uint64_t start, int seconds) {
  Kit::Network::SetKitPort(port);
  if (id == 1) {
    Kit::SessionCreatedCallbacks::Add(&CreateTestObjects);
    if (!Kit::Session::CreateSession("faults", true)) {
      std::printf("%s: no session, error %x\n", role.c_str(), Kit::SystemError::GetLastError());
      return false;
    }
  } else {
    Kit::StationURL url;
    if (!ParseAddress(host, url)) return false;
    Kit::CallContext join;
    if (!Kit::Session::JoinSession(&join, std::vector<Kit::StationURL>{url})) return false;
    while (join.GetState() == Kit::CallContext::kCallInProgress && !Elapsed(start, seconds)) Frame();
    if (join.GetState() != Kit::CallContext::kCallSuccess) {
      std::printf("%s: join ended %d outcome %u\n", role.c_str(), join.GetState(), join.GetOutcome().GetCode());
      return false;
    }
  }
  std::printf("%s: station %08X\nlistening\n", role.c_str(), Station::GetLocalStation().GetValue());
  std::fflush(stdout);
  return true;
}

int Run(uint16_t port, uint32_t id, int seconds, int stations, int players, const std::string& stop,
        const std::string& host) {
  const std::string role = "st " + std::to_string(id);
  const uint64_t start = console::ClockCycles();
  if (!Form(role, port, id, host, start, seconds)) return Fail(role, "no session", 3);
  while (CountOthers() < stations - 1 && !Elapsed(start, seconds)) Frame();
  if (CountOthers() < stations - 1) return Fail(role, "not every station came", 4);
  for (int i = 0; i < players; ++i) {
    auto* p = static_cast<TestPlayer*>(Kit::DuplicatedObject::CreateWithID(TestPlayer::s_uiClassID,
                                                                           id * 100 + static_cast<uint32_t>(i)));
    if (p == nullptr || !p->Publish(0)) return Fail(role, "no player", 5);
  }
  DuplicateToAll();
  while (!Elapsed(start, seconds) &&
         (CountPlayers(true) < (stations - 1) * players || Kit::PromotionReferee::GetInstance() == nullptr ||
          Kit::Session::GetInstance() == nullptr || Kit::SessionClock::GetInstance() == nullptr)) {
    Frame();
    DuplicateToAll();  // stations whose DOs came late
  }
  if (CountPlayers(true) < (stations - 1) * players) return Fail(role, "not every DO came", 6);
  // The players outlive their master's station.
  for (DOHandle h : AllHandles())
    if (auto* p = dynamic_cast<TestPlayer*>(Store()->Find(h))) p->approveFaultRecovery = true;
  std::printf("%s: ready\n", role.c_str());
  std::fflush(stdout);
  std::set<uint32_t> dead;
  int round = 0;
  bool reported = true, updated = true;
  uint64_t lastClock = console::ClockCycles();
  uint64_t lastWait = lastClock;
  while (::access(stop.c_str(), F_OK) != 0 && !Elapsed(start, seconds)) {
    Frame();
    for (DOHandle h : AllHandles()) {
      Station* s = Station::Find(h);
      if (s != nullptr && s->IsEndPointFaulty() && dead.insert(h.GetValue()).second) {
        std::printf("%s: fault %08X\n", role.c_str(), h.GetValue());
        std::fflush(stdout);
        reported = updated = false;
      }
    }
    if (!reported && !Orphans(dead)) {
      reported = true;
      Report(id, ++round);
    }
    // Every 5 s while some DO still has a dead master: which.
    if (!reported && console::ClockCycles() - lastWait >= 5 * console::kEeClockHz) {
      lastWait = console::ClockCycles();
      for (DOHandle h : AllHandles()) {
        Kit::DuplicatedObject* o = Store()->Find(h);
        if (o != nullptr && o->HoldsSelfReference() && dead.count(o->GetMasterStation().GetValue()) != 0)
          std::printf("%s: waiting for DO=%08X M=%08X flags %x\n", role.c_str(), h.GetValue(),
                      o->GetMasterStation().GetValue(), o->GetFlags());
      }
      std::fflush(stdout);
    }
    if (reported && !updated && Update(round)) {
      updated = true;
      std::printf("%s: updated %d\n", role.c_str(), round);
      std::fflush(stdout);
    }
    // Five times a second: the session time beside the machine's clock,
    // which every process reads alike, so that the harness can compare
    // the stations' session times.
    if (console::ClockCycles() - lastClock >= console::kEeClockHz / 5) {
      lastClock = console::ClockCycles();
      if (Kit::SessionClock* clock = Kit::SessionClock::GetInstance(); clock != nullptr && clock->GetReady()) {
        const auto before = std::chrono::steady_clock::now();
        const long long session = static_cast<long long>(Kit::SessionClock::GetTimeValue().GetValue());
        const auto after = std::chrono::steady_clock::now();
        // A sample whose two readings the machine held apart says nothing
        // of the clock.
        if (after - before < std::chrono::microseconds(500)) {
          const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(before.time_since_epoch());
          std::printf("%s: clock %s %lld %lld responses %u\n", role.c_str(),
                      clock->IsADuplica() ? "duplica" : "master", static_cast<long long>(wall.count()), session,
                      clock->GetResponses());
          std::fflush(stdout);
        }
      }
    }
  }
  // The session's master ends the session; the others wait to see it, so
  // that nobody waits for the others at teardown.
  Kit::Session* session = Kit::Session::GetInstance();
  if (session != nullptr && session->IsADuplicationMaster()) Kit::Session::SetSessionState(session, 3);
  const uint64_t ending = console::ClockCycles();
  while ((session = Kit::Session::GetInstance()) != nullptr && Kit::Session::GetSessionState(session) != 3 &&
         !Elapsed(ending, 3))
    Frame();
  for (int i = 0; i < 20; ++i) Frame();
  std::printf("%s: stopping\n", role.c_str());
  std::fflush(stdout);
  return 0;
}

// The other stations held here, each followed by "?" when this one has no
// direct connection to it or it does not take part in the session.
std::string Mesh() {
  std::string out;
  for (DOHandle h : AllHandles()) {
    Station* s = Station::Find(h);
    if (s == nullptr || s->IsLocal() || !s->HoldsSelfReference() ||
        (s->GetFlags() & Kit::DuplicatedObject::kAwaitingMasterState) != 0)
      continue;
    const bool in = s->GetState() == Kit::StationLink::kParticipating && s->GetConnectionType() == Station::kDirect;
    char text[16];
    std::snprintf(text, sizeof text, " %08X%s", h.GetValue(), in ? "" : "?");
    out += text;
  }
  return out;
}

int MeshRun(uint16_t port, uint32_t id, int seconds, const std::string& stop, const std::string& host) {
  const std::string role = "st " + std::to_string(id);
  const uint64_t start = console::ClockCycles();
  if (!Form(role, port, id, host, start, seconds)) return Fail(role, "no session", 3);
  std::string last = "-";
  bool left = false;
  while (::access(stop.c_str(), F_OK) != 0 && !Elapsed(start, seconds)) {
    Frame();
    const std::string mesh = Mesh();
    if (mesh != last) {
      last = mesh;
      std::printf("%s: mesh%s\n", role.c_str(), mesh.c_str());
      std::fflush(stdout);
    }
    if (!left && (Kit::Session::GetInstance() == nullptr || Station::Find(Station::GetLocalStation()) == nullptr)) {
      left = true;
      std::printf("%s: left\n", role.c_str());
      std::fflush(stdout);
    }
  }
  for (int i = 0; i < 20; ++i) Frame();
  std::printf("%s: stopping\n", role.c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int MeshRole(int argc, char** argv) {
  if (argc < 6) return 2;
  return MeshRun(static_cast<uint16_t>(std::atoi(argv[2])), static_cast<uint32_t>(std::atoi(argv[3])),
                 std::atoi(argv[4]), argv[5], argc > 6 ? argv[6] : "");
}

int FaultRole(int argc, char** argv) {
  if (argc < 8) return 2;
  return Run(static_cast<uint16_t>(std::atoi(argv[2])), static_cast<uint32_t>(std::atoi(argv[3])), std::atoi(argv[4]),
             std::atoi(argv[5]), std::atoi(argv[6]), argv[7], argc > 8 ? argv[8] : "");
}
