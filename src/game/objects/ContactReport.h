// Contacts that the collision step hands to a touched creature with engine
// message 0x30005 (the report of world/creatures/CreatureContacts.h), and
// the hazard hit that wire and fences deal to the local player for each of
// them. A payload without the report's signature (a bare world matrix) is
// read as having no contacts, and nothing past its first word is touched.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Matrix.h"
#include "foundation/Vector.h"
#include "world/creatures/CreatureContacts.h"
#include "world/creatures/CreatureMessage.h"

namespace vrk {
class Collideable;
class Creature;
}  // namespace vrk

namespace game {

inline constexpr uint32_t kContactMessageId = vrk::kMsgSetMatrix;

using ContactRecord = vrk::ContactRecord;
using ContactReport = vrk::ContactReport;

// The contacts of a 0x30005 payload (count receives how many): none for a
// payload that is no report, and none (reported) for a count outside
// 0..kMaxContacts or a list outside EE memory.
const ContactRecord* ContactsOf(const vrk::CreatureMessage& message, int32_t& count);

// The creature that owns the touching object of a contact, or null.
vrk::Creature* ContactCreature(const ContactRecord& contact);
// The creature a collideable is (kind 3), or null.
vrk::Creature* CollideableCreature(vrk::Collideable* object);

// The game clock in seconds (the game creature list's time; 0 without it).
float CurrentGameTime();

// The hit a hazard deals: for each contact whose creature is the local
// player, the sound (when named) at the hazard, a hit of the type and
// amount from the hazard at its position, and a displacement push with the
// contact's vector. Returns how many contacts hit.
struct HazardHit {
  int32_t damageType = 0;
  float amount = 0.0f;
  const char* sound = nullptr;
};
int32_t HitPlayerContacts(vrk::Creature* hazard, const ContactRecord* contacts, int32_t count, const HazardHit& hit);

}  // namespace game
