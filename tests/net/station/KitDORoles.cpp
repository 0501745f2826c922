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
//       station 2 has gone; meanwhile masters the session object, a
//       persona, its player, a projectile pool owned by the persona, a door
//       and team 1's flag that station 2 holds, prints the calls that reach
//       its player, launches a pooled projectile and prints each change of
//       the flag that station 2's requests make
//   kit_station [console flags] game_duplica PORT MASTER:MASTER_PORT SECONDS
//       connects, waits for the vehicle and its state update, and prints it;
//       then waits for the other objects, calls the player's master with a
//       table of shots and hits, opens the door, gets into the vehicle,
//       asks for the flag's pick-up, drop, pick-up and capture and
//       prints what it sees of them
#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
#include "mp/NetDeclarations.h"
#include "net/ddl/DOPool.h"
#include "net/ddl/DeviceEvents.h"
#include "net/ddl/GameDDL.h"
#include "mp/objects/DeviceEventForwarding.h"
#include "mp/objects/GameObjectSweeps.h"
#include "mp/objects/IGameObject.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"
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

// Whether each frame runs the game's walks after the service pass, as the
// networked-object manager does.
bool s_gameFrames = false;

// What a role looks at after each service pass (none: nothing).
void (*s_frameWatch)() = nullptr;

// One frame: the kit's service pass, then the rest of 10 ms.
void Frame() {
  NetKitGlue::Service(0);
  if (s_frameWatch != nullptr) s_frameWatch();
  if (s_gameFrames) {
    sweeps::RefreshAllDuplicaDataSets();
    sweeps::CreateAllDuplicaGameObjects();
    sweeps::UpdateAllGameObjects(0.01f);
  }
  Kit::Thread::Sleep(10);
}

