#include "game/vehicles/drive/WheeledController.h"

#include <algorithm>
#include <cmath>

#include "anim/BoneHandleMath.h"
#include "foundation/DebugOutput.h"

namespace vrk::drive {

using namespace vrk::bonemath;

namespace {

constexpr float kRestShare = 0.875f;  // suspension length at rest, of the travel
constexpr float kSpringScale = 8.0f;
constexpr float kWindow = 0.125f;     // skid and creak detector windows
constexpr float kGroundProbe = 240.0f;
// The longest step the body is moved by at once, and the most steps one
// update is cut into (a second's worth; a longer update takes longer steps).
constexpr float kLongestStep = 1.0f / 60.0f;
constexpr int kMostSteps = 60;

Vector3 Limit(const Vector3& v, float most) {
  const float len = bonemath::Length(v);
  return len > most && len > 0.0f ? Mul(v, most / len) : v;
}

float MoveToward(float value, float target, float step) {
  if (value < target) return std::fmin(value + step, target);
  return std::fmax(value - step, target);
}

}  // namespace

float HeadingOf(const Matrix& m) { return std::atan2(m.m[0][1], m.m[0][0]); }

bool WheelAttachments(const std::vector<Vector3>& nodes, float rise, std::array<Vector3, 4>& out, const char* reader) {
  std::array<bool, 4> filled{};
  for (const Vector3& n : nodes) {
    const int slot = (n.x < 0.0f ? 2 : 0) + (n.y < 0.0f ? 1 : 0);
    if (filled[slot]) continue;  // the first node of a quadrant holds it
    filled[slot] = true;
    out[slot] = Vector3(n.x, n.y, n.z + rise);
  }
  const bool all = filled[0] && filled[1] && filled[2] && filled[3];
  const bool axles = all && out[0].x + out[1].x > 0.0f && out[2].x + out[3].x < 0.0f;
  if (!axles) ReportError("%s: the model's wheel nodes do not make a front and a rear axle\n", reader);
  return axles;
}

std::unique_ptr<WheeledController> WheeledController::Create(DriveVehicle& vehicle, DriveWorld& world,
                                                             const WheeledRecord& record,
                                                             std::unique_ptr<DriveBody> body) {
  std::array<Vector3, 4> attach;
  const float rise = kRestShare * record.travel - record.wheelRadius;
  if (!WheelAttachments(vehicle.WheelNodes(), rise, attach, "car controller")) return nullptr;
  if (body == nullptr) body = MakeBody(record.body, vehicle.GetTransform());
  return std::unique_ptr<WheeledController>(
      new WheeledController(vehicle, world, record, std::move(body), attach));
}

WheeledController::WheeledController(DriveVehicle& vehicle, DriveWorld& world, const WheeledRecord& record,
                                     std::unique_ptr<DriveBody> body, const std::array<Vector3, 4>& attach)
    : DriveController(vehicle, world, std::move(body)), record_(record), wheelSet_(record.wheelRadius) {
  const float mass = body_->GetMass();
  engineForce_ = (record.acceleration * record.grip + record.additional) * mass * kGravity;
  topSpeed_ = record.topSpeedMph * kMphToUnits;
  dragCoefficient_ = engineForce_ / (topSpeed_ * topSpeed_);
  weight_ = mass * kGravity;
  for (int i = 0; i < 4; ++i) {
    wheels_[i].attach = attach[i];
    wheels_[i].length = kRestShare * record.travel;
  }
  // How strongly the wheels' dampers move the body, per unit of damping and
  // second: the largest of the four pushing it up together, pitching it and
  // rolling it (each wheel's lever squared over the inertia about that axis).
  const Matrix inertia = body_->GetInertia();
  float heave = 0.0f, pitch = 0.0f, roll = 0.0f;
  for (const Wheel& w : wheels_) {
    if (mass > 0.0f) heave += 1.0f / mass;
    if (inertia.m[1][1] > 0.0f) pitch += w.attach.x * w.attach.x / inertia.m[1][1];
    if (inertia.m[0][0] > 0.0f) roll += w.attach.y * w.attach.y / inertia.m[0][0];
  }
  damperGain_ = std::fmax(heave, std::fmax(pitch, roll));
  PlaceOnGround();
}

void WheeledController::PlaceOnGround() {
  Matrix t = vehicle_.GetTransform();
  const Vector3 from = Position(t);
  DriveHit hit;
  rideHeight_ = from.z;
  if (world_.LineTest(from, Vector3(from.x, from.y, from.z - kGroundProbe), kGroundMask, hit)) {
    const Vector3 first = PointToWorld(t, wheels_[0].attach);
    t.m[3][2] += hit.point.z + kRestShare * record_.travel - first.z;
    vehicle_.SetTransform(t);
    body_->ResetMotion(t, Vector3(), Vector3());
    rideHeight_ = t.m[3][2] - hit.point.z;
  }
  Vector3 sum;
  for (Wheel& w : wheels_) {
    DriveHit h;
    float d = 0.0f;
    Probe(w.attach, record_.travel, kGroundMask, h, d);
    w.contact = Sub(PointToWorld(t, w.attach), Mul(Row(t, 2), d));
    sum = Add(sum, w.contact);
  }
  meanContact_ = Mul(sum, 0.25f);
}

int WheeledController::Grounded() const {
  return static_cast<int>(std::count_if(wheels_.begin(), wheels_.end(), [](const Wheel& w) { return w.load > 0.0f; }));
}

void WheeledController::Suspension(float dt, Vector3& force, Vector3& torque) {
  const Matrix& m = body_->GetTransform();
  const Vector3 up = Row(m, 2), centre = Position(m);
  const float travel = record_.travel, quarter = weight_ * 0.25f;
  const float over = lastStep_ > 0.0f ? lastStep_ : dt;
  bool tractionSet = false;
  for (Wheel& w : wheels_) {
    DriveHit hit;
    float d = 0.0f;
    const bool hitGround = Probe(w.attach, travel, kGroundMask, hit, d);
    d = std::clamp(d, w.length - 0.1f * travel, w.length + 0.1f * travel);
    float load = 0.0f;
    if (hitGround) {
      const float spring = std::fmin(kSpringScale * quarter * (travel - d) / travel, 2.0f * quarter);
      // The length changed over the last step, which may have been longer
      // or shorter than this one. The damper takes at most what stops the
      // body's motion along the suspension within this step: a stiffer one,
      // pushed in one explicit step, would reverse that motion every step
      // and throw the body about.
      const float mostDamping = damperGain_ > 0.0f ? 1.0f / (damperGain_ * dt) : HUGE_VALF;
      const float damping = body_->GetMass() * record_.damping <= mostDamping
                                ? (d - w.length) / over * body_->GetMass() * record_.damping
                                : (d - w.length) / over * mostDamping;
      load = std::fmax(spring - damping, 0.0f);
      if (!tractionSet) traction_ = hit.traction;
      tractionSet = true;
    }
    w.length = d;
    w.contact = Sub(PointToWorld(m, w.attach), Mul(up, d));
    w.load = load;
    const Vector3 f = Mul(up, load);
    force = Add(force, f);
    torque = Add(torque, Cross(Sub(w.contact, centre), f));
  }
  lastStep_ = dt;
}

void WheeledController::Creak(float dt) {
  for (const Wheel& w : wheels_) creakSum_ += std::fmax(w.load, 0.0f);
  ++creakCount_;
  creakWindow_ += dt;
  if (creakWindow_ < kWindow) return;
  creakAverage_ = creakSum_ / static_cast<float>(creakCount_);
  creakWindow_ = creakSum_ = 0.0f;
  creakCount_ = 0;
  const bool over = creakAverage_ > weight_ * record_.creakThreshold;
  if (over && !creaking_ && record_.creakSound.raw() != 0) vehicle_.PlaySound(record_.creakSound.get());
  creaking_ = over;
}

void WheeledController::Steer(float dt) {
  if (!driverActive_) return;
  const float target = -inputs_.steer * record_.maxSteer;
  steer_ = MoveToward(steer_, target, record_.steerRate * dt);
}

WheeledController::Axles WheeledController::AxleForces(float dt, float throttle, const Vector3& vLocal) {
  Axles a;
  a.frontGrip = (wheels_[0].load + wheels_[1].load) * record_.grip;
  a.rearGrip = (wheels_[2].load + wheels_[3].load) * record_.grip;
  if (frontSliding_) a.frontGrip *= record_.slideGrip;
  if (rearSliding_) a.rearGrip *= record_.slideGrip;
  if (traction_ < 0.7f) {
    a.frontGrip *= traction_ / 0.7f;
    a.rearGrip *= traction_ / 0.7f;
  }
  float drive = 0.0f;
  if (driverActive_ && throttle > 0.0f) {
    drive = engineForce_ * throttle;
  } else if (driverActive_ && throttle < 0.0f && vLocal.x > 0.0f) {
    drive = engineForce_ * throttle * 1.5f;  // braking
  } else if (driverActive_ && throttle < 0.0f) {
    drive = std::fmax(engineForce_ * throttle * 0.66f, -0.297f * (a.frontGrip + a.rearGrip));  // reverse
  }
  const float front = drive * record_.frontShare, rear = drive - front;
  a.frontDrive = Vector3(front * std::cos(steer_), front * std::sin(steer_), 0.0f);
  a.rearDrive = Vector3(rear, 0.0f, 0.0f);
  LateralForces(dt, vLocal, a);
  a.wheelSpin = std::fabs(rear) > a.rearGrip;
  a.frontDrive = Limit(a.frontDrive, 0.9f * a.frontGrip);
  a.rearDrive = Limit(a.rearDrive, 0.9f * a.rearGrip);
  return a;
}

void WheeledController::LateralForces(float dt, const Vector3& vLocal, Axles& a) {
  // One-step bicycle model: the lateral forces that bring the lateral speed
  // and yaw rate to what the steered wheels ask for within dt.
  const float fa = (wheels_[0].attach.x + wheels_[1].attach.x) * 0.5f;
  const float fb = -(wheels_[2].attach.x + wheels_[3].attach.x) * 0.5f;
  const float wheelbase = fa + fb;
  const float m = body_->GetMass(), izz = body_->GetInertia().m[2][2];
  const float s = std::sin(steer_), c = std::cos(steer_);
  const float wz = ToBody(body_->GetTransform(), body_->GetAngularVelocity()).z;
  const Vector3& f = a.frontDrive;
  const float ev = vLocal.x * s * fb / wheelbase - (vLocal.y + f.y * dt / m);
  const float ew = vLocal.x * s / fa - (wz + bonemath::Length(f) * s * fa * dt / izz);
  const float ff = (izz * ew + m * ev * fb) / (wheelbase * dt * c);
  const float fr = m * ev / dt - ff * c;
  a.frontForce = Vector3(-ff * s, ff * c, 0.0f);
  a.rearForce = Vector3(0.0f, fr, 0.0f);
}

void WheeledController::DetectSkid(float dt, Axles& a) {
  a.frontForce = Add(a.frontForce, a.frontDrive);
  a.rearForce = Add(a.rearForce, a.rearDrive);
  const float fd = bonemath::Length(a.frontForce), rd = bonemath::Length(a.rearForce);
  frontDemand_ += fd;
  rearDemand_ += rd;
  frontAvail_ += a.frontGrip;
  rearAvail_ += a.rearGrip;
  ++skidSamples_;
  skidWindow_ += dt;
  if (skidWindow_ >= kWindow) {
    frontSliding_ = frontDemand_ > frontAvail_;
    rearSliding_ = rearDemand_ > rearAvail_;
    skidWindow_ = frontDemand_ = rearDemand_ = frontAvail_ = rearAvail_ = 0.0f;
    skidSamples_ = 0;
  }
  const float ratio = (fd + rd) / weight_;
  skidVolume_ = a.wheelSpin ? 1.0f : (ratio > 0.5f ? 0.1f * ratio : 0.0f);
  a.frontForce = Limit(a.frontForce, a.frontGrip);
  a.rearForce = Limit(a.rearForce, a.rearGrip);
}

void WheeledController::AxleTorque(const Axles& a, Vector3& force, Vector3& torque) {
  const Matrix& m = body_->GetTransform();
  const Vector3 centre = Position(m);
  const Vector3 front = ToWorld(m, Mul(a.frontForce, 0.5f)), rear = ToWorld(m, Mul(a.rearForce, 0.5f));
  Vector3 t;
  for (int i = 0; i < 4; ++i) t = Add(t, Cross(Sub(wheels_[i].contact, centre), i < 2 ? front : rear));
  force = Add(force, Mul(Add(front, rear), 2.0f));
  torque = Add(torque, ScaleRoll(t, 1.0f - record_.rollReduction));
}

void WheeledController::HullContacts(float dt, float throttle, Vector3& force, Vector3& torque) {
  const Matrix& m = body_->GetTransform();
  const Vector3 fwd = Row(m, 0), centre = Position(m);
  const float vf = Dot(body_->GetVelocity(), fwd), mass = body_->GetMass();
  for (const DriveContact& c : contacts_) {
    if (!(c.normal.z > 0.5f)) continue;
    Vector3 f = Mul(fwd, mass * (0.05f * topSpeed_ * throttle - vf) / dt);
    f = Sub(f, Mul(c.normal, Dot(f, c.normal)));
    f = Limit(f, std::fmin(weight_, c.normalForce) * 1.5f);
    force = Add(force, f);
    torque = Add(torque, Cross(Sub(c.point, centre), f));
  }
  contacts_.clear();
}

void WheeledController::Update(float dt, bool apply) {
  // A body run here moves in equal steps of at most 1/60 s: the springs of a
  // short, stiff suspension are too stiff for one explicit step of a long
  // frame (the body would rock harder every frame until it rolled over).
  // Without apply nothing moves, and one step tells the forces.
  if (apply && !disabled_ && dt > kLongestStep && std::isfinite(dt)) {
    const int steps = std::min(static_cast<int>(std::ceil(dt / kLongestStep)), kMostSteps);
    for (int i = 0; i < steps; ++i) Step(dt / static_cast<float>(steps), apply);
    return;
  }
  Step(dt, apply);
}

void WheeledController::Step(float dt, bool apply) {
  if (disabled_) {
    vehicle_.SetSkid(false, 0.0f);
    skidPlaying_ = false;
    IdleUpdate(apply);
    return;
  }
  const float throttle = inputs_.Throttle();
  if (driverActive_ && throttle != 0.0f) body_->Wake();
  if ((!body_->IsAwake() && !driverActive_) || !(dt > 0.0f)) {
    if (!body_->IsAwake()) vehicle_.SetSkid(skidPlaying_ = false, 0.0f);
    CopyTransform();
    return;
  }
  const Matrix& m = body_->GetTransform();
  Vector3 force, torque;
  Suspension(dt, force, torque);
  const int grounded = Grounded();
  Creak(dt);
  const Vector3 v = body_->GetVelocity();
  const float speed = bonemath::Length(v), vf = Dot(v, Row(m, 0));
  const float resist = grounded == 0 ? 0.25f : 1.0f;
  if (speed > 0.0f) force = Add(force, Resist(v, (dragCoefficient_ * speed * speed + 100.0f * speed) * resist, dt));
  const float rolling = std::fmin(std::fabs(vf) * body_->GetMass() / dt, 50000.0f) * resist;
  if (vf != 0.0f) force = Add(force, Mul(Row(m, 0), vf > 0.0f ? -rolling : rolling));
  Steer(dt);
  if (grounded > 0) {
    Axles axles = AxleForces(dt, throttle, ToBody(m, v));
    DetectSkid(dt, axles);
    AxleTorque(axles, force, torque);
  }
  skidPlaying_ = grounded >= 3;
  vehicle_.SetSkid(skidPlaying_, skidPlaying_ ? skidVolume_ : 0.0f);
  HullContacts(dt, throttle, force, torque);
  torque = Add(torque, RightingTorque(airTimer_));
  if (driverActive_ && grounded == 4) {
    const float back = throttle < 0.0f && vf < 0.0f ? 0.33f : 1.0f;
    force = Add(force, Mul(Row(m, 0), throttle * body_->GetMass() * record_.additional * kGravity * back));
  }
  lastForce_ = force;
  lastTorque_ = torque;
  if (apply) {
    const Matrix previous = body_->GetTransform();
    body_->ApplyForces(force, torque, dt);
    std::array<Vector3, 4> attach;
    for (int i = 0; i < 4; ++i) attach[i] = wheels_[i].attach;
    if (KeepAboveGround(previous, attach.data(), 4, dt, contacts_)) airTimer_ = 0.0f;
  }
  CopyTransform();
  for (int i = 0; i < 4; ++i) wheelSet_.PlaceHub(i, wheels_[i].contact);
  wheelSet_.Steer(steer_);
  wheelSet_.Spin(Dot(body_->GetVelocity(), Row(body_->GetTransform(), 0)) * dt);
  airTimer_ += dt;
}

void WheeledController::NetUpdate(float dt) {
  (void)dt;
  for (int i = 0; i < 4; ++i) wheelSet_.PlaceHub(i, wheels_[i].contact);
  wheelSet_.Steer(steer_);
}

void WheeledController::Disable() {
  wheelSet_.Clear();
  vehicle_.SetSkid(false, 0.0f);
  skidPlaying_ = false;
  disabled_ = true;
}

void WheeledController::SetMatrix(const Matrix& transform, const std::vector<DriveContact>& touched) {
  contacts_.clear();
  body_->SetMatrix(transform, touched, &contacts_);
  if (!contacts_.empty()) airTimer_ = 0.0f;
}

void WheeledController::HandleSkidMessage(int value) {
  if (value != 1) return;
  skidVolume_ = 0.0f;
  if (skidPlaying_) vehicle_.SetSkid(false, 0.0f);
  skidPlaying_ = false;
}

std::unique_ptr<DriveController> WheeledController::CreateRemote() {
  return RemoteWheeledController::Create(vehicle_, world_, record_);
}

// ---- RemoteWheeledController ----

std::unique_ptr<RemoteWheeledController> RemoteWheeledController::Create(DriveVehicle& vehicle, DriveWorld& world,
                                                                         const WheeledRecord& record) {
  std::array<Vector3, 4> attach;
  if (!WheelAttachments(vehicle.WheelNodes(), record.travel - record.wheelRadius, attach, "remote car controller")) {
    return nullptr;
  }
  auto body = MakeBody(record.body, vehicle.GetTransform());
  return std::unique_ptr<RemoteWheeledController>(
      new RemoteWheeledController(vehicle, world, record, std::move(body), attach));
}

RemoteWheeledController::RemoteWheeledController(DriveVehicle& vehicle, DriveWorld& world, const WheeledRecord& record,
                                                 std::unique_ptr<DriveBody> body, const std::array<Vector3, 4>& attach)
    : DriveController(vehicle, world, std::move(body)), record_(record), attach_(attach),
      wheelSet_(record.wheelRadius) {
  wheelbase_ = bonemath::Length(Sub(attach_[0], attach_[2]));
  const Matrix t = vehicle_.GetTransform();
  lastPosition_ = Position(t);
  lastHeading_ = HeadingOf(t);
}

void RemoteWheeledController::NetUpdate(float dt) {
  if (!(dt > 0.0f)) return;
  const Matrix t = vehicle_.GetTransform();
  const Vector3 moved = Sub(Position(t), lastPosition_);
  velocity_ = Mul(moved, 1.0f / dt);
  const float ahead = Dot(moved, Row(t, 0));
  steer_ = 0.0f;
  if (std::fabs(ahead / dt) > 200.0f) {
    steer_ = std::clamp(0.3f * (HeadingOf(t) - lastHeading_) * wheelbase_ / ahead, -0.4f, 0.4f);
  }
  for (int i = 0; i < 4; ++i) {
    const Vector3 from = PointToWorld(t, attach_[i]);
    const Vector3 to = Sub(from, Mul(Row(t, 2), record_.travel));
    DriveHit hit;
    wheelSet_.PlaceHub(i, world_.LineTest(from, to, kAllMask, hit) ? hit.point : to);
  }
  wheelSet_.Spin(ahead);
  wheelSet_.Steer(steer_);
  lastPosition_ = Position(t);
  lastHeading_ = HeadingOf(t);
}

std::unique_ptr<DriveController> RemoteWheeledController::CreateLocal() {
  return WheeledController::Create(vehicle_, world_, record_);
}

MotionState RemoteWheeledController::GetMotionState() const {
  return MotionState{vehicle_.GetTransform(), velocity_, Vector3()};
}

}  // namespace vrk::drive
