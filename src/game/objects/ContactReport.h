// Contacts that the collision step hands to a touched creature with engine
// message 0x30005, and the hazard hit that wire and fences deal to the local
// player for each of them.
//
// The same id also carries a bare world matrix (Creature::SetMatrixMessage),
// so a report opens with a signature word: a payload without it is read as
// having no contacts, and nothing past its first 16 bytes is touched.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Matrix.h"
#include "foundation/Vector.h"
#include "world/creatures/CreatureMessage.h"

namespace vrk {
class Collideable;
class Creature;
}  // namespace vrk

namespace game {

inline constexpr uint32_t kContactMessageId = 0x30005;

// One contact of a move: the other object touched, the kind (1 a point
// contact, which also carries the point and a value) and the contact vector.
struct ContactRecord {
  console::Ptr32<vrk::Collideable> touching;
  int32_t kind = 0;
  float value = 0.0f;
  uint32_t reserved = 0;
  vrk::Vector4 point;
  vrk::Vector4 vector;
};
static_assert(sizeof(ContactRecord) == 48);

struct ContactReport {
  // A NaN bit pattern: no world matrix opens with it.
  static constexpr uint32_t kSignature = 0x7FC0C0A7;
  // A move reports at most this many contacts.
  static constexpr int32_t kMaxContacts = 64;

  uint32_t signature = kSignature;
  int32_t count = 0;
  console::Ptr32<const ContactRecord> contacts;
  uint32_t reserved = 0;
  vrk::Matrix pose;  // the creature's world matrix after the move
};
static_assert(sizeof(ContactReport) == 80);

// The contacts of a 0x30005 payload (count receives how many): none for a
// payload that is no report, and none (reported) for a count outside
// 0..kMaxContacts or a list outside EE memory.
const ContactRecord* ContactsOf(const vrk::CreatureMessage& message, int32_t& count);

// The creature that owns the touching object of a contact, or null.
vrk::Creature* ContactCreature(const ContactRecord& contact);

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
