#include "kit/PlayStation2/PS2LogitechDevices.h"

#include <cstring>

#include "console/usb/LgAud.h"
#include "kit/PlayStation2/IOPModule.h"

namespace Kit {
namespace {

bool s_started = false;

void* LibraryAlloc(uint32_t bytes) {
  return MemoryManager::Allocate(MemoryManager::GetDefaultMemoryManager(), bytes, __FILE__, __LINE__, kAllocBuffer);
}

void LibraryFree(void* block) { MemoryManager::Free(MemoryManager::GetDefaultMemoryManager(), block, kAllocBuffer); }

void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

int Open(int index, uint32_t channels, uint32_t rate, uint32_t bits) {
  uint8_t params[console::usb::kLgAudOpenParamSize] = {};
  params[0] = 3;
  params[2] = static_cast<uint8_t>(channels);
  params[3] = static_cast<uint8_t>(bits);
  PutU16(params + 4, rate);
  PutU16(params + 6, 100);
  params[8] = static_cast<uint8_t>(channels);
  params[9] = static_cast<uint8_t>(bits);
  PutU16(params + 10, rate);
  PutU16(params + 12, 500);
  int handle = -1;
  return console::usb::lgAudOpen(index, params, &handle) == console::usb::kLgAudOk ? handle : -1;
}

uint32_t PacketBytes(const AudioStreamFormat& format) { return format.GetRawPacketSize(); }

}  // namespace

bool PS2LogitechDevices::Init(const char* usbdArguments, const char* lgaudArguments) {
  if (s_started) return true;
  const auto length = [](const char* text) { return text == nullptr ? 0 : static_cast<int>(std::strlen(text) + 1); };
  if (!IOPModule::Load("usbd", length(usbdArguments), usbdArguments)) return false;
  if (!IOPModule::Load("lgaud", length(lgaudArguments), lgaudArguments)) return false;
  if (console::usb::lgAudInit(&LibraryAlloc, &LibraryFree) != console::usb::kLgAudOk) return false;
  s_started = true;
  return true;
}

bool PS2LogitechDevices::TearDown() {
  if (!s_started) return true;
  console::usb::lgAudShutdown();
  IOPModule::Unload("lgaud");
  IOPModule::Unload("usbd");
  s_started = false;
  return true;
}

bool PS2LogitechDevices::IsStarted() { return s_started; }

int PS2LogitechDevices::OpenDevice(int index, uint32_t channels, uint32_t rate, uint32_t bits) {
  if (index >= 0) return Open(index, channels, rate, bits);
  // A stopped library fails every enumeration with another code than "no
  // device": the search is bounded as well.
  for (int i = 0; i < kMaxDevices; ++i) {
    console::usb::LgAudDescription description;
    const int32_t found = console::usb::lgAudEnumerate(i, &description);
    if (found == console::usb::kLgAudNoDevice) break;
    if (found != console::usb::kLgAudOk) continue;
    const int device = Open(i, channels, rate, bits);
    if (device >= 0) return device;
  }
  return -1;
}

bool PS2LogitechDevices::CloseDevice(int device) { return console::usb::lgAudClose(device) == console::usb::kLgAudOk; }

// --- the earpiece

PS2LogitechSink::PS2LogitechSink(const AudioStreamFormat& format, int deviceIndex)
    : m_deviceIndex(deviceIndex), m_format(format) {}

bool PS2LogitechSink::Open() {
  const int device =
      PS2LogitechDevices::OpenDevice(m_deviceIndex, m_format.channels, m_format.samplingRate, m_format.bitsPerSample);
  if (device < 0) return false;
  m_device = device;
  console::usb::lgAudSetPlaybackVolume(m_device, 0, static_cast<uint8_t>(m_volume > 255 ? 255 : m_volume));
  m_openTime = Time::GetTime();
  m_playbackStarted = 0;
  m_open = 1;
  return true;
}

bool PS2LogitechSink::Close() {
  m_open = 0;
  if (m_device >= 0) PS2LogitechDevices::CloseDevice(m_device);
  m_device = -1;
  return true;
}

int PS2LogitechSink::Write(const void* data, uint32_t byteCount) {
  if (byteCount == 0) byteCount = PacketBytes(m_format);
  if (console::usb::lgAudWrite(m_device, console::usb::kLgAudNoWait, data, byteCount) != console::usb::kLgAudOk)
    return kFailed;
  if (m_playbackStarted == 0 && Time::GetTime().GetValue() - m_openTime.GetValue() > kStartDelayMs) {
    if (console::usb::lgAudStartPlayback(m_device) != console::usb::kLgAudOk) return kFailed;
    m_playbackStarted = 1;
  }
  return kWritten;
}

// --- the microphone

PS2LogitechSource::PS2LogitechSource(const AudioStreamFormat& format, int deviceIndex)
    : m_deviceIndex(deviceIndex), m_format(format) {
  m_packet = static_cast<uint8_t*>(MemoryManager::Allocate(MemoryManager::GetDefaultMemoryManager(),
                                                           PacketBytes(m_format), __FILE__, __LINE__, kAllocBuffer));
}

PS2LogitechSource::~PS2LogitechSource() {
  MemoryManager::Free(MemoryManager::GetDefaultMemoryManager(), m_packet, kAllocBuffer);
}

bool PS2LogitechSource::Open() {
  const int device =
      PS2LogitechDevices::OpenDevice(m_deviceIndex, m_format.channels, m_format.samplingRate, m_format.bitsPerSample);
  if (device < 0) return false;
  m_device = device;
  console::usb::lgAudSetRecordingVolume(m_device, 0, static_cast<uint8_t>(m_volume > 255 ? 255 : m_volume));
  m_collected = 0;
  if (console::usb::lgAudStartRecording(m_device) != console::usb::kLgAudOk) return false;
  m_open = 1;
  return true;
}

bool PS2LogitechSource::Close() {
  if (m_device >= 0) {
    console::usb::lgAudStopRecording(m_device);
    PS2LogitechDevices::CloseDevice(m_device);
  }
  m_device = -1;
  m_open = 0;
  return true;
}

int PS2LogitechSource::Read(void* buffer, uint32_t byteCount) {
  const uint32_t packet = PacketBytes(m_format);
  if (byteCount == 0) byteCount = packet;
  // One packet at most: the buffer holds one of the device's format.
  if (byteCount > packet || m_packet == nullptr) return kFailed;
  uint32_t got = byteCount - m_collected;
  if (console::usb::lgAudRead(m_device, console::usb::kLgAudNoWait, m_packet + m_collected, &got) !=
      console::usb::kLgAudOk)
    return kFailed;
  m_collected += got;
  if (m_collected < byteCount) return kNotEnoughData;
  std::memcpy(buffer, m_packet, byteCount);
  m_collected = 0;
  return kPacketRead;
}

}  // namespace Kit