// How many of the DOs have a game-side object.
size_t WithGameObjects(const std::vector<Kit::DuplicatedObject*>& all) {
  size_t n = 0;
  for (Kit::DuplicatedObject* o : all) n += IGameObject::Find(o->GetHandle()) != nullptr ? 1 : 0;
  return n;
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
  // The link closes: under loss its disconnection may need resending, so
  // the master stays until it has ended instead of leaving the duplica to
  // its fault time-out.
  if (Kit::EndPoint* link = peer->GetEndPoint()) {
    link->Disconnect();
    const uint64_t closing = console::ClockCycles();
    while (link->IsDisconnecting() && !Elapsed(closing, 20)) Frame();
  }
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


// The shots and hits that reach the master's player, as the caller prints
// what it sends: every bit of every argument.
struct PrintedCalls : DOPlayer::Calls {
  void WeaponsFire(DOPlayer&, int16_t word, const NetPos3* target) override {
    if (target == nullptr) {
      std::printf("master: fire %04x\n", static_cast<uint16_t>(word));
    } else {
      std::printf("master: fire %04x at %d %d %d\n", static_cast<uint16_t>(word), target->x, target->y, target->z);
    }
    std::fflush(stdout);
  }
  void GetHit(DOPlayer&, int8_t kind, float amount, uint32_t hit, const NetPos3& at, Kit::DOHandle attacker) override {
    uint32_t bits = 0;
    std::memcpy(&bits, &amount, 4);
    std::printf("master: hit %d %08x %08x at %d %d %d by %08X\n", kind, bits, hit, at.x, at.y, at.z,
                attacker.GetValue());
    std::fflush(stdout);
  }
};

void HoldOn(Kit::RootDO* o) {
  o->AddDuplicaLocation(Station(kMasterSerial), Station(kDuplicaSerial), false, Station(kMasterSerial));
}

void PrintFlag(const char* role, DOFlag* f) {
  std::printf("%s: flag state %d carrier %08X at %d %d %d\n", role, f->ds_state.m_state,
              f->ds_state.m_hCarrier.GetValue(), f->ds_state.m_pos.x, f->ds_state.m_pos.y, f->ds_state.m_pos.z);
  std::fflush(stdout);
}

// The objects beside the vehicle, all held by station 2: the match's
// session object, a persona and its player, a pool of projectiles, a door
// and a flag.
struct GameObjects {
  DOSession* session = nullptr;
  DOPersona* persona = nullptr;
  DOPlayer* player = nullptr;
  DODoor* door = nullptr;
  DOFlag* flag = nullptr;
  ProjectilePool projectiles;
};

bool CreateGameObjects(GameObjects& g) {
  g.session = Kit::_DO_DOSession::CreateWellKnownDO(Kit::g_hSession);
  if (g.session == nullptr || !g.session->Publish(0)) return false;
  HoldOn(g.session);
  g.persona = Kit::_DO_DOPersona::Create(0);
  if (g.persona == nullptr) return false;
  g.persona->ds_description.m_userName = Kit::String("alpha");
  g.persona->ds_team.m_value = 1;
  if (!g.persona->Publish(0)) return false;
  HoldOn(g.persona);
  g.player = Kit::_DO_DOPlayer::Create(0);
  if (g.player == nullptr) return false;
  g.player->ds_persona.m_hPersona = g.persona->GetHandle();
  g.player->ds_state.m_state = 1;
  g.player->ds_weapon.m_value = 5;
  g.player->ds_pos.m_values[0] = -300;
  if (!g.player->Publish(0)) return false;
  HoldOn(g.player);
  g.projectiles.Fill(g.persona->GetHandle());
  for (uint32_t i = 0; i < ProjectilePool::kEntries; ++i) {
    auto* o = static_cast<DOProjectile*>(Kit::DuplicatedObjectStore::GetInstance()->Find(g.projectiles.GetEntry(i).handle));
    if (o == nullptr) return false;
    HoldOn(o);
  }
  g.door = Kit::_DO_DODoor::Create(0);
  if (g.door == nullptr) return false;
  g.door->ds_type.m_nTeam = 1;
  g.door->ds_type.m_nRUID = 12;
  if (!g.door->Publish(0)) return false;
  HoldOn(g.door);
  // Team 1's flag, at its home.
  g.flag = Kit::_DO_DOFlag::CreateWellKnownDO(Kit::g_hFlagTeam1);
  if (g.flag == nullptr) return false;
  g.flag->ds_team.m_type = 1;
  if (!g.flag->Publish(0)) return false;
  const float home[3] = {10.0f, 20.0f, 30.0f};
  g.flag->SetHome(home);
  HoldOn(g.flag);
  return true;
}

// The mine whose proximity request reached this station's master.
Kit::DOHandle s_detonated;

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
  // Station 2 takes part in the session: it may publish objects of its own.
  if (auto* root = dynamic_cast<Kit::RootDO*>(session)) HoldOn(root);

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

  PrintedCalls calls;
  DOPlayer::SetCalls(&calls);
  GameObjects g;
  v->ds_occupants.m_hOccupants.assign(2, Kit::DOHandle());
  if (!CreateGameObjects(g)) return Fail("no game objects", 5);
  std::printf("master: persona %08X\n", g.persona->GetHandle().GetValue());
  std::fflush(stdout);
  // A launch takes a published projectile: nothing is created.
  for (int i = 0; i < 20; ++i) Frame();
  const Kit::DOHandle launched = g.projectiles.TakeNext();
  auto* projectile = static_cast<DOProjectile*>(Kit::DuplicatedObjectStore::GetInstance()->Find(launched));
  if (projectile == nullptr) return Fail("no pooled projectile", 6);
  projectile->ds_state.m_state = 1;
  projectile->ds_state.m_type = 2;
  projectile->ds_state.MarkChanged();
  projectile->RequestUpdate(&projectile->ds_state);
  std::printf("master: launched %08X\n", launched.GetValue());
  std::fflush(stdout);
  // The flag's road as station 2 asks for it: each change as it is made.
  DDFlagState seen = g.flag->ds_state;
  for (int changes = 0; changes < 4 && !Elapsed(start, seconds);) {
    Frame();
    if (g.flag->ds_state == seen) continue;
    seen = g.flag->ds_state;
    ++changes;
    PrintFlag("master", g.flag);
  }
  // Then a riot wall from its own pool (filled once station 2 holds the
  // rest) stands for team 1 as it deploys, and later dies.
  RiotWallPool walls;
  walls.Fill(g.persona->GetHandle());
  for (uint32_t i = 0; i < RiotWallPool::kEntries; ++i) {
    auto* o = static_cast<DORiotWall*>(Kit::DuplicatedObjectStore::GetInstance()->Find(walls.GetEntry(i).handle));
    if (o == nullptr) return Fail("no pooled riot wall", 7);
    HoldOn(o);
  }
  const Kit::DOHandle wallHandle = walls.TakeNext();
  auto* wall = static_cast<DORiotWall*>(Kit::DuplicatedObjectStore::GetInstance()->Find(wallHandle));
  const float wallAt[3] = {-12.5f, 3.0f, 40.5f};
  wall->Deploy(wallAt, 1, 0.75f);
  std::printf("master: wall %08X deployed\n", wallHandle.GetValue());
  std::fflush(stdout);
  for (int i = 0; i < 100; ++i) Frame();
  wall->Die();
  walls.Return(wallHandle);
  for (int i = 0; i < 50; ++i) Frame();
  // And a mine of its own pool, armed where it was placed: station 2's
  // proximity request sets it off here, and it explodes where it lay.
  MinePool mines;
  mines.Fill(g.persona->GetHandle());
  for (uint32_t i = 0; i < MinePool::kEntries; ++i) {
    auto* o = static_cast<DOMine*>(Kit::DuplicatedObjectStore::GetInstance()->Find(mines.GetEntry(i).handle));
    if (o == nullptr) return Fail("no pooled mine", 8);
    HoldOn(o);
  }
  ddl::DeviceHooks hooks;
  hooks.detonate = [](Kit::DOHandle m) { s_detonated = m; };
  ddl::SetDeviceHooks(hooks);
  const Kit::DOHandle mineHandle = mines.TakeNext();
  auto* mine = static_cast<DOMine*>(Kit::DuplicatedObjectStore::GetInstance()->Find(mineHandle));
  StickyPos placed;
  placed.kind = 2;
  placed.position = NetPos3{5, -6, 7};
  placed.direction[2] = 64;
  mine->Arm(placed);
  std::printf("master: mine %08X armed\n", mineHandle.GetValue());
  std::fflush(stdout);
  while (s_detonated.IsNull() && !Elapsed(start, seconds)) Frame();
  const float blast[3] = {5.4f, -6.5f, 7.0f};
  mine->Explode(blast);
  mines.Return(mineHandle);
  std::printf("master: mine set off by %s, state %d\n", s_detonated == mineHandle ? "its request" : "nobody",
              mine->ds_state.m_state);
  std::fflush(stdout);
  ddl::SetDeviceHooks({});
  for (int i = 0; i < 50; ++i) Frame();
  // A grenade thrown from here on another projectile of the pool: it flies
  // a stretch each tenth of a second and goes off where it came down.
  const Kit::DOHandle grenadeHandle = g.projectiles.TakeNext();
  auto* grenade = static_cast<DOProjectile*>(Kit::DuplicatedObjectStore::GetInstance()->Find(grenadeHandle));
  if (grenade == nullptr || grenadeHandle == launched) return Fail("no second pooled projectile", 9);
  const float thrownFrom[3] = {0.4f, 0.0f, 20.0f};
  const float facing[3] = {0.0f, 0.0f, 1.5707963f};
  grenade->Master_SpawnAvatars(33, thrownFrom, facing);
  std::printf("master: grenade %08X thrown\n", grenadeHandle.GetValue());
  std::fflush(stdout);
  for (int step = 1; step <= 10; ++step) {
    for (int i = 0; i < 6; ++i) Frame();
    const float along[3] = {10.0f * step, 0.0f, 20.0f - step};
    grenade->SetPosition(along);
  }
  for (int i = 0; i < 20; ++i) Frame();
  const float cameDown[3] = {100.4f, -0.6f, 10.5f};
  grenade->Explode(cameDown);
  std::printf("master: grenade went off, state %d\n", grenade->ds_state.m_state);
  std::fflush(stdout);
  for (int i = 0; i < 50; ++i) Frame();
  // Leaving, as the station's leave does it for each of its DOs: the door
  // moves its master role to station 2, the launched projectile and the
  // walls are deleted.
  Kit::DORef holdDoor(g.door);
  g.door->EmigrateOrDelete();
  projectile->EmigrateOrDelete();
  for (uint32_t i = 0; i < RiotWallPool::kEntries; ++i)
    Kit::DuplicatedObjectStore::GetInstance()->Find(walls.GetEntry(i).handle)->EmigrateOrDelete();
  for (uint32_t i = 0; i < MinePool::kEntries; ++i)
    Kit::DuplicatedObjectStore::GetInstance()->Find(mines.GetEntry(i).handle)->EmigrateOrDelete();
  std::printf("master: left\n");
  std::fflush(stdout);
  while (peer->IsConnected() && !Elapsed(start, seconds)) Frame();
  DOPlayer::SetCalls(nullptr);
  std::printf("master: door open %d\n", g.door->ds_state.m_bOpen ? 1 : 0);
  holdDoor.Release();
  std::printf("master: done\n");
  std::fflush(stdout);
  hold.Release();
  peer->SetEndPoint(nullptr);
  delete manager;
  return 0;
}


