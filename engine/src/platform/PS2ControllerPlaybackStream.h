// Controller playback: recorded controller frames replayed from a file in
// place of the live pad (option "playbackfile"). The file is consecutive
// 84-byte records, one per frame, little-endian:
//   0   4 floats   axes 0 ... 3
//   16  16 floats  pressures of buttons 0 ... 15
//   80  uint32     button mask (bit i: button i down)
// A tail shorter than a record is never read. The file is outside data:
// values that are not numbers read as 0, axes are held to -1 ... 1 and
// pressures to 0 ... 1, mask bits above 15 are ignored (each reported once).
#pragma once
#include <cstdint>

#include "foundation/String.h"
#include "platform/ControllerDevice.h"

class FileStream;

struct ControllerPlaybackRecord {
  static constexpr int32_t kSize = 84;
  float axes[ControllerDevice::kNumAxes] = {};
  float pressures[ControllerDevice::kNumButtons] = {};
  uint32_t mask = 0;

  // Decodes 84 bytes; false when a value had to be corrected.
  bool Decode(const uint8_t* bytes);
};

// Reads the file's records through a 16 KB ring.
class ControllerPlaybackReader : public InputHeapObject {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemVrkInput;
  static constexpr int32_t kRingSize = 0x4000;
  static constexpr int32_t kRingAlignment = 2048;

  // Opens the file on the current volume and waits until the open is decided;
  // a file that does not open leaves the reader without a stream.
  explicit ControllerPlaybackReader(const char* fileName);
  ~ControllerPlaybackReader();

  // Allocates the ring and starts the stream; false when there is no stream
  // or it cannot start.
  bool Start();
  bool IsStarted() const { return ring_ != nullptr; }
  bool HasStream() const { return stream_ != nullptr; }
  // Copies the next record's 84 bytes; waits for them while the stream
  // delivers, false when it ended or failed first.
  bool ReadRecord(uint8_t* out);
  int32_t GetRemaining() const { return remaining_; }

 private:
  FileStream* stream_ = nullptr;
  uint8_t* ring_ = nullptr;
  int32_t remaining_ = 0;
  int32_t position_ = 0;
};

class PS2ControllerPlaybackStream : public ControllerDevice, public InputHeapObject {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemVrkInput;

  explicit PS2ControllerPlaybackStream(const char* fileName);
  ~PS2ControllerPlaybackStream() override;

  // Starts reading; false when the file did not open.
  bool Start();
  // The next record becomes current (the current one previous). True when
  // the playback has ended: no file, not started, or less than a record left
  // (the current record then stays as it was).
  bool Advance();

  bool IsConnected() override { return true; }
  bool IsAnyButtonDown() override { return current_.mask != 0; }
  bool IsAnyInput() override;
  bool IsButtonDown(int button) override;
  bool IsButtonChanged(int button) override;
  float GetAxis(int axis) override { return IsAxis(axis) ? current_.axes[axis] : 0.0f; }
  float GetPressure(int button) override { return IsButton(button) ? current_.pressures[button] : 0.0f; }

  const ControllerPlaybackRecord& GetCurrent() const { return current_; }
  int32_t GetRecordsRead() const { return recordsRead_; }

 private:
  vrk::String name_;
  ControllerPlaybackReader* reader_;
  ControllerPlaybackRecord previous_;
  ControllerPlaybackRecord current_;
  int32_t recordsRead_ = 0;
  bool reportedBadValues_ = false;
};
