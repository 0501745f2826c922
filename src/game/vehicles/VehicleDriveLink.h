// What a driver seat's drive controller sees of its vehicle: the vehicle
// creature's transform, wheel nodes, sounds, animations and damage
// (DriveVehicle), and the world's line tests (DriveWorld); and the
// controller a class record asks for by the vehicle's kind.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "game/vehicles/VehicleHull.h"
#include "game/vehicles/VehicleRecords.h"
#include "game/vehicles/drive/DriveController.h"

namespace vrk {
class Creature;
struct CreatureMessage;
struct NodeVelocityQuery;
}

namespace game {

class VehicleDriveLink : public vrk::drive::DriveVehicle, public vrk::drive::DriveWorld {
 public:
  // The model marker ids of the four wheel nodes.
  static constexpr int32_t kFirstWheelMarker = 1;
  static constexpr int32_t kLastWheelMarker = 4;

  // body: the controller record's body, whose box gives the wheel places of
  // a vehicle whose model has no wheel nodes (null: none).
  VehicleDriveLink(vrk::Creature* vehicle, const vrk::drive::BodyRecord* body);

  vrk::Matrix GetTransform() const override;
  void SetTransform(const vrk::Matrix& transform) override;
  std::vector<vrk::Vector3> WheelNodes() const override;
  void SetSkid(bool playing, float volume) override;
  void PlaySound(const char* name) override;
  void PlayAnimation(const char* name) override;
  void AdvanceAnimation(float dt) override;
  void SetTrackOffsets(float left, float right) override;
  void DamageSelf(int type, float amount) override;
  bool IsTank(uint32_t creature) override;
  void DamageCreature(uint32_t creature, int type, float amount, const vrk::Vector3& point) override;
  void PushCreature(uint32_t creature, const vrk::Vector3& impulse, const vrk::Vector3& point) override;

  bool LineTest(const vrk::Vector3& from, const vrk::Vector3& to, uint32_t mask, vrk::drive::DriveHit& hit) override;
  bool GroundTest(const vrk::Vector3& from, const vrk::Vector3& to, uint32_t mask, vrk::drive::DriveHit& hit) override;

  // While the body runs here, the collision step sweeps the vehicle's hull
  // (VehicleHull) along the body's moves (the creature answers the node
  // velocity query) instead of the vehicle jumping to each new place.
  void SetSweptByCollision(bool on);
  // The vehicle and its collision put at the transform at once (no sweep).
  void PlaceAt(const vrk::Matrix& transform);
  // The query's answer: the velocities that take the collision from where
  // the step left it to the vehicle's pose now.
  bool AnswerCollisionMotion(vrk::NodeVelocityQuery* query) const;
  // What a 0x30005 contact report lists, as the drive body takes it: the
  // point, the normal out of what was met and the creature met (0 for the
  // world). None for a bare matrix.
  static std::vector<vrk::drive::DriveContact> ContactsOfReport(const vrk::CreatureMessage& message);

  bool Skidding() const { return skidding_; }
  float SkidVolume() const { return skidVolume_; }

 private:
  vrk::Creature* vehicle_;
  const vrk::drive::BodyRecord* body_;
  bool skidding_ = false;
  bool swept_ = false;
  VehicleHull hull_;
  float skidVolume_ = 0.0f;
};

// The class record's controller for its kind (1 car, 3 tank, 200 hover,
// 201 legged), checked against the record's extent; null (reported) for
// another kind or a record the checks refuse. It runs the body here; the
// seat swaps it for its remote counterpart when another station drives.
std::unique_ptr<vrk::drive::DriveController> MakeDriveController(const VehicleClassRecord& record,
                                                                 const vrk::RecordExtent& extent,
                                                                 VehicleDriveLink& link);
// The body record of the kind's controller record, or null.
const vrk::drive::BodyRecord* DriveBodyOf(const VehicleClassRecord& record);

}  // namespace game