std::vector<Kit::DuplicatedObject*> AllOfClass(uint32_t classId) {
  std::vector<Kit::DuplicatedObject*> out;
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  const Kit::Selection& all = store->GetAllDOs();
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
    if (h.GetClassID() == classId) out.push_back(store->Find(h));
  }
  return out;
}

// One call to the master of target, run to its end.
template <class Stub>
const char* CallMaster(uint32_t flags, uint64_t start, int seconds, Stub stub) {
  Kit::RMCContext call;
  call.SetFlag(flags);
  if (!stub(call)) return "not launched";
  while (call.GetState() == Kit::CallContext::kCallInProgress && !Elapsed(start, seconds)) Frame();
  return call.GetState() == Kit::CallContext::kCallSuccess ? "done" : "failed";
}

// Shots and hits with the arguments' limits: each is printed as it is sent,
// to be compared with what the master's player receives.
void CallPlayer(DOPlayer* p, Kit::DOHandle persona, uint64_t start, int seconds) {
  using F = Kit::DOCallContext;
  const uint32_t oneWay = F::kFlagToMaster | F::kFlagOneWay;
  for (const int16_t word : {int16_t{0}, int16_t{0x1FFF}, int16_t{-32768}, int16_t{-1}}) {
    // A plain shot is played as one at (0, 0, 0): seen there when bit 14 is set.
    std::printf("duplica: fire %04x%s\n", static_cast<uint16_t>(word), (word & 0x4000) ? " at 0 0 0" : "");
    CallMaster(oneWay, start, seconds, [&](Kit::RMCContext& c) { return p->CallRMCWeaponsFire(c, word); });
  }
  const int16_t spang[][4] = {{0x4005, 32767, -32768, -1}, {-1, 0, 1, -2}};
  for (const auto& w : spang) {
    std::printf("duplica: fire %04x at %d %d %d\n", static_cast<uint16_t>(w[0]), w[1], w[2], w[3]);
    CallMaster(oneWay, start, seconds,
               [&](Kit::RMCContext& c) { return p->CallRMCWeaponsFireWithSpang(c, w[0], w[1], w[2], w[3]); });
  }
  // Without bit 14 the target stays here.
  CallMaster(oneWay, start, seconds, [&](Kit::RMCContext& c) { return p->CallRMCWeaponsFireWithSpang(c, 7, 1, 2, 3); });
  std::printf("duplica: fire 0007\n");
  const struct {
    int8_t kind;
    uint32_t amount;  // the float's bits
    uint32_t hit;
    int16_t x, y, z;
  } hits[] = {
      {1, 0x41CC0000, 0, 0, 0, 0},                        // 25.5
      {10, 0x00000000, 0xFFFFFFFF, 32767, -32768, -1},    // no damage
      {5, 0x7F7FFFFF, 0x80000000, -1, 1, 0},              // the largest float
      {2, 0x00000001, 7, 100, -100, 5},                   // the smallest
      {11, 0x3F800000, 0, 0, 0, 0},                       // no such kind: refused
      {3, 0x7FC00000, 0, 0, 0, 0},                        // not a number: not even read
  };
  const uint32_t toMaster = F::kFlagToMaster | F::kFlagMasterOnly;
  for (const auto& h : hits) {
    float amount = 0.0f;
    std::memcpy(&amount, &h.amount, 4);
    if (h.kind >= 1 && h.kind <= 10 && h.amount != 0x7FC00000) {
      std::printf("duplica: hit %d %08x %08x at %d %d %d by %08X\n", h.kind, h.amount, h.hit, h.x, h.y, h.z,
                  persona.GetValue());
    }
    const char* outcome = CallMaster(toMaster, start, seconds, [&](Kit::RMCContext& c) {
      return p->CallRMCGetHit(c, h.kind, amount, h.hit, h.x, h.y, h.z, persona);
    });
    if (h.kind > 10 || h.amount == 0x7FC00000) std::printf("duplica: hit %d %s\n", h.kind, outcome);
  }
  std::fflush(stdout);
}

