#include "fuzz/support/GameRmcScene.h"

#include <cstring>

#include "../../tests/net/objdup/ObjDupTestSet.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/Product/KitComponents.h"
#include "kit/Product/ProductFacade.h"
#include "mp/AssaultBases.h"
#include "mp/Deployables.h"
#include "mp/Projectiles.h"
#include "mp/PlayerEvents.h"

namespace fuzz {

namespace {

using Core = Kit::DOCoreDDLDeclarations;

// The serial of station 2's persona and player.
constexpr uint32_t kRemoteSerial = 0x100;

Kit::DOHandle Station(uint32_t serial) { return Kit::DOHandle::Make(Core::Get().GetClassID(Core::kStation), serial); }

void RegisterGame() {
  RegisterGameDDLDeclarations();
  Kit::RegisterExtensionDeclarations();
}

const ddl::ClassInfo* FindClass(const char* name) {
  for (size_t i = 0; i < kGameDDLClassCount; ++i)
    if (std::strcmp(kGameDDLClasses[i].name, name) == 0) return &kGameDDLClasses[i];
  return nullptr;
}

bool AddStation(uint32_t serial) {
  Kit::DuplicatedObject* s = Kit::DOCore::CreateDuplicaInstance(Station(serial), Station(serial), 2);
  return s != nullptr && s->StartAddDuplica(nullptr, 0);
}

template <class T>
T* Master(uint32_t classId) {
  return static_cast<T*>(Kit::DuplicatedObject::Create(classId, 0));
}

// A DO of station 2, held here.
template <class T>
T* Duplica(uint32_t classId, uint32_t serial = kRemoteSerial) {
  auto* o = Kit::DOCore::CreateDuplicaInstance(Kit::DOHandle::Make(classId, serial), Station(kGameRmcCaller), 2);
  if (o == nullptr || !o->StartAddDuplica(nullptr, Station(kGameRmcCaller))) return nullptr;
  return dynamic_cast<T*>(o);
}

}  // namespace

std::vector<GameRmcMethod> GameRmcMethods() {
  std::vector<GameRmcMethod> out;
  for (size_t i = 0; i < kGameDDLClassCount; ++i) {
    const ddl::ClassInfo& cls = kGameDDLClasses[i];
    for (const ddl::ClassInfo* c = &cls; c != nullptr; c = FindClass(c->base))
      for (size_t m = 0; m < c->methodCount; ++m) out.push_back({&cls, c, m});
  }
  return out;
}

int GameRmcMethodNumber(const char* cls, const char* method) {
  const std::vector<GameRmcMethod> all = GameRmcMethods();
  for (size_t n = 0; n < all.size(); ++n)
    if (std::strcmp(all[n].cls->name, cls) == 0 && std::strcmp(all[n].Name(), method) == 0)
      return static_cast<int>(n);
  return -1;
}

bool GameRmcScene::Start() {
  facade_ = objdup_test::StartKit(&RegisterGame);
  if (!facade_->IsValid() || !AddStation(1) || !AddStation(kGameRmcCaller)) return false;
  Kit::LocalStationHandle::Set(Station(1));
  Kit::DuplicatedObject* core = Kit::DuplicatedObject::CreateWellKnownDO(Kit::g_hCoreSession);
  if (core == nullptr || !core->Publish(0)) return false;
  DOSession* match = Kit::_DO_DOSession::CreateWellKnownDO(Kit::g_hSession);
  if (match == nullptr || !match->Publish(0)) return false;
  session = match->GetHandle();

  auto* mine = Master<DOPersona>(Kit::_DO_DOPersona::s_uiClassID);
  auto* theirs = Duplica<DOPersona>(Kit::_DO_DOPersona::s_uiClassID);
  if (mine == nullptr || theirs == nullptr) return false;
  mine->ds_team.m_value = 0;
  theirs->ds_team.m_value = 1;
  if (!mine->Publish(0)) return false;
  localPersona = mine->GetHandle();
  remotePersona = theirs->GetHandle();

  auto* own = Master<DOPlayer>(Kit::_DO_DOPlayer::s_uiClassID);
  auto* remote = Duplica<DOPlayer>(Kit::_DO_DOPlayer::s_uiClassID);
  if (own == nullptr || remote == nullptr) return false;
  own->ds_persona.m_hPersona = localPersona;
  own->ds_state.m_state = DOPlayer::kOnFoot;
  remote->ds_persona.m_hPersona = remotePersona;
  remote->ds_state.m_state = DOPlayer::kOnFoot;
  if (!own->Publish(0)) return false;
  localPlayer = own->GetHandle();
  remotePlayer = remote->GetHandle();
  PlayerEvents::Install();
  AssaultBases::Install();
  Deployables::Install();
  Projectiles::Install();
  return true;
}

void GameRmcScene::Stop() {
  Projectiles::Remove();
  Deployables::Remove();
  PlayerEvents::Remove();
  AssaultBases::Remove();
  objdup_test::StopKit(facade_);
  facade_ = nullptr;
  *this = GameRmcScene();
}

Kit::DuplicatedObject* GameRmcScene::Target(const ddl::ClassInfo& cls, bool onMaster) {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  const uint32_t id = *cls.classId;
  Kit::DOHandle held;
  if (id == Kit::_DO_DOPlayer::s_uiClassID) held = onMaster ? localPlayer : remotePlayer;
  if (id == Kit::_DO_DOPersona::s_uiClassID) held = onMaster ? localPersona : remotePersona;
  if (id == Kit::_DO_DOSession::s_uiClassID && onMaster) held = session;
  if (!held.IsNull()) return store != nullptr ? store->Find(held) : nullptr;
  // Objects made for a call stay in the store to the kit's end.
  if (!onMaster) return Duplica<Kit::DuplicatedObject>(id, kRemoteSerial + 1);
  Kit::DuplicatedObject* o = Kit::DuplicatedObject::Create(id, 0);
  // A vehicle in play has two free seats.
  if (auto* vehicle = dynamic_cast<DOVehicle*>(o)) {
    vehicle->ds_occupants.m_hOccupants.resize(2);
    vehicle->ds_state.m_state = DOVehicle::kInPlay;
  }
  // A base stands, so that a hit reaches it.
  if (auto* base = dynamic_cast<DOAssaultBase*>(o)) base->Activate();
  // The points are set up with point 3 team 0's and open, so that team 1's
  // capture reaches the map's network.
  if (auto* points = dynamic_cast<DOAssaultPoints*>(o)) {
    points->ds_used.m_type = 1;
    const uint8_t shields[2] = {1, 1};
    points->SetUp(shields, {{3, AssaultPoint{0, 0}}});
  }
  return o != nullptr && o->Publish(0) ? o : nullptr;
}

}  // namespace fuzz
