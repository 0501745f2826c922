// A headset of WAV files for headless runs: the microphone reads a 16-bit
// mono file and hands its samples out as the console's clock reaches them,
// from the file's start each time capture starts (silence after its end);
// the earpiece records what it plays into another file, 16-bit mono at the
// playback rate, in real time from when it first plays: what is queued
// plays after what was queued before, and the periods when nothing plays
// are silence. The microphone's starts and stops, the earpiece's first
// play and each play after a tenth of a second or more of silence are
// logged with the console's time and the host's wall-clock time, so that
// recordings of several stations can be laid on one clock.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>

#include "console/core/HostAlloc.h"
#include "console/host/Headset.h"

namespace console::host {

// A 16-bit mono PCM WAV file's samples and rate; false with the reason for
// a file that is not one (or cannot be read).
bool ReadMonoWav(const char* path, HostVector<int16_t>* samples, int* rate, HostString* error);
// The same for the bytes of a file.
bool ParseMonoWav(const uint8_t* data, size_t size, HostVector<int16_t>* samples, int* rate, HostString* error);

class WavHeadset final : public Headset {
 public:
  // Microseconds of the clock the microphone follows.
  using Clock = std::function<uint64_t()>;

  // Either path may be empty (no microphone, or nothing kept of playback).
  WavHeadset(const char* micPath, const char* speakerPath, Clock clock);
  ~WavHeadset() override;
  // Reads the microphone's file; false with the reason.
  bool Load(HostString* error);

  bool StartCapture(int rate, HostString* error) override;
  void StopCapture() override;
  size_t Capture(int16_t* out, size_t max) override;
  bool StartPlayback(int rate, HostString* error) override;
  void StopPlayback() override;
  void Play(const int16_t* samples, size_t count) override;

 private:
  void CloseSpeaker();
  // Silence up to the console's time now, when the earpiece is behind it;
  // answers how many samples of it, with the time in `at`.
  uint64_t CatchUpSpeaker(uint64_t* at = nullptr);
  void WriteSpeaker(const int16_t* samples, size_t count);
  void UpdateSpeakerHeader();
  void Log(const char* what, uint64_t consoleUs) const;
  HostString micPath_;
  HostString speakerPath_;
  Clock clock_;
  HostVector<int16_t> mic_;
  int micRate_ = 0;
  bool capturing_ = false;
  int captureRate_ = 0;
  uint64_t captureStart_ = 0;
  uint64_t delivered_ = 0;
  std::FILE* speaker_ = nullptr;
  int speakerRate_ = 0;
  uint64_t speakerStart_ = 0;  // the console's time of the file's first sample
  uint64_t played_ = 0;
};

}  // namespace console::host