// What station 2 sees of station 1's riot walls: the first one standing,
// and its state as the death reaches its avatar (ShownWall).
std::string s_wallSeen, s_wallDeath;
Kit::DOHandle s_wallStanding;
void WatchWalls() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  const Kit::Selection& all = store->GetAllDOs();
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull() && s_wallStanding.IsNull(); h = all.FindNextHandle(h)) {
    auto* w = h.GetClassID() == Kit::_DO_DORiotWall::s_uiClassID ? static_cast<DORiotWall*>(store->Find(h)) : nullptr;
    if (w == nullptr || w->ds_state.m_state == DORiotWall::kInactive) continue;
    s_wallStanding = h;
    char text[128];
    std::snprintf(text, sizeof text, "%08X state %d at %d %d %d yaw %.2f deaths %u", h.GetValue(), w->ds_state.m_state,
                  w->ds_state.m_pos.x, w->ds_state.m_pos.y, w->ds_state.m_pos.z, w->ds_state.m_rotZ,
                  DORiotWall::GetDeathsHeard());
    s_wallSeen = text;
  }
}

// This station shows another's standing wall by an avatar (a bare
// creature here), which hears the death as the game's forwarding hands it
// over: the wall's state then is what its duplica held when the word came.
struct ShownWall : vrk::Behavior {
  bool HandleMessage(const vrk::CreatureMessage& message) override {
    if (message.GetId() != deviceevents::kRiotWallDieId) return false;
    const auto* w = static_cast<const DORiotWall*>(Kit::DuplicatedObjectStore::GetInstance()->Find(s_wallStanding));
    s_wallDeath = w == nullptr ? "gone" : "state " + std::to_string(w->ds_state.m_state);
    return true;
  }
};

