// The object-duplication roles of the kit station: two kit instances in two
// processes exchange DO messages over the DO transport's RUDP stream, with
// no session layer between them. Station 1 (do_master) masters a session
// stand-in and a TestPlayer; station 2 (do_duplica) connects to it, giving
// its station serial as the connection data.
//
//   kit_station [console flags] do_master PORT SECONDS UPDATES
//       listens; once station 2 is connected, creates a TestPlayer, makes
//       station 2 hold a duplica, sends UPDATES rounds of dataset updates
//       (a forced last sample of the extrapolated one), prints its datasets,
//       hands the master role to station 2 and waits for the new master's
//       update and the deletion of its duplica
//   kit_station [console flags] do_duplica PORT MASTER:MASTER_PORT SECONDS UPDATES
//       connects, waits for the duplica and its last update, prints its
//       datasets, waits to become the master, updates, deletes the DO
//   kit_station [console flags] do_rmc_master PORT SECONDS
//       listens; once station 2 is connected, masters a TestPlayer that
//       station 2 holds and the well-known TestLeader that it does not;
//       answers station 2's calls until its one-way "done" move, then calls
//       a move on every duplica of the player and itself, and leaves (a
//       disconnection) once station 2's last call has arrived
//   kit_station [console flags] do_rmc_caller PORT MASTER:MASTER_PORT SECONDS
//       connects and calls: the player's master, a method the master has
//       not, a call the master never answers with a deadline, a fetch of
//       TestLeader, the "done" move; then waits for the move on its duplica
//       and for the end of a call that is pending when the master leaves
//
// Datasets print as "state health H position X Y Z motion A B C".
//
//   kit_station [console flags] game_master PORT SECONDS
//       the game's classes instead: once station 2 is connected, creates a
//       DOVehicle with its seats and health, makes station 2 hold a
//       duplica, then changes its state (marked), its occupants' team (not
//       marked) and its constant type, asks for each update, and runs until
//       station 2 has gone
//   kit_station [console flags] game_duplica PORT MASTER:MASTER_PORT SECONDS
//       connects, waits for the vehicle and its state update, and prints it
#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/core/Clock.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/DataSetTimeSource.h"
#include "kit/Product/KitGlue.h"
#include "kit/Core/Thread.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/ObjDup/MessageBundle.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/Plugins/ConnectionManager.h"
#include "kit/Plugins/DOTransportProtocol.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/Network.h"
#include "kit/Product/ProductFacade.h"
#include "net/ddl/GameDDL.h"
#include "../objdup/ObjDupTestSet.h"

