// The USB headset: starting and stopping its library (the USB driver and
// headset IOP modules, then the library itself), opening a headset, and the
// two streaming devices over it: the microphone as a source of packets and
// the earpiece as a sink.
#pragma once
#include <cstdint>

#include "kit/Core/Time.h"
#include "kit/Extensions/Codec.h"
#include "kit/Extensions/StreamingDevice.h"

namespace Kit {

class PS2LogitechDevices {
 public:
  static constexpr int kAnyDevice = -1;
  // The bound on the search for a device with kAnyDevice.
  static constexpr int kMaxDevices = 16;

  // Loads "usbd" and "lgaud" with their argument texts and starts the
  // library; true once all three succeeded (also when already started).
  static bool Init(const char* usbdArguments, const char* lgaudArguments);
  // Stops the library and unloads its modules; true.
  static bool TearDown();
  static bool IsStarted();
  // The library's handle of an open device at index (kAnyDevice: the first
  // that opens), or -1.
  static int OpenDevice(int index, uint32_t channels, uint32_t rate, uint32_t bits);
  static bool CloseDevice(int device);
};

class PS2LogitechSink : public SinkDevice {
 public:
  static constexpr uint32_t kDefaultVolume = 60;
  // Playback starts once this much audio has been queued after an open.
  static constexpr int64_t kStartDelayMs = 50;

  PS2LogitechSink(const AudioStreamFormat& format, int deviceIndex);
  // The owner closes the device first.
  ~PS2LogitechSink() override = default;
  bool Open() override;
  bool Close() override;
  int Write(const void* data, uint32_t byteCount) override;
  void SetVolume(uint32_t volume) { m_volume = volume; }
  uint32_t GetVolume() const { return m_volume; }
  bool IsPlaybackStarted() const { return m_playbackStarted != 0; }

 private:
  int m_device = -1;
  int m_deviceIndex;
  Time m_openTime;
  uint8_t m_playbackStarted = 0;
  AudioStreamFormat m_format;
  uint32_t m_volume = kDefaultVolume;
};

class PS2LogitechSource : public SourceDevice {
 public:
  static constexpr uint32_t kDefaultVolume = 60;

  PS2LogitechSource(const AudioStreamFormat& format, int deviceIndex);
  ~PS2LogitechSource() override;
  bool Open() override;
  bool Close() override;
  int Read(void* buffer, uint32_t byteCount) override;

 private:
  int m_device = -1;
  int m_deviceIndex;
  uint32_t m_collected = 0;
  uint8_t* m_packet = nullptr;
  AudioStreamFormat m_format;
  uint32_t m_volume = kDefaultVolume;
};

}  // namespace Kit
