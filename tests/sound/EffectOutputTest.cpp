// Sound effects as they are heard: the console's WAV output of a headless
// run while effects play through the sound manager, the driver, audiodrv and
// the SPU2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "EffectFixture.h"
#include "support/Tones.h"
#include "vrkSound/SoundListener.h"

namespace sound_test {
namespace {

using namespace vrk;

struct Stereo {
  std::vector<double> left, right;
};

// The WAV file's samples from `from` to `to` (output sample indexes).
Stereo ReadWav(const std::filesystem::path& path, size_t from, size_t to) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Stereo s;
  for (size_t i = from; i < to && 44 + 4 * i + 4 <= f.size(); ++i) {
    const uint8_t* p = f.data() + 44 + 4 * i;
    s.left.push_back(static_cast<int16_t>(p[0] | p[1] << 8));
    s.right.push_back(static_cast<int16_t>(p[2] | p[3] << 8));
  }
  return s;
}

double Rms(const std::vector<double>& x) {
  double sum = 0;
  for (double v : x) sum += v * v;
  return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

// The strongest frequency between lo and hi Hz, in steps of `step` Hz
// (the tone's power at each).
double PeakFrequency(const std::vector<double>& x, double lo, double hi, double step) {
  double best = lo, bestPower = -1;
  for (double f = lo; f <= hi; f += step) {
    const double power = console::test::TonePower(x, f);
    if (power > bestPower) {
      bestPower = power;
      best = f;
    }
  }
  return best;
}

// Frames of the game: console time passes, the sound manager steps (the
// type's update and the driver's frame), the module answers.
void Frames(int n) {
  for (int i = 0; i < n; ++i) {
    Wait(1.0 / 60.0);
    GetSoundManager()->Advance(1.0f / 60.0f);
    while (!SND_FrameDone()) GetSoundLink().Pump();
    Settle();
  }
}

struct Window {
  size_t from = 0, to = 0;
};

TEST(SoundEffectOutput, PitchPanAndDistanceCullingAsHeardInTheWavFile) {
  const std::filesystem::path wav =
      std::filesystem::temp_directory_path() / ("vx_effect_" + std::to_string(getpid()) + ".wav");
  Window pitched, panned, culled;
  bool culledKeyedNothing = false;
  WithSoundOutput(wav.string(), [&] {
    RefPtr<Sample> sample(ReadSample("fx/tone", Tone(1000.0, 24000, 0.2, true)));
    ASSERT_TRUE(sample);
    tools::EffectDefinition d;
    d.wave = "fx/tone";
    d.maxdist = 50.0f;
    RefPtr<Sound> sound(ReadEffect("tone", d));
    ASSERT_TRUE(sound);
    SoundListener listener;
    Frames(2);

    // A 1 kHz tone one octave up.
    SoundInst* up = sound->CreateInstance(nullptr);
    up->SetPitch(12.0f);
    up->Start();
    up->Play();
    Frames(6);  // past the key-on and the envelope's attack
    pitched.from = OutputSample();
    Frames(18);
    pitched.to = OutputSample();
    up->Release();
    Frames(6);

    // Hard left.
    SoundInst* left = sound->Play(nullptr, true, 1.0f);
    ASSERT_NE(left, nullptr);
    left->SetPan(-1.0f);
    left->Play();
    Frames(6);
    panned.from = OutputSample();
    Frames(18);
    panned.to = OutputSample();
    left->Release();
    Frames(10);

    // Beyond the maximum distance with culling on: no voice is keyed.
    SoundInst* far = sound->PlayAt(Vector4(80.0f, 0.0f, 0.0f, 1.0f), nullptr, false, 1.0f);
    ASSERT_NE(far, nullptr) << "a looping effect waits";
    culled.from = OutputSample();
    Frames(12);
    culled.to = OutputSample();
    culledKeyedNothing = true;
    for (int voice = 0; voice < kSndVoices; ++voice)
      culledKeyedNothing = culledKeyedNothing && SND_GetVoice(voice).allocated == 0 && SND_GetVoice(voice).playing == 0;
    GetSoundManager()->StopAll(true);
  });

  const Stereo a = ReadWav(wav, pitched.from, pitched.to);
  ASSERT_GT(a.left.size(), 10000u);
  EXPECT_GT(Rms(a.left), 1000.0);
  EXPECT_NEAR(PeakFrequency(a.left, 500.0, 4000.0, 2.0), 2000.0, 20.0);

  const Stereo b = ReadWav(wav, panned.from, panned.to);
  ASSERT_GT(b.left.size(), 10000u);
  EXPECT_GT(Rms(b.left), 1000.0);
  EXPECT_LT(Rms(b.right), 0.01 * Rms(b.left));
  EXPECT_NEAR(PeakFrequency(b.left, 500.0, 4000.0, 2.0), 1000.0, 10.0);

  const Stereo c = ReadWav(wav, culled.from, culled.to);
  ASSERT_GT(c.left.size(), 5000u);
  EXPECT_TRUE(culledKeyedNothing);
  EXPECT_EQ(Rms(c.left) + Rms(c.right), 0.0);
  std::filesystem::remove(wav);
}

}  // namespace
}  // namespace sound_test
