// What the sample and sound-effect tests share: the driver against the real
// module with the stream and sound managers made for one test body, samples
// and effect definitions loaded through their resource readers from the
// tools' writers, and a recorder for the voices' lost callbacks.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DriverFixture.h"
#include "console/core/Clock.h"
#include "console/core/Settings.h"
#include "console/spu2/Spu2.h"
#include "tools/ChunkFileWriter.h"
#include "tools/KeywordWriter.h"
#include "tools/SampleWriter.h"
#include "tools/SoundEffectWriter.h"
#include "foundation/SymbolTable.h"
#include "platform/StreamManager.h"
#include "vrkSound/Sample.h"
#include "vrkSound/SoundEffect.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/ps2/SampleUpload.h"
#include "vrkSound/ps2/Voices.h"

namespace sound_test {

// Runs body with the driver started and the sound manager made (which
// brings the "effect" and "sample" types).
inline void WithSoundSystem(const std::function<void()>& body) {
  WithDriver([&] {
    const bool ownStreams = GetStreamManager() == nullptr;
    if (ownStreams) CreateStreamManager();
    vrk::CreateSoundManager();
    body();
    vrk::DestroySoundManager();
    if (ownStreams) DestroyStreamManager();
  });
}

// The console time at which the sound output began: the WAV file's first
// sample.
inline uint64_t& OutputStart() {
  static uint64_t start = 0;
  return start;
}

// The output sample the console has reached (an index into the WAV file).
inline size_t OutputSample() {
  return static_cast<size_t>(console::spu2::SampleAtCycle(console::ClockCycles()) -
                             console::spu2::SampleAtCycle(OutputStart()));
}

// Runs body as WithSoundSystem does, with the SPU2 mixing as the console's
// clock runs (into the WAV file at `wav` unless it is empty).
inline void WithSoundOutput(const std::string& wav, const std::function<void()>& body) {
  const console::Settings saved = console::GetSettings();
  console::Settings s = saved;
  s.wavFile = wav.c_str();
  console::SetSettings(s);
  console::test::RunOnEe([] {});  // boots the console
  OutputStart() = console::ClockCycles();
  ASSERT_TRUE(console::spu2::StartSoundOutput());
  WithSoundSystem(body);
  console::spu2::FinishSoundOutput();
  console::SetSettings(saved);
}

// `seconds` of console time pass (on the EE).
inline void Wait(double seconds) {
  const uint64_t until = console::ClockCycles() + static_cast<uint64_t>(seconds * console::kEeClockHz);
  while (console::ClockCycles() < until) console::ReadCycleCounter();
}

// A frame of console time, then the frame step.
inline void PlayFrame() {
  Wait(1.0 / 60.0);
  RunFrame();
}

// A sample chunk read by the "sample" type; null when it made no sample.
inline vrk::Sample* ReadSample(const std::string& name, const tools::SampleChunk& chunk) {
  const std::vector<uint8_t> body = tools::WriteSampleBody(chunk);
  vrk::MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
  return static_cast<vrk::Sample*>(vrk::SampleType::Get()->Read(input, vrk::Symbol(name.c_str())));
}

// A looping or one-shot tone sample of `seconds` at `rate`.
inline tools::SampleChunk Tone(double hz, int32_t rate, double seconds, bool loop) {
  tools::SampleChunk chunk;
  chunk.rate = rate;
  chunk.loop = loop ? 1 : 0;
  chunk.data = tools::SineAdpcm(hz, rate, seconds, 0.5, loop);
  return chunk;
}

// A written sound chunk, with the symbols its writer named, read by the
// sound manager as the sound `name`; null when it made no sound.
inline vrk::Sound* ReadSoundChunk(const std::string& name, const std::vector<uint8_t>& chunk,
                                  const tools::SymbolNames& names) {
  vrk::SymbolTable table;
  for (const std::string& n : names.Names()) table.Add(vrk::Symbol(n.c_str()));
  vrk::MemoryInputStream input(chunk.data(), static_cast<uint32_t>(chunk.size()));
  input.SetSymbolTable(&table);
  vrk::RefObject* read = vrk::GetSoundManager()->Read(input, vrk::Symbol(name.c_str()));
  input.SetSymbolTable(nullptr);
  return vrk::Sound::FromDefinition(read);
}

// A sound definition read by the sound manager; null when it made no sound.
inline vrk::Sound* ReadEffect(const std::string& name, const tools::EffectDefinition& effect) {
  tools::SymbolNames names;
  const std::vector<uint8_t> chunk = tools::WriteEffectDefinition(effect, names);
  return ReadSoundChunk(name, chunk, names);
}

// The voices whose lost callback ran, in order.
struct LostVoices {
  static std::vector<int>& Seen() {
    static std::vector<int> seen;
    return seen;
  }
  static void Record(int voice) { Seen().push_back(voice); }
};

// A voice's gains as the driver holds them.
inline std::pair<float, float> Gains(int voice) {
  float l = 0, r = 0;
  vrk::SND_GetVoiceVolume(voice, l, r);
  return {l, r};
}

}  // namespace sound_test
