#include "game/objects/ContactReport.h"

#include "foundation/DebugOutput.h"
#include "game/core/GameCreatureList.h"
#include "game/objects/GameMessages.h"
#include "game/objects/SendDamage.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

const ContactRecord* ContactsOf(const vrk::CreatureMessage& message, int32_t& count) {
  count = 0;
  const ContactReport* report = vrk::AsContactReport(message.payload);
  if (report == nullptr) return nullptr;
  if (report->count < 0 || report->count > ContactReport::kMaxContacts) {
    vrk::ReportError("contact report: %d contacts is outside 0..%d\n", report->count, ContactReport::kMaxContacts);
    return nullptr;
  }
  const ContactRecord* list = vrk::CheckedRecords(report->contacts, report->count, "contact report", "contacts");
  if (list != nullptr) count = report->count;
  return list;
}

vrk::Creature* ContactCreature(const ContactRecord& contact) { return CollideableCreature(contact.touching.get()); }

vrk::Creature* CollideableCreature(vrk::Collideable* object) {
  if (object == nullptr || object->GetKind() != 3) return nullptr;
  return static_cast<vrk::Creature*>(object);
}

float CurrentGameTime() {
  const GameCreatureList* list = GameCreatureList::Get();
  return list != nullptr ? list->GetTime() : 0.0f;
}

int32_t HitPlayerContacts(vrk::Creature* hazard, const ContactRecord* contacts, int32_t count, const HazardHit& hit) {
  vrk::Creature* player = vrk::GetPlayerCreature();
  if (hazard == nullptr || player == nullptr) return 0;
  int32_t hits = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (ContactCreature(contacts[i]) != player) continue;
    const vrk::Vector4& at = hazard->GetPosition();
    if (hit.sound != nullptr) vrk::PlaySound(hit.sound, &at);
    DamageRequest request;
    request.target = player;
    request.type = hit.damageType;
    request.amount = hit.amount;
    request.position = vrk::Vector3(at.x, at.y, at.z);
    request.attacker = hazard;
    request.senderFlag = 1;
    SendDamage(request);
    DisplacementPush push;
    push.displacement = contacts[i].vector;
    SendGameMessage(player, push);
    ++hits;
  }
  return hits;
}

}  // namespace game
