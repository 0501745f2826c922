#include "game/vehicles/VehicleDOs.h"

#include <cmath>

#include "game/vehicles/VehicleRecords.h"

namespace game {

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr game::DataSetMark::Mode kSend = game::DataSetMark::kSendChanges;

// Class ids of the vehicle DOs.
const game::NetObjectClass g_vehicleClass(40, "DOVehicle", nullptr);
const game::NetObjectClass g_seatClass(41, "DOVehicleSeat", nullptr);
const game::NetObjectClass g_driverSeatClass(42, "DOVehicleDriverSeat", &g_seatClass);
const game::NetObjectClass g_tankSeatClass(43, "DOTankDriverSeat", &g_driverSeatClass);
const game::NetObjectClass g_turretSeatClass(44, "DOVehicleTurretSeat", &g_seatClass);
const game::NetObjectClass g_walkerSeatClass(45, "DOWalkerSeat", &g_seatClass);

// value rounded to an integer within [low, high]; NaN gives 0.
int32_t RoundClamped(float value, float low, float high) {
  if (!(value == value)) return 0;
  if (value < low) value = low;
  if (value > high) value = high;
  return static_cast<int32_t>(std::lround(value));
}

int16_t ToI16(float value) { return static_cast<int16_t>(RoundClamped(value, -32768.0f, 32767.0f)); }

// The angle moved by whole turns to lie nearest the stored one, in steps.
int16_t UnwrappedSteps(float radians, int16_t stored, float stepsPerRadian) {
  if (!std::isfinite(radians)) return stored;
  const float storedAngle = static_cast<float>(stored) / stepsPerRadian;
  const float turns = std::round((storedAngle - radians) / kTwoPi);
  return ToI16((radians + turns * kTwoPi) * stepsPerRadian);
}

}  // namespace

const game::NetObjectClass& DOVehicle::Class() { return g_vehicleClass; }
const game::NetObjectClass& DOVehicleSeat::Class() { return g_seatClass; }
const game::NetObjectClass& DOVehicleDriverSeat::Class() { return g_driverSeatClass; }
const game::NetObjectClass& DOTankDriverSeat::Class() { return g_tankSeatClass; }
const game::NetObjectClass& DOVehicleTurretSeat::Class() { return g_turretSeatClass; }
const game::NetObjectClass& DOWalkerSeat::Class() { return g_walkerSeatClass; }

void DOVehicle::AddSeat(Kit::DOHandle seat) {
  occupants_.push_back(Occupant{0, seat});
  dsOccupants.SetMode(kSend);
}

int32_t DOVehicle::SeatOf(Kit::DOHandle persona) const {
  if (persona == 0) return -1;
  for (size_t i = 0; i < occupants_.size(); ++i) {
    if (occupants_[i].persona == persona) return static_cast<int32_t>(i);
  }
  return -1;
}

bool DOVehicle::RMCChangeSeatOccupant(Kit::DOHandle persona, int32_t seat, int8_t requesterTeam) {
  if (persona == 0) return false;
  const int32_t current = SeatOf(persona);
  if (seat < 0) {
    if (current < 0) return false;
    occupants_[current].persona = 0;
    dsOccupants.SetMode(kSend);
    return true;
  }
  if (seat >= static_cast<int32_t>(occupants_.size()) || occupants_[seat].persona != 0) return false;
  if (state_ != kAlive || (team_ != kNoTeam && team_ != requesterTeam)) return false;
  if (current >= 0) occupants_[current].persona = 0;
  occupants_[seat].persona = persona;
  dsOccupants.SetMode(kSend);
  return true;
}

void DOVehicle::SetOccupant(int32_t seat, Kit::DOHandle persona) {
  if (seat < 0 || seat >= static_cast<int32_t>(occupants_.size()) || occupants_[seat].persona == persona) return;
  occupants_[seat].persona = persona;
  dsOccupants.SetMode(kSend);
}

void DOVehicle::SetHealth(float health) {
  health_ = health;
  dsState.SetMode(kSend);
}

void DOVehicle::SetLastAttacker(Kit::DOHandle attacker) {
  lastAttacker_ = attacker;
  dsState.SetMode(kSend);
}

void DOVehicle::SetState(uint8_t state) {
  state_ = state;
  dsState.SetMode(kSend);
}

