#include "mp/Deployables.h"

#include <cstdio>
#include <map>

#include "app/ObjectListRecord.h"
#include "foundation/DebugOutput.h"
#include "game/objects/DeviceDOs.h"
#include "game/objects/GameMessages.h"
#include "game/objects/MineComponent.h"
#include "kit/ObjDup/DORef.h"
#include "mp/MPGame.h"
#include "mp/MPGameData.h"
#include "mp/LocalPlayer.h"
#include "mp/NetObjectManager.h"
#include "net/ddl/ScoreRules.h"
#include "mp/objects/IGameObject.h"
#include "net/ddl/DeviceEvents.h"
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
  return "device";
}

// The device's avatar goes; the device is gone from this station's game.
void TakeAway(Kit::DOHandle handle, const char* why) {
  IGameObject* igo = IGameObject::Find(handle);
  if (igo == nullptr) return;
  if (vrk::Creature* avatar = igo->GetAvatar()) {
    vrk::QueueCreatureDeletion(avatar);
    igo->SetAvatar(nullptr);
  }
  vrk::GetDebugStream().Printf("Deployables: the %s %08x %s\n", KindOf(handle), handle.GetValue(), why);
}

void Died(Kit::DOHandle device) { TakeAway(device, "dies"); }

void Exploded(Kit::DOHandle mine, const float at[3]) {
  char why[80];
  std::snprintf(why, sizeof why, "explodes at %.0f %.0f %.0f", at[0], at[1], at[2]);
  TakeAway(mine, why);
}

void Disarmed(Kit::DOHandle mine) { TakeAway(mine, "is disarmed"); }

void Zapped(Kit::DOHandle barb, Kit::DOHandle target) {
  vrk::GetDebugStream().Printf("Deployables: the herf barb %08x zaps %08x\n", barb.GetValue(), target.GetValue());
}

// The master's own mine, placed here, starts its countdown.
void Detonate(Kit::DOHandle mine) {
  vrk::Creature* creature = game::FindDeviceCreature(mine.GetValue());
  if (creature == nullptr) return;
  creature->SendMessage(vrk::CreatureMessage(game::kTriggerRequestId, 0, nullptr));
  vrk::GetDebugStream().Printf("Deployables: the mine %08x is set off\n", mine.GetValue());
}

// An avatar of the match data's class, "<prefix><handle>", in the current
// map; none when the class is not named or not known here.
vrk::Creature* BirthAvatar(const MPName& classField, const char* prefix, Kit::DOHandle handle, const NetPos3& at,
                           float yaw) {
  const char* className = MPGame::GetGameDataText(classField);
  auto* factory = className != nullptr && className[0] != '\0'
                      ? static_cast<vrk::CreatureFactory*>(vrk::FindCreatureFactoryBySymbol(vrk::Symbol(className)))
                      : nullptr;
  if (factory == nullptr) return nullptr;
  char name[40];
  std::snprintf(name, sizeof name, "%s%08x", prefix, handle.GetValue());
  vrk::BirthParams birth;
  birth.factory = factory;
  birth.name = vrk::String(name);
  birth.position = vrk::Vector3(static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z));
  birth.orientation = vrk::Vector3(0.0f, 0.0f, yaw);
  const ObjectListRecord* map = GetCurrentMapRecord();
  birth.region = map != nullptr ? map->Front() : nullptr;
  return vrk::BirthCreature(birth);
}

// Shared by the three drivers: the device as this station holds it, or
// null (its avatar gone) when it is the master's own or gone.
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
  // A device first seen idle is not worth a line.
  uint8_t& last = s_reported[igo.GetHandle().GetValue()];
  if (last == state) return;
  last = state;
  vrk::GetDebugStream().Printf("Deployables: the %s %08x of another station is %s\n", KindOf(igo.GetHandle()),
                               igo.GetHandle().GetValue(), state == 0 ? "idle" : "active");
}