namespace {

using objdup_test::LinkedStation;
using objdup_test::TestPlayer;
using Core = Kit::DOCoreDDLDeclarations;

constexpr uint32_t kMasterSerial = 1;
constexpr uint32_t kDuplicaSerial = 2;

Kit::DOHandle Station(uint32_t serial) {
  return Kit::DOHandle::Make(Core::Get().GetClassID(Core::kStation), serial);
}

// One frame: the kit's service pass, then the rest of 10 ms.
void Frame() {
  NetKitGlue::Service(0);
  Kit::Thread::Sleep(10);
}

int Fail(const char* why, int status) {
  std::printf("kit_station: %s\n", why);
  std::fflush(stdout);
  return status;
}

bool Elapsed(uint64_t start, int seconds) {
  return console::ClockCycles() - start >= static_cast<uint64_t>(seconds) * console::kEeClockHz;
}

// The stations share the host's clock as their session time.
Kit::Time WallClock() {
  using namespace std::chrono;
  return Kit::Time(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

LinkedStation* AddStation(uint32_t serial) {
  auto* s = static_cast<LinkedStation*>(Kit::DOCore::CreateDuplicaInstance(Station(serial), Station(serial), 2));
  if (s != nullptr && !s->StartAddDuplica(nullptr, 0)) return nullptr;
  return s;
}

// This station's DO and the other's; this one is the local station.
bool AddStations(uint32_t local, uint32_t other, LinkedStation*& remote) {
  if (AddStation(local) == nullptr) return false;
  Kit::LocalStationHandle::Set(Station(local));
  remote = AddStation(other);
  return remote != nullptr;
}

// The DO protocol's stream on port, its connections handed to the protocol.
bool Listen(uint16_t port, Kit::ConnectionManager*& manager) {
  Kit::ObjDupProtocol* protocol = Kit::ObjDupProtocol::GetInstance();
  Kit::Network::SetKitPort(port);
  if (protocol == nullptr || !protocol->ListenOnWellKnownPort()) return false;
  manager = new Kit::ConnectionManager(protocol);
  manager->AddTransport(protocol->GetTransportProtocol()->GetStream(), true);
  return true;
}

void PrintDataSets(const char* role, TestPlayer* p) {
  std::printf("%s: state health %d position %d %d %d motion %d %d %d\n", role, p->ds_state.health,
              p->ds_position.x, p->ds_position.y, p->ds_position.z, p->ds_motion.m_values[0],
              p->ds_motion.m_values[1], p->ds_motion.m_values[2]);
  std::fflush(stdout);
}

// Station 1 accepts station 2 only, as it names itself in its request.
bool AcceptStation2(void* context, Kit::EndPoint* endPoint, const Kit::Buffer& data) {
  auto* station = static_cast<LinkedStation*>(context);
  if (data.GetSize() != 4) return false;
  const uint8_t* b = data.GetData();
  const uint32_t serial = b[0] | b[1] << 8 | b[2] << 16 | uint32_t{b[3]} << 24;
  if (serial != kDuplicaSerial) return false;
  endPoint->SetFarStation(Station(serial));
  station->SetEndPoint(endPoint);
  return true;
}

void SetMotion(TestPlayer* p, int i) {
  p->ds_motion.m_values[0] = static_cast<int16_t>(i * 3);
  p->ds_motion.m_values[1] = static_cast<int16_t>(-i);
  p->ds_motion.m_values[2] = static_cast<int16_t>(i % 97);
}

int Master(uint16_t port, int seconds, int updates) {
  LinkedStation* peer = nullptr;
  Kit::ConnectionManager* manager = nullptr;
  if (!AddStations(kMasterSerial, kDuplicaSerial, peer)) return Fail("no stations", 1);
  Kit::DuplicatedObject* session = Kit::DuplicatedObject::CreateWellKnownDO(Kit::g_hCoreSession);
  if (session == nullptr || !session->Publish(0)) return Fail("no session", 1);
  if (!Listen(port, manager)) return Fail("not listening", 1);
  manager->SetRequestCheck(&AcceptStation2, peer);
  std::printf("listening\n");
  std::fflush(stdout);
  const uint64_t start = console::ClockCycles();
  while (!peer->IsConnected() && !Elapsed(start, seconds)) Frame();
  if (!peer->IsConnected()) return Fail("station 2 did not connect", 3);

  auto* p = static_cast<TestPlayer*>(Kit::DuplicatedObject::Create(TestPlayer::s_uiClassID, 0));
  if (p == nullptr || !p->Publish(0)) return Fail("no player", 4);
  Kit::DORef hold(p);
  p->ds_state.health = 7;
  p->ds_position = {};
  p->ds_position.x = 1;
  SetMotion(p, 0);
  p->AddDuplicaLocation(Station(kMasterSerial), Station(kDuplicaSerial), false, Station(kMasterSerial));
  std::printf("master: created %08X\n", p->GetHandle().GetValue());
  std::fflush(stdout);
  for (int i = 1; i <= updates; ++i) {
    p->ds_state.health = i;
    p->ds_position.x = static_cast<int16_t>(i);
    p->ds_position.y = static_cast<int16_t>(2 * i);
    p->ds_position.z = static_cast<int16_t>(-i);
    SetMotion(p, i);
    // The last sample is forced, so that it travels reliably.
    if (i == updates) p->ds_motion.m_control.SetMode(1);
    p->RequestUpdate(&p->ds_state);
    p->RequestUpdate(&p->ds_position);
    p->RequestUpdate(&p->ds_motion);
    if (i % 10 == 0) Frame();
  }
  for (int i = 0; i < 20; ++i) Frame();
  PrintDataSets("master", p);
  const Kit::BundlingPolicy::Counters& b = Kit::BundlingPolicy::GetInstance()->GetCounters();
  std::printf("master: bundling messages %llu packets %llu\n", static_cast<unsigned long long>(b.messages),
              static_cast<unsigned long long>(b.bundles + b.direct));
  std::fflush(stdout);

  // The duplica has everything once its bundle is through; the master role
  // follows the updates on the same reliable stream.
  if (!p->StartMigration(Station(kDuplicaSerial))) return Fail("the migration did not start", 5);
  while (!p->IsADuplica() && !Elapsed(start, seconds)) Frame();
  if (!p->IsADuplica()) return Fail("the master role did not move", 6);
  std::printf("master: migrated to %08X sequence %u\n", p->GetMasterStation().GetValue(),
              p->GetMigrationSequence());
  std::fflush(stdout);
  while (p->HoldsSelfReference() && !Elapsed(start, seconds)) Frame();
  std::printf("master: from the new master health %d\n", p->ds_state.health);
  std::printf("master: duplica %s\n", p->HoldsSelfReference() ? "kept" : "deleted");
  const Kit::ObjDupProtocol::Counters& c = Kit::ObjDupProtocol::GetInstance()->GetCounters();
  std::printf("master: received %llu dropped %llu unknown %llu\n", static_cast<unsigned long long>(c.received),
              static_cast<unsigned long long>(c.dropped), static_cast<unsigned long long>(c.unknown));
  for (int i = 0; i < 30; ++i) Frame();  // the last acknowledgements
  hold.Release();
  peer->SetEndPoint(nullptr);
  delete manager;
  return 0;
}

TestPlayer* FindPlayer() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  const Kit::Selection& all = store->GetAllDOs();
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
    if (h.GetClassID() == TestPlayer::s_uiClassID) return static_cast<TestPlayer*>(store->Find(h));
  }
  return nullptr;
}

// Station 2's side of the link: its stations, its stream on port and the
// connection to master ("address:port"); 0, or the role's exit status.
int ConnectToMaster(uint16_t port, const std::string& master, int seconds, LinkedStation*& peer,
                    Kit::ConnectionManager*& manager) {
  if (!AddStations(kDuplicaSerial, kMasterSerial, peer)) return Fail("no stations", 1);
  if (!Listen(port, manager)) return Fail("not listening", 1);
  const size_t colon = master.find(':');
  in_addr a{};
  if (colon == std::string::npos || ::inet_pton(AF_INET, master.substr(0, colon).c_str(), &a) != 1) return 2;
  Kit::StationURL url("rudp:/");
  url.SetInetAddress(ntohl(a.s_addr), static_cast<uint16_t>(std::atoi(master.c_str() + colon + 1)));
  url.SetStreamID(1);
  Kit::Buffer name;
  const uint8_t serial[4] = {kDuplicaSerial, 0, 0, 0};
  name.Write(serial, 4, 0);
  Kit::CallContext connect;
  Kit::EndPoint* endPoint = nullptr;
  if (!manager->Connect(&connect, &name, nullptr, {url}, &endPoint, 0)) return 1;
  const uint64_t start = console::ClockCycles();
  while (connect.GetState() == Kit::CallContext::kCallInProgress && !Elapsed(start, seconds)) Frame();
  if (connect.GetState() != Kit::CallContext::kCallSuccess || endPoint == nullptr)
    return Fail("the connection failed", 3);
  endPoint->SetFarStation(Station(kMasterSerial));
  if (endPoint->GetEventHandler() == nullptr) endPoint->SetEventHandler(Kit::ObjDupProtocol::GetInstance());
  peer->SetEndPoint(endPoint);
  endPoint->GetTransport()->ReleaseEndPoint(endPoint);
  std::printf("duplica: connected\n");
  std::fflush(stdout);
  return 0;
}

int Duplica(uint16_t port, const std::string& master, int seconds, int updates) {
  LinkedStation* peer = nullptr;
  Kit::ConnectionManager* manager = nullptr;
  if (int status = ConnectToMaster(port, master, seconds, peer, manager)) return status;
  const uint64_t start = console::ClockCycles();

  TestPlayer* p = nullptr;
  while ((p = FindPlayer()) == nullptr && !Elapsed(start, seconds)) Frame();
  if (p == nullptr) return Fail("no duplica arrived", 4);
  Kit::DORef hold(p);
  std::printf("duplica: created %08X master %08X\n", p->GetHandle().GetValue(), p->GetMasterStation().GetValue());
  std::fflush(stdout);
  while (p->ds_state.health != updates && !Elapsed(start, seconds)) Frame();
  // The last extrapolated sample may wait until it is due here.
  for (int i = 0; i < 50; ++i) Frame();
  Kit::DOClass::FindDOClass(TestPlayer::s_uiClassID)->RefreshDataSet(p, &p->ds_motion, WallClock());
  PrintDataSets("duplica", p);

  while (!p->IsADuplicationMaster() && !Elapsed(start, seconds)) Frame();
  if (!p->IsADuplicationMaster()) return Fail("the master role did not arrive", 5);
  std::printf("duplica: now master sequence %u\n", p->GetMigrationSequence());
  p->ds_state.health = 5000;
  p->RequestUpdate(&p->ds_state);
  for (int i = 0; i < 30; ++i) Frame();
  p->Delete();
  // Under loss the deletion may need resending: the master closes the link
  // once it has seen it, and this station stays until then.
  while (peer->IsConnected() && !Elapsed(start, seconds)) Frame();
  std::printf("duplica: deleted\n");
  std::fflush(stdout);
  hold.Release();
  peer->SetEndPoint(nullptr);
  delete manager;
  return 0;
}

// --- the game's classes

Kit::DuplicatedObject* FindOfClass(uint32_t classId) {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  const Kit::Selection& all = store->GetAllDOs();
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
    if (h.GetClassID() == classId) return store->Find(h);
  }
  return nullptr;
}

