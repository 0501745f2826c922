// The capture points of "tat": which team holds each point, which points
// cannot be taken now, and whether each team's base is shielded. Its
// master is the session's host; a station whose player captures a point
// asks the master (one request at a time), which checks the rules again
// and lets the map's network work out the capture, then announces it.
// Included by the generated GameDDL.h right after its generated part;
// include "net/ddl/GameDDL.h" instead.
#pragma once

#include <cstdint>
#include <map>

class DOAssaultPoints : public Kit::_DO_DOAssaultPoints {
 public:
  using PointMap = std::map<uint16_t, AssaultPoint>;

  // m_networkState of ds_state.
  static constexpr uint8_t kNotSetUp = 0;
  static constexpr uint8_t kSetUp = 1;

  // What AttemptCapture answers: sent (0), or why not.
  static constexpr int kSent = 0;
  static constexpr int kBusy = 1;
  static constexpr int kNotAllowed = 3;

  // What the game lends the points while a session runs: on the master,
  // the map's network applies a capture to points and gives both teams'
  // shields (false: no network, or it refused); on every station, whether
  // its map runs and where the announcements go.
  struct Hooks {
    bool (*capture)(uint8_t shields[2], PointMap& points, uint16_t point, int8_t team) = nullptr;
    bool (*mapRunning)() = nullptr;
    void (*generatorVulnerable)(int32_t team) = nullptr;
    void (*nodeCaptured)(int32_t team) = nullptr;
  };
  static void SetHooks(const Hooks& hooks);

  DOAssaultPoints();

  // --- any station
  // 1 while the team's base is shielded; 0 outside "tat" (the shields are
  // not in force) and for a team other than 0 or 1.
  uint8_t GetShield(int32_t team) const;
  // The point's owner team, -1 for a point not known.
  int32_t GetPointOwner(uint16_t point) const;
  // 1 while the point cannot be captured; 1 for a point not known.
  uint8_t IsPointBlocked(uint16_t point) const;
  // The point is known, not the team's and not blocked.
  bool CanCapture(uint16_t point, int32_t team) const;
  // The local player's capture, sent to the master when the local team may
  // capture the point; busy while the previous request is on its way.
  int AttemptCapture(uint16_t point, Kit::DOHandle localPersona, int8_t localTeam);

  // --- the master
  // The round's end: both shielded, not set up, no points.
  void Reset();
  // A map in "tat" came up: its shields and points.
  void SetUp(const uint8_t shields[2], const PointMap& points);

  // On the master: a capture in the name of the calling station's own
  // persona, for that persona's team (0 or 1), of a point that team may
  // capture; refused and traced otherwise. One announcement follows: team
  // 0's generator opened, else team 1's, else the point captured.
  void RMCAttemptCapture(uint16_t point, Kit::DOHandle& persona, int8_t team) override;
  // Every station, from the master, while its map runs.
  void RMCAnnounceGeneratorVulnerable(int8_t value) override;
  void RMCAnnounceNodeCapture(int8_t value) override;

 private:
  void StateChanged();
  bool FromMaster(const char* call) const;

  Kit::RMCContext request_;
};
