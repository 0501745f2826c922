#include "game/objects/BarbedWire.h"

#include "collision/CollisionRegistration.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "game/objects/ContactReport.h"
#include "game/objects/DamageTypes.h"
#include "world/creatures/Creature.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

vrk::String BarbedWire::GetTypeName() const { return vrk::String("barbedwire"); }

// Without a tune that reads the wire stays harmless.
void BarbedWire::Initialise(const void*) {
  const auto* tune = vrk::CheckedRecord<BarbedWireTune>(GetClassData(), GetClassDataExtent(), "barbed wire");
  hasTune_ = tune != nullptr;
  if (hasTune_) tune_ = *tune;
  lastHit_ = CurrentGameTime();
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  vrk::SetObjectCollisionFlags(owner, kCategory, 0, -1);
  owner->DisableMessageHook(vrk::Symbol("process_msg"));
  vrk::TeleportObjectCollision(owner);
}

bool BarbedWire::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case kContactMessageId:
      ContactStep(message);
      return true;
    case vrk::kMsgProcess:
      return true;
    default:
      return false;
  }
}

void BarbedWire::ContactStep(const vrk::CreatureMessage& message) {
  if (!hasTune_) return;
  const float now = CurrentGameTime();
  if (now - lastHit_ < tune_.interval) return;
  int32_t count = 0;
  const ContactRecord* contacts = ContactsOf(message, count);
  if (HitPlayerContacts(GetOwner(), contacts, count, HazardHit{kDamagePierce, tune_.damage, nullptr}) > 0)
    lastHit_ = now;
}

vrk::Behavior* BarbedWireFactory(vrk::Creature*) { return new BarbedWire; }

}  // namespace game
