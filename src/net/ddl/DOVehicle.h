// A vehicle that every station shares; its seats are DOs of their own.
// Included by the generated GameDDL.h right after its generated part;
// include "net/ddl/GameDDL.h" instead.
#pragma once

#include <cstdint>

class DOVehicle : public Kit::_DO_DOVehicle {
 public:
  // m_state of ds_state.
  static constexpr uint8_t kNone = 0;
  static constexpr uint8_t kWaiting = 1;  // until m_stateTime, then in play
  static constexpr uint8_t kInPlay = 2;   // the only state that takes seats
  static constexpr uint8_t kWrecked = 3;  // until m_stateTime
  // A seat value with bit 7 set (or a negative one) names no seat.
  static constexpr uint8_t kNoSeat = 255;
  // The most damage one hit may claim.
  static constexpr float kMaxHit = 10000.0f;

  // What the game lends the vehicles while a session runs: how near the
  // vehicle a player's networked position must be to get in (none, or 0:
  // no check) and where the vehicle stands (none: its driver seat's
  // networked position); what a hit does on the master, what a seat's
  // missile launch (event 0) or horn (event 1) does on the other stations,
  // and what the local player's accepted seat change does.
  struct Hooks {
    float (*enterReach)() = nullptr;
    bool (*position)(const DOVehicle& vehicle, float out[3]) = nullptr;
    void (*hit)(DOVehicle& vehicle, float damage, Kit::DOHandle attacker) = nullptr;
    void (*seatEvent)(Kit::DOHandle vehicle, uint8_t seat, int event) = nullptr;
    void (*seated)(DOVehicle& vehicle, uint8_t seat) = nullptr;
  };
  static void SetHooks(const Hooks& hooks);
  static const Hooks& GetHooks();

  DOVehicle();

  // A vehicle outlives the station that made it: another station takes it over.
  bool ApproveFaultRecovery() override { return true; }
  bool ApproveEmigration(uint32_t) override { return true; }

  // --- any station
  uint8_t GetState() const { return ds_state.m_state; }
  int32_t GetSeatCount() const { return static_cast<int32_t>(ds_occupants.m_hOccupants.size()); }
  // The seat is one of the vehicle's, free, the vehicle in play, and the
  // crew none or of team (in "dm" an occupied vehicle takes nobody else).
  bool CanEnterSeat(uint8_t seat, int8_t team) const;
  // The seat player sits in, or -1 (a null handle sits nowhere).
  int32_t SeatOf(Kit::DOHandle player) const;
  bool IsOccupant(Kit::DOHandle player) const { return SeatOf(player) >= 0; }
  // The local player asks the master to move it from seat from to seat to
  // (kNoSeat: none). Nothing is sent when both are none or a request is
  // still on its way; a seat it cannot take becomes none. The answer, when
  // yes and to a seat, seats the local player (the seated hook). Answers
  // whether a request went out.
  bool RequestSeatChange(uint8_t from, uint8_t to, Kit::DOHandle localPlayer, int8_t localTeam);
  bool EnterSeat(uint8_t seat, Kit::DOHandle localPlayer, int8_t localTeam) {
    return RequestSeatChange(kNoSeat, seat, localPlayer, localTeam);
  }
  bool LeaveSeat(uint8_t seat, Kit::DOHandle localPlayer, int8_t localTeam) {
    return RequestSeatChange(seat, kNoSeat, localPlayer, localTeam);
  }
  // The local persona's hit on the vehicle, to its master (a finite,
  // positive amount; at most kMaxHit), unless the persona's team may not
  // damage the crew's.
  bool GetHit(float damage, Kit::DOHandle localPersona);

  // --- the master
  void SetHealth(float health);
  void SetLastAttacker(Kit::DOHandle attacker);
  void SetActive();
  void SetState1(int64_t until);
  void SetState3(int64_t until);
  // Empties the seats whose player no longer resolves.
  void PurgeInvalidOccupants();

  // On the master: moves a player from the source seat to the target seat
  // (-1 as source: getting in, -1 as target: getting out). Refused (false,
  // nothing changed) when the occupant is no player, is not in the source
  // seat, a seat index is outside the vehicle, the target seat is taken or
  // held by the other team (in "dm", by anybody), the vehicle is not in
  // play, the player is out of reach, or neither seat is given; on a
  // duplica; and, traced, when another station asks for a player it does
  // not master or for a team that is not that player's.
  bool RMCChangeSeatOccupant(int8_t source, int8_t target, Kit::DOHandle& occupant, uint8_t team) override;
  // On the master: a hit of a finite amount in (0, kMaxHit] in the name of
  // the calling station's persona reaches the game; anything else is
  // refused and traced.
  void RMCGetHit(float damage, Kit::DOHandle& attacker) override;

 private:
  void OnSeatChangeDone(uint8_t seat);
  void OccupantsChanged();
  Kit::RMCContext request_;
  bool answer_ = false;
};