// An active device has its avatar, born once; an idle one has none.
void Drive(IGameObject& igo, uint8_t state, const MPName* cls, const char* prefix, const NetPos3& at, float yaw) {
  if (state == 0) {
    if (vrk::Creature* avatar = igo.GetAvatar()) {
      vrk::QueueCreatureDeletion(avatar);
      igo.SetAvatar(nullptr);
    }
    return;
  }
  if (igo.GetAvatar() != nullptr || cls == nullptr) return;
  igo.SetAvatar(BirthAvatar(*cls, prefix, igo.GetHandle(), at, yaw));
}

const MPGameData* Data() { return MPGame::GetGameData(); }

int32_t TeamOf(Kit::DOHandle persona) {
  Kit::DORef ref(persona);
  const DOPersona* p = ref.As<DOPersona>();
  return p != nullptr ? p->ds_team.m_value : -1;
}


}  // namespace

bool SetsOff(const DOMine& mine, vrk::Creature* avatar, vrk::Creature* player) {
  if (avatar == nullptr || player == nullptr) return false;
  const game::MineParams* params =
      game::CheckMineParams(avatar->GetClassData(), avatar->GetClassDataExtent(), "mineavatar");
  if (params == nullptr || !(params->triggerRadius > 0.0f)) return false;
  if (ddl::IsTeamGame(static_cast<int32_t>(NetObjectManager::GetGameType()))) {
    const int32_t owner = TeamOf(mine.ds_persona.m_hPersona);
    if (owner >= 0 && owner == TeamOf(NetObjectManager::GetLocalPersona())) return false;
  }
  const vrk::Vector4& a = avatar->GetPosition();
  const vrk::Vector4& p = player->GetPosition();
  const float dx = a.x - p.x, dy = a.y - p.y, dz = a.z - p.z;
  return dx * dx + dy * dy + dz * dz <= params->triggerRadius * params->triggerRadius;
}

void Install() {
  ddl::DeviceHooks hooks;
  hooks.died = &Died;
  hooks.exploded = &Exploded;
  hooks.disarmed = &Disarmed;
  hooks.zapped = &Zapped;
  hooks.detonate = &Detonate;
  ddl::SetDeviceHooks(hooks);
  IGORiotWall::SetDriver(&DriveRiotWall);
  IGOMine::SetDriver(&DriveMine);
  IGOHerfBarb::SetDriver(&DriveHerfBarb);
}

void Remove() {
  s_reported.clear();
  ddl::SetDeviceHooks({});
  IGORiotWall::SetDriver(nullptr);
  IGOMine::SetDriver(nullptr);
  IGOHerfBarb::SetDriver(nullptr);
}

void DriveRiotWall(IGORiotWall& wall, float) {
  const DORiotWall* device = Duplica<DORiotWall>(wall);
  if (device == nullptr) return;
  Report(wall, device->ds_state.m_state);
  const MPGameData* data = Data();
  Drive(wall, device->ds_state.m_state, data != nullptr ? &data->riotWallClass : nullptr,
                    "RiotWallAvatar", device->ds_state.m_pos, device->ds_state.m_rotZ);
}

void DriveMine(IGOMine& mine, float) {
  DOMine* device = Duplica<DOMine>(mine);
  if (device == nullptr) return;
  Report(mine, device->ds_state.m_state);
  const MPGameData* data = Data();
  Drive(mine, device->ds_state.m_state, data != nullptr ? &data->mineClass : nullptr, "MineAvatar",
                device->ds_state.m_stickyPos.position, 0.0f);
  if (device->ds_state.m_state == DOMine::kArmed && SetsOff(*device, mine.GetAvatar(), IGOLocalPlayer::GetPlayerCreature()) &&
      device->ProximityDetonate() == DOMine::kSent)
    vrk::GetDebugStream().Printf("Deployables: asks for the mine %08x to go off\n", device->GetHandle().GetValue());
}

void DriveHerfBarb(IGOHerfBarb& barb, float) {
  const DOHerfBarb* device = Duplica<DOHerfBarb>(barb);
  if (device == nullptr) return;
  Report(barb, device->ds_state.m_state);
  const MPGameData* data = Data();
  Drive(barb, device->ds_state.m_state, data != nullptr ? &data->herfBarbClass : nullptr,
                    "HerfBarbAvatar", device->ds_state.m_stickyPos.position, 0.0f);
}

}  // namespace Deployables
