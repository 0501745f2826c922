#include "mp/objects/DeviceEventForwarding.h"

#include "foundation/DebugOutput.h"
#include "mp/objects/IGameObject.h"
#include "net/ddl/DeviceEvents.h"
#include "net/ddl/GameDDL.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"
#include "world/regions/Region.h"

namespace deviceevents {

namespace {

void (*s_detonate)(uint32_t mine) = nullptr;

const char* KindOf(Kit::DOHandle handle) {
  const uint32_t c = handle.GetClassID();
  if (c == DOMine::s_uiClassID) return "mine";
  if (c == DORiotWall::s_uiClassID) return "riot wall";
  if (c == DOHerfBarb::s_uiClassID) return "herf barb";
  if (c == DOAttackDrones::s_uiClassID) return "drone swarm";
  return "device";
}

vrk::Creature* AvatarOf(Kit::DOHandle device) {
  IGameObject* igo = IGameObject::Find(device);
  return igo != nullptr ? igo->GetAvatar() : nullptr;
}

// The message to the device's avatar; false without one or unhandled.
bool Tell(Kit::DOHandle device, uint32_t id, void* payload) {
  vrk::Creature* avatar = AvatarOf(device);
  return avatar != nullptr && avatar->SendMessage(vrk::CreatureMessage(id, 0, payload));
}

void Died(Kit::DOHandle device) {
  const uint32_t c = device.GetClassID();
  const uint32_t id = c == DORiotWall::s_uiClassID       ? kRiotWallDieId
                      : c == DOHerfBarb::s_uiClassID     ? kHerfBarbDieId
                      : c == DOAttackDrones::s_uiClassID ? kDronesDieId
                                                         : 0;
  if (id == 0) return;
  Tell(device, id, nullptr);
  vrk::GetDebugStream().Printf("Deployables: the %s %08x dies\n", KindOf(device), device.GetValue());
}

void Exploded(Kit::DOHandle mine, const float at[3]) {
  float position[4] = {at[0], at[1], at[2], 1.0f};
  Tell(mine, kMineExplodeId, position);
}

void Disarmed(Kit::DOHandle mine) {
  vrk::GetDebugStream().Printf("Deployables: the mine %08x is disarmed\n", mine.GetValue());
  vrk::Creature* avatar = AvatarOf(mine);
  if (avatar == nullptr || !avatar->SendMessage(vrk::CreatureMessage(kMineDisarmId, 0, nullptr))) return;
  if (vrk::Region* region = avatar->GetRegion()) region->AddObject(avatar);
  IGameObject::Find(mine)->SetAvatar(nullptr);
}

void Zapped(Kit::DOHandle barb, Kit::DOHandle target) {
  uint32_t value = target.GetValue();
  Tell(barb, kHerfBarbZapId, &value);
  vrk::GetDebugStream().Printf("Deployables: the herf barb %08x zaps %08x\n", barb.GetValue(), target.GetValue());
}

void Detonate(Kit::DOHandle mine) {
  if (s_detonate != nullptr) s_detonate(mine.GetValue());
}

}  // namespace

void InstallForwarding(void (*detonate)(uint32_t mine)) {
  s_detonate = detonate;
  ddl::DeviceHooks hooks;
  hooks.died = &Died;
  hooks.exploded = &Exploded;
  hooks.disarmed = &Disarmed;
  hooks.zapped = &Zapped;
  if (detonate != nullptr) hooks.detonate = &Detonate;
  ddl::SetDeviceHooks(hooks);
}

void RemoveForwarding() {
  s_detonate = nullptr;
  ddl::SetDeviceHooks({});
}

}  // namespace deviceevents
