#include "mp/NetVehicles.h"

#include <cstdio>
#include <algorithm>
#include <map>
#include <vector>

#include "app/ObjectListRecord.h"
#include "foundation/DebugOutput.h"
#include "foundation/Symbol.h"
#include "game/objects/NetObjects.h"
#include "game/vehicles/VehicleBehavior.h"
#include "game/vehicles/VehicleDOs.h"
#include "game/vehicles/VehicleGenerator.h"
#include "game/vehicles/VehicleRecords.h"
#include "game/vehicles/VehicleSeats.h"
#include "game/vehicles/VehicleStation.h"
#include "kit/Core/Log.h"
#include "kit/ObjDup/DORef.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/SelectionIterator.h"
#include "kit/Session/Session.h"
#include "kit/Session/Station.h"
#include "mp/LevelObjectRegistry.h"
#include "mp/LocalPlayer.h"
#include "mp/NetMapStateManager.h"
#include "mp/NetObjectManager.h"
#include "mp/objects/IGameObject.h"
#include "net/ddl/GameDDL.h"
#include "net/ddl/ObjectiveLookups.h"
#include "net/ddl/ScoreRules.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureFactory.h"
#include "world/services/WorldLookups.h"

namespace NetVehicles {

namespace {

// How near (world units) a player's networked position must be to the
// vehicle for its master to let the player in.
constexpr float kEnterReach = 12.0f;

// The birth record of a vehicle avatar: the game's own vehicle objects.
struct VehicleParameters : vrk::BehaviorParameters {
  uint32_t handle = 0;
};
static_assert(sizeof(VehicleParameters) == 16, "the handle is the record's third word");

template <class T>
T* Resolve(Kit::DOHandle h) {
  Kit::DORef ref(h);
  return ref.As<T>();
}

// Per vehicle object: whether the local player was aboard last frame, and
// what this station last reported of it.
std::map<uint32_t, bool> s_localAboard;
struct Seen {
  uint8_t state = 0xFF;
  std::vector<uint32_t> crew;
  std::vector<int> mastered;  // per seat: -1 not yet seen, 0 elsewhere, 1 here
  float at[3] = {0.0f, 0.0f, 0.0f};
  bool placed = false;
};
std::map<uint32_t, Seen> s_seen;

// The log shows the vehicle's state, its crew and where it moved (by a
// unit or more) as this station sees them.
void Report(const DOVehicle& v, const vrk::Creature* avatar) {
  Seen& seen = s_seen[v.GetHandle().GetValue()];
  const uint32_t h = v.GetHandle().GetValue();
  if (seen.state != v.GetState()) {
    seen.state = v.GetState();
    vrk::GetDebugStream().Printf("NetVehicles: vehicle %08x is in state %d\n", h, static_cast<int>(seen.state));
  }
  const auto& occupants = v.ds_occupants.m_hOccupants;
  seen.crew.resize(occupants.size(), 0);
  for (size_t i = 0; i < occupants.size(); ++i) {
    if (seen.crew[i] == occupants[i].GetValue()) continue;
    seen.crew[i] = occupants[i].GetValue();
    if (seen.crew[i] != 0)
      vrk::GetDebugStream().Printf("NetVehicles: vehicle %08x seat %d is taken by %08x\n", h, static_cast<int>(i),
                                   seen.crew[i]);
    else
      vrk::GetDebugStream().Printf("NetVehicles: vehicle %08x seat %d is free\n", h, static_cast<int>(i));
  }
  seen.mastered.resize(v.ds_type.m_hSeats.size(), -1);
  for (size_t i = 0; i < v.ds_type.m_hSeats.size(); ++i) {
    const DOVehicleSeat* seat = Resolve<DOVehicleSeat>(v.ds_type.m_hSeats[i]);
    const int here = seat == nullptr ? -1 : seat->IsADuplicationMaster() ? 1 : 0;
    if (here == seen.mastered[i] || here < 0) continue;
    seen.mastered[i] = here;
    vrk::GetDebugStream().Printf("NetVehicles: vehicle %08x seat %d is driven %s\n", h, static_cast<int>(i),
                                 here != 0 ? "here" : "elsewhere");
  }
  if (avatar == nullptr) return;
  const vrk::Vector4& p = avatar->GetPosition();
  const float d[3] = {p.x - seen.at[0], p.y - seen.at[1], p.z - seen.at[2]};
  if (seen.placed && d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < 1.0f) return;
  seen.at[0] = p.x, seen.at[1] = p.y, seen.at[2] = p.z;
  if (seen.placed)
    vrk::GetDebugStream().Printf("NetVehicles: vehicle %08x moves to %.1f %.1f %.1f\n", h, p.x, p.y, p.z);
  seen.placed = true;
}

game::VehicleGenerator* GeneratorOf(vrk::Creature* c) {
  return c != nullptr ? dynamic_cast<game::VehicleGenerator*>(c->GetMainBehavior()) : nullptr;
}

vrk::CreatureFactory* FactoryOf(const char* className) {
  if (className == nullptr || className[0] == '\0') return nullptr;
  return static_cast<vrk::CreatureFactory*>(vrk::FindCreatureFactoryBySymbol(vrk::Symbol(className)));
}

const game::VehicleClassRecord* VehicleRecordOf(const char* className) {
  vrk::CreatureFactory* factory = FactoryOf(className);
  vrk::TuneData* data = factory != nullptr ? factory->GetTuneRecord() : nullptr;
  return data != nullptr ? game::CheckVehicleClassRecord(data->GetData(), vrk::RecordExtent(data), "NetVehicles")
                         : nullptr;
}

bool IsSessionMaster() { return Kit::Session::GetRole() == 1; }

IGOVehicle* FindByGameHandle(Kit::DOHandle game) {
  for (const auto& entry : IGameObject::GetInstances(Kit::_DO_DOVehicle::s_uiClassID)) {
    auto* igo = static_cast<IGOVehicle*>(entry.second);
    if (igo->GetGameHandle() == game && game != 0) return igo;
  }
  return nullptr;
}

game::VehicleBehavior* BehaviorOf(vrk::Creature* avatar) {
  return avatar != nullptr ? dynamic_cast<game::VehicleBehavior*>(avatar->GetMainBehavior()) : nullptr;
}

// --- the game's own vehicle objects, following the session's

void ReleaseGameObjects(IGOVehicle& igo) {
  const Kit::DOHandle h = igo.GetGameHandle();
  igo.SetGameHandle(0);
  game::NetObjectTable* table = game::NetObjectTable::Get();
  if (h == 0 || table == nullptr) return;
  if (const auto* v = game::NetObjectRef(h).As<game::DOVehicle>()) {
    for (const game::DOVehicle::Occupant& o : v->GetOccupants()) table->Delete(o.seat);
  }
  table->Delete(h);
}

void DestroyAvatar(IGOVehicle& igo) {
  if (igo.GetAvatar() != nullptr) igo.ReleaseAvatar();
  ReleaseGameObjects(igo);
}

void FollowMaster(game::NetObjectTable& table, Kit::DOHandle game, bool master) {
  if (master) table.SetMaster(game);
  else table.SetDuplica(game);
}

// Whichever station masters a seat writes its place; the others read it.
void MirrorSeat(game::NetObjectTable& table, DOVehicleSeat& seat, Kit::DOHandle gameSeat, const vrk::Creature* avatar) {
  FollowMaster(table, gameSeat, seat.IsADuplicationMaster());
  game::NetObject* object = table.Find(gameSeat);
  auto* driver = object != nullptr && object->GetClass().IsAKindOf(game::DOVehicleDriverSeat::Class())
                     ? static_cast<game::DOVehicleDriverSeat*>(object)
                     : nullptr;
  auto* walker = object != nullptr && object->GetClass().IsAKindOf(game::DOWalkerSeat::Class())
                     ? static_cast<game::DOWalkerSeat*>(object)
                     : nullptr;
  if (driver == nullptr && walker == nullptr) return;
  const game::SeatPlacement& have = driver != nullptr ? driver->GetPlacement() : walker->GetPlacement();
  if (seat.IsADuplicationMaster()) {
    // The vehicle's creature is where this station drives it.
    if (avatar != nullptr) {
      const vrk::Vector4& at = avatar->GetPosition();
      const vrk::Vector4& turn = avatar->GetOrientation();
      seat.SetPositionRotation(vrk::Vector3(at.x, at.y, at.z), vrk::Vector3(turn.x, turn.y, turn.z));
    }
    return;
  }
  game::SeatPlacement sent = have;
  if (auto* d = seat.IsAKindOf(Kit::_DO_DOVehicleDriverSeat::s_uiClassID) ? static_cast<DOVehicleDriverSeat*>(&seat)
                                                                          : nullptr) {
    for (int i = 0; i < 3; ++i) sent.pos[i] = d->ds_pos.m_values[i], sent.rot[i] = d->ds_rot.m_values[i];
  } else if (auto* w = seat.IsAKindOf(Kit::_DO_DOWalkerSeat::s_uiClassID) ? static_cast<DOWalkerSeat*>(&seat)
                                                                          : nullptr) {
    for (int i = 0; i < 3; ++i) sent.pos[i] = w->ds_pos.m_values[i];
    sent.rot[2] = w->ds_rot.m_values[0];
  }
  if (driver != nullptr) driver->SetPlacement(sent);
  else walker->SetPlacement(sent);
}

void Mirror(IGOVehicle& igo, DOVehicle& v) {
  game::NetObjectTable* table = game::NetObjectTable::Get();
  auto* mine = table != nullptr ? game::NetObjectRef(igo.GetGameHandle()).As<game::DOVehicle>() : nullptr;
  if (mine == nullptr) return;
  FollowMaster(*table, igo.GetGameHandle(), v.IsADuplicationMaster());
  const auto& occupants = mine->GetOccupants();
  const size_t seats = std::min(occupants.size(), v.ds_occupants.m_hOccupants.size());
  for (size_t i = 0; i < seats; ++i) {
    const Kit::DOHandle player = v.ds_occupants.m_hOccupants[i];
    mine->SetOccupant(static_cast<int32_t>(i),
                      player.IsNull() ? Kit::DOHandle(0) : Kit::DOHandle(ddl::PersonaOfPlayer(player).GetValue()));
  }
  if (mine->GetTeam() != v.ds_occupants.m_teamID) mine->SetTeam(v.ds_occupants.m_teamID);
  const game::VehicleBehavior* behavior = BehaviorOf(igo.GetAvatar());
  if (v.IsADuplicationMaster()) {
    if (behavior != nullptr) v.SetHealth(*behavior->GetHealth());
  } else if (mine->GetHealth() != v.ds_state.m_health) {
    mine->SetHealth(v.ds_state.m_health);
  }
  for (size_t i = 0; i < occupants.size() && i < v.ds_type.m_hSeats.size(); ++i) {
    if (auto* seat = Resolve<DOVehicleSeat>(v.ds_type.m_hSeats[i]))
      MirrorSeat(*table, *seat, occupants[i].seat, igo.GetAvatar());
  }
  // The local player's own object says whether it rides.
  const Kit::DOHandle local = NetObjectManager::GetLocalPlayer();
  bool& aboard = s_localAboard[igo.GetHandle().GetValue()];
  const bool now = v.IsOccupant(local);
  if (now != aboard) {
    if (auto* player = Resolve<DOPlayer>(local)) {
      if (now) player->EnterVehicle(v.GetHandle(), false);
      else player->LeaveVehicle();
    }
    aboard = now;
  }
}

bool Birth(IGOVehicle& igo, const DOVehicle& v, vrk::Creature* generator) {
  game::VehicleGenerator* gen = GeneratorOf(generator);
  const char* className = gen != nullptr ? gen->GetVehicleClass() : nullptr;
  vrk::CreatureFactory* factory = FactoryOf(className);
  const game::VehicleClassRecord* record = VehicleRecordOf(className);
  if (factory == nullptr || record == nullptr) return false;
  const Kit::DOHandle mine = game::PublishVehicleDOs(record->kind, game::SeatCountOf(*record));
  if (mine == 0) return false;
  igo.SetGameHandle(mine);
  // The game's objects start as the session's do: who masters them, where
  // the vehicle stands.
  Mirror(igo, const_cast<DOVehicle&>(v));
  auto* parameters = new VehicleParameters();
  parameters->handle = mine;
  char name[40];
  std::snprintf(name, sizeof name, "Vehicle%08x", v.GetHandle().GetValue());
  vrk::BirthParams birth;
  birth.factory = factory;
  birth.name = vrk::String(name);
  birth.parameters = parameters;
  const vrk::Vector4& at = generator->GetPosition();
  birth.position = vrk::Vector3(at.x, at.y, at.z);
  const vrk::Vector4& turn = generator->GetOrientation();
  birth.orientation = vrk::Vector3(turn.x, turn.y, turn.z);
  const ObjectListRecord* map = GetCurrentMapRecord();
  birth.region = map != nullptr ? map->Front() : nullptr;
  vrk::Creature* avatar = vrk::BirthCreature(birth);
  if (avatar == nullptr) {
    ReleaseGameObjects(igo);
    return false;
  }
  igo.SetAvatar(avatar);
  vrk::GetDebugStream().Printf("NetVehicles: vehicle %08x shows \"%s\" at %.1f %.1f %.1f\n", v.GetHandle().GetValue(),
                               className, at.x, at.y, at.z);
  return true;
}

// The vehicle and each seat are mastered by the station of their occupant
// (the vehicle by its first one's).
void FollowOccupants(DOVehicle& v) {
  const Kit::DOHandle local = Kit::Station::GetLocalStation();
  auto stationOf = [](Kit::DOHandle player) {
    const DOPlayer* p = Resolve<DOPlayer>(player);
    return p != nullptr ? p->GetMasterStation() : Kit::DOHandle();
  };
  const auto& occupants = v.ds_occupants.m_hOccupants;
  for (size_t i = 0; i < occupants.size() && i < v.ds_type.m_hSeats.size(); ++i) {
    DOVehicleSeat* seat = Resolve<DOVehicleSeat>(v.ds_type.m_hSeats[i]);
    const Kit::DOHandle to = stationOf(occupants[i]);
    if (seat != nullptr && seat->IsADuplicationMaster() && !to.IsNull() && to != local &&
        !seat->IsMigrationInProgress()) {
      const bool started = seat->StartMigration(to);
      vrk::GetDebugStream().Printf("NetVehicles: seat %08x goes to station %08x%s\n", seat->GetHandle().GetValue(),
                                   to.GetValue(), started ? "" : " (not started)");
    }
  }
  for (const Kit::DOHandle& h : occupants) {
    if (h.IsNull()) continue;
    const Kit::DOHandle to = stationOf(h);
    if (!to.IsNull() && to != local && !v.IsMigrationInProgress()) {
      const bool started = v.StartMigration(to);
      vrk::GetDebugStream().Printf("NetVehicles: vehicle %08x goes to station %08x%s\n", v.GetHandle().GetValue(),
                                   to.GetValue(), started ? "" : " (not started)");
    }
    break;
  }
}

// The vehicle died on the station that masters it: wrecked everywhere
// for the generator's wreck time.
void OnDestroyed(DOVehicle& v) {
  if (!v.IsADuplicationMaster() || v.GetState() != DOVehicle::kInPlay) return;
  game::VehicleGenerator* gen = GeneratorOf(NetObjectManager::Level().GetVehicleGenerator(v.ds_type.m_nRUID));
  const float wreck = gen != nullptr ? gen->GetWreckSeconds() : 0.0f;
  v.SetState3(ddl::SessionTimeNow() + static_cast<int64_t>(wreck * 1000.0f));
  vrk::GetDebugStream().Printf("NetVehicles: vehicle %08x is wrecked\n", v.GetHandle().GetValue());
}

void Drive(IGOVehicle& igo, float) {
  DOVehicle* v = Resolve<DOVehicle>(igo.GetHandle());
  if (v == nullptr) {
    DestroyAvatar(igo);
    return;
  }
  vrk::Creature* generator = NetObjectManager::Level().GetVehicleGenerator(v->ds_type.m_nRUID);
  game::VehicleGenerator* gen = GeneratorOf(generator);
  const int64_t now = ddl::SessionTimeNow();
  if (v->IsADuplicationMaster()) {
    const uint8_t state = v->GetState();
    if (state == DOVehicle::kNone || (state == DOVehicle::kWaiting && v->ds_state.m_stateTime < now)) {
      v->SetActive();
    } else if (state == DOVehicle::kWrecked && v->ds_state.m_stateTime <= now) {
      const float respawn = gen != nullptr ? gen->GetRespawnSeconds() : 0.0f;
      v->SetState1(now + static_cast<int64_t>(respawn * 1000.0f));
      // The next car comes whole, with nobody's hits on it.
      if (const game::VehicleClassRecord* record = VehicleRecordOf(gen != nullptr ? gen->GetVehicleClass() : nullptr))
        v->SetHealth(record->maximumHealth);
      v->SetLastAttacker(Kit::DOHandle());
    }
  }
  const uint8_t state = v->GetState();
  if (state == DOVehicle::kInPlay || state == DOVehicle::kWrecked) {
    if (igo.GetAvatar() == nullptr && (generator == nullptr || !Birth(igo, *v, generator))) return;
  } else if (state == DOVehicle::kNone || state == DOVehicle::kWaiting) {
    DestroyAvatar(igo);
  }
  if (igo.GetAvatar() != nullptr) {
    Mirror(igo, *v);
    // A station that took over a car that died elsewhere wrecks it too.
    const game::VehicleBehavior* behavior = BehaviorOf(igo.GetAvatar());
    if (behavior != nullptr && behavior->IsDestroyed()) OnDestroyed(*v);
  }
  Report(*v, igo.GetAvatar());
  if (v->IsADuplicationMaster()) {
    if (!v->IsMigrationInProgress()) v->PurgeInvalidOccupants();
    FollowOccupants(*v);
  }
}

void Release(IGOVehicle& igo) {
  ReleaseGameObjects(igo);
  s_localAboard.erase(igo.GetHandle().GetValue());
  s_seen.erase(igo.GetHandle().GetValue());
}

// --- the session vehicle objects' hooks

float EnterReach() { return kEnterReach; }

bool Position(const DOVehicle& v, float out[3]) {
  vrk::Creature* avatar = NetObjectManager::GetVehicleCreature(v.GetHandle());
  if (avatar == nullptr) return false;
  const vrk::Vector4& at = avatar->GetPosition();
  out[0] = at.x, out[1] = at.y, out[2] = at.z;
  return true;
}

// The hit reaches the game's vehicle as another station's hit.
void Hit(DOVehicle& v, float damage, Kit::DOHandle attacker) {
  vrk::Creature* avatar = NetObjectManager::GetVehicleCreature(v.GetHandle());
  if (avatar == nullptr) return;
  struct {
    uint32_t attacker;
    float amount;
  } hit{attacker.GetValue(), damage};
  vrk::GetDebugStream().Printf("NetVehicles: vehicle %08x takes %.1f from %08x\n", v.GetHandle().GetValue(), damage,
                               attacker.GetValue());
  avatar->SendMessage(vrk::CreatureMessage(0xA0009, 0, &hit));
  v.SetLastAttacker(attacker);
}

const char* EventName(int event) {
  return event == DOVehicleSeat::kEventHorn ? "sounds its horn" : "launches its missile";
}

// Another station's seat event: that seat of the vehicle plays it.
void SeatEvent(Kit::DOHandle vehicle, uint8_t seat, int event) {
  game::VehicleBehavior* behavior = BehaviorOf(NetObjectManager::GetVehicleCreature(vehicle));
  game::VehicleSeat* s = behavior != nullptr ? behavior->GetSeat(seat) : nullptr;
  if (s == nullptr) return;
  vrk::GetDebugStream().Printf("NetVehicles: vehicle %08x seat %d %s\n", vehicle.GetValue(), static_cast<int>(seat),
                               EventName(event));
  if (event == DOVehicleSeat::kEventHorn) s->RemoteHorn();
  else s->RemoteLaunch();
}

void Seated(DOVehicle& v, uint8_t seat) {
  vrk::GetDebugStream().Printf("NetVehicles: the local player takes seat %d of vehicle %08x\n",
                               static_cast<int>(seat), v.GetHandle().GetValue());
  if (game::VehicleBehavior* behavior = BehaviorOf(NetObjectManager::GetVehicleCreature(v.GetHandle())))
    behavior->SeatLocalPlayer(static_cast<int8_t>(seat));
}

// --- the game's vehicles

bool ChangeSeat(Kit::DOHandle game, int32_t from, int32_t to) {
  IGOVehicle* igo = FindByGameHandle(game);
  DOVehicle* v = igo != nullptr ? Resolve<DOVehicle>(igo->GetHandle()) : nullptr;
  if (v == nullptr) return false;
  const auto seat = [](int32_t s) { return s < 0 || s > 127 ? DOVehicle::kNoSeat : static_cast<uint8_t>(s); };
  const bool sent = v->RequestSeatChange(seat(from), seat(to), NetObjectManager::GetLocalPlayer(),
                                         static_cast<int8_t>(NetObjectManager::GetLocalTeam()));
  vrk::GetDebugStream().Printf("NetVehicles: the local player asks to move from seat %d to %d of vehicle %08x%s\n",
                               static_cast<int>(from), static_cast<int>(to), v->GetHandle().GetValue(),
                               sent ? "" : " (not sent)");
  return sent;
}

void HitVehicle(Kit::DOHandle game, float amount) {
  IGOVehicle* igo = FindByGameHandle(game);
  DOVehicle* v = igo != nullptr ? Resolve<DOVehicle>(igo->GetHandle()) : nullptr;
  if (v == nullptr) return;
  const bool sent = v->GetHit(amount, NetObjectManager::GetLocalPersona());
  vrk::GetDebugStream().Printf("NetVehicles: a hit of %.1f on vehicle %08x goes to its master%s\n", amount,
                               v->GetHandle().GetValue(), sent ? "" : " (not sent)");
}

// The local player's launch or horn from a seat: its seat object, which
// this station masters while the player sits in it, tells the others.
void SendSeatEvent(Kit::DOHandle game, int32_t seat, int32_t event) {
  IGOVehicle* igo = FindByGameHandle(game);
  DOVehicle* v = igo != nullptr ? Resolve<DOVehicle>(igo->GetHandle()) : nullptr;
  if (v == nullptr || seat < 0 || static_cast<size_t>(seat) >= v->ds_type.m_hSeats.size()) return;
  DOVehicleSeat* s = Resolve<DOVehicleSeat>(v->ds_type.m_hSeats[static_cast<size_t>(seat)]);
  if (s == nullptr) return;
  const int e = event == game::VehicleStation::kSeatHorn ? DOVehicleSeat::kEventHorn : DOVehicleSeat::kEventMissileLaunch;
  const bool sent = e == DOVehicleSeat::kEventHorn ? s->SoundHorn() : s->MissileLaunch();
  vrk::GetDebugStream().Printf("NetVehicles: seat %d of vehicle %08x %s%s\n", static_cast<int>(seat),
                               v->GetHandle().GetValue(), EventName(e), sent ? "" : " (not sent)");
}

void Destroyed(Kit::DOHandle game) {
  IGOVehicle* igo = FindByGameHandle(game);
  DOVehicle* v = igo != nullptr ? Resolve<DOVehicle>(igo->GetHandle()) : nullptr;
  if (v != nullptr) OnDestroyed(*v);
}

bool RegisterGenerator(vrk::Creature* generator) {
  const uint16_t id = NetMapStateManager::GetCreatureRUID(generator);
  if (id == 0) return false;
  NetObjectManager::RegisterVehicleGenerator(id, generator);
  return true;
}

void UnregisterGenerator(vrk::Creature* generator) {
  const uint16_t id = NetMapStateManager::GetCreatureRUID(generator);
  if (id != 0) NetObjectManager::UnregisterVehicleGenerator(id);
}

}  // namespace

void Install() {
  IGOVehicle::SetDriver(&Drive, &Release);
  DOVehicle::Hooks hooks;
  hooks.enterReach = &EnterReach;
  hooks.position = &Position;
  hooks.hit = &Hit;
  hooks.seatEvent = &SeatEvent;
  hooks.seated = &Seated;
  DOVehicle::SetHooks(hooks);
  game::VehicleStation& station = game::GetVehicleStation();
  station.changeSeat = &ChangeSeat;
  station.hitVehicle = &HitVehicle;
  station.seatEvent = &SendSeatEvent;
  station.destroyed = &Destroyed;
  station.registerGenerator = &RegisterGenerator;
  station.unregisterGenerator = &UnregisterGenerator;
}

void Remove() {
  IGOVehicle::SetDriver(nullptr, nullptr);
  DOVehicle::SetHooks({});
  game::VehicleStation& station = game::GetVehicleStation();
  station.changeSeat = nullptr;
  station.hitVehicle = nullptr;
  station.seatEvent = nullptr;
  station.destroyed = nullptr;
  station.registerGenerator = nullptr;
  station.unregisterGenerator = nullptr;
  station.localPersona = 0;
  station.localTeam = -1;
  station.teamsOn = false;
  station.gameType = 1;
  station.localPlayer = nullptr;
  s_localAboard.clear();
  s_seen.clear();
}

void CreateGameObjects() {
  // What the game's vehicles know of this station.
  game::VehicleStation& station = game::GetVehicleStation();
  station.localPersona = NetObjectManager::GetLocalPersona().GetValue();
  station.localTeam = static_cast<int8_t>(NetObjectManager::GetLocalTeam());
  station.gameType = static_cast<int32_t>(NetObjectManager::GetGameType());
  station.teamsOn = ddl::IsTeamGame(station.gameType);
  station.localPlayer = IGOLocalPlayer::GetPlayerCreature();
  const LevelObjectRegistry& level = NetObjectManager::Level();
  for (Kit::SelectionIterator<DOVehicle> it(true, true); !it.EndReached(); it.Next()) {
    DOVehicle* v = it.Current();
    if (v == nullptr || !v->GetHandle().IsValid() || IGameObject::Find(v->GetHandle()) != nullptr) continue;
    if (v->ds_type.m_nMapNonce != NetObjectManager::GetLoadNonce()) continue;
    vrk::Creature* generator = level.GetVehicleGenerator(v->ds_type.m_nRUID);
    if (generator != nullptr) new IGOVehicle(v->GetHandle(), generator);  // without memory: on a later frame
  }
}

void CreateVehicleObjects(uint16_t id, vrk::Creature* generator) {
  if (!IsSessionMaster()) return;
  game::VehicleGenerator* gen = GeneratorOf(generator);
  const char* className = gen != nullptr ? gen->GetVehicleClass() : nullptr;
  const game::VehicleClassRecord* record = VehicleRecordOf(className);
  if (record == nullptr) {
    Kit::EventLog::Log(Kit::EventLog::kWarning, "NetVehicles: generator %u names no vehicle class here",
                       static_cast<unsigned>(id));
    return;
  }
  DOVehicle* v = Kit::_DO_DOVehicle::Create(0);
  if (v == nullptr) return;
  const int32_t nonce = NetObjectManager::GetLoadNonce();
  v->ds_type.m_nMapNonce = nonce;
  v->ds_type.m_nRUID = id;
  auto add = [&](DOVehicleSeat* seat) {
    if (seat == nullptr) return;
    seat->ds_type.m_nMapNonce = nonce;
    seat->ds_type.m_hVehicle = v->GetHandle();
    seat->ds_type.m_nSeat = static_cast<uint8_t>(v->ds_type.m_hSeats.size());
    if (seat->Publish(0)) v->ds_type.m_hSeats.push_back(seat->GetHandle());
  };
  switch (record->kind) {
    case 1:
      add(Kit::_DO_DOVehicleDriverSeat::Create(0));
      break;
    case 3:
      add(Kit::_DO_DOTankDriverSeat::Create(0));
      break;
    case 50:
      add(Kit::_DO_DOWalkerSeat::Create(0));
      break;
    default:
      break;
  }
  for (int32_t i = 0; i < record->turretCount && i < 8; ++i) add(Kit::_DO_DOVehicleTurretSeat::Create(0));
  v->ds_occupants.m_teamID = -1;
  v->ds_occupants.m_hOccupants.assign(v->ds_type.m_hSeats.size(), Kit::DOHandle());
  v->ds_state.m_health = record->maximumHealth;
  if (!v->Publish(0)) return;
  vrk::GetDebugStream().Printf("NetVehicles: vehicle %08x of \"%s\" for generator %u, %d seats\n",
                               v->GetHandle().GetValue(), className, static_cast<unsigned>(id),
                               static_cast<int>(v->ds_type.m_hSeats.size()));
}

}  // namespace NetVehicles
