// The match every station shares. Included by the generated GameDDL.h right
// after its generated part; include "net/ddl/GameDDL.h" instead.
#pragma once

#include <array>
#include <cstdint>

class DOSession : public Kit::_DO_DOSession {
 public:
  // What the network singleton does with the statistics captures (installed
  // while it exists; without them the calls are dropped).
  struct StatsCaptureHooks {
    void (*start)(int32_t capture, int64_t endTime) = nullptr;
    // A station's report: the record words as they arrived.
    void (*report)(int32_t station, int32_t capture, const uint32_t (&record)[23]) = nullptr;
  };
  static void SetStatsCaptureHooks(const StatsCaptureHooks& hooks);

  // Every station starts the capture the master asks for, until endTime of
  // the session clock.
  void RMCInitiateStatsCapture(int32_t capture, int64_t endTime) override;
  // On the master: a station's report, written to that station's capture
  // file. Refused on a duplica, and for a station that is not in the
  // session.
  void RMCReturnStatsCapture(int32_t station, int32_t capture, const std::array<int32_t, 23>& stats) override;
};