void PrintVehicle(const char* role, DOVehicle* v) {
  std::printf("%s: vehicle health %.1f state %u ruid %u seats %zu team %d\n", role,
              static_cast<double>(v->ds_state.m_health), v->ds_state.m_state, v->ds_type.m_nRUID,
              v->ds_type.m_hSeats.size(), v->ds_occupants.m_teamID);
  std::fflush(stdout);
}

int GameMaster(uint16_t port, int seconds) {
  LinkedStation* peer = nullptr;
  Kit::ConnectionManager* manager = nullptr;
  if (!AddStations(kMasterSerial, kDuplicaSerial, peer)) return Fail("no stations", 1);
  Kit::DuplicatedObject* session = Kit::DuplicatedObject::CreateWellKnownDO(Kit::g_hCoreSession);
  if (session == nullptr || !session->Publish(0)) return Fail("no session", 1);
  if (!Listen(port, manager)) return Fail("not listening", 1);
  manager->SetRequestCheck(&AcceptStation2, peer);
  std::printf("listening\n");
  std::fflush(stdout);
  const uint64_t start = console::ClockCycles();
  while (!peer->IsConnected() && !Elapsed(start, seconds)) Frame();
  if (!peer->IsConnected()) return Fail("station 2 did not connect", 3);

  DOVehicle* v = Kit::_DO_DOVehicle::Create(0);
  if (v == nullptr || !v->Publish(0)) return Fail("no vehicle", 4);
  Kit::DORef hold(v);
  v->ds_type.m_nRUID = 77;
  v->ds_type.m_hSeats = {Kit::DOHandle::Make(Kit::_DO_DOVehicleDriverSeat::s_uiClassID, 1),
                         Kit::DOHandle::Make(Kit::_DO_DOVehicleTurretSeat::s_uiClassID, 1)};
  v->ds_state.m_health = 250.0f;
  v->AddDuplicaLocation(Station(kMasterSerial), Station(kDuplicaSerial), false, Station(kMasterSerial));
  std::printf("master: created %08X\n", v->GetHandle().GetValue());
  std::fflush(stdout);
  for (int i = 0; i < 20; ++i) Frame();
  v->ds_state.m_health = 125.5f;
  v->ds_state.m_state = 2;
  v->ds_state.MarkChanged();
  v->RequestUpdate(&v->ds_state);
  v->ds_occupants.m_teamID = 1;  // not marked: stays here
  v->RequestUpdate(&v->ds_occupants);
  v->ds_type.m_nRUID = 99;  // constant: travels with the creation only
  v->RequestUpdate(&v->ds_type);
  PrintVehicle("master", v);
  while (peer->IsConnected() && !Elapsed(start, seconds)) Frame();
  std::printf("master: done\n");
  std::fflush(stdout);
  hold.Release();
  peer->SetEndPoint(nullptr);
  delete manager;
  return 0;
}

