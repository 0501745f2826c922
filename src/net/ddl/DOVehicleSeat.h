// The common base of a vehicle's seats. Included by the generated GameDDL.h
// right after its generated part; include "net/ddl/GameDDL.h" instead.
#pragma once

#include <cstdint>

#include "foundation/Vector.h"

class DOVehicleSeat : public Kit::_DO_DOVehicleSeat {
 public:
  static constexpr int kEventMissileLaunch = 0;
  static constexpr int kEventHorn = 1;

  // Seats, like their vehicle, outlive the station that made them.
  bool ApproveFaultRecovery() override { return true; }
  bool ApproveEmigration(uint32_t) override { return true; }

  Kit::DOHandle GetVehicle() const { return ds_type.m_hVehicle; }
  uint8_t GetSeatIndex() const { return ds_type.m_nSeat; }

  // --- the seat's master (the station of the player in it)
  void SetGunState(uint8_t state);
  // Cosmetic events shown on the other stations.
  bool MissileLaunch();
  bool SoundHorn();
  // A driver or walker seat carries the vehicle's place: position (world
  // units) and rotation (three angles; a walker keeps the third, its yaw);
  // false for a seat of another class. Updates without comparing.
  bool SetPositionRotation(const vrk::Vector3& position, const vrk::Vector3& rotation);
  // A seat with a turret: pitch is aim's second component, yaw its third.
  bool SetTurretAim(const vrk::Vector3& aim);
  // A walker seat's animation state.
  bool SetAnimState(uint8_t state);
  // The networked position of a driver or walker seat; false for others.
  bool GetPosition(float out[3]) const;

  // On the other stations, from the seat's master: the vehicle's game
  // object plays the event for seat m_nSeat. Refused (traced) on the master
  // and from any station but the seat's master.
  void RMCMissileLaunch() override;
  void RMCSoundHorn() override;

 private:
  void SeatEvent(const char* call, int event);
};
