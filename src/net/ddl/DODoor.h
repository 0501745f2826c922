// A map door that every station shares. Included by the generated GameDDL.h
// right after its generated part; include "net/ddl/GameDDL.h" instead.
#pragma once

class DODoor : public Kit::_DO_DODoor {
 public:
  // How long a door stays open.
  static constexpr float kDefaultAutoCloseSeconds = 10.0f;

  DODoor();

  // A door outlives the station that made it: another station takes it over.
  bool ApproveFaultRecovery() override { return true; }
  bool ApproveEmigration(uint32_t) override { return true; }

  // The door's own team always passes; anyone while it is open.
  bool IsOpenFor(int8_t team) const;
  // Any station, as its player reaches the door: asks the master to open it
  // for the local team. Nothing is sent when the door already lets the
  // team through or this door's previous request is still on its way.
  bool RequestOpen(int8_t localTeam);
  // On the master: opens the door for a requester of another team until
  // the session time plus the auto-close time; a shut door's own team, an
  // open door and a call that reached a duplica change nothing.
  void RMCOpen(int8_t team) override;
  // On the master, every frame: an open door whose close time has passed
  // shuts.
  void Tick();

 private:
  // One request to the master at a time.
  Kit::RMCContext request_;
};
