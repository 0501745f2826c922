// The USB headset library on the EE: a headset is found by index, opened
// for 16-bit audio at a rate, and then read from (the microphone) and
// written to (the earpiece) in bytes. The library needs its two IOP modules
// resident ("USB_driver" and "lgAud") before lgAudInit answers kLgAudOk;
// the headset itself is the host back end installed (none: nothing plugged
// in, so the enumeration finds no device).
#pragma once
#include <cstdint>

#include "console/host/Headset.h"

namespace console::usb {

inline constexpr int32_t kLgAudOk = 0;
inline constexpr int32_t kLgAudNotReady = static_cast<int32_t>(0x80000001u);  // not initialised
inline constexpr int32_t kLgAudNoDevice = static_cast<int32_t>(0x80000002u);  // no device at that index
inline constexpr int32_t kLgAudBadArgument = static_cast<int32_t>(0x80000003u);
inline constexpr int32_t kLgAudDeviceError = static_cast<int32_t>(0x80000004u);

// The size of the open parameters: byte 0 the mode, bytes 2 and 3 the
// recording's channels and bits, u16 at 4 its rate, u16 at 6 its buffer
// (ms); bytes 8 and 9, u16 at 10 and u16 at 12 the same for playback.
inline constexpr uint32_t kLgAudOpenParamSize = 14;
// The transfer mode of lgAudRead and lgAudWrite that does not wait.
inline constexpr int kLgAudNoWait = 1;

struct LgAudDescription {
  char name[32];
  uint16_t vendor;
  uint16_t product;
};

using LgAudAlloc = void* (*)(uint32_t bytes);
using LgAudFree = void (*)(void* block);

// The headset plugged in (null: none). Set before the program starts.
void SetHeadsetBackend(host::Headset* headset);

int32_t lgAudInit(LgAudAlloc alloc, LgAudFree release);
int32_t lgAudShutdown();
int32_t lgAudEnumerate(int index, LgAudDescription* description);
int32_t lgAudOpen(int index, const uint8_t* params, int* handle);
int32_t lgAudClose(int handle);
// Volumes from 0 to 100; playback is scaled by it.
int32_t lgAudSetPlaybackVolume(int handle, uint8_t channel, uint8_t volume);
int32_t lgAudSetRecordingVolume(int handle, uint8_t channel, uint8_t volume);
int32_t lgAudStartRecording(int handle);
int32_t lgAudStopRecording(int handle);
int32_t lgAudStartPlayback(int handle);
// In: *bytes wanted; out: bytes delivered (whole samples, maybe fewer).
int32_t lgAudRead(int handle, int mode, void* destination, uint32_t* bytes);
int32_t lgAudWrite(int handle, int mode, const void* source, uint32_t bytes);

}  // namespace console::usb
