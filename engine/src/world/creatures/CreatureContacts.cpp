#include "world/creatures/CreatureContacts.h"

#include <cstring>

#include "collision/WorldSweep.h"

namespace vrk {

namespace {

Vector3 Plus(const Vector3& a, const Vector3& b, float s) { return Vector3(a.x + b.x * s, a.y + b.y * s, a.z + b.z * s); }

// Where two summaries of one contact meet: on the surface of a sphere
// feature along its normal; for two faces, the receiver's part centre
// dropped onto the other face's plane.
Vector3 ContactPoint(const CollisionSummary& own, const CollisionSummary& other) {
  if (own.featureKind == CollisionSummary::kSphere) return Plus(own.contact.centre, own.normal, own.contact.radius);
  if (other.featureKind == CollisionSummary::kSphere)
    return Plus(other.contact.centre, other.normal, other.contact.radius);
  const Vector3 centre(own.matrix.m[3][0], own.matrix.m[3][1], own.matrix.m[3][2]);
  if (other.featureKind != CollisionSummary::kFace) return centre;
  const Vector3& n = other.normal;
  const Vector3& c0 = other.face.corner[0];
  const float height = (centre.x - c0.x) * n.x + (centre.y - c0.y) * n.y + (centre.z - c0.z) * n.z;
  return Plus(centre, n, -height);
}

}  // namespace

const ContactReport* AsContactReport(const void* payload) {
  if (payload == nullptr) return nullptr;
  // Read as bytes: a bare matrix holds a float there.
  uint32_t signature = 0;
  std::memcpy(&signature, payload, sizeof(signature));
  return signature == ContactReport::kSignature ? static_cast<const ContactReport*>(payload) : nullptr;
}

const Matrix* PoseOfSetMatrixPayload(const void* payload) {
  if (const ContactReport* report = AsContactReport(payload)) return &report->pose;
  return static_cast<const Matrix*>(payload);
}

int32_t FillContactRecords(const CollisionSummaryPair* pairs, int32_t count, ContactRecord* out, int32_t capacity) {
  int32_t written = 0;
  for (int32_t i = 0; pairs != nullptr && i < count && written < capacity; ++i) {
    const CollisionSummary& own = pairs[i].Own();
    const CollisionSummary& other = pairs[i].Other();
    ContactRecord& record = out[written++];
    record = ContactRecord();
    record.touching = other.owner.get();
    record.kind = ContactRecord::kPointContact;
    record.value = own.t;
    record.material = other.material.get();
    const Vector3 point = ContactPoint(own, other);
    record.point = Vector4(point.x, point.y, point.z, 1.0f);
    // The own normal points into the other object; the record's points out.
    record.vector = Vector4(-own.normal.x, -own.normal.y, -own.normal.z, 0.0f);
  }
  return written;
}

}  // namespace vrk