int GameDuplica(uint16_t port, const std::string& master, int seconds) {
  LinkedStation* peer = nullptr;
  Kit::ConnectionManager* manager = nullptr;
  if (int status = ConnectToMaster(port, master, seconds, peer, manager)) return status;
  const uint64_t start = console::ClockCycles();
  DOVehicle* v = nullptr;
  while ((v = static_cast<DOVehicle*>(FindOfClass(Kit::_DO_DOVehicle::s_uiClassID))) == nullptr &&
         !Elapsed(start, seconds))
    Frame();
  if (v == nullptr) return Fail("no duplica arrived", 4);
  Kit::DORef hold(v);
  std::printf("duplica: created %08X master %08X\n", v->GetHandle().GetValue(), v->GetMasterStation().GetValue());
  std::fflush(stdout);
  while (v->ds_state.m_state != 2 && !Elapsed(start, seconds)) Frame();
  for (int i = 0; i < 50; ++i) Frame();  // whatever else was sent
  PrintVehicle("duplica", v);
  hold.Release();
  peer->SetEndPoint(nullptr);
  delete manager;
  return 0;
}

// --- remote method calls

using Kit::CallContext;
using Kit::DOCallContext;

uint32_t HitID() { return Kit::MethodIDGenerator::GetID("RMCTestHit"); }
uint32_t MoveID() { return Kit::MethodIDGenerator::GetID("RMCTestMove"); }

