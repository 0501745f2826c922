#include "console/usb/LgAud.h"

#include <cstring>
#include <mutex>

#include "console/sif/Sif.h"

namespace console::usb {
namespace {

constexpr int kMaxOpen = 8;

struct OpenDevice {
  bool used = false;
  int recordRate = 0;
  int playbackRate = 0;
  uint8_t playbackVolume = 100;
  bool recording = false;
  bool playing = false;
};

struct Library {
  std::mutex lock;
  host::Headset* headset = nullptr;
  bool ready = false;
  OpenDevice open[kMaxOpen];
};

Library& Lib() {
  static Library lib;
  return lib;
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The open device of a handle, or null.
OpenDevice* Find(int handle) {
  if (!Lib().ready || handle < 1 || handle > kMaxOpen) return nullptr;
  OpenDevice& d = Lib().open[handle - 1];
  return d.used ? &d : nullptr;
}

bool FormatOk(uint8_t channels, uint8_t bits, uint16_t rate) {
  return channels == 1 && bits == 16 && rate >= 4000 && rate <= 48000;
}

}  // namespace

void SetHeadsetBackend(host::Headset* headset) {
  std::lock_guard<std::mutex> hold(Lib().lock);
  Lib().headset = headset;
}

int32_t lgAudInit(LgAudAlloc alloc, LgAudFree release) {
  if (alloc == nullptr || release == nullptr) return kLgAudBadArgument;
  if (sceSifSearchModuleByName("USB_driver") < 0 || sceSifSearchModuleByName("lgAud") < 0) return kLgAudNotReady;
  std::lock_guard<std::mutex> hold(Lib().lock);
  Lib().ready = true;
  return kLgAudOk;
}

int32_t lgAudShutdown() {
  std::lock_guard<std::mutex> hold(Lib().lock);
  for (OpenDevice& d : Lib().open) d = OpenDevice{};
  if (Lib().headset != nullptr) {
    Lib().headset->StopCapture();
    Lib().headset->StopPlayback();
  }
  Lib().ready = false;
  return kLgAudOk;
}

int32_t lgAudEnumerate(int index, LgAudDescription* description) {
  std::lock_guard<std::mutex> hold(Lib().lock);
  if (!Lib().ready) return kLgAudNotReady;
  if (description == nullptr) return kLgAudBadArgument;
  if (index != 0 || Lib().headset == nullptr) return kLgAudNoDevice;
  std::memset(description, 0, sizeof *description);
  std::strncpy(description->name, "USB headset", sizeof description->name - 1);
  description->vendor = 0x046D;
  description->product = 0x0A01;
  return kLgAudOk;
}

int32_t lgAudOpen(int index, const uint8_t* params, int* handle) {
  std::lock_guard<std::mutex> hold(Lib().lock);
  if (!Lib().ready) return kLgAudNotReady;
  if (params == nullptr || handle == nullptr) return kLgAudBadArgument;
  if (index != 0 || Lib().headset == nullptr) return kLgAudNoDevice;
  if (!FormatOk(params[2], params[3], U16(params + 4)) || !FormatOk(params[8], params[9], U16(params + 10)))
    return kLgAudBadArgument;
  for (int i = 0; i < kMaxOpen; ++i) {
    OpenDevice& d = Lib().open[i];
    if (d.used) continue;
    d = OpenDevice{};
    d.used = true;
    d.recordRate = U16(params + 4);
    d.playbackRate = U16(params + 10);
    *handle = i + 1;
    return kLgAudOk;
  }
  return kLgAudDeviceError;
}

int32_t lgAudClose(int handle) {
  std::lock_guard<std::mutex> hold(Lib().lock);
  OpenDevice* d = Find(handle);
  if (d == nullptr) return kLgAudBadArgument;
  if (d->recording) Lib().headset->StopCapture();
  *d = OpenDevice{};
  return kLgAudOk;
}

int32_t lgAudSetPlaybackVolume(int handle, uint8_t, uint8_t volume) {
  std::lock_guard<std::mutex> hold(Lib().lock);
  OpenDevice* d = Find(handle);
  if (d == nullptr) return kLgAudBadArgument;
  d->playbackVolume = volume > 100 ? 100 : volume;
  return kLgAudOk;
}

int32_t lgAudSetRecordingVolume(int handle, uint8_t, uint8_t) {
  std::lock_guard<std::mutex> hold(Lib().lock);
  return Find(handle) != nullptr ? kLgAudOk : kLgAudBadArgument;
}

int32_t lgAudStartRecording(int handle) {
  std::lock_guard<std::mutex> hold(Lib().lock);
  OpenDevice* d = Find(handle);
  if (d == nullptr) return kLgAudBadArgument;
  HostString error;
  if (!Lib().headset->StartCapture(d->recordRate, &error)) return kLgAudDeviceError;
  d->recording = true;
  return kLgAudOk;
}

int32_t lgAudStopRecording(int handle) {
  std::lock_guard<std::mutex> hold(Lib().lock);
  OpenDevice* d = Find(handle);
  if (d == nullptr) return kLgAudBadArgument;
  if (d->recording) Lib().headset->StopCapture();
  d->recording = false;
  return kLgAudOk;
}

int32_t lgAudStartPlayback(int handle) {
  std::lock_guard<std::mutex> hold(Lib().lock);
  OpenDevice* d = Find(handle);
  if (d == nullptr) return kLgAudBadArgument;
  HostString error;
  if (!Lib().headset->StartPlayback(d->playbackRate, &error)) return kLgAudDeviceError;
  d->playing = true;
  return kLgAudOk;
}

int32_t lgAudRead(int handle, int, void* destination, uint32_t* bytes) {
  std::lock_guard<std::mutex> hold(Lib().lock);
  OpenDevice* d = Find(handle);
  if (d == nullptr || destination == nullptr || bytes == nullptr) return kLgAudBadArgument;
  if (!d->recording) return kLgAudDeviceError;
  auto* out = static_cast<uint8_t*>(destination);
  const size_t want = *bytes / 2;
  size_t got = 0;
  while (got < want) {
    int16_t samples[512];
    const size_t n = Lib().headset->Capture(samples, want - got < 512 ? want - got : 512);
    if (n == 0) break;
    std::memcpy(out + 2 * got, samples, n * 2);
    got += n;
  }
  *bytes = static_cast<uint32_t>(got * 2);
  return kLgAudOk;
}

int32_t lgAudWrite(int handle, int, const void* source, uint32_t bytes) {
  std::lock_guard<std::mutex> hold(Lib().lock);
  OpenDevice* d = Find(handle);
  if (d == nullptr || (source == nullptr && bytes != 0)) return kLgAudBadArgument;
  // The host's earpiece queues what comes before lgAudStartPlayback: it is
  // opened by the first write.
  if (!d->playing) {
    HostString error;
    if (!Lib().headset->StartPlayback(d->playbackRate, &error)) return kLgAudDeviceError;
  }
  const auto* in = static_cast<const uint8_t*>(source);
  int16_t block[512];
  for (uint32_t done = 0; done + 1 < bytes;) {
    size_t n = (bytes - done) / 2;
    if (n > 512) n = 512;
    for (size_t i = 0; i < n; ++i) {
      const int16_t s = static_cast<int16_t>(U16(in + done + 2 * i));
      block[i] = static_cast<int16_t>(s * d->playbackVolume / 100);
    }
    Lib().headset->Play(block, n);
    done += static_cast<uint32_t>(n * 2);
  }
  return kLgAudOk;
}

}  // namespace console::usb
