#include "game/objects/DamageDummy.h"

#include "foundation/DebugOutput.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/DamageTypes.h"
#include "world/creatures/Creature.h"

namespace game {

namespace {

// The creature's name, or empty text for none.
const char* NameOf(const vrk::Creature* creature) {
  const char* name = creature != nullptr ? creature->GetName().GetText() : nullptr;
  return name != nullptr ? name : "";
}

}  // namespace

void DamageDummy::Initialise(const void*) {
  for (int group : {1, 3, 0}) BroadcastGroups::Join(group, GetOwner());
}

void DamageDummy::Shutdown() { BroadcastGroups::LeaveAll(GetOwner()); }

bool DamageDummy::HandleMessage(const vrk::CreatureMessage& message) {
  vrk::DebugStream& out = vrk::GetDebugStream();
  switch (message.GetId()) {
    case DamageInfo::kId:
      if (auto* info = message.Payload<DamageInfo>()) {
        out.Printf("%.1f points of %s Damage by %s\n", static_cast<double>(info->amount), DamageTypeName(info->type),
                   NameOf(HandleCreature(info->attacker)));
        info->result = DamageInfo::kResultTaken;
      }
      return true;
    case PushMessage::kId:
      if (const auto* push = message.Payload<PushMessage>()) out.Printf("PUSHED by %s\n", NameOf(push->pusher.get()));
      return true;
    case StunMessage::kId:
      if (const auto* stun = message.Payload<StunMessage>())
        out.Printf("%.1f second of STUN Damage\n", static_cast<double>(stun->seconds));
      return true;
    default:
      return false;
  }
}

vrk::Behavior* DamageDummyFactory(vrk::Creature*) { return new DamageDummy; }

}  // namespace game
