// Sound effects: the definition's keys, 2D and 3D gains, pitch, distance
// culling and the waiting list, on the driver's voices.
#include <gtest/gtest.h>

#include <cmath>

#include "EffectFixture.h"
#include "foundation/Matrix.h"
#include "vrkSound/MusicTables.h"
#include "vrkSound/SoundListener.h"

namespace sound_test {
namespace {

using namespace vrk;

constexpr int32_t kRate = 24000;

SoundEffectInst* AsEffect(SoundInst* instance) { return static_cast<SoundEffectInst*>(instance); }

// The effect's sample: a 1 kHz tone, looping or not.
RefPtr<Sample> LoadTone(const char* name, bool loop) {
  RefPtr<Sample> sample(ReadSample(name, Tone(1000.0, kRate, 0.2, loop)));
  Settle();
  return sample;
}

TEST(SoundEffects, TheDefinitionsKeysSetTheEffectAndItNeedsItsSample) {
  WithSoundSystem([] {
    RefPtr<Sample> sample = LoadTone("fx/tone", false);
    tools::EffectDefinition d;
    d.wave = "FX\\Tone";
    d.group = "sfx/guns";
    d.priority = 200;
    d.volume = 1.5f;
    d.pitch = -2.0f;
    d.pan = 0.25f;
    d.maxdist = 90.0f;
    d.reverb = 0.5f;
    d.celldist = true;
    d.attack = {false, true, true, false};
    d.release = {false, false, false, true};
    RefPtr<Sound> sound(ReadEffect("shot", d));
    ASSERT_TRUE(sound);
    SoundEffect* e = sound->AsSoundEffect();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetWaveName(), Symbol("fx/tone"));
    EXPECT_EQ(e->GetSample(), sample.Get());
    EXPECT_EQ(e->GetGroup(), Symbol("sfx/guns"));
    EXPECT_EQ(e->GetPriority(), 200);
    EXPECT_EQ(e->GetFlags() & SoundEffect::kDistanceCull, SoundEffect::kDistanceCull) << "on unless turned off";
    EXPECT_NE(e->GetFlags() & SoundEffect::kCellDistance, 0u);
    EXPECT_EQ(e->GetVolume(), 1.0f);
    EXPECT_EQ(e->GetPitch(), -2.0f);
    EXPECT_EQ(e->GetPan(), 0.25f);
    EXPECT_EQ(e->GetMaxDistance(), 90.0f);
    EXPECT_EQ(e->GetReverbSend(), 0.5f);
    EXPECT_EQ(e->GetAttackTime(), 0.5f) << "the lowest selector";
    EXPECT_EQ(e->GetReleaseTime(), 2.0f);
    EXPECT_EQ(e->GetDataSize(), sample->GetDataSize());

    tools::EffectDefinition plain;
    plain.wave = "fx/tone";
    plain.distcull = 0;
    plain.volume = -3.0f;
    RefPtr<Sound> quiet(ReadEffect("quiet", plain));
    ASSERT_TRUE(quiet);
    SoundEffect* q = quiet->AsSoundEffect();
    EXPECT_EQ(q->GetFlags(), 0u);
    EXPECT_EQ(q->GetVolume(), 0.0f);
    EXPECT_EQ(q->GetMaxDistance(), SoundEffect::kDefaultMaxDistance);
    EXPECT_EQ(q->GetAttackTime(), 0.0f);
    EXPECT_FALSE(sample->IsUsedByEffect());
    SoundInst* made = quiet->CreateInstance(nullptr);
    EXPECT_TRUE(sample->IsUsedByEffect());
    made->Release();

    tools::EffectDefinition missing;
    missing.wave = "fx/none";
    EXPECT_EQ(ReadEffect("nothing", missing), nullptr);
    EXPECT_EQ(GetSoundManager()->FindSound(Symbol("nothing")), nullptr);
  });
}

TEST(SoundEffects, TwoDimensionalGainsComeFromVolumeAndPan) {
  WithSoundSystem([] {
    RefPtr<Sample> sample = LoadTone("fx/loop", true);
    tools::EffectDefinition d;
    d.wave = "fx/loop";
    RefPtr<Sound> sound(ReadEffect("hum", d));
    struct Case {
      float pan;
      float left, right;
    };
    for (const Case c : {Case{-0.5f, 1.0f, 0.5f}, Case{0.5f, 0.5f, 1.0f}, Case{0.0f, 1.0f, 1.0f},
                         Case{-1.0f, 1.0f, 0.0f}}) {
      SCOPED_TRACE(c.pan);
      SoundInst* instance = sound->CreateInstance(nullptr);
      instance->SetPan(c.pan);
      instance->Start();
      const int voice = AsEffect(instance)->GetVoice();
      ASSERT_GE(voice, 0);
      EXPECT_NEAR(Gains(voice).first, c.left, 1e-4f);
      EXPECT_NEAR(Gains(voice).second, c.right, 1e-4f);
      // The group's volume reaches a playing instance.
      GetSoundManager()->GetSound(Symbol("sfx"))->SetVolume(0.5f);
      EXPECT_NEAR(Gains(voice).first, c.left * 0.5f, 1e-4f);
      GetSoundManager()->GetSound(Symbol("sfx"))->SetVolume(1.0f);
      instance->Release();
      EXPECT_EQ(SND_GetVoice(voice).allocated, 0);
    }
  });
}

TEST(SoundEffects, PositionedEffectsAreHeardFromTheListenerAndCulledBeyondRange) {
  WithSoundSystem([] {
    RefPtr<Sample> sample = LoadTone("fx/loop", true);
    SoundListener listener;
    tools::EffectDefinition d;
    d.wave = "fx/loop";
    d.volume = 0.8f;
    d.maxdist = 100.0f;
    RefPtr<Sound> sound(ReadEffect("near", d));
    auto playAt = [&](float x, float y) {
      return AsEffect(sound->PlayAt(Vector4(x, y, 0.0f, 1.0f), nullptr, false, 1.0f));
    };

    SoundEffectInst* at = playAt(0, 0);
    ASSERT_NE(at, nullptr);
    EXPECT_NEAR(Gains(at->GetVoice()).first, 0.8f, 1e-4f) << "no attenuation at the listener";
    EXPECT_NEAR(Gains(at->GetVoice()).second, 0.8f, 1e-4f);
    // Ahead (+x) half way: equal gains of 0.4 x cos 45 degrees; to the left
    // (+y): left only.
    SoundEffectInst* ahead = playAt(50, 0);
    EXPECT_NEAR(Gains(ahead->GetVoice()).first, 0.4f * 0.70710677f, 1e-4f);
    EXPECT_NEAR(Gains(ahead->GetVoice()).second, 0.4f * 0.70710677f, 1e-4f);
    SoundEffectInst* left = playAt(0, 50);
    EXPECT_NEAR(Gains(left->GetVoice()).first, 0.4f, 1e-4f);
    EXPECT_NEAR(Gains(left->GetVoice()).second, 0.0f, 1e-4f);

    // Beyond the maximum distance: not started, but a looping sample waits
    // and starts once the listener comes near.
    SoundEffectInst* far = playAt(150, 0);
    ASSERT_NE(far, nullptr) << "a looping instance waits";
    EXPECT_EQ(far->GetVoice(), -1);
    EXPECT_TRUE(far->IsPlaying());
    Matrix moved;
    Matrix::SetIdentity(moved);
    moved.m[3][0] = 130.0f;
    listener.SetTransform(moved);
    GetSoundManager()->Advance(0.0f);
    EXPECT_GE(far->GetVoice(), 0) << "retried by the type's update";

    // The playing ones now out of range are culled into the waiting list.
    for (int i = 0; i < 3; ++i) GetSoundManager()->Advance(0.0f);
    EXPECT_EQ(at->GetVoice(), -1);
    EXPECT_NE(at->GetFlags() & SoundEffectInst::kInWaiting, 0u);

    // With distance culling off it plays, silently.
    listener.SetTransform(Matrix::kIdentity);
    tools::EffectDefinition uncull = d;
    uncull.distcull = 0;
    RefPtr<Sound> loud(ReadEffect("uncull", uncull));
    SoundEffectInst* silent = AsEffect(loud->PlayAt(Vector4(500, 0, 0, 1), nullptr, false, 1.0f));
    ASSERT_NE(silent, nullptr);
    ASSERT_GE(silent->GetVoice(), 0);
    EXPECT_EQ(Gains(silent->GetVoice()), (std::pair<float, float>{0.0f, 0.0f}));
    GetSoundManager()->StopAll(false);
  });
}

TEST(SoundEffects, PitchSetsTheVoicesRateThroughThePitchTables) {
  WithSoundSystem([] {
    RefPtr<Sample> sample = LoadTone("fx/tone", false);
    tools::EffectDefinition d;
    d.wave = "fx/tone";
    RefPtr<Sound> sound(ReadEffect("tone", d));
    struct Case {
      float pitch;
      float hz;
    };
    const float top = kRate * CoarsePitch(119) * FinePitch(255);
    for (const Case c : {Case{12.0f, 2.0f * kRate}, Case{0.0f, kRate}, Case{-12.0f, 0.5f * kRate},
                         Case{60.0f, top}, Case{-61.0f, 0.0f}, Case{61.0f, 0.0f}}) {
      SCOPED_TRACE(c.pitch);
      SoundInst* instance = sound->CreateInstance(nullptr);
      instance->SetPitch(c.pitch);
      EXPECT_FLOAT_EQ(AsEffect(instance)->ComputeFrequency(instance->GetParentParams()), c.hz);
      instance->Start();
      const int voice = AsEffect(instance)->GetVoice();
      if (c.hz == 0.0f) {
        EXPECT_EQ(voice, -1) << "no frequency: the voice is given up";
        EXPECT_FALSE(instance->IsPlaying()) << "a one-shot is not retried";
      } else {
        ASSERT_GE(voice, 0);
        EXPECT_FLOAT_EQ(SND_GetVoice(voice).frequency, c.hz);
      }
      instance->Release();
    }
  });
}

// The definition's volume and pitch apply once whichever way the effect is
// played; the instance's own values scale and shift them.
TEST(SoundEffects, TheDefinitionsVolumeAndPitchCountOnce) {
  WithSoundSystem([] {
    RefPtr<Sample> sample = LoadTone("fx/loop", true);
    SoundListener listener;
    tools::EffectDefinition d;
    d.wave = "fx/loop";
    d.volume = 0.5f;
    d.pitch = 12.0f;
    RefPtr<Sound> sound(ReadEffect("octave", d));
    SoundEffectInst* played = AsEffect(sound->Play(nullptr, false, 1.0f));
    SoundEffectInst* placed = AsEffect(sound->PlayAt(Vector4(0, 0, 0, 1), nullptr, false, 1.0f));
    SoundEffectInst* started = AsEffect(sound->CreateInstance(nullptr));
    started->Start();
    for (SoundEffectInst* instance : {played, placed, started}) {
      ASSERT_NE(instance, nullptr);
      ASSERT_GE(instance->GetVoice(), 0);
      EXPECT_NEAR(Gains(instance->GetVoice()).first, 0.5f, 1e-4f);
      EXPECT_FLOAT_EQ(SND_GetVoice(instance->GetVoice()).frequency, 2.0f * kRate);
    }
    started->SetVolume(0.5f);
    started->SetPitch(-12.0f);
    EXPECT_NEAR(Gains(started->GetVoice()).first, 0.25f, 1e-4f);
    EXPECT_FLOAT_EQ(SND_GetVoice(started->GetVoice()).frequency, static_cast<float>(kRate));
    started->Release();
    GetSoundManager()->StopAll(false);
  });
}

TEST(SoundEffects, TheEnvelopeShapesTheGainsAndItsReleaseEndsThePlayback) {
  WithSoundSystem([] {
    RefPtr<Sample> sample = LoadTone("fx/loop", true);
    tools::EffectDefinition d;
    d.wave = "fx/loop";
    d.attack = {true, false, false, false};   // 0.2 s
    d.release = {false, true, false, false};  // 0.5 s
    RefPtr<Sound> sound(ReadEffect("swell", d));
    SoundEffectInst* instance = AsEffect(sound->Play(nullptr, false, 1.0f));
    ASSERT_NE(instance, nullptr);
    const int voice = instance->GetVoice();
    ASSERT_GE(voice, 0);
    SoundManager& manager = *GetSoundManager();
    manager.Advance(0.1f);  // the envelope's first step: level 0
    EXPECT_EQ(Gains(voice).first, 0.0f);
    manager.Advance(0.1f);
    EXPECT_NEAR(Gains(voice).first, 0.5f, 1e-3f);
    manager.Advance(0.1f);
    manager.Advance(0.1f);
    EXPECT_NEAR(Gains(voice).first, 1.0f, 1e-3f);

    // Paused with its group: the voice's pitch goes to 0 and comes back.
    manager.PauseGroup(Symbol("sfx"), true);
    EXPECT_TRUE(instance->IsPaused());
    RunFrame();
    EXPECT_EQ(iop::sceSdGetParam(iop::kSdVoicePitch | VoiceEntry(voice)), 0);
    manager.PauseGroup(Symbol("sfx"), false);
    RunFrame();
    EXPECT_EQ(iop::sceSdGetParam(iop::kSdVoicePitch | VoiceEntry(voice)), SND_PitchRegister(kRate));

    instance->Stop();
    EXPECT_EQ(instance->GetVoice(), voice) << "still sounding while it fades";
    manager.Advance(0.25f);
    manager.Advance(0.25f);
    EXPECT_NEAR(Gains(voice).first, 0.5f, 1e-3f);
    for (int i = 0; i < 4; ++i) manager.Advance(0.25f);
    EXPECT_EQ(SND_GetVoice(voice).allocated, 0) << "the release ran out and stopped it";
  });
}

TEST(SoundEffects, AnEffectWithoutAVoiceWaitsOnlyWhenItsSampleLoops) {
  WithSoundSystem([] {
    RefPtr<Sample> once = LoadTone("fx/once", false);
    RefPtr<Sample> loop = LoadTone("fx/loop", true);
    tools::EffectDefinition d;
    d.wave = "fx/once";
    d.priority = 3;
    RefPtr<Sound> shot(ReadEffect("shot", d));
    d.wave = "fx/loop";
    RefPtr<Sound> hum(ReadEffect("hum", d));

    // Every voice held at a higher priority.
    LostVoices::Seen().clear();
    std::vector<int> held;
    for (int i = 0; i < kSndVoices; ++i) held.push_back(SND_AllocChannel(-1, 10, LostVoices::Record));
    EXPECT_EQ(shot->Play(nullptr, false, 1.0f), nullptr) << "a one-shot without a voice is released";
    SoundEffectInst* waiting = AsEffect(hum->Play(nullptr, false, 1.0f));
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->GetVoice(), -1);
    EXPECT_EQ(EffectSoundType::Get()->Waiting().count, 1u);

    SND_LoseChannel(held.back());
    GetSoundManager()->Advance(0.0f);
    EXPECT_EQ(waiting->GetVoice(), held.back());
    EXPECT_EQ(EffectSoundType::Get()->Waiting().count, 0u);
    EXPECT_EQ(EffectSoundType::Get()->Playing().count, 1u);

    // Stolen by a higher priority (the effect's 3 is the lowest): the
    // instance is told and is not retried.
    const int voice = waiting->GetVoice();
    EXPECT_EQ(SND_AllocChannel(-1, 20, LostVoices::Record), voice);
    EXPECT_EQ(waiting->GetVoice(), -1);
    EXPECT_FALSE(waiting->IsPlaying());
    EXPECT_EQ(EffectSoundType::Get()->Playing().count, 0u);
    EXPECT_EQ(EffectSoundType::Get()->Waiting().count, 0u);
    GetSoundManager()->StopAll(false);
  });
}

}  // namespace
}  // namespace sound_test
