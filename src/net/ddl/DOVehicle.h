// A vehicle that every station shares; its seats are DOs of their own.
// Included by the generated GameDDL.h right after its generated part;
// include "net/ddl/GameDDL.h" instead.
#pragma once

class DOVehicle : public Kit::_DO_DOVehicle {
 public:
  // A vehicle outlives the station that made it: another station takes it over.
  bool ApproveFaultRecovery() override { return true; }
  bool ApproveEmigration(uint32_t) override { return true; }

  // On the master: moves a player from the source seat to the target seat
  // (-1 as source: getting in, -1 as target: getting out). Refused (false,
  // nothing changed) when the occupant is no player, is not in the source
  // seat, a seat index is outside the vehicle, the target seat is taken or
  // held by the other team, or neither seat is given; on a duplica; and,
  // traced, when another station asks for a player it does not master.
  bool RMCChangeSeatOccupant(int8_t source, int8_t target, Kit::DOHandle& occupant, uint8_t team) override;
};
