#include "mp/CarriedObjectives.h"

#include <cstdio>
#include <map>

#include "app/ObjectListRecord.h"
#include "foundation/DebugOutput.h"
#include "game/objects/CtfFlag.h"
#include "kit/ObjDup/DORef.h"
#include "mp/LevelObjectRegistry.h"
#include "mp/LocalPlayer.h"
#include "mp/MPGame.h"
#include "mp/MPGameData.h"
#include "mp/NetObjectManager.h"
#include "mp/objects/IGameObject.h"
#include "net/ddl/GameDDL.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureFactory.h"
#include "world/services/WorldLookups.h"

namespace CarriedObjectives {

namespace {

float FlagReturnSeconds() {
  const MPGameData* data = MPGame::GetGameData();
  return data != nullptr ? data->flagReturnSeconds : 0.0f;
}

bool IsSuspended(const vrk::Creature& c) { return (c.GetStateWord() & vrk::Creature::kSuspended) != 0; }

vrk::Vector4 At(const NetPos3& p) {
  return vrk::Vector4(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), 1.0f);
}

// The creature that shows a carrier on this station: the local player's
// own, or another station's player's avatar; null while it is not shown.
vrk::Creature* CarrierCreature(Kit::DOHandle carrier) {
  if (carrier.IsNull()) return nullptr;
  if (carrier == NetObjectManager::GetLocalPlayer()) return IGOLocalPlayer::GetPlayerCreature();
  vrk::Creature* avatar = NetObjectManager::GetPlayerCreature(carrier);
  return avatar != nullptr && !IsSuspended(*avatar) ? avatar : nullptr;
}

void MasterStep(DOFlag& flag) {
  Kit::DORef sessionRef(Kit::g_hSession.GetHandle());
  const DOSession* session = sessionRef.As<DOSession>();
  if (session == nullptr) return;
  if (session->ds_map.m_roundState == 0 && flag.GetState() == DOFlag::kInactive) {
    if (vrk::Creature* home = NetObjectManager::Level().GetFlagHome(flag.GetTeam())) {
      const vrk::Vector4& p = home->GetPosition();
      const float at[3] = {p.x, p.y, p.z};
      flag.SetHome(at);
    }
  }
  if (flag.GetState() == DOFlag::kCarried) {
    Kit::DORef carrier(flag.ds_state.m_hCarrier);
    if (carrier.As<DOPlayer>() == nullptr) flag.ReturnHome();
  }
  flag.Tick();
}

bool Birth(IGOFlag& igo, const DOFlag& flag) {
  const MPGameData* data = MPGame::GetGameData();
  const char* className = data != nullptr ? MPGame::GetGameDataText(data->flagClass) : nullptr;
  if (className == nullptr || className[0] == '\0') return false;
  auto* factory = static_cast<vrk::CreatureFactory*>(vrk::FindCreatureFactoryBySymbol(vrk::Symbol(className)));
  if (factory == nullptr) return false;
  char name[32];
  std::snprintf(name, sizeof name, "CTFFlag%08x", igo.GetHandle().GetValue());
  auto* parameters = new game::CtfFlag::Parameters();
  parameters->handle = igo.GetHandle().GetValue();
  parameters->team = flag.GetTeam();
  vrk::BirthParams birth;
  birth.factory = factory;
  birth.name = vrk::String(name);
  birth.parameters = parameters;
  const vrk::Vector4 at = At(flag.ds_state.m_pos);
  birth.position = vrk::Vector3(at.x, at.y, at.z);
  // The class lives in the map's files.
  const ObjectListRecord* map = GetCurrentMapRecord();
  birth.region = map != nullptr ? map->Front() : nullptr;
  vrk::Creature* avatar = vrk::BirthCreature(birth);
  if (avatar == nullptr) return false;
  igo.SetAvatar(avatar);
  vrk::GetDebugStream().Printf("CarriedObjectives: \"%s\" of class \"%s\" shows the flag of team %d\n", name,
                               className, static_cast<int>(flag.GetTeam()));
  return true;
}

// The carrier each flag was last seen with here, to report changes.
std::map<uint32_t, uint32_t> s_carriers;

void ReportCarrier(const IGOFlag& igo, const DOFlag* flag) {
  const uint32_t carrier = flag != nullptr && flag->GetState() == DOFlag::kCarried
                               ? flag->ds_state.m_hCarrier.GetValue()
                               : 0;
  uint32_t& last = s_carriers[igo.GetHandle().GetValue()];
  if (carrier == last) return;
  last = carrier;
  if (carrier != 0)
    vrk::GetDebugStream().Printf("CarriedObjectives: the flag of team %d is carried by %08x\n",
                                 static_cast<int>(flag->GetTeam()), carrier);
  else if (flag != nullptr)
    vrk::GetDebugStream().Printf("CarriedObjectives: the flag of team %d is no longer carried (state %d)\n",
                                 static_cast<int>(flag->GetTeam()), static_cast<int>(flag->GetState()));
}

void Place(vrk::Creature& avatar, const vrk::Vector4& at) {
  avatar.SetPosition(at);
  avatar.UpdateTransform();
}

}  // namespace

void Install() {
  IGOFlag::SetDriver(&DriveFlag);
  DOFlag::SetHooks({&FlagReturnSeconds});
}

void Remove() {
  s_carriers.clear();
  IGOFlag::SetDriver(nullptr);
  DOFlag::SetHooks({});
}

void DriveFlag(IGOFlag& igo, float) {
  Kit::DORef ref(igo.GetHandle());
  DOFlag* flag = ref.As<DOFlag>();
  if (flag != nullptr && flag->IsADuplicationMaster()) MasterStep(*flag);
  ReportCarrier(igo, flag);
  const int8_t state = flag != nullptr ? flag->GetState() : DOFlag::kInactive;
  if (state < DOFlag::kAtHome || state > DOFlag::kDropped) {
    igo.ReleaseAvatar();
    return;
  }
  if (igo.GetAvatar() == nullptr && !Birth(igo, *flag)) return;
  vrk::Creature* avatar = igo.GetAvatar();
  vrk::Creature* carrier = state == DOFlag::kCarried ? CarrierCreature(flag->ds_state.m_hCarrier) : nullptr;
  if (state == DOFlag::kCarried && carrier == nullptr) {
    Place(*avatar, At(flag->ds_state.m_pos));
    if (!IsSuspended(*avatar)) avatar->Suspend();
    return;
  }
  if (IsSuspended(*avatar)) avatar->Resume();
  // A carried flag rides above its carrier's head.
  if (carrier != nullptr) {
    vrk::Vector4 at = carrier->GetPosition();
    at.z += 2.0f;
    Place(*avatar, at);
  } else {
    Place(*avatar, At(flag->ds_state.m_pos));
  }
}

}  // namespace CarriedObjectives