void Frames(int n) {
  for (int i = 0; i < n; ++i) Frame();
}

// Frames until the call ended or the time is up; the milliseconds it took.
int64_t RunCall(CallContext& call, uint64_t start, int seconds) {
  const Kit::Time begun = Kit::Time::GetTime();
  while (call.GetState() == CallContext::kCallInProgress && !Elapsed(start, seconds)) Frame();
  return Kit::Time::GetTime().Difference(begun);
}

bool Move(Kit::DuplicatedObject* target, uint32_t flags, int16_t v) {
  Kit::RMCContext call;
  call.SetFlag(flags);
  if (!call.PrepareCall(target->GetHandle(), MoveID())) return false;
  Kit::Message* m = call.GetCallMessage();
  m->AddInt16(v), m->AddInt16(v), m->AddInt16(v);
  return call.Launch();
}

int RMCMaster(uint16_t port, int seconds) {
  LinkedStation* peer = nullptr;
  Kit::ConnectionManager* manager = nullptr;
  if (!AddStations(kMasterSerial, kDuplicaSerial, peer)) return Fail("no stations", 1);
  Kit::DuplicatedObject* session = Kit::DuplicatedObject::CreateWellKnownDO(Kit::g_hCoreSession);
  if (session == nullptr || !session->Publish(0)) return Fail("no session", 1);
  if (!Listen(port, manager)) return Fail("not listening", 1);
  manager->SetRequestCheck(&AcceptStation2, peer);
  std::printf("listening\n");
  std::fflush(stdout);
  const uint64_t start = console::ClockCycles();
  while (!peer->IsConnected() && !Elapsed(start, seconds)) Frame();
  if (!peer->IsConnected()) return Fail("station 2 did not connect", 3);

  auto* p = static_cast<TestPlayer*>(Kit::DuplicatedObject::Create(TestPlayer::s_uiClassID, 0));
  auto* leader = static_cast<TestPlayer*>(Kit::DuplicatedObject::CreateWellKnownDO(objdup_test::g_hTestLeader));
  if (p == nullptr || !p->Publish(0) || leader == nullptr || !leader->Publish(0)) return Fail("no players", 4);
  Kit::DORef hold(p), holdLeader(leader);
  p->AddDuplicaLocation(Station(kMasterSerial), Station(kDuplicaSerial), false, Station(kMasterSerial));
  while (p->ds_position.x != 9 && !Elapsed(start, seconds)) Frame();
  std::printf("rmc_master: done signal %d health %d\n", p->ds_position.x, p->ds_state.health);
  const int hits = TestPlayer::s_hits;
  const bool launched = Move(p, DOCallContext::kFlagToMaster | DOCallContext::kFlagToDuplicas |
                                    DOCallContext::kFlagOneWay, 7);
  Frames(20);
  std::printf("rmc_master: all duplicas launched %d moves %d\n", launched, TestPlayer::s_moves);
  std::fflush(stdout);
  // Station 2's last call has arrived (and postponed itself): leave.
  while (TestPlayer::s_hits == hits && !Elapsed(start, seconds)) Frame();
  Kit::CallContext left;
  if (peer->GetEndPoint() != nullptr && manager->Disconnect(&left, peer->GetEndPoint())) RunCall(left, start, seconds);
  std::printf("rmc_master: left state %d\n", left.GetState());
  std::fflush(stdout);
  hold.Release();
  holdLeader.Release();
  peer->SetEndPoint(nullptr);
  delete manager;
  return 0;
}

