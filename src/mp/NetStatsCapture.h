// One station's network statistics over a stretch of session time: what
// servicing the kit cost per frame and the RUDP traffic sent and received.
// The session master asks for a capture; each station reports its record,
// and the master writes one capture file per reporting station into the
// host folder's netstats directory.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/MemCategory.h"
#include "kit/Core/Time.h"

class NetStatsCapture {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemNetwork;
  static constexpr int kRecordWords = 23;
  // Record words: 0 frames; 1-4 CPU microseconds per frame (total, min,
  // max, average); 5-8 bytes sent; 9-12 packets sent; 13-16 bytes
  // received; 17-20 packets received (each total, min, max, average);
  // 21, 22 tracked heap bytes and allocations (no heap is tracked: 0).
  using Record = uint32_t[kRecordWords];
  // Where the master writes the files; the name is "cap%02d.ncp" with the
  // reporting station's ID.
  static constexpr const char* kDirectory = "host0:/proj/vx2/netstats/";

  struct Samples {
    uint32_t count = 0, total = 0, minimum = 0, maximum = 0;
    void Add(uint32_t sample);
  };

  // Runs until the session clock passes endTime: resets the RUDP
  // statistics and the samples, clears the record.
  void Start(const Kit::Time& endTime);
  // Once a frame: samples the kit's servicing time; true in the frame the
  // capture finishes (the record is then complete).
  bool Update();
  bool IsRunning() const { return endTime_ != Kit::Time(0); }
  const Record& GetRecord() const { return record_; }

  // Writes a station's report to its capture file (replacing one there);
  // false when the file cannot be written (the report is lost).
  static bool Finish(int32_t station, int32_t capture, const Record& record);
  // kDirectory + "cap%02d.ncp" of the station.
  static std::string FileName(int32_t station);
  // The file's text (lines ended by CR LF).
  static std::string FormatFile(int32_t station, int32_t capture, const Record& record);

 private:
  Kit::Time endTime_{0};
  Record record_ = {};
  Samples cpu_;
  uint32_t lastNetTime_ = 0;
};
