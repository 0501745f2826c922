// The networked objects of a vehicle: one DOVehicle and one seat DO per
// seat. Setters store what the datasets carry (quantised as sent) and mark
// the dataset; getters give the stored integers, which the seats scale back.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Vector.h"
#include "game/objects/NetObjects.h"

namespace game {

// Steps of the stored angles.
inline constexpr float kRotationStep = 0.024543693f;   // 2 pi / 256
inline constexpr float kPitchStep = 0.01840777f;       // 3 pi / 4 / 128
inline constexpr float kPitchScale = 54.324886f;
inline constexpr float kYawScale = 40.743664f;

class DOVehicle : public game::NetObject {
 public:
  static constexpr uint8_t kAlive = 2;
  static constexpr int8_t kNoTeam = -1;
  struct Occupant {
    Kit::DOHandle persona = 0;  // 0: the seat is free
    Kit::DOHandle seat = 0;
  };

  static const game::NetObjectClass& Class();
  DOVehicle() : NetObject(Class()) {}

  // ds_occupants
  const std::vector<Occupant>& GetOccupants() const { return occupants_; }
  void AddSeat(Kit::DOHandle seat);
  // The seat a persona sits in, or -1.
  int32_t SeatOf(Kit::DOHandle persona) const;
  // Moves persona into seat, or out of every seat for seat -1. Admitted only
  // for an existing free seat of a live vehicle whose team is none or the
  // requester's (leaving is always admitted); answers whether it changed.
  bool RMCChangeSeatOccupant(Kit::DOHandle persona, int32_t seat, int8_t requesterTeam);
  // The persona in seat (0: free), as the session's vehicle object says.
  void SetOccupant(int32_t seat, Kit::DOHandle persona);

  // ds_state
  float GetHealth() const { return health_; }
  void SetHealth(float health);
  Kit::DOHandle GetLastAttacker() const { return lastAttacker_; }
  void SetLastAttacker(Kit::DOHandle attacker);
  uint8_t GetState() const { return state_; }
  void SetState(uint8_t state);
  int8_t GetTeam() const { return team_; }
  void SetTeam(int8_t team);
  // ds_type
  uint32_t GetType() const { return type_; }
  void SetType(uint32_t type);

  game::DataSetMark dsOccupants;
  game::DataSetMark dsState;
  game::DataSetMark dsType;

 private:
  std::vector<Occupant> occupants_;
  float health_ = 0.0f;
  Kit::DOHandle lastAttacker_ = 0;
  uint8_t state_ = kAlive;
  int8_t team_ = kNoTeam;
  uint32_t type_ = 0;
};

class DOVehicleSeat : public game::NetObject {
 public:
  static const game::NetObjectClass& Class();
  DOVehicleSeat() : NetObject(Class()) {}

  uint8_t GetGunState() const { return gunState_; }
  void SetGunState(uint8_t state);

  game::DataSetMark dsGunState;
  game::DataSetMark dsType;

 protected:
  explicit DOVehicleSeat(const game::NetObjectClass& c) : NetObject(c) {}

 private:
  uint8_t gunState_ = 0;
};

// Position and rotation as sent: positions clamped to the 16-bit range and
// rounded; each angle unwrapped against the stored one and kept in 16-bit
// steps of 2 pi / 256.
struct SeatPlacement {
  int16_t pos[3] = {0, 0, 0};
  int16_t rot[3] = {0, 0, 0};
  void SetPosition(const vrk::Vector3& p);
  void SetRotation(const vrk::Vector3& angles);
  vrk::Vector3 Position() const;
  vrk::Vector3 Rotation() const;
};

// A turret's aim as sent: pitch a signed byte of 3 pi / 512 rad, yaw
// unwrapped in 16-bit steps of 2 pi / 256.
struct SeatAim {
  int8_t pitch = 0;
  int16_t yaw = 0;
  void SetPitch(float radians);
  void SetYaw(float radians);
  float Pitch() const { return pitch * kPitchStep; }
  float Yaw() const { return yaw * kRotationStep; }
};

class DOVehicleDriverSeat : public DOVehicleSeat {
 public:
  static const game::NetObjectClass& Class();
  DOVehicleDriverSeat() : DOVehicleSeat(Class()) {}
  void SetPosition(const vrk::Vector3& p);
  void SetRotation(const vrk::Vector3& angles);
  const SeatPlacement& GetPlacement() const { return placement_; }
  // The placement as another station sent it.
  void SetPlacement(const SeatPlacement& placement) { placement_ = placement; }

  game::DataSetMark dsPos;
  game::DataSetMark dsRot;

 protected:
  explicit DOVehicleDriverSeat(const game::NetObjectClass& c) : DOVehicleSeat(c) {}

 private:
  SeatPlacement placement_;
};

class DOTankDriverSeat : public DOVehicleDriverSeat {
 public:
  static const game::NetObjectClass& Class();
  DOTankDriverSeat() : DOVehicleDriverSeat(Class()) {}
  void SetTurretPitch(float radians);
  void SetTurretYaw(float radians);
  const SeatAim& GetAim() const { return aim_; }

  game::DataSetMark dsTurretPitch;
  game::DataSetMark dsTurretYaw;

 private:
  SeatAim aim_;
};

class DOVehicleTurretSeat : public DOVehicleSeat {
 public:
  static const game::NetObjectClass& Class();
  DOVehicleTurretSeat() : DOVehicleSeat(Class()) {}
  void SetTurretPitch(float radians);
  void SetTurretYaw(float radians);
  const SeatAim& GetAim() const { return aim_; }

  game::DataSetMark dsTurretPitch;
  game::DataSetMark dsTurretYaw;

 private:
  SeatAim aim_;
};

class DOWalkerSeat : public DOVehicleSeat {
 public:
  static const game::NetObjectClass& Class();
  DOWalkerSeat() : DOVehicleSeat(Class()) {}
  void SetPosition(const vrk::Vector3& p);
  void SetRotation(const vrk::Vector3& angles);
  void SetTurretPitch(float radians);
  void SetTurretYaw(float radians);
  void SetAnimState(uint8_t state);
  const SeatPlacement& GetPlacement() const { return placement_; }
  // The placement as another station sent it.
  void SetPlacement(const SeatPlacement& placement) { placement_ = placement; }
  const SeatAim& GetAim() const { return aim_; }
  uint8_t GetAnimState() const { return animState_; }

  game::DataSetMark dsAnimState;
  game::DataSetMark dsPos;
  game::DataSetMark dsRot;
  game::DataSetMark dsTurretPitch;
  game::DataSetMark dsTurretYaw;

 private:
  SeatPlacement placement_;
  SeatAim aim_;
  uint8_t animState_ = 0;
};

// The seat DO class a seat of the kind uses: index 0 is the driver seat
// when the kind has one.
const game::NetObjectClass& SeatDOClassOf(int32_t kind, int32_t seatIndex);
// A new seat DO of that class.
DOVehicleSeat* NewSeatDO(int32_t kind, int32_t seatIndex);

}  // namespace game
