// The LAN steps of the front end's session flow: hosting a match with the
// kept match settings, finding a named session on the LAN and joining it,
// reporting the session's players as they change, the scores each round
// ended with (and of the voice chat the selected channel's members and who
// is heard talking), and leaving. In online
// mode (lan=0) hosting and finding go through the online back end, and
// are refused, said why, while it is not available. Until the front end's
// screens choose them, the options choose:
//   lanhost=1         host at once with the settings under "net/create/"
//   joinsession=NAME  join the LAN session named NAME
//   lanleave=SECONDS  leave the session after that long in it
//   lannextmap=SECONDS  (host) end each round once it has run that long on
//                     its map; the next round plays the next map of the cycle
//   lanmute=NAME      mute the participant NAME's voice (as its player list would)
//   lanrespawn=SECONDS  continue from the death/pause screen after that
//                     long on it (without it the player continues)
//   lancapture=SECONDS  capture this station's network statistics for that
//                     long once in the match; the session master writes
//                     the report to its capture file
//   lancaptureround=N  the capture waits for round N (counted from 0) to run
#pragma once
#include <cstdint>

class LanMatchFlow {
 public:
  enum State : int32_t {
    kIdle = 0,
    kSearching = 1,
    kJoining = 2,
    kInSession = 3,
    kLeaving = 4,
    kLeft = 5,
    kFailed = 6,
  };

  // The front end starts (on the LAN or online): the options' request
  // begins.
  static void Start();
  static void Update(float dt);
  // The program ends: a session still running is left, waiting for it.
  static void Shutdown();
  static State GetState();
  // The match runs: hosted, or joined and its session object here.
  static bool IsMatchReady();
};