void ShowWall(IGORiotWall& wall, float) {
  Kit::DORef ref(wall.GetHandle());
  const DORiotWall* w = ref.As<DORiotWall>();
  if (w == nullptr || w->IsADuplicationMaster() || w->ds_state.m_state == DORiotWall::kInactive) {
    delete wall.GetAvatar();
    wall.SetAvatar(nullptr);
    return;
  }
  if (wall.GetAvatar() != nullptr) return;
  vrk::CreatureSetup setup;
  setup.name = vrk::Symbol("WallAvatar");
  setup.mainBehavior = [](vrk::Creature*) -> vrk::Behavior* { return new ShownWall; };
  wall.SetAvatar(new vrk::Creature(setup));
}

// What station 2 sees of station 1's mines: the first one armed, whose
// master it asks to set it off, and its explosion as heard here.
std::string s_mineSeen, s_mineEnd;
Kit::DOHandle s_mineArmed;
bool s_mineAsked = false;
void WatchMines() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  const Kit::Selection& all = store->GetAllDOs();
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull() && s_mineArmed.IsNull(); h = all.FindNextHandle(h)) {
    auto* m = h.GetClassID() == Kit::_DO_DOMine::s_uiClassID ? static_cast<DOMine*>(store->Find(h)) : nullptr;
    if (m == nullptr || m->ds_state.m_state != DOMine::kArmed) continue;
    s_mineArmed = h;
    const StickyPos& at = m->ds_state.m_stickyPos;
    char text[128];
    std::snprintf(text, sizeof text, "%08X at %d %d %d kind %u", h.GetValue(), at.position.x, at.position.y,
                  at.position.z, at.kind);
    s_mineSeen = text;
  }
  if (s_mineArmed.IsNull() || s_mineAsked) return;
  auto* m = static_cast<DOMine*>(store->Find(s_mineArmed));
  s_mineAsked = m != nullptr && m->ProximityDetonate() == DOMine::kSent;
}

// This station shows another's armed mine by an avatar (a bare creature
// here, the game's "mineavatar" in the programs), which hears the explosion
// as the game's forwarding hands it over.
struct ShownMine : vrk::Behavior {
  bool HandleMessage(const vrk::CreatureMessage& message) override {
    if (message.GetId() != deviceevents::kMineExplodeId || message.payload == nullptr) return false;
    const float* at = message.Payload<const float>();
    const vrk::Creature* avatar = GetOwner();
    const auto* m = static_cast<const DOMine*>(Kit::DuplicatedObjectStore::GetInstance()->Find(s_mineArmed));
    char text[160];
    std::snprintf(text, sizeof text, "%08X at %.1f %.1f %.1f state %d to its avatar %s", s_mineArmed.GetValue(), at[0],
                  at[1], at[2], m != nullptr ? m->ds_state.m_state : -1, avatar->GetName().GetText());
    s_mineEnd = text;
    return true;
  }
};

void ShowMine(IGOMine& mine, float) {
  Kit::DORef ref(mine.GetHandle());
  const DOMine* m = ref.As<DOMine>();
  const bool armed = m != nullptr && !m->IsADuplicationMaster() && m->ds_state.m_state == DOMine::kArmed;
  if (!armed) {
    delete mine.GetAvatar();
    mine.SetAvatar(nullptr);
    return;
  }
  if (mine.GetAvatar() != nullptr) return;
  char name[40];
  std::snprintf(name, sizeof name, "MineAvatar%08x", mine.GetHandle().GetValue());
  vrk::CreatureSetup setup;
  setup.name = vrk::Symbol(name);
  setup.position = vrk::Vector4(m->ds_state.m_stickyPos.position.x, m->ds_state.m_stickyPos.position.y,
                                m->ds_state.m_stickyPos.position.z, 1.0f);
  setup.mainBehavior = [](vrk::Creature*) -> vrk::Behavior* { return new ShownMine; };
  mine.SetAvatar(new vrk::Creature(setup));
}

// What station 2 sees of station 1's thrown grenade (type 33): its angles,
// how often its position changes on the way (as received and extrapolated
// here) and its explosion, as heard here.
std::string s_grenadeSeen, s_grenadeEnd;
Kit::DOHandle s_grenadeFlying;
NetPos3 s_grenadeAt;
int s_grenadeMoves = 0;
void WatchGrenade() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  const Kit::Selection& all = store->GetAllDOs();
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull() && s_grenadeFlying.IsNull(); h = all.FindNextHandle(h)) {
    auto* p = h.GetClassID() == Kit::_DO_DOProjectile::s_uiClassID ? static_cast<DOProjectile*>(store->Find(h)) : nullptr;
    if (p == nullptr || p->ds_state.m_state != DOProjectile::kFlying || p->ds_state.m_type != 33) continue;
    s_grenadeFlying = h;
    s_grenadeAt = NetPos3{p->ds_pos.m_values[0], p->ds_pos.m_values[1], p->ds_pos.m_values[2]};
    char text[128];
    std::snprintf(text, sizeof text, "%08X angles %d %d %d", h.GetValue(), p->ds_state.m_initRot[0],
                  p->ds_state.m_initRot[1], p->ds_state.m_initRot[2]);
    s_grenadeSeen = text;
  }
  if (s_grenadeFlying.IsNull() || !s_grenadeEnd.empty()) return;
  const auto* p = static_cast<const DOProjectile*>(store->Find(s_grenadeFlying));
  if (p == nullptr) return;
  const NetPos3 now{p->ds_pos.m_values[0], p->ds_pos.m_values[1], p->ds_pos.m_values[2]};
  if (!(now == s_grenadeAt)) ++s_grenadeMoves;
  s_grenadeAt = now;
}

