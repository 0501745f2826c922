// The sample disc's sound: the level's bigfile brings an alarm tone (a
// "sample" chunk) and the effect "sample/alarm" that plays it, which the
// sentries' script holds. When their alarm goes off each sentry sounds it,
// and the console's sound output carries its 880 Hz tone.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "SampleDisc.h"
#include "app/GameApplication.h"
#include "console/core/Clock.h"
#include "console/spu2/Spu2.h"
#include "support/EeRunner.h"
#include "support/Tones.h"
#include "vrkSound/Sample.h"
#include "vrkSound/SoundEffect.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/SoundSystem.h"
#include "vrkSound/ps2/Voices.h"

namespace {

namespace fs = std::filesystem;

// The strength of frequency f in the samples.
double Power(const std::vector<double>& x, double f) { return console::test::TonePower(x, f); }

TEST(SampleSound, TheSentriesSoundTheLevelsAlarmFromSoundMemory) {
  const fs::path host = boot_test::UseSampleDisc("vx_sample_sound");
  const fs::path wav = host / "alarm.wav";
  console::Settings s = console::GetSettings();
  s.wavFile = wav.string().c_str();
  console::SetSettings(s);
  uint64_t begun = 0, from = 0, to = 0;
  console::test::RunOnEe([&] {
    auto* app = boot_test::StartSampleLevel();
    ASSERT_NE(app, nullptr);
    begun = console::ClockCycles();
    ASSERT_TRUE(console::spu2::StartSoundOutput());

    // The level's bigfile is gone; the sentries' script holds the effect.
    vrk::Sound* sound = vrk::GetSoundManager()->FindSound(vrk::Symbol("sample/alarm"));
    ASSERT_NE(sound, nullptr);
    vrk::SoundEffect* effect = sound->AsSoundEffect();
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(effect->GetSample(), nullptr);
    EXPECT_EQ(effect->GetSample()->GetRate(), 22050);
    EXPECT_EQ(effect->GetSample()->GetLoop(), 0u);
    EXPECT_EQ(effect->GetReleaseTime(), 0.5f);
    const vrk::SndSample* data = effect->GetSample()->GetSpuSample();
    ASSERT_NE(data, nullptr);

    auto frame = [&] {
      const uint64_t until = console::ClockCycles() + console::kEeClockHz / 60;
      while (console::ClockCycles() < until) console::ReadCycleCounter();
      app->RunUpdateSteps(1.0f / 60.0f, 0);
      ++g_frameCounter;
    };
    auto voicesOnIt = [&] {
      int n = 0;
      for (int v = 0; v < vrk::kSndVoices; ++v)
        n += vrk::SND_GetVoice(v).playing != 0 && vrk::SND_GetVoice(v).sample == data;
      return n;
    };
    // The alarm goes off after 0.9 s; each sentry sounds it once.
    int frames = 0;
    while (frames < 120 && vrk::SoundSystem::GetVariable(3) == 0) {
      frame();
      ++frames;
    }
    ASSERT_EQ(vrk::SoundSystem::GetVariable(3), 1);
    EXPECT_GE(frames, 50);
    frame();
    EXPECT_EQ(voicesOnIt(), 2);
    frame();
    from = console::ClockCycles();
    for (int i = 0; i < 12; ++i) frame();
    to = console::ClockCycles();
    // The 0.4 s tone ends, and so do its voices.
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(voicesOnIt(), 0);
    console::spu2::FinishSoundOutput();
    app->Shutdown();
    delete app;
    DestroyPS2System();
  });

  std::ifstream in(wav, std::ios::binary);
  const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t first = console::spu2::SampleAtCycle(from) - console::spu2::SampleAtCycle(begun);
  const size_t last = console::spu2::SampleAtCycle(to) - console::spu2::SampleAtCycle(begun);
  ASSERT_GT(last, first);
  ASSERT_GE(f.size(), 44 + 4 * last);
  std::vector<double> left;
  for (size_t i = first; i < last; ++i) left.push_back(static_cast<int16_t>(f[44 + 4 * i] | f[45 + 4 * i] << 8));
  double rms = 0;
  for (double v : left) rms += v * v;
  rms = std::sqrt(rms / static_cast<double>(left.size()));
  EXPECT_GT(rms, 1000.0) << "the tone is heard";
  EXPECT_GT(Power(left, 880.0), 100.0 * Power(left, 440.0));
  EXPECT_GT(Power(left, 880.0), 100.0 * Power(left, 1760.0));
  fs::remove_all(host);
}

}  // namespace