void DOVehicle::SetTeam(int8_t team) {
  team_ = team;
  dsState.SetMode(kSend);
}

void DOVehicle::SetType(uint32_t type) {
  type_ = type;
  dsType.SetMode(kSend);
}

void DOVehicleSeat::SetGunState(uint8_t state) {
  gunState_ = state;
  dsGunState.SetMode(kSend);
}

void SeatPlacement::SetPosition(const vrk::Vector3& p) {
  pos[0] = ToI16(p.x);
  pos[1] = ToI16(p.y);
  pos[2] = ToI16(p.z);
}

void SeatPlacement::SetRotation(const vrk::Vector3& a) {
  const float perRadian = 1.0f / kRotationStep;
  rot[0] = UnwrappedSteps(a.x, rot[0], perRadian);
  rot[1] = UnwrappedSteps(a.y, rot[1], perRadian);
  rot[2] = UnwrappedSteps(a.z, rot[2], perRadian);
}

vrk::Vector3 SeatPlacement::Position() const { return vrk::Vector3(pos[0], pos[1], pos[2]); }

vrk::Vector3 SeatPlacement::Rotation() const {
  return vrk::Vector3(rot[0] * kRotationStep, rot[1] * kRotationStep, rot[2] * kRotationStep);
}

void SeatAim::SetPitch(float radians) {
  pitch = static_cast<int8_t>(RoundClamped(radians * kPitchScale, -128.0f, 127.0f));
}

void SeatAim::SetYaw(float radians) { yaw = UnwrappedSteps(radians, yaw, kYawScale); }

void DOVehicleDriverSeat::SetPosition(const vrk::Vector3& p) {
  placement_.SetPosition(p);
  dsPos.SetMode(kSend);
}

void DOVehicleDriverSeat::SetRotation(const vrk::Vector3& angles) {
  placement_.SetRotation(angles);
  dsRot.SetMode(kSend);
}

void DOTankDriverSeat::SetTurretPitch(float radians) {
  aim_.SetPitch(radians);
  dsTurretPitch.SetMode(kSend);
}

void DOTankDriverSeat::SetTurretYaw(float radians) {
  aim_.SetYaw(radians);
  dsTurretYaw.SetMode(kSend);
}

void DOVehicleTurretSeat::SetTurretPitch(float radians) {
  aim_.SetPitch(radians);
  dsTurretPitch.SetMode(kSend);
}

void DOVehicleTurretSeat::SetTurretYaw(float radians) {
  aim_.SetYaw(radians);
  dsTurretYaw.SetMode(kSend);
}

void DOWalkerSeat::SetPosition(const vrk::Vector3& p) {
  placement_.SetPosition(p);
  dsPos.SetMode(kSend);
}

void DOWalkerSeat::SetRotation(const vrk::Vector3& angles) {
  placement_.SetRotation(angles);
  dsRot.SetMode(kSend);
}

void DOWalkerSeat::SetTurretPitch(float radians) {
  aim_.SetPitch(radians);
  dsTurretPitch.SetMode(kSend);
}

void DOWalkerSeat::SetTurretYaw(float radians) {
  aim_.SetYaw(radians);
  dsTurretYaw.SetMode(kSend);
}

void DOWalkerSeat::SetAnimState(uint8_t state) {
  animState_ = state;
  dsAnimState.SetMode(kSend);
}

const game::NetObjectClass& SeatDOClassOf(int32_t kind, int32_t seatIndex) {
  if (seatIndex == 0 && KindHasDriverSeat(kind)) {
    if (kind == kTank) return g_tankSeatClass;
    if (kind == kWalker) return g_walkerSeatClass;
    return g_driverSeatClass;
  }
  return g_turretSeatClass;
}

DOVehicleSeat* NewSeatDO(int32_t kind, int32_t seatIndex) {
  const game::NetObjectClass& c = SeatDOClassOf(kind, seatIndex);
  if (&c == &g_tankSeatClass) return new DOTankDriverSeat;
  if (&c == &g_walkerSeatClass) return new DOWalkerSeat;
  if (&c == &g_driverSeatClass) return new DOVehicleDriverSeat;
  return new DOVehicleTurretSeat;
}

}  // namespace game
