// The network singleton of the multiplayer game: whether the game runs the
// online front end, and whether a network session is running.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "mp/NetStatsCapture.h"

class Network {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemNetwork;
  // The arena lent to the networking kit.
  static constexpr uint32_t kKitArenaBytes = 1331200;

  static void Create(bool frontEnd);
  static void Destroy();
  static Network* Get() { return s_instance; }

  void Update(float dt);
  void DrawOverlay();
  // The hosted or joined kit session is up: the session runs from here on
  // and the networked-object manager starts.
  void PostStartSession();

  bool HasFrontEnd() const { return frontEnd_ != 0; }
  bool InSession() const { return session_ != 0; }

  // Whether the front end plays online or on the LAN (set as it starts).
  enum Mode : int32_t { kModeOnline = 0, kModeLAN = 1 };
  Mode GetMode() const { return mode_; }
  void SetMode(Mode mode) { mode_ = mode; }

  // The statistics capture the session master asked for: runs until the
  // session clock passes endTime; Update finishes it.
  void StartStatsCapture(int32_t capture, const Kit::Time& endTime);
  // True once a capture has finished and its report not yet been taken.
  bool TakeStatsReport(int32_t& capture, NetStatsCapture::Record& record);
  // On the master: a station's report to its capture file.
  static bool WriteStatsCapture(int32_t station, int32_t capture, const NetStatsCapture::Record& record);

 private:
  explicit Network(bool frontEnd) : frontEnd_(frontEnd ? 1 : 0) {}
  // Brings the networking kit up; the game runs without it when it fails.
  static void StartKit();

  static Network* s_instance;
  uint8_t frontEnd_;  // first byte: the front-end flag
  uint8_t session_ = 0;
  Mode mode_ = kModeOnline;
  NetStatsCapture statsCapture_;
  int32_t statsCaptureNumber_ = 0;
  bool statsReportReady_ = false;
};
