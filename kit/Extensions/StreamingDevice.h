// Streaming devices: where packets of audio come from (a source, such as a
// microphone) and where they go (a sink, such as an earpiece or a talk
// stream). A byte count of 0 stands for one packet of the device's format.
#pragma once
#include <cstdint>

#include "kit/Core/MemoryManager.h"

namespace Kit {

class StreamingDevice : public RootObject {
 public:
  StreamingDevice() = default;
  StreamingDevice(const StreamingDevice&) = delete;
  StreamingDevice& operator=(const StreamingDevice&) = delete;
  virtual ~StreamingDevice() = default;
  virtual bool Open() = 0;
  virtual bool Close() = 0;
  virtual bool IsOpen() const { return m_open != 0; }

 protected:
  uint8_t m_open = 0;
};

class SinkDevice : public StreamingDevice {
 public:
  static constexpr int kWritten = 0;
  static constexpr int kFailed = 1;  // the device should be closed
  virtual int Write(const void* data, uint32_t byteCount) = 0;
};

class SourceDevice : public StreamingDevice {
 public:
  static constexpr int kPacketRead = 0;
  static constexpr int kFailed = 1;
  static constexpr int kNotEnoughData = 2;
  virtual int Read(void* buffer, uint32_t byteCount) = 0;
};

}  // namespace Kit
