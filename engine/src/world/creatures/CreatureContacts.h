// The contact report that the collision step hands a creature with engine
// message 0x30005 after a move: the creature's pose once the move is
// resolved and one record per object it met. The same id also carries a
// bare world matrix (Creature::SetMatrixMessage), so a report opens with a
// signature word that no matrix opens with; its pose follows, so readers
// of a bare matrix are never given the report's head as a matrix.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Matrix.h"
#include "foundation/Vector.h"

namespace vrk {

class Collideable;
class CollisionMaterial;
struct CollisionSummaryPair;

// One contact of a move: the other object touched, the kind (1 a point
// contact, which also carries the point and a value: the contact's time in
// the frame), the material of the surface touched and the contact vector:
// the normal out of the other object towards the receiver (a floor below
// gives z = 1).
struct ContactRecord {
  static constexpr int32_t kPointContact = 1;

  console::Ptr32<Collideable> touching;
  int32_t kind = 0;
  float value = 0.0f;
  console::Ptr32<const CollisionMaterial> material;
  Vector4 point;
  Vector4 vector;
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
  Matrix pose;  // the creature's world matrix after the move
};
static_assert(sizeof(ContactReport) == 80);

// The payload as a report, or null when it does not open with the
// signature (a bare matrix). Only the first word is read to decide.
const ContactReport* AsContactReport(const void* payload);

// The matrix a 0x30005 payload places its creature at: a report's pose or
// the bare matrix itself.
const Matrix* PoseOfSetMatrixPayload(const void* payload);

// One record per summary pair (the receiver's side first): at most
// capacity of them are written; returns how many.
int32_t FillContactRecords(const CollisionSummaryPair* pairs, int32_t count, ContactRecord* out, int32_t capacity);

}  // namespace vrk
