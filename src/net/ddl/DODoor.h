// A map door that every station shares. Included by the generated GameDDL.h
// right after its generated part; include "net/ddl/GameDDL.h" instead.
#pragma once

class DODoor : public Kit::_DO_DODoor {
 public:
  // How long a door stays open when its game object names no time.
  static constexpr float kDefaultAutoCloseSeconds = 10.0f;

  // A door outlives the station that made it: another station takes it over.
  bool ApproveFaultRecovery() override { return true; }
  bool ApproveEmigration(uint32_t) override { return true; }

  // On the master: opens the door for a requester of another clan until
  // the session time plus the auto-close time; a shut door's own clan, an
  // open door and a call that reached a duplica change nothing.
  void RMCOpen(int8_t clan) override;
};
