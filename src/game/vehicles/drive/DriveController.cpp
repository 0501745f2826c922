#include "game/vehicles/drive/DriveController.h"

#include <cmath>

#include "anim/BoneHandleMath.h"
#include "game/vehicles/drive/RigidBody.h"

namespace vrk::drive {

using namespace vrk::bonemath;

namespace {
constexpr float kHalfPi = 1.5707963f;
constexpr float kSweepMargin = 1.0f;  // units above a kept point's old place, world up
}  // namespace

Vector3 ToBody(const Matrix& m, const Vector3& w) { return Vector3(Dot(w, Row(m, 0)), Dot(w, Row(m, 1)), Dot(w, Row(m, 2))); }

Vector3 ToWorld(const Matrix& m, const Vector3& local) {
  Vector3 out;
  Matrix::RotateVector(out, m, local);
  return out;
}

Vector3 PointToWorld(const Matrix& m, const Vector3& local) {
  Vector3 out;
  Matrix::TransformPoint(out, m, local);
  return out;
}

Vector3 Position(const Matrix& m) { return Row(m, 3); }

std::unique_ptr<DriveBody> MakeBody(const BodyRecord& record, const Matrix& transform) {
  // Light and full bodies integrate alike here; the flag only chose the
  // engine's cheaper body kind.
  const Vector3 half(record.halfSize[0], record.halfSize[1], record.halfSize[2]);
  return std::make_unique<RigidBody>(record.mass, half, transform);
}

DriveController::DriveController(DriveVehicle& vehicle, DriveWorld& world, std::unique_ptr<DriveBody> body)
    : vehicle_(vehicle), world_(world), body_(std::move(body)) {}

DriveController::~DriveController() = default;

void DriveController::SetMatrix(const Matrix& transform, const std::vector<DriveContact>& touched) {
  body_->SetMatrix(transform, touched, nullptr);
}

MotionState DriveController::GetMotionState() const {
  return MotionState{body_->GetTransform(), body_->GetVelocity(), body_->GetAngularVelocity()};
}

void DriveController::ApplyImpulse(const Vector3& impulse, const Vector3& point) {
  body_->ApplyImpulse(impulse, point);
}

Vector3 DriveController::TurnBy(const Matrix& m, const Vector3& angularImpulse) const {
  const Vector3 t = ToBody(m, angularImpulse);
  const Matrix inertia = body_->GetInertia();
  auto per = [](float value, float moment) { return moment > 0.0f ? value / moment : 0.0f; };
  return ToWorld(m, Vector3(per(t.x, inertia.m[0][0]), per(t.y, inertia.m[1][1]), per(t.z, inertia.m[2][2])));
}

void DriveController::IdleUpdate(bool apply) {
  if (apply) body_->ApplyForces(Vector3(), Vector3(), 0.0f);
  CopyTransform();
}

void DriveController::CopyTransform() { vehicle_.SetTransform(body_->GetTransform()); }

Vector3 DriveController::RightingTorque(float airTimer) const {
  const Matrix& m = body_->GetTransform();
  if (!(airTimer < 0.25f) || m.m[2][2] >= 0.0f) return Vector3();
  if (Length(body_->GetVelocity()) >= 120.0f || Length(body_->GetAngularVelocity()) >= 2.0f) return Vector3();
  // Roll: the angle of the left axis out of the horizontal, measured so that
  // upright is 0 and upside down beyond +-pi/2.
  const float roll = std::atan2(m.m[1][2], m.m[2][2]);
  const float beyond = roll > 0.0f ? roll - kHalfPi : roll + kHalfPi;
  const float ixx = body_->GetInertia().m[0][0];
  return Mul(Row(m, 0), ixx * -20.0f * beyond);
}

Vector3 DriveController::ScaleRoll(const Vector3& torque, float keep) const {
  const Matrix& m = body_->GetTransform();
  Vector3 local = ToBody(m, torque);
  local.x *= keep;
  return ToWorld(m, local);
}

Vector3 DriveController::Resist(const Vector3& v, float size, float dt) const {
  const float speed = Length(v);
  if (!(speed > 0.0f)) return Vector3();
  return Mul(v, -std::fmin(size, body_->GetMass() * speed / dt) / speed);
}

bool DriveController::Probe(const Vector3& attach, float travel, uint32_t mask, DriveHit& hit, float& distance) {
  const Matrix& m = body_->GetTransform();
  const Vector3 from = PointToWorld(m, attach);
  const Vector3 to = Sub(from, Mul(Row(m, 2), travel));
  if (!world_.LineTest(from, to, mask, hit)) {
    distance = travel;
    return false;
  }
  distance = std::fmin(std::fmax(Length(Sub(hit.point, from)), 0.0f), travel);
  return true;
}

bool DriveController::KeepAboveGround(const Matrix& previous, const Vector3* points, int count, float dt,
                                      std::vector<DriveContact>& contacts) {
  Matrix m = body_->GetTransform();
  float deepest = 0.0f;
  Vector3 lift;
  const size_t first = contacts.size();
  for (int i = 0; i < count; ++i) {
    // Swept from a little above its old place: a point lifted onto the
    // surface last step still meets it.
    const Vector3 from = Add(PointToWorld(previous, points[i]), Vector3(0.0f, 0.0f, kSweepMargin));
    const Vector3 point = PointToWorld(m, points[i]);
    DriveHit hit;
    if (!world_.GroundTest(from, point, kGroundMask, hit)) continue;
    const float depth = Dot(Sub(hit.point, point), hit.normal);
    if (!(depth > 0.0f)) continue;
    contacts.push_back(DriveContact{hit.point, hit.normal, 0.0f, 0.0f, 0});
    if (depth > deepest) {
      deepest = depth;
      lift = Mul(hit.normal, depth);
    }
  }
  if (contacts.size() == first) return false;
  m.m[3][0] += lift.x;
  m.m[3][1] += lift.y;
  m.m[3][2] += lift.z;
  // An inelastic impulse at each contact stops the contact point's speed
  // into the ground, turning as well as moving the body, so a car pitching
  // or rolling into the ground stops turning into it.
  Vector3 v = body_->GetVelocity(), w = body_->GetAngularVelocity();
  const float mass = body_->GetMass();
  const Vector3 centre = Position(m);
  auto turnBy = [&](const Vector3& torque) { return TurnBy(m, torque); };
  for (size_t i = first; i < contacts.size(); ++i) {
    DriveContact& c = contacts[i];
    const Vector3 r = Sub(c.point, centre);
    const float into = -Dot(Add(v, Cross(w, r)), c.normal);
    c.closingSpeed = std::fmax(into, 0.0f);
    if (!(into > 0.0f)) continue;
    const Vector3 rn = Cross(r, c.normal);
    const float share = 1.0f / mass + Dot(Cross(turnBy(rn), r), c.normal);
    const float j = into / share;
    c.normalForce = j / (dt > 0.0f ? dt : 1.0f);
    v = Add(v, Mul(c.normal, j / mass));
    w = Add(w, turnBy(Mul(rn, j)));
  }
  body_->ResetMotion(m, v, w);
  return true;
}

}  // namespace vrk::drive
