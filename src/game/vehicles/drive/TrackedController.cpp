#include "game/vehicles/drive/TrackedController.h"

#include <algorithm>
#include <cmath>

#include "anim/BoneHandleMath.h"
#include "game/vehicles/drive/WheeledController.h"

namespace vrk::drive {

using namespace vrk::bonemath;

namespace {

constexpr float kRestShare = 0.875f;
constexpr float kSpringScale = 8.0f;
constexpr float kCrushEvery = 0.25f;
constexpr float kCrushDamage = 50.0f;

Vector3 Limit(const Vector3& v, float most) {
  const float len = bonemath::Length(v);
  return len > most && len > 0.0f ? Mul(v, most / len) : v;
}

}  // namespace

std::unique_ptr<TrackedController> TrackedController::Create(DriveVehicle& vehicle, DriveWorld& world,
                                                             const TrackedRecord& record,
                                                             std::unique_ptr<DriveBody> body) {
  std::array<Vector3, 4> attach;
  if (!WheelAttachments(vehicle.WheelNodes(), kRestShare * record.travel, attach, "tank controller")) return nullptr;
  if (body == nullptr) body = MakeBody(record.body, vehicle.GetTransform());
  return std::unique_ptr<TrackedController>(new TrackedController(vehicle, world, record, std::move(body), attach));
}

TrackedController::TrackedController(DriveVehicle& vehicle, DriveWorld& world, const TrackedRecord& record,
                                     std::unique_ptr<DriveBody> body, const std::array<Vector3, 4>& attach)
    : DriveController(vehicle, world, std::move(body)), record_(record) {
  const float mass = body_->GetMass();
  topSpeed_ = record.topSpeedMph * kMphToUnits;
  // The drag at top speed is 1.5 times the weight.
  dragCoefficient_ = mass * 882.0f / (topSpeed_ * topSpeed_);
  weight_ = mass * kGravity;
  for (int i = 0; i < 4; ++i) {
    contacts_[i].attach = attach[i];
    contacts_[i].length = kRestShare * record.travel;
  }
  halfLength_ = std::fabs(attach[0].x);
  turnSpeed_ = record.turnFactor * halfLength_;
  PlaceOnGround();
}

void TrackedController::PlaceOnGround() {
  Matrix t = vehicle_.GetTransform();
  const Vector3 from = Position(t);
  DriveHit hit;
  if (world_.LineTest(from, Vector3(from.x, from.y, from.z - 240.0f), kAllMask, hit)) {
    const Vector3 first = PointToWorld(t, contacts_[0].attach);
    t.m[3][2] += hit.point.z + kRestShare * record_.travel - first.z;
    vehicle_.SetTransform(t);
    body_->ResetMotion(t, Vector3(), Vector3());
  }
  for (Contact& c : contacts_) {
    DriveHit h;
    float d = 0.0f;
    Probe(c.attach, record_.travel, kAllMask, h, d);
    c.point = Sub(PointToWorld(t, c.attach), Mul(Row(t, 2), d));
  }
}

void TrackedController::Suspension(float dt, Vector3& force, Vector3& torque) {
  const Matrix& m = body_->GetTransform();
  const Vector3 up = Row(m, 2), centre = Position(m);
  const float travel = record_.travel;
  for (Contact& c : contacts_) {
    DriveHit hit;
    float d = 0.0f;
    const bool grounded = Probe(c.attach, travel, kAllMask, hit, d);
    d = std::clamp(d, c.length - 0.1f * travel, c.length + 0.1f * travel);
    float load = 0.0f;
    if (grounded) {
      load = kSpringScale * weight_ * 0.25f * (travel - d) / travel -
             (d - c.length) / dt * body_->GetMass() * record_.damping;
      load = std::fmax(load, 0.0f);
    }
    c.length = d;
    c.point = Sub(PointToWorld(m, c.attach), Mul(up, d));
    c.load = load;
    const Vector3 f = Mul(up, load);
    force = Add(force, f);
    torque = Add(torque, Cross(Sub(c.point, centre), f));
  }
}

void TrackedController::Tracks(float dt, float throttle, float turn, Vector3& force, Vector3& torque) {
  leftTarget_ = rightTarget_ = 0.0f;  // undriven tracks brake
  if (driverActive_) {
    leftTarget_ = (topSpeed_ * throttle + turnSpeed_ * turn) * 0.5f;
    rightTarget_ = (topSpeed_ * throttle - turnSpeed_ * turn) * 0.5f;
  }
  const Matrix& m = body_->GetTransform();
  const float mass = body_->GetMass(), izz = body_->GetInertia().m[2][2];
  const float effective = 1.0f / (1.0f / mass + halfLength_ * halfLength_ / izz);
  const Vector3 vLocal = ToBody(m, body_->GetVelocity()), wLocal = ToBody(m, body_->GetAngularVelocity());
  const Vector3 centre = Position(m);
  Vector3 total, t;
  for (int side = 0; side < 2; ++side) {
    const Vector3 offset(0.0f, contacts_[side].attach.y, 0.0f);
    const Vector3 velocity = Add(vLocal, Cross(wLocal, offset));
    const float target = side == 0 ? leftTarget_ : rightTarget_;
    const Vector3 error(velocity.x - target, velocity.y, 0.0f);
    Vector3 f = Mul(Vector3(effective * error.x / dt, mass * error.y / dt, 0.0f), -0.5f);
    // Contacts 0 and 2 carry the left track, 1 and 3 the right.
    f = Limit(f, 1.5f * (contacts_[side].load + contacts_[side + 2].load));
    const Vector3 world = ToWorld(m, f);
    total = Add(total, world);
    const Vector3 half = Mul(world, 0.5f);
    t = Add(t, Cross(Sub(contacts_[side].point, centre), half));
    t = Add(t, Cross(Sub(contacts_[side + 2].point, centre), half));
  }
  trackForce_ = total;
  force = Add(force, total);
  torque = Add(torque, ScaleRoll(t, 1.0f - record_.rollReduction));
}

void TrackedController::HullContacts(float dt, float throttle, Vector3& force, Vector3& torque) {
  const Matrix& m = body_->GetTransform();
  const Vector3 fwd = Row(m, 0), centre = Position(m);
  const float vf = Dot(body_->GetVelocity(), fwd), mass = body_->GetMass();
  for (const DriveContact& c : bodyContacts_) {
    if (!(c.normal.z > 0.1f)) continue;
    Vector3 f = Mul(fwd, mass * (0.25f * topSpeed_ * throttle - vf) / dt);
    f = Sub(f, Mul(c.normal, Dot(f, c.normal)));
    f = Limit(f, std::fmin(weight_, c.normalForce) * (record_.body.hullGrip + 0.4f));
    force = Add(force, f);
    torque = Add(torque, Cross(Sub(c.point, centre), f));
  }
  bodyContacts_.clear();
}

void TrackedController::Update(float dt, bool apply) {
  crushTimer_ += dt;
  if (disabled_) {
    IdleUpdate(apply);
    return;
  }
  const float throttle = inputs_.Throttle(), turn = inputs_.tankTurn;
  if (driverActive_ && (throttle != 0.0f || turn != 0.0f)) body_->Wake();
  if ((!body_->IsAwake() && !driverActive_) || !(dt > 0.0f)) {
    CopyTransform();
    return;
  }
  const int loaded = static_cast<int>(
      std::count_if(contacts_.begin(), contacts_.end(), [](const Contact& c) { return c.load > 0.0f; }));
  Vector3 force, torque;
  Suspension(dt, force, torque);
  const Vector3 v = body_->GetVelocity();
  const float speed = bonemath::Length(v);
  if (speed > 0.0f) force = Add(force, Resist(v, dragCoefficient_ * speed * speed + 100.0f * speed + 10000.0f, dt));
  trackForce_ = Vector3();
  if (loaded >= 2) Tracks(dt, throttle, turn, force, torque);
  HullContacts(dt, throttle, force, torque);
  torque = Add(torque, RightingTorque(airTimer_));
  lastForce_ = force;
  if (apply) {
    const Matrix previous = body_->GetTransform();
    body_->ApplyForces(force, torque, dt);
    std::array<Vector3, 4> attach;
    for (int i = 0; i < 4; ++i) attach[i] = contacts_[i].attach;
    // Its suspension rays start at the attachments, as the car's do.
    if (KeepAboveGround(previous, attach.data(), 4, dt, bodyContacts_)) airTimer_ = 0.0f;
  }
  CopyTransform();
  const Matrix& m = body_->GetTransform();
  const float scroll = -0.015f * Dot(body_->GetVelocity(), Row(m, 0)) * dt;
  const float yaw = ToBody(m, body_->GetAngularVelocity()).z * dt;
  rightOffset_ += scroll + yaw;
  leftOffset_ += scroll - yaw;
  vehicle_.SetTrackOffsets(leftOffset_, rightOffset_);
  airTimer_ += dt;
}

void TrackedController::SetMatrix(const Matrix& transform, const std::vector<DriveContact>& touched) {
  bodyContacts_.clear();
  body_->SetMatrix(transform, touched, &bodyContacts_);
  if (!bodyContacts_.empty()) airTimer_ = 0.0f;
  Crush();
}

void TrackedController::Crush() {
  if (!(crushTimer_ > kCrushEvery)) return;
  crushTimer_ = 0.0f;
  for (const DriveContact& c : bodyContacts_) {
    if (!(c.closingSpeed > 0.1f) || c.creature == 0) continue;
    if (vehicle_.IsTank(c.creature)) continue;  // tanks never crush tanks
    vehicle_.DamageCreature(c.creature, kDamageImpact, kCrushDamage, c.point);
  }
}

}  // namespace vrk::drive