void HeardGrenade(Kit::DOHandle projectile, const float at[3]) {
  const auto* p = static_cast<const DOProjectile*>(Kit::DuplicatedObjectStore::GetInstance()->Find(projectile));
  char text[128];
  std::snprintf(text, sizeof text, "exploded %08X at %.1f %.1f %.1f state %d", projectile.GetValue(), at[0], at[1],
                at[2], p != nullptr ? p->ds_state.m_state : -1);
  s_grenadeEnd = text;
}

void WatchDevices() {
  WatchWalls();
  WatchMines();
  WatchGrenade();
}

// Station 2's part with the other objects: waits until it holds them all,
// calls the player's master, opens the door, gets into the vehicle, and
// prints what it sees (the flag each time it changes).
int UseGameObjects(DOVehicle* v, uint64_t start, int seconds) {
  auto find = [&](uint32_t id, size_t n) {
    std::vector<Kit::DuplicatedObject*> all;
    while ((all = AllOfClass(id)).size() < n && !Elapsed(start, seconds)) Frame();
    return all;
  };
  const auto personas = find(Kit::_DO_DOPersona::s_uiClassID, 1);
  const auto players = find(Kit::_DO_DOPlayer::s_uiClassID, 1);
  const auto doors = find(Kit::_DO_DODoor::s_uiClassID, 1);
  const auto flags = find(Kit::_DO_DOFlag::s_uiClassID, 1);
  const auto projectiles = find(Kit::_DO_DOProjectile::s_uiClassID, ProjectilePool::kEntries);
  s_frameWatch = &WatchDevices;
  deviceevents::InstallForwarding(nullptr);
  IGOMine::SetDriver(&ShowMine);
  IGORiotWall::SetDriver(&ShowWall);
  DOProjectile::Hooks projectileHooks;
  projectileHooks.exploded = &HeardGrenade;
  DOProjectile::SetHooks(projectileHooks);
  if (personas.empty() || players.empty() || doors.empty() || flags.empty() ||
      projectiles.size() != ProjectilePool::kEntries)
    return Fail("the objects did not arrive", 5);
  // The frame that brought them made their game-side objects.
  std::printf("duplica: game objects players %zu of %zu projectiles %zu of %zu live %u\n", WithGameObjects(players),
              players.size(), WithGameObjects(projectiles), projectiles.size(), IGameObject::GetLiveCount());
  auto* persona = static_cast<DOPersona*>(personas[0]);
  auto* player = static_cast<DOPlayer*>(players[0]);
  auto* door = static_cast<DODoor*>(doors[0]);
  auto* flag = static_cast<DOFlag*>(flags[0]);
  Kit::DORef holdPlayer(player), holdDoor(door), holdFlag(flag);
  std::printf("duplica: persona %08X %s team %d\n", persona->GetHandle().GetValue(),
              persona->ds_description.m_userName.CStr(), persona->ds_team.m_value);
  std::printf("duplica: player of %08X state %d weapon %d x %d\n", player->ds_persona.m_hPersona.GetValue(),
              player->ds_state.m_state, player->ds_weapon.m_value, player->ds_pos.m_values[0]);
  int owned = 0;
  for (Kit::DuplicatedObject* o : projectiles)
    owned += static_cast<DOProjectile*>(o)->ds_persona.m_hPersona == persona->GetHandle() ? 1 : 0;
  std::printf("duplica: projectiles %zu owned %d\n", projectiles.size(), owned);
  std::printf("duplica: door team %d ruid %d open %d\n", door->ds_type.m_nTeam, door->ds_type.m_nRUID,
              door->ds_state.m_bOpen ? 1 : 0);
  std::fflush(stdout);

  // A hit names the hitting station's own persona: station 2 publishes one
  // to station 1 and waits until it is there.
  // (Its ID is set here: this station takes no block of IDs.)
  auto* own = static_cast<DOPersona*>(Kit::DuplicatedObject::CreateWithID(Kit::_DO_DOPersona::s_uiClassID, 0x2001));
  if (own == nullptr) return Fail("no persona of station 2", 6);
  own->ds_team.m_value = 0;
  if (!own->Publish(0)) return Fail("no persona of station 2", 6);
  Kit::DORef holdOwn(own);
  own->AddDuplicaLocation(Station(kDuplicaSerial), Station(kMasterSerial), false, Station(kDuplicaSerial));
  // And its player, to take a seat with.
  auto* ownPlayer = static_cast<DOPlayer*>(Kit::DuplicatedObject::CreateWithID(Kit::_DO_DOPlayer::s_uiClassID, 0x2002));
  if (ownPlayer == nullptr) return Fail("no player of station 2", 6);
  ownPlayer->ds_persona.m_hPersona = own->GetHandle();
  if (!ownPlayer->Publish(0)) return Fail("no player of station 2", 6);
  Kit::DORef holdOwnPlayer(ownPlayer);
  std::printf("duplica: own player %08X\n", ownPlayer->GetHandle().GetValue());
  ownPlayer->AddDuplicaLocation(Station(kDuplicaSerial), Station(kMasterSerial), false, Station(kDuplicaSerial));
  for (int i = 0; i < 30; ++i) Frame();
  CallPlayer(player, own->GetHandle(), start, seconds);
  using F = Kit::DOCallContext;
  const uint32_t byAuthority = F::kFlagAuthority | F::kFlagResendOnRole | F::kFlagToMaster | F::kFlagOneWay;
  CallMaster(byAuthority, start, seconds, [&](Kit::RMCContext& c) { return door->CallRMCOpen(c, 1); });
  CallMaster(byAuthority, start, seconds, [&](Kit::RMCContext& c) { return door->CallRMCOpen(c, 0); });
  // A seat for station 1's player is refused; for this station's own it is given.
  bool others = true, accepted = false;
  Kit::DOHandle occupant = player->GetHandle();
  CallMaster(F::kFlagToMaster, start, seconds, [&](Kit::RMCContext& c) {
    return v->CallRMCChangeSeatOccupant(c, -1, 0, occupant, 0, &others);
  });
  occupant = ownPlayer->GetHandle();
  const char* seat = CallMaster(F::kFlagToMaster, start, seconds, [&](Kit::RMCContext& c) {
    return v->CallRMCChangeSeatOccupant(c, -1, 0, occupant, 0, &accepted);
  });
  std::printf("duplica: seat %s accepted %d for station 1's player %d\n", seat, accepted ? 1 : 0, others ? 1 : 0);
  std::fflush(stdout);

  // The flag's road, asked from here for this station's player: taken
  // from its home, dropped, taken from the ground and brought home. Each
  // change as it arrives, then the launched projectile, the door and the
  // seat.
  while (flag->ds_state.m_state != DOFlag::kAtHome && !Elapsed(start, seconds)) Frame();
  const Kit::DOHandle mine = ownPlayer->GetHandle();
  const float at[3] = {-12.5f, 3.0f, 40.0f};
  DDFlagState seen = flag->ds_state;
  for (int step = 0; step < 4 && !Elapsed(start, seconds); ++step) {
    int asked = DOFlag::kBusy;
    while (asked == DOFlag::kBusy && !Elapsed(start, seconds)) {
      asked = step == 1 ? flag->AttemptDrop(mine, 0, at)
                        : step == 3 ? flag->AttemptCapture(mine, 0) : flag->AttemptPickup(mine, 0);
      if (asked == DOFlag::kBusy) Frame();
    }
    if (asked != DOFlag::kSent) std::printf("duplica: flag request %d not sent: %d\n", step, asked);
    while (flag->ds_state == seen && !Elapsed(start, seconds)) Frame();
    seen = flag->ds_state;
    PrintFlag("duplica", flag);
  }
  for (int i = 0; i < 50; ++i) Frame();
  for (Kit::DuplicatedObject* o : projectiles) {
    auto* pr = static_cast<DOProjectile*>(o);
    if (pr->ds_state.m_state != 0)
      std::printf("duplica: launched %08X type %d\n", pr->GetHandle().GetValue(), pr->ds_state.m_type);
  }
  std::printf("duplica: projectiles now %zu\n", AllOfClass(Kit::_DO_DOProjectile::s_uiClassID).size());
  std::printf("duplica: door open %d\n", door->ds_state.m_bOpen ? 1 : 0);
  while (s_wallDeath.empty() && !Elapsed(start, seconds)) Frame();
  int ownedWalls = 0;
  for (Kit::DuplicatedObject* o : AllOfClass(Kit::_DO_DORiotWall::s_uiClassID))
    ownedWalls += static_cast<DORiotWall*>(o)->ds_persona.m_hPersona == persona->GetHandle() ? 1 : 0;
  std::printf("duplica: walls %d owned, standing %s, at its death %s\n", ownedWalls, s_wallSeen.c_str(),
              s_wallDeath.c_str());
  while (s_mineEnd.empty() && !Elapsed(start, seconds)) Frame();
  int ownedMines = 0;
  for (Kit::DuplicatedObject* o : AllOfClass(Kit::_DO_DOMine::s_uiClassID))
    ownedMines += static_cast<DOMine*>(o)->ds_persona.m_hPersona == persona->GetHandle() ? 1 : 0;
  std::printf("duplica: mines %d owned, armed %s, asked %d, exploded %s\n", ownedMines, s_mineSeen.c_str(),
              s_mineAsked ? 1 : 0, s_mineEnd.c_str());
  deviceevents::RemoveForwarding();
  while (s_grenadeEnd.empty() && !Elapsed(start, seconds)) Frame();
  std::printf("duplica: grenade %s, %s, %s\n", s_grenadeSeen.c_str(),
              s_grenadeMoves >= 5 ? "moving on the way" : "hardly moving", s_grenadeEnd.c_str());
  DOProjectile::SetHooks({});
  std::fflush(stdout);
  // Station 1 leaves: the door stays, mastered here; its projectile goes.
  while ((!door->IsADuplicationMaster() || AllOfClass(Kit::_DO_DOProjectile::s_uiClassID).size() == projectiles.size()) &&
         !Elapsed(start, seconds))
    Frame();
  for (int i = 0; i < 5; ++i) Frame();
  std::printf("duplica: after the leave door master here %d open %d projectiles %zu walls %zu mines %zu\n",
              door->IsADuplicationMaster() ? 1 : 0, door->ds_state.m_bOpen ? 1 : 0,
              AllOfClass(Kit::_DO_DOProjectile::s_uiClassID).size(), AllOfClass(Kit::_DO_DORiotWall::s_uiClassID).size(),
              AllOfClass(Kit::_DO_DOMine::s_uiClassID).size());
  Frame();
  std::printf("duplica: game objects after the leave projectiles %zu live %u\n",
              WithGameObjects(AllOfClass(Kit::_DO_DOProjectile::s_uiClassID)), IGameObject::GetLiveCount());
  sweeps::ReleaseAfterMap();
  std::printf("duplica: game objects after the map live %u\n", IGameObject::GetLiveCount());
  std::printf("duplica: occupants %08X %08X team %d\n", v->ds_occupants.m_hOccupants.size() > 0 ? v->ds_occupants.m_hOccupants[0].GetValue() : 0,
              v->ds_occupants.m_hOccupants.size() > 1 ? v->ds_occupants.m_hOccupants[1].GetValue() : 0,
              v->ds_occupants.m_teamID);
  std::fflush(stdout);
  return 0;
}

