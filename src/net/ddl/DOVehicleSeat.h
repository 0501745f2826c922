// The common base of a vehicle's seats. Included by the generated GameDDL.h
// right after its generated part; include "net/ddl/GameDDL.h" instead.
#pragma once

class DOVehicleSeat : public Kit::_DO_DOVehicleSeat {
 public:
  // Seats, like their vehicle, outlive the station that made them.
  bool ApproveFaultRecovery() override { return true; }
  bool ApproveEmigration(uint32_t) override { return true; }
};
