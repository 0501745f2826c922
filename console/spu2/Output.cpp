// Output that follows the console's clock: every stretch of console time
// gives its samples, mixed when a sound-library call changes something and
// otherwise every kStep samples by a timed event, into the WAV file and the
// host's audio back end.
#include <cstdio>

#include "console/core/Clock.h"
#include "console/core/RunStatus.h"
#include "console/core/Settings.h"
#include "console/core/internal/Events.h"
#include "console/host/null/NullAudio.h"
#include "console/spu2/WavWriter.h"
#include "console/spu2/internal/State.h"

namespace console::spu2 {
namespace {

constexpr uint64_t kStep = 1024;  // samples between timed mixes

struct Output {
  bool following = false;       // (S().mu)
  uint64_t next = 0;            // the next sample to produce, counted as SampleAtCycle counts
  uint64_t event = 0;           // the pending timed mix (kernel lock)
  WavWriter wav;
  host::AudioOut* audio = &host::TheNullAudio();
  int16_t buffer[2 * kStep] = {};
};

Output& Out() {
  static Output* o = new (HostAlloc(sizeof(Output), alignof(Output))) Output;
  return *o;
}

void OnTimedMix(void*, uintptr_t at) {
  {
    Spu2State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    if (!Out().following) return;
    FollowClockLocked(s);
  }
  Out().event = ScheduleEventLocked((at + kStep) * kCyclesPerSample, OnTimedMix, nullptr, at + kStep, EventWakes::None);
}

// With the kernel lock held: the next timed mix after the present.
void ScheduleLocked() {
  const uint64_t at = (SampleAtCycle(ClockCycles()) / kStep + 1) * kStep;
  Out().event = ScheduleEventLocked(at * kCyclesPerSample, OnTimedMix, nullptr, at, EventWakes::None);
}

}  // namespace

void FollowClockLocked(Spu2State& s) {
  Output& o = Out();
  if (!o.following) return;
  // Never past the run's end: a real-time run's file holds the VBlanks it ran.
  const uint64_t end = RunEndCycle();
  const uint64_t clock = ClockCycles();
  const uint64_t now = SampleAtCycle(clock < end ? clock : end);
  while (o.next < now) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(now - o.next, kStep));
    MixLocked(s, o.buffer, n);
    if (o.wav.IsOpen()) {
      HostString error;
      if (!o.wav.Write(o.buffer, n, &error)) {
        std::fprintf(stderr, "console: sound file %s: %s\n", GetSettings().wavFile.c_str(), error.c_str());
        NoteRunError();
        o.wav.Close(nullptr);
      }
    }
    if (o.audio->IsOpen()) o.audio->Play(o.buffer, n);
    o.next += n;
  }
}

bool StartSoundOutput() {
  Output& o = Out();
  const Settings& settings = GetSettings();
  {
    std::lock_guard<std::mutex> lock(S().mu);
    if (o.following) return true;
    if (!settings.wavFile.empty()) {
      HostString error;
      if (!o.wav.Open(settings.wavFile.c_str(), &error)) {
        std::fprintf(stderr, "console: sound file %s: %s\n", settings.wavFile.c_str(), error.c_str());
        NoteRunError();
        return false;
      }
    }
    o.next = SampleAtCycle(ClockCycles());
    o.following = true;
  }
  KernelSection section;
  ScheduleLocked();
  return true;
}

void FinishSoundOutput() {
  Output& o = Out();
  {
    KernelSection section;
    CancelEventLocked(o.event);
  }
  std::lock_guard<std::mutex> lock(S().mu);
  if (!o.following) return;
  FollowClockLocked(S());
  o.following = false;
  HostString error;
  if (o.wav.IsOpen() && !o.wav.Close(&error)) {
    std::fprintf(stderr, "console: sound file %s: %s\n", GetSettings().wavFile.c_str(), error.c_str());
    NoteRunError();
  }
}

void ResumeSoundOutput() {
  bool following;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    following = Out().following;
  }
  if (!following) return;
  KernelSection section;
  ScheduleLocked();
}

void SetAudioBackend(host::AudioOut* out) { Out().audio = out ? out : &host::TheNullAudio(); }

}  // namespace console::spu2