int RMCCaller(uint16_t port, const std::string& master, int seconds) {
  LinkedStation* peer = nullptr;
  Kit::ConnectionManager* manager = nullptr;
  if (!AddStations(kDuplicaSerial, kMasterSerial, peer)) return Fail("no stations", 1);
  if (!Listen(port, manager)) return Fail("not listening", 1);
  const size_t colon = master.find(':');
  in_addr a{};
  if (colon == std::string::npos || ::inet_pton(AF_INET, master.substr(0, colon).c_str(), &a) != 1) return 2;
  Kit::StationURL url("rudp:/");
  url.SetInetAddress(ntohl(a.s_addr), static_cast<uint16_t>(std::atoi(master.c_str() + colon + 1)));
  url.SetStreamID(1);
  Kit::Buffer name;
  const uint8_t serial[4] = {kDuplicaSerial, 0, 0, 0};
  name.Write(serial, 4, 0);
  Kit::CallContext connect;
  Kit::EndPoint* endPoint = nullptr;
  if (!manager->Connect(&connect, &name, nullptr, {url}, &endPoint, 0)) return 1;
  const uint64_t start = console::ClockCycles();
  RunCall(connect, start, seconds);
  if (connect.GetState() != CallContext::kCallSuccess || endPoint == nullptr) return Fail("the connection failed", 3);
  endPoint->SetFarStation(Station(kMasterSerial));
  if (endPoint->GetEventHandler() == nullptr) endPoint->SetEventHandler(Kit::ObjDupProtocol::GetInstance());
  peer->SetEndPoint(endPoint);
  endPoint->GetTransport()->ReleaseEndPoint(endPoint);

  TestPlayer* p = nullptr;
  while ((p = FindPlayer()) == nullptr && !Elapsed(start, seconds)) Frame();
  if (p == nullptr) return Fail("no duplica arrived", 4);
  Kit::DORef hold(p);
  const auto report = [](const char* what, const CallContext& call, const char* more = "") {
    std::printf("rmc_caller: %s state %d outcome %s%s\n", what, call.GetState(),
                DOCallContext::GetOutcomeName(call.GetOutcome().GetCode()), more);
    std::fflush(stdout);
  };
  // The master's method through the duplica.
  {
    Kit::RMCContext call;
    call.SetFlag(DOCallContext::kFlagToMaster | DOCallContext::kFlagMasterOnly);
    int32_t health = 0;
    if (call.PrepareCall(p->GetHandle(), HitID())) call.GetCallMessage()->AddInt32(5);
    call.AddOutParameter(&health);
    call.Launch();
    RunCall(call, start, seconds);
    report("to the master", call, (" health " + std::to_string(health)).c_str());
  }
  // A method only this station knows.
  {
    Kit::RMCContext call;
    call.SetFlag(DOCallContext::kFlagToMaster);
    call.PrepareCall(p->GetHandle(), Kit::MethodIDGenerator::GenerateID("RMCTestUnknown"));
    call.Launch();
    RunCall(call, start, seconds);
    report("unknown method", call);
  }
  // A call the master never answers (it postpones it for ever).
  {
    Kit::RMCContext call;
    call.SetFlag(DOCallContext::kFlagToMaster);
    call.SetTimeout(2000);
    if (call.PrepareCall(p->GetHandle(), HitID())) call.GetCallMessage()->AddInt32(-60000);
    call.Launch();
    const int64_t ms = RunCall(call, start, seconds);
    report("deadline", call, (" after " + std::to_string(ms)).c_str());
  }
  // A DO this station does not hold.
  {
    Kit::FetchContext fetch(Station(kMasterSerial));
    fetch.Fetch(objdup_test::g_hTestLeader.GetHandle());
    RunCall(fetch, start, seconds);
    Kit::DuplicatedObject* leader = Kit::DuplicatedObjectStore::GetInstance()->Find(objdup_test::g_hTestLeader);
    report("fetch", fetch, leader != nullptr && leader->IsADuplica() ? " held as a duplica" : " not held");
  }
  Move(p, DOCallContext::kFlagToMaster | DOCallContext::kFlagOneWay, 9);
  while (p->ds_position.x != 7 && !Elapsed(start, seconds)) Frame();
  std::printf("rmc_caller: all duplicas moves %d position %d\n", TestPlayer::s_moves, p->ds_position.x);
  std::fflush(stdout);
  // A call that is still pending when its station leaves.
  {
    Kit::RMCContext call;
    call.SetFlag(DOCallContext::kFlagToMaster);
    if (call.PrepareCall(p->GetHandle(), HitID())) call.GetCallMessage()->AddInt32(-60000);
    call.Launch();
    RunCall(call, start, seconds);
    report("leave", call);
  }
  std::printf("rmc_caller: pending %u\n", Kit::ObjDupProtocol::GetInstance()->GetCallRegister().GetCount());
  std::fflush(stdout);
  hold.Release();
  peer->SetEndPoint(nullptr);
  delete manager;
  return 0;
}

}  // namespace

