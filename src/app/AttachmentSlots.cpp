#include "app/AttachmentSlots.h"

#include <cmath>
#include <limits>

using vrk::Creature;
using vrk::Matrix;
using vrk::Vector3;

namespace {

Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3 AddScaled(const Vector3& a, const Vector3& d, float s) {
  return Vector3(a.x + d.x * s, a.y + d.y * s, a.z + d.z * s);
}
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Vector3& v) { return std::sqrt(Dot(v, v)); }

// The point of the bone from a to b nearest to point.
Vector3 NearestOnSegment(const Vector3& a, const Vector3& b, const Vector3& point) {
  const Vector3 ab = Sub(b, a);
  const float length = Length(ab);
  const float kTiny = 5.421010862427522e-20f;  // 2^-64
  const Vector3 u = length < kTiny ? Vector3() : Vector3(ab.x / length, ab.y / length, ab.z / length);
  const float t = Dot(Sub(point, a), u);
  if (t > length) return b;
  if (t > 0.0f) return AddScaled(a, u, t);
  return a;
}

// The frame an attachment on the creature is kept in.
void AttachmentFrame(Matrix& out, const Creature& creature, int32_t node) {
  if (creature.GetComponent(vrk::kComponentAttachPoints) != nullptr) {
    creature.GetNodeMatrix(out, node);
  } else {
    out = creature.GetMatrixOrDefault();
  }
}

// Euler angles of the rotation `angles` followed by `frame`.
void AnglesInFrame(Vector3& out, const Vector3& angles, const Matrix& frame) {
  Matrix rotation, combined;
  Matrix::FromEuler(rotation, angles);
  Matrix::Multiply(combined, frame, rotation);
  Matrix::GetEulerAngles(out, combined);
}

void Send(Creature* creature, uint32_t id, void* payload) {
  if (creature == nullptr) return;
  creature->SendMessage(vrk::CreatureMessage(id, vrk::CreatureMessage::kModeTargeted, payload));
}

void Post(Creature* creature, int32_t value) { Send(creature, ScriptClassMessages::kMsgPost, &value); }

}  // namespace

void FindNearestAttachNode(Vector3& out, const Creature& creature, const vrk::AttachPointLists& lists,
                           const Vector3& point, int32_t& node) {
  node = 0;
  Vector3 result = point;
  float best = std::numeric_limits<float>::max();
  // One volume: true when it holds the point (the search ends there).
  auto visit = [&](const Vector3& centre, float radius, int32_t volumeNode) {
    const float d = Length(Sub(point, centre));
    if (d <= radius) {
      node = volumeNode;
      result = point;
      return true;
    }
    if (d - radius < best) {
      best = d - radius;
      node = volumeNode;
      result = d > 0.0f ? AddScaled(centre, Sub(point, centre), radius / d) : centre;
    }
    return false;
  };
  bool inside = false;
  for (int32_t i = 0; !inside && i < lists.sphereCount; ++i) {
    const vrk::AttachSphere& s = lists.spheres[i];
    Matrix frame;
    creature.GetNodeMatrix(frame, s.node);
    Vector3 centre;
    Matrix::TransformPoint(centre, frame, Vector3(s.offset[0], s.offset[1], s.offset[2]));
    inside = visit(centre, s.radius, s.node);
  }
  for (int32_t i = 0; !inside && i < lists.capsuleCount; ++i) {
    const vrk::AttachCapsule& c = lists.capsules[i];
    const Vector3 centre = NearestOnSegment(creature.GetNodePosition(c.nodeA, nullptr),
                                            creature.GetNodePosition(c.nodeB, nullptr), point);
    inside = visit(centre, c.radius, c.nodeA);
  }
  Vector3::Copy(out, result);
}

void ComputeCreatureAttachment(AttachmentRecord& out, Creature* creature, const Vector3& point,
                               const Vector3& angles) {
  if (creature == nullptr) {
    Vector3::Copy(out.position, point);
    Vector3::Copy(out.rotation, angles);
    out.creature = vrk::WeakRef();
    out.node = -1;
    out.kind = AttachmentRecord::kInWorld;
    return;
  }
  out.kind = AttachmentRecord::kOnCreature;
  out.creature = creature->GetWeakRef();
  Vector3 attach = point;
  int32_t node = 0;
  const auto* points = static_cast<const vrk::AttachPointsComponent*>(creature->GetComponent(vrk::kComponentAttachPoints));
  if (points != nullptr) FindNearestAttachNode(attach, *creature, points->Lists(), point, node);
  out.node = node;
  Matrix frame, inverse;
  AttachmentFrame(frame, *creature, node);
  Matrix::InverseRigid(frame, inverse);
  Matrix::TransformPoint(out.position, inverse, attach);
  AnglesInFrame(out.rotation, angles, inverse);
}

void GetAttachmentTransform(const AttachmentRecord& record, Vector3& position, Vector3& angles) {
  const Creature* creature = record.GetCreature();
  if (record.kind != AttachmentRecord::kOnCreature || creature == nullptr) {
    Vector3::Copy(position, record.position);
    Vector3::Copy(angles, record.rotation);
    return;
  }
  Matrix frame;
  AttachmentFrame(frame, *creature, record.node);
  Matrix::TransformPoint(position, frame, record.position);
  AnglesInFrame(angles, record.rotation, frame);
}

void SetAttachmentRotation(AttachmentRecord& record, const Vector3& angles) {
  const Creature* creature = record.GetCreature();
  if (record.kind != AttachmentRecord::kOnCreature || creature == nullptr) {
    Vector3::Copy(record.rotation, angles);
    return;
  }
  Matrix frame, inverse;
  AttachmentFrame(frame, *creature, record.node);
  Matrix::InverseRigid(frame, inverse);
  AnglesInFrame(record.rotation, angles, inverse);
}

namespace ScriptClassMessages {

void Post0(Creature* creature) { Post(creature, 0); }
void Post1(Creature* creature) { Post(creature, 1); }
void Post2(Creature* creature) { Post(creature, 2); }

bool Query(Creature* creature) {
  uint8_t answer = 0;
  Send(creature, kMsgQuery, &answer);
  return answer == 0;
}

}  // namespace ScriptClassMessages