int GameDuplica(uint16_t port, const std::string& master, int seconds) {
  s_gameFrames = true;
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
  if (int status = UseGameObjects(v, start, seconds)) return status;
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

// The game's classes and the kit's extensions, in the game's place.
// The game's classes as skirmish registers them.
void RegisterGameClassSet() { RegisterMatchDeclarations(); }

// Before the kit starts: the test classes (or the game's) in the game's
// place, the station and session classes.
void PrepareDOKit(bool game) {
  Kit::ProductFacade::SetNetworkStartupHook(game ? &RegisterGameClassSet : &objdup_test::RegisterTestDeclarations);
  Core::Get().SetRegistration(Core::kStation, &objdup_test::RegisterLinkedStation);
  Core::Get().SetRegistration(Core::kSession, &objdup_test::RegisterSessionStandIn);
}

namespace {

int RunDORole(const std::string& role, int argc, char** argv) {
  const auto port = static_cast<uint16_t>(std::atoi(argv[2]));
  if (role == "do_master" && argc >= 5) return Master(port, std::atoi(argv[3]), std::atoi(argv[4]));
  if (role == "do_duplica" && argc >= 6) return Duplica(port, argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
  if (role == "game_master" && argc >= 4) return GameMaster(port, std::atoi(argv[3]));
  if (role == "game_duplica" && argc >= 5) return GameDuplica(port, argv[3], std::atoi(argv[4]));
  if (role == "do_rmc_master" && argc >= 4) return RMCMaster(port, std::atoi(argv[3]));
  if (role == "do_rmc_caller" && argc >= 5) return RMCCaller(port, argv[3], std::atoi(argv[4]));
  return 2;
}

// The session stand-in goes once the role is over, as a game's session ends
// before it stops the kit: the stop sends its barrier call to the session's
// master, which a stand-in cannot answer, so the stop would sit out the
// barrier's 20 s give-up. Its master deletes it; a station that holds a
// duplica (its master may have left already) drops that.
void EndSessionStandIn() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  Kit::DuplicatedObject* session = store != nullptr ? store->Find(Kit::g_hCoreSession.GetHandle()) : nullptr;
  if (session == nullptr || !session->HoldsSelfReference()) return;
  if (session->IsADuplicationMaster())
    session->Delete();
  else
    session->ForceDelete();
  for (int i = 0; i < 5; ++i) Frame();
}

}  // namespace

int DORole(const std::string& role, int argc, char** argv) {
  // The shared clock stands in for the session clock as the datasets' time.
  Kit::DataSetTimeSource::Install(&WallClock);
  const int status = RunDORole(role, argc, argv);
  EndSessionStandIn();
  return status;
}
