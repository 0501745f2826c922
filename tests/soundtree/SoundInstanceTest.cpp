// Instances: membership of the active list, level envelopes and ramps.
#include <vector>

#include "SoundTreeFixture.h"

namespace soundtree {
namespace {

using vrk::SoundEnvelope;
using vrk::SoundInst;
using vrk::SoundRamp;

using SoundInstanceTest = SoundTreeTest;

TEST_F(SoundInstanceTest, InstancesJoinTheActiveListWhileTheyWantUpdatesOrPlay) {
  OnEe([&] {
    ProbeInst* instance = Started(Group("sfx"));
    EXPECT_FALSE(instance->IsLinked());
    instance->SetUpdating(true);
    EXPECT_TRUE(instance->IsLinked());
    instance->Play();
    EXPECT_EQ(instance->GetActiveFlags(), SoundInst::kWantsUpdate | SoundInst::kPlaying);
    EXPECT_EQ(SoundInst::GetActiveCount(), 1u);
    instance->SetUpdating(false);
    EXPECT_TRUE(instance->IsLinked()) << "it still plays";
    instance->ClearPlaying();
    EXPECT_FALSE(instance->IsLinked());
    EXPECT_EQ(SoundInst::GetActiveCount(), 0u);
    instance->SetUpdating(true);
    instance->SetUpdating(false);
    EXPECT_FALSE(instance->IsLinked());
    instance->Release();

    // Handing over an instance that plays nothing releases it.
    ProbeInst* silent = static_cast<ProbeInst*>(probe_->CreateInstance(nullptr));
    silent->plays = false;
    silent->Start();
    silent->Play();
    EXPECT_EQ(ProbeInst::s_live, 0);
  });
}

TEST_F(SoundInstanceTest, EnvelopesRiseThroughAttackAndDecayToTheSustain) {
  struct Case {
    const char* what;
    float attack, attackLevel, decay;
    int startState;
    std::vector<float> levels;  // after each step of 0.25 s
    int endState;
  };
  const Case cases[] = {
      {"no attack, no decay", 0.0f, 0.5f, 0.0f, SoundEnvelope::kSustain, {1.0f, 1.0f}, SoundEnvelope::kSustain},
      {"decay only", 0.0f, 0.5f, 0.5f, SoundEnvelope::kDecay, {0.5f, 0.75f, 1.0f, 1.0f}, SoundEnvelope::kSustain},
      {"attack, then no decay", 0.5f, 0.8f, 0.0f, SoundEnvelope::kAttack, {0.0f, 0.4f, 0.8f, 1.0f},
       SoundEnvelope::kSustain},
  };
  OnEe([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ProbeInst* owner = Started(Group("sfx"));
      owner->CreateEnvelope(c.attack, c.attackLevel, c.decay, 1.0f);
      SoundEnvelope* envelope = owner->GetEnvelope();
      EXPECT_EQ(envelope->GetState(), c.startState);
      if (c.attack == 0.0f) {
        EXPECT_EQ(owner->GetEnvelopeLevel(), 1.0f);
      }
      std::vector<float> levels;
      for (size_t i = 0; i < c.levels.size(); ++i) {
        SoundEnvelope::StepAll(0.25f);
        levels.push_back(owner->GetEnvelopeLevel());
      }
      EXPECT_EQ(levels, c.levels);
      EXPECT_EQ(envelope->GetState(), c.endState);
      owner->Release();
      EXPECT_EQ(SoundEnvelope::GetFirst(), nullptr) << "the envelope went with its owner";
    }
  });
}

TEST_F(SoundInstanceTest, ReleasesFallFromFullLevelAndStopTheOwnerOnce) {
  OnEe([&] {
    ProbeInst* owner = Started(Group("sfx"));
    owner->CreateEnvelope(0.0f, 0.5f, 0.0f, 0.5f);
    owner->ReleaseEnvelope();
    SoundEnvelope::StepAll(0.25f);
    owner->ReleaseEnvelope();  // a second release restarts nothing
    SoundEnvelope::StepAll(0.25f);
    EXPECT_EQ(owner->GetEnvelopeLevel(), 0.5f);
    SoundEnvelope::StepAll(0.25f);
    EXPECT_EQ(owner->GetEnvelopeLevel(), 0.0f);
    EXPECT_EQ(owner->stops, 0);
    SoundEnvelope::StepAll(0.25f);
    EXPECT_EQ(owner->GetEnvelopeLevel(), 0.0f);
    EXPECT_EQ(owner->stops, 1);
    EXPECT_FALSE(owner->IsPlaying());

    // Without a release time the owner stops at once.
    ProbeInst* abrupt = Started(Group("sfx"));
    abrupt->CreateEnvelope(0.0f, 0.5f, 0.0f, 0.0f);
    abrupt->ReleaseEnvelope();
    EXPECT_EQ(abrupt->stops, 1);
    owner->Release();
    abrupt->Release();
  });
}

TEST_F(SoundInstanceTest, RampsReachTheirEndValuesAndKeepDeliveringThem) {
  OnEe([&] {
    ProbeInst* owner = Started(Group("sfx"));
    SoundRamp ramp(owner, 0.0f, 1.0f, 2.0f, 4.0f, 0.3f);
    SoundRamp instant(owner, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f);
    SoundRamp::StepAll(0.15f);
    EXPECT_EQ(ramp.GetA(), 0.5f);
    EXPECT_EQ(ramp.GetB(), 3.0f);
    SoundRamp::StepAll(0.2f);
    EXPECT_EQ(ramp.GetA(), 1.0f);
    EXPECT_EQ(ramp.GetB(), 4.0f);
    SoundRamp::StepAll(0.2f);
    EXPECT_EQ(ramp.GetA(), 1.0f);
    EXPECT_EQ(owner->refreshes, 6) << "both ramps refresh on every step";
    EXPECT_EQ(instant.GetA(), 1.0f) << "no duration: the end at once";
    EXPECT_EQ(instant.GetB(), -1.0f);

    ramp.Restart(1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(ramp.GetA(), 1.0f);
    SoundRamp::StepAll(0.15f);
    EXPECT_EQ(ramp.GetA(), 0.5f) << "the duration stays";
    owner->Release();
  });
}

TEST_F(SoundInstanceTest, EnvelopesAndRampsStandStillWhileTheirOwnerIsPausedOrSilent) {
  OnEe([&] {
    ProbeInst* owner = Started(Group("sfx"));
    owner->CreateEnvelope(1.0f, 1.0f, 0.0f, 0.0f);
    SoundRamp ramp(owner, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f);
    owner->Pause(true);
    vrk::GetSoundManager()->Advance(0.5f);
    EXPECT_EQ(owner->GetEnvelope()->GetElapsed(), 0.0f);
    EXPECT_EQ(ramp.GetElapsed(), 0.0f);
    owner->Pause(false);
    owner->playing = false;
    vrk::GetSoundManager()->Advance(0.5f);
    EXPECT_EQ(owner->GetEnvelope()->GetElapsed(), 0.0f);
    EXPECT_EQ(ramp.GetElapsed(), 0.0f);
    EXPECT_EQ(owner->refreshes, 0);
    owner->playing = true;
    vrk::GetSoundManager()->Advance(0.5f);
    EXPECT_EQ(owner->GetEnvelope()->GetElapsed(), 0.5f);
    EXPECT_EQ(ramp.GetElapsed(), 0.5f);
    owner->Release();
  });
}

}  // namespace
}  // namespace soundtree