namespace {

void RegisterGameSet() {
  RegisterGameDDLDeclarations();
  Kit::RegisterExtensionDeclarations();
}

}  // namespace

// Before the kit starts: the test classes (or the game's) in the game's
// place, the station and session classes.
void PrepareDOKit(bool game) {
  Kit::ProductFacade::SetNetworkStartupHook(game ? &RegisterGameSet : &objdup_test::RegisterTestDeclarations);
  Core::Get().SetRegistration(Core::kStation, &objdup_test::RegisterLinkedStation);
  Core::Get().SetRegistration(Core::kSession, &objdup_test::RegisterSessionStandIn);
}

int DORole(const std::string& role, int argc, char** argv) {
  const auto port = static_cast<uint16_t>(std::atoi(argv[2]));
  // The shared clock stands in for the session clock as the datasets' time.
  Kit::DataSetTimeSource::Install(&WallClock);
  if (role == "do_master" && argc >= 5) return Master(port, std::atoi(argv[3]), std::atoi(argv[4]));
  if (role == "do_duplica" && argc >= 6) return Duplica(port, argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
  if (role == "game_master" && argc >= 4) return GameMaster(port, std::atoi(argv[3]));
  if (role == "game_duplica" && argc >= 5) return GameDuplica(port, argv[3], std::atoi(argv[4]));
  if (role == "do_rmc_master" && argc >= 4) return RMCMaster(port, std::atoi(argv[3]));
  if (role == "do_rmc_caller" && argc >= 5) return RMCCaller(port, argv[3], std::atoi(argv[4]));
  return 2;
}
