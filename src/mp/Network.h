// The network singleton of the multiplayer game: whether the game runs the
// online front end, and whether a network session is running.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "kit/Core/CallContext.h"
#include "mp/NetStatsCapture.h"

namespace Kit {
class JoinSessionOperation;
class SessionDescription;
}  // namespace Kit
struct MatchSettings;

// The local player as the session shows him: the profile's player name
// (empty: "Player" and the station's number) and clan tag.
struct NetProfile {
  const char* name = "";
  const char* clanTag = "";
};

class Network {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemNetwork;
  // The arena lent to the networking kit.
  static constexpr uint32_t kKitArenaBytes = 1331200;
  // The game's UDP port unless "netport" names another.
  static constexpr uint16_t kDefaultPort = 4659;
  // The longest LAN key text "netlankey" may give.
  static constexpr uint32_t kMaxLanKeyLength = 127;

  static void Create(bool frontEnd);
  static void Destroy();
  static Network* Get() { return s_instance; }
  // The kit's settings from the option store (Create does it, before the
  // kit starts): its port from "netport", its connection time-out from
  // "netconnecttimeout" (ms) and the LAN discovery key's text from
  // "netlankey". A value out of its range is reported as an error and the
  // kit keeps its own.
  static void ApplyKitOptions();

  void Update(float dt);
  void DrawOverlay();
  // The kit runs (again) in the front end's mode; Stop ends it when the
  // player leaves the front end.
  bool Start(int32_t mode);
  void Stop();
  void StartNetworking();
  void StopNetworking();

  // Hosts a match: the session's well-known objects from the settings, the
  // kit session named after them, the description's match attributes.
  // The local description, or null (nothing changed) when any step fails.
  Kit::SessionDescription* InitMultiplayerSession(const MatchSettings& settings, const NetProfile& profile);
  // Starts joining the found session; the caller polls the returned call
  // until it leaves CallInProgress, then calls FinishJoinSession.
  Kit::CallContext* JoinLANSession(const Kit::SessionDescription& description);
  bool FinishJoinSession(const NetProfile& profile);
  Kit::CallContext* GetJoinCall() { return &joinCall_; }
  // The common end of hosting and joining: the networked-object manager and
  // the local participant. Whether the match's session object is here.
  bool PostStartSession(const NetProfile& profile);

  // Leaving: the session's objects and stations are let go at once (the
  // others see this station leave), then the kit terminates.
  void PreTerminateSession();
  Kit::CallContext* StartTerminateSession();
  bool FinishTerminateSession();
  // All of it, waiting for the termination.
  bool TerminateSession();

  // The connection check: while a session runs, each trigger asks the
  // online back end whether it still answers (on the LAN there is nothing
  // to ask and the trigger is taken). It stops (with the reason as its
  // outcome) when the back end cannot be asked; only a restart or a new
  // session starts it again.
  enum HealthState : int32_t { kHealthWaiting = 1, kHealthStopped = 3 };
  enum HealthOutcome : int32_t {
    kHealthNoClient = 1,  // no account-management client to ask
  };
  // Starts (again) waiting for a trigger; outcome is the starter's code.
  void StartConnectionHealthCheck(int32_t outcome);
  // Asks for one check: only in a session and while waiting.
  void TriggerConnectionHealthCheck();
  // One step a frame (from Update).
  void UpdateConnectionHealthCheck();
  int32_t GetHealthState() const { return healthState_; }
  int32_t GetHealthOutcome() const { return healthOutcome_; }

  // The session master's say on a join: admitted while the stations not
  // leaving are fewer than the match's player limit.
  static void ApproveJoinRequest(Kit::JoinSessionOperation* operation);

  bool HasFrontEnd() const { return frontEnd_ != 0; }
  bool InSession() const { return session_ != 0; }
  bool IsHosting() const { return hosting_; }
  bool IsNetworkingStarted() const { return networkingStarted_; }

  // Whether the front end plays online or on the LAN (set as it starts).
  enum Mode : int32_t { kModeOnline = 0, kModeLAN = 1 };
  Mode GetMode() const { return mode_; }
  void SetMode(Mode mode) { mode_ = mode; }

  // The statistics capture the session master asked for: runs until the
  // session clock passes endTime; Update finishes it and sends its record
  // to the master.
  void StartStatsCapture(int32_t capture, const Kit::Time& endTime);
  // On the master: a station's report to its capture file.
  static bool WriteStatsCapture(int32_t station, int32_t capture, const NetStatsCapture::Record& record);

 private:
  explicit Network(bool frontEnd) : frontEnd_(frontEnd ? 1 : 0) {}
  // Brings the networking kit up; the game runs without it when it fails.
  static void StartKit();
  void ReturnStatsCapture();

  static Network* s_instance;
  uint8_t frontEnd_;  // first byte: the front-end flag
  uint8_t session_ = 0;
  bool hosting_ = false;
  bool networkingStarted_ = false;
  bool kitRunning_ = false;
  Mode mode_ = kModeOnline;
  NetProfile profile_;
  float participantWait_ = 0.0f;
  Kit::CallContext joinCall_;
  Kit::CallContext terminateCall_;
  NetStatsCapture statsCapture_;
  int32_t statsCaptureNumber_ = 0;
  int32_t healthState_ = 0;
  int32_t healthOutcome_ = 0;
  bool healthTrigger_ = false;
};
