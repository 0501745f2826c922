#include "game/vehicles/VehicleDriveLink.h"

#include "anim/AnimController.h"
#include "collision/WorldSweep.h"
#include "collision/CollisionRegistration.h"
#include "foundation/DebugOutput.h"
#include "foundation/Quaternion.h"
#include "game/objects/ContactReport.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/MoverMessages.h"
#include "game/vehicles/VehicleBehavior.h"  // the tank query
#include "game/vehicles/drive/HoverController.h"
#include "game/vehicles/drive/LeggedController.h"
#include "game/vehicles/drive/TrackedController.h"
#include "game/vehicles/drive/WheeledController.h"
#include "vrkSound/SoundInstance.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureScriptNatives.h"
#include "world/creatures/CreatureSound.h"
#include "world/models/ModelSetInst.h"

namespace game {

namespace {

constexpr const char* kReader = "vehicle drive";
constexpr float kPi = 3.14159265f;
// How far below the vehicle the ground is looked for when its hull is fitted.
constexpr float kGroundSearch = 240.0f;
constexpr uint32_t kSolidFlags = 2;
// The track texture channels (render-animation channels 10 and 9).
constexpr int32_t kLeftTrackChannel = 10, kRightTrackChannel = 9;

vrk::Creature* CreatureAt(uint32_t address) { return console::Ptr32<vrk::Creature>::FromRaw(address).get(); }

vrk::Vector4 Point4(const vrk::Vector3& v) { return vrk::Vector4(v.x, v.y, v.z, 1.0f); }

// A transform as the creature's position and Euler orientation.
void PoseOf(const vrk::Matrix& transform, vrk::Vector4& position, vrk::Vector4& orientation) {
  vrk::Vector3 angles;
  vrk::Matrix::GetEulerAngles(angles, transform);
  position = vrk::Vector4(transform.m[3][0], transform.m[3][1], transform.m[3][2], 1.0f);
  orientation = vrk::Vector4(angles.x, angles.y, angles.z, 0.0f);
}

vrk::drive::DriveHit HitAt(const vrk::Vector3& point, const vrk::CollisionSummary& summary) {
  vrk::drive::DriveHit hit;
  hit.point = point;
  hit.normal = summary.normal;
  return hit;
}

}  // namespace

VehicleDriveLink::VehicleDriveLink(vrk::Creature* vehicle, const vrk::drive::BodyRecord* body)
    : vehicle_(vehicle), body_(body) {}

vrk::Matrix VehicleDriveLink::GetTransform() const {
  vrk::Matrix m = vrk::Matrix::kIdentity;
  if (vehicle_ == nullptr) return m;
  const vrk::Vector4& p = vehicle_->GetPosition();
  const vrk::Vector4& o = vehicle_->GetOrientation();
  vrk::Matrix::Compose(vrk::Vector3(1.0f, 1.0f, 1.0f), vrk::Vector3(o.x, o.y, o.z), vrk::Vector3(p.x, p.y, p.z), m);
  return m;
}

void VehicleDriveLink::SetTransform(const vrk::Matrix& transform) {
  if (vehicle_ == nullptr) return;
  vrk::Vector4 position, orientation;
  PoseOf(transform, position, orientation);
  // A swept vehicle's collision stays for the step to sweep it here.
  if (swept_) vehicle_->SweepToPositionOrientation(position, orientation);
  else vehicle_->SetPositionOrientation(position, orientation);
}

void VehicleDriveLink::PlaceAt(const vrk::Matrix& transform) {
  if (vehicle_ == nullptr) return;
  vrk::Vector4 position, orientation;
  PoseOf(transform, position, orientation);
  vehicle_->SetPositionOrientation(position, orientation);
}

void VehicleDriveLink::SetSweptByCollision(bool on) {
  if (vehicle_ == nullptr || swept_ == on) return;
  swept_ = on;
  const uint32_t before = vehicle_->GetStateWord();
  const uint64_t bit = uint64_t{vrk::Creature::kAnswersNodeVelocity} << 32;
  if (on) vehicle_->SetFlagWordBits(bit);
  else vehicle_->ClearFlagWordBits(bit);
  vehicle_->UpdateProcessLists(before, vehicle_->GetStateWord());
  if (on && body_ != nullptr) {
    // The controller has set the vehicle on the ground by now.
    const vrk::Matrix m = GetTransform();
    const vrk::Vector3 from(m.m[3][0], m.m[3][1], m.m[3][2]);
    vrk::drive::DriveHit ground;
    const float height =
        LineTest(from, vrk::Vector3(from.x, from.y, from.z - kGroundSearch), vrk::drive::kAllMask, ground)
            ? from.z - ground.point.z
            : kGroundSearch;
    hull_.Fit(vehicle_, vrk::Vector3(body_->halfSize[0], body_->halfSize[1], body_->halfSize[2]), height);
  } else if (!on) {
    hull_.Remove();
    // Taken out of the sweep, the collision joins the vehicle where it is.
    vehicle_->UpdateTransform();
  }
}

// The turn from the step's pose to the vehicle's is found whole (as an
// axis and angle in the world frame, as the step turns its parts), so the
// swept hull ends each frame turned exactly as the vehicle.
bool VehicleDriveLink::AnswerCollisionMotion(vrk::NodeVelocityQuery* query) const {
  if (!swept_ || vehicle_ == nullptr || query == nullptr || query->linear == nullptr || query->angular == nullptr ||
      query->previous == nullptr || !(query->step > 0.0f))
    return false;
  const vrk::Matrix now = GetTransform();
  const vrk::Matrix& before = *query->previous;
  const float dt = query->step;
  *query->linear = vrk::Vector3((now.m[3][0] - before.m[3][0]) / dt, (now.m[3][1] - before.m[3][1]) / dt,
                                (now.m[3][2] - before.m[3][2]) / dt);
  vrk::Matrix back, turn;
  vrk::Matrix::InverseRigid(before, back);
  vrk::Matrix::Multiply(turn, now, back);  // back, then now: now = before, then turn
  vrk::Quaternion q;
  vrk::Quaternion::FromMatrix(q, turn);
  vrk::Vector3 axis;
  float angle = 0.0f;
  vrk::Quaternion::ToAxisAngle(q, axis, angle);
  if (angle > kPi) angle -= 2.0f * kPi;  // the short way round
  *query->angular = vrk::Vector3(axis.x * angle / dt, axis.y * angle / dt, axis.z * angle / dt);
  return true;
}

std::vector<vrk::drive::DriveContact> VehicleDriveLink::ContactsOfReport(const vrk::CreatureMessage& message) {
  std::vector<vrk::drive::DriveContact> out;
  int32_t count = 0;
  const ContactRecord* records = ContactsOf(message, count);
  for (int32_t i = 0; records != nullptr && i < count; ++i) {
    const ContactRecord& r = records[i];
    vrk::drive::DriveContact c;
    c.point = vrk::Vector3(r.point.x, r.point.y, r.point.z);
    c.normal = vrk::Vector3(r.vector.x, r.vector.y, r.vector.z);
    c.creature = console::Ptr32<vrk::Creature>(ContactCreature(r)).raw();
    out.push_back(c);
  }
  return out;
}

// The model's wheel markers; a vehicle drawn without them stands on the
// corners of its body's box.
std::vector<vrk::Vector3> VehicleDriveLink::WheelNodes() const {
  std::vector<vrk::Vector3> nodes;
  if (const vrk::ModelSetInst* models = vehicle_ != nullptr ? vrk::GetModelSetInst(vehicle_) : nullptr) {
    for (int32_t id = kFirstWheelMarker; id <= kLastWheelMarker; ++id) {
      vrk::ModelSetInst::Marker marker;
      if (models->GetMarkerLocal(id, marker)) nodes.push_back(marker.position);
    }
  }
  if (nodes.empty() && body_ != nullptr) {
    const float x = body_->halfSize[0], y = body_->halfSize[1], z = -body_->halfSize[2];
    nodes = {{x, y, z}, {x, -y, z}, {-x, y, z}, {-x, -y, z}};
  }
  return nodes;
}

// The class record names no skid sound: the seat reads the skid's state
// and volume for the engine's mix.
void VehicleDriveLink::SetSkid(bool playing, float volume) {
  skidding_ = playing;
  skidVolume_ = playing ? volume : 0.0f;
}

void VehicleDriveLink::PlaySound(const char* name) {
  if (vehicle_ != nullptr && name != nullptr) vrk::PlaySound(name, &vehicle_->GetPosition());
}

void VehicleDriveLink::PlayAnimation(const char* name) {
  vrk::AnimController* controller = vehicle_ != nullptr ? vehicle_->GetAnimationInstance() : nullptr;
  if (controller == nullptr || name == nullptr) return;
  vrk::AnimationRef* animation = vrk::RequestAnimation(vehicle_, name);
  if (animation == nullptr) return;
  controller->PlayAnimationRef(animation, vehicle_, 0);
  animation->Release();
}

void VehicleDriveLink::AdvanceAnimation(float dt) {
  vrk::AnimController* controller = vehicle_ != nullptr ? vehicle_->GetAnimationInstance() : nullptr;
  float remaining = dt;
  if (controller != nullptr) controller->Update(&remaining);
}

void VehicleDriveLink::SetTrackOffsets(float left, float right) {
  vrk::ModelSetInst* models = vehicle_ != nullptr ? vrk::GetModelSetInst(vehicle_) : nullptr;
  if (models == nullptr) return;
  models->PlayRenderAnimBlend(vrk::ModelSetInst::kAllAnims, kLeftTrackChannel, left, 0.0f);
  models->PlayRenderAnimBlend(vrk::ModelSetInst::kAllAnims, kRightTrackChannel, right, 0.0f);
}

void VehicleDriveLink::DamageSelf(int type, float amount) {
  if (vehicle_ == nullptr) return;
  DamageInfo info;
  info.type = type;
  info.amount = amount;
  info.hitPosition = vehicle_->GetPosition();
  vehicle_->SendMessage(vrk::CreatureMessage(DamageInfo::kId, DamageInfo::kMode, &info));
}

bool VehicleDriveLink::IsTank(uint32_t creature) {
  vrk::Creature* c = CreatureAt(creature);
  return c != nullptr && c->SendMessage(vrk::CreatureMessage(kTankQueryId, 0, nullptr));
}

void VehicleDriveLink::DamageCreature(uint32_t creature, int type, float amount, const vrk::Vector3& point) {
  vrk::Creature* c = CreatureAt(creature);
  if (c == nullptr) return;
  DamageInfo info;
  info.type = type;
  info.amount = amount;
  info.hitPosition = Point4(point);
  c->SendMessage(vrk::CreatureMessage(DamageInfo::kId, DamageInfo::kMode, &info));
}

void VehicleDriveLink::PushCreature(uint32_t creature, const vrk::Vector3& impulse, const vrk::Vector3& point) {
  vrk::Creature* c = CreatureAt(creature);
  if (c == nullptr) return;
  ImpulseMessage push;
  push.impulse = vrk::Vector4(impulse.x, impulse.y, impulse.z, 0.0f);
  push.point = Point4(point);
  push.source = vehicle_;
  c->SendMessage(vrk::CreatureMessage(ImpulseMessage::kId, ImpulseMessage::kMode, &push));
}

// The world's solid faces only; the surface's traction is that of plain
// ground.
bool VehicleDriveLink::LineTest(const vrk::Vector3& from, const vrk::Vector3& to, uint32_t mask,
                                vrk::drive::DriveHit& hit) {
  vrk::Vector3 end = to;
  vrk::CollisionSummary summary;
  if (!vrk::CollideLineSegmentAndWorld(from, end, vehicle_, nullptr, &summary, mask, kSolidFlags)) return false;
  hit = HitAt(end, summary);
  return true;
}

// The nearest hit first, as LineTest finds it; only when that is a
// creature's body are all the hits along the segment looked through.
bool VehicleDriveLink::GroundTest(const vrk::Vector3& from, const vrk::Vector3& to, uint32_t mask,
                                  vrk::drive::DriveHit& hit) {
  vrk::Vector3 end = to;
  vrk::CollisionSummary nearest;
  if (!vrk::CollideLineSegmentAndWorld(from, end, vehicle_, nullptr, &nearest, mask, kSolidFlags)) return false;
  if (CollideableCreature(nearest.owner.get()) == nullptr) {
    hit = HitAt(end, nearest);
    return true;
  }
  vrk::Array<vrk::CollisionSummary> all(vrk::kMemCollTemp);
  end = to;
  vrk::CollideSphereAndWorld(from, end, 0.0f, vehicle_, nullptr, all, mask, kSolidFlags);
  for (const vrk::CollisionSummary& s : all) {  // nearest first
    if (CollideableCreature(s.owner.get()) != nullptr) continue;
    const vrk::Vector3 at(from.x + (to.x - from.x) * s.t, from.y + (to.y - from.y) * s.t,
                          from.z + (to.z - from.z) * s.t);
    hit = HitAt(at, s);
    return true;
  }
  return false;
}

const vrk::drive::BodyRecord* DriveBodyOf(const VehicleClassRecord& record) {
  using namespace vrk::drive;
  switch (record.kind) {
    case kCar:
      return &reinterpret_cast<const WheeledRecord*>(record.carDrive)->body;
    case kTank:
      return &reinterpret_cast<const TrackedRecord*>(record.tankDrive)->body;
    case kHoverMount:
      return &reinterpret_cast<const HoverRecord*>(record.hoverDrive)->body;
    case kLeggedMount:
      return &reinterpret_cast<const LeggedRecord*>(record.leggedDrive)->body;
    default:
      return nullptr;
  }
}

std::unique_ptr<vrk::drive::DriveController> MakeDriveController(const VehicleClassRecord& record,
                                                                 const vrk::RecordExtent& extent,
                                                                 VehicleDriveLink& link) {
  using namespace vrk::drive;
  switch (record.kind) {
    case kCar:
      if (const WheeledRecord* r = CheckWheeledRecord(record.carDrive, extent, kReader))
        return WheeledController::Create(link, link, *r);
      return nullptr;
    case kTank:
      if (const TrackedRecord* r = CheckTrackedRecord(record.tankDrive, extent, kReader))
        return TrackedController::Create(link, link, *r);
      return nullptr;
    case kHoverMount:
      if (const HoverRecord* r = CheckHoverRecord(record.hoverDrive, extent, kReader))
        return std::make_unique<HoverController>(link, link, *r);
      return nullptr;
    case kLeggedMount:
      if (const LeggedRecord* r = CheckLeggedRecord(record.leggedDrive, extent, kReader))
        return std::make_unique<LeggedController>(link, link, *r);
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace game
