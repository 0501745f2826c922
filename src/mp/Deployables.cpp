#include "mp/Deployables.h"

#include <cstdio>
#include <map>

#include "app/ObjectListRecord.h"
#include "foundation/DebugOutput.h"
#include "game/objects/DeviceDOs.h"
#include "game/objects/GameMessages.h"
#include "kit/ObjDup/DORef.h"
#include "mp/DeviceAvatars.h"
#include "mp/MPGame.h"
#include "mp/MPGameData.h"
#include "mp/objects/DeviceEventForwarding.h"
#include "mp/objects/IGameObject.h"
#include "net/ddl/GameDDL.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureProcess.h"
#include "world/services/WorldLookups.h"

namespace Deployables {

namespace {

const char* KindOf(Kit::DOHandle handle) {
  const uint32_t c = handle.GetClassID();
  if (c == DOMine::s_uiClassID) return "mine";
  if (c == DORiotWall::s_uiClassID) return "riot wall";
  if (c == DOHerfBarb::s_uiClassID) return "herf barb";
  if (c == DOAttackDrones::s_uiClassID) return "drone swarm";
  return "device";
}

// The master's own mine, placed here, starts its countdown.
void Detonate(uint32_t mine) {
  vrk::Creature* creature = game::FindDeviceCreature(mine);
  if (creature == nullptr) return;
  creature->SendMessage(vrk::CreatureMessage(game::kTriggerRequestId, 0, nullptr));
  vrk::GetDebugStream().Printf("Deployables: the mine %08x is set off\n", mine);
}

// An avatar of the match data's class, "<prefix><handle>", in the current
// map with its birth record; none when the class is not named or not
// known here (the record goes then).
vrk::Creature* BirthAvatar(const MPName* classField, const char* prefix, deviceavatars::Parameters* record,
                           const vrk::Vector3& at, float yaw) {
  const char* className = classField != nullptr ? MPGame::GetGameDataText(*classField) : nullptr;
  auto* factory = className != nullptr && className[0] != '\0'
                      ? static_cast<vrk::CreatureFactory*>(vrk::FindCreatureFactoryBySymbol(vrk::Symbol(className)))
                      : nullptr;
  if (factory == nullptr) {
    delete record;
    return nullptr;
  }
  char name[48];
  std::snprintf(name, sizeof name, "%s%08x", prefix, record->handle.GetValue());
  vrk::BirthParams birth;
  birth.factory = factory;
  birth.name = vrk::String(name);
  birth.position = at;
  birth.orientation = vrk::Vector3(0.0f, 0.0f, yaw);
  birth.parameters = record;
  const ObjectListRecord* map = GetCurrentMapRecord();
  birth.region = map != nullptr ? map->Front() : nullptr;
  return vrk::BirthCreature(birth);
}

vrk::Vector3 At(const NetPos3& p) {
  return vrk::Vector3(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

// Shared by the drivers: the device as this station holds it, or null (its
// avatar gone) when it is the master's own or gone.
template <class DO>
DO* Duplica(IGameObject& igo) {
  Kit::DORef ref(igo.GetHandle());
  DO* device = ref.As<DO>();
  if (device != nullptr && !device->IsADuplicationMaster()) return device;
  if (vrk::Creature* avatar = igo.GetAvatar()) {
    vrk::QueueCreatureDeletion(avatar);
    igo.SetAvatar(nullptr);
  }
  return nullptr;
}

// The state last reported per device (idle until seen otherwise), so each
// change is traced once.
std::map<uint32_t, uint8_t> s_reported;

void Report(IGameObject& igo, uint8_t state) {
  uint8_t& last = s_reported[igo.GetHandle().GetValue()];
  if (last == state) return;
  last = state;
  vrk::GetDebugStream().Printf("Deployables: the %s %08x of another station is %s\n", KindOf(igo.GetHandle()),
                               igo.GetHandle().GetValue(), state == 0 ? "idle" : "active");
}

// An idle device has no avatar; true when an active one still needs one.
bool NeedsAvatar(IGameObject& igo, uint8_t state) {
  Report(igo, state);
  if (state != 0) return igo.GetAvatar() == nullptr;
  if (vrk::Creature* avatar = igo.GetAvatar()) {
    vrk::QueueCreatureDeletion(avatar);
    igo.SetAvatar(nullptr);
  }
  return false;
}

deviceavatars::Parameters* NewRecord(Kit::DOHandle handle) {
  auto* record = new deviceavatars::Parameters;
  record->handle = handle;
  return record;
}

const MPGameData* Data() { return MPGame::GetGameData(); }

}  // namespace

void Install() {
  deviceevents::InstallForwarding(&Detonate);
  IGOAttackDrones::SetDriver(&DriveAttackDrones);
  IGORiotWall::SetDriver(&DriveRiotWall);
  IGOMine::SetDriver(&DriveMine);
  IGOHerfBarb::SetDriver(&DriveHerfBarb);
}

void Remove() {
  s_reported.clear();
  deviceevents::RemoveForwarding();
  IGOAttackDrones::SetDriver(nullptr);
  IGORiotWall::SetDriver(nullptr);
  IGOMine::SetDriver(nullptr);
  IGOHerfBarb::SetDriver(nullptr);
}

void DriveAttackDrones(IGOAttackDrones& drones, float) {
  const DOAttackDrones* device = Duplica<DOAttackDrones>(drones);
  if (device == nullptr) return;
  const uint8_t state = device->ds_state.m_state;
  if (!NeedsAvatar(drones, state) || state > DOAttackDrones::kDeployedByTeam1) return;
  const MPGameData* data = Data();
  deviceavatars::Parameters* record = NewRecord(drones.GetHandle());
  record->team = state - 1;
  const vrk::Vector3 at(static_cast<float>(device->ds_pos.m_values[0]), static_cast<float>(device->ds_pos.m_values[1]),
                        static_cast<float>(device->ds_pos.m_values[2]));
  drones.SetAvatar(BirthAvatar(data != nullptr ? &data->droneClass : nullptr, "AttackDronesAvatar", record, at, 0.0f));
}

void DriveRiotWall(IGORiotWall& wall, float) {
  const DORiotWall* device = Duplica<DORiotWall>(wall);
  if (device == nullptr) return;
  const uint8_t state = device->ds_state.m_state;
  if (!NeedsAvatar(wall, state) || state > DORiotWall::kStandingForTeam1) return;
  const MPGameData* data = Data();
  deviceavatars::Parameters* record = NewRecord(wall.GetHandle());
  record->team = state == DORiotWall::kStandingForTeam1 ? 1 : 0;
  wall.SetAvatar(BirthAvatar(data != nullptr ? &data->riotWallClass : nullptr, "RiotWallAvatar", record,
                             At(device->ds_state.m_pos), device->ds_state.m_rotZ));
}

void DriveMine(IGOMine& mine, float) {
  const DOMine* device = Duplica<DOMine>(mine);
  if (device == nullptr) return;
  const uint8_t state = device->ds_state.m_state;
  if (!NeedsAvatar(mine, state) || state != DOMine::kArmed) return;
  const MPGameData* data = Data();
  deviceavatars::Parameters* record = NewRecord(mine.GetHandle());
  record->sticky = device->ds_state.m_stickyPos;
  mine.SetAvatar(BirthAvatar(data != nullptr ? &data->mineClass : nullptr, "MineAvatar", record,
                             At(device->ds_state.m_stickyPos.position), 0.0f));
}

void DriveHerfBarb(IGOHerfBarb& barb, float) {
  const DOHerfBarb* device = Duplica<DOHerfBarb>(barb);
  if (device == nullptr) return;
  const uint8_t state = device->ds_state.m_state;
  if (!NeedsAvatar(barb, state) || state != DOHerfBarb::kAttached) return;
  const MPGameData* data = Data();
  deviceavatars::Parameters* record = NewRecord(barb.GetHandle());
  record->sticky = device->ds_state.m_stickyPos;
  record->owner = device->ds_persona.m_hPersona;
  barb.SetAvatar(BirthAvatar(data != nullptr ? &data->herfBarbClass : nullptr, "HerfBarbAvatar", record,
                             At(device->ds_state.m_stickyPos.position), 0.0f));
}

}  // namespace Deployables
