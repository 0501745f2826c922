// "sound" and "soundgroup" values: a sound played, faded and stopped through
// its handle, fades that apply at once or end on the step that brings their
// time below 0.001, latent forms that hand the fade to the waiting exec, a
// handle that dies with fades running, and dead values doing nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "HandleTestSupport.h"
#include "script/UpdaterWaitTask.h"
#include "vrkSound/SoundEmitter.h"
#include "world/scripts/ScriptHandles.h"

namespace {

using handle_test::BoundType;
using namespace script_fixture;
using handle_test::ToneInst;
using vrk::SoundHandle;

enum SoundNative {
  kAttachTo = 0,
  kPlay = 1,
  kStop = 2,
  kIsPlaying = 3,
  kPlayOneShot = 4,
  kPlayOn = 5,
  kSetPaused = 6,
  kPlayAndWait = 7,
  kIsReady = 8,
  kSetVolume = 9,
  kSetPan = 10,
  kSetPitch = 11,
  kSetReverb = 12,
  kSetVolumeAndWait = 13,
  kSetPanAndWait = 14,
  kSetPitchAndWait = 15,
  kSetReverbAndWait = 16,
  kGetVolume = 17,
  kGetPan = 18,
  kGetPitch = 19,
  kGetReverb = 20,
};

struct SoundEvent {
  vrk::SoundInst* instance;
  int32_t event;
};
std::vector<SoundEvent> g_events;

void RecordSoundEvent(vrk::SoundInst* instance, vrk::SoundEventPayload* payload, int32_t event) {
  EXPECT_EQ(payload->zero, 0);
  EXPECT_EQ(payload->text.Length(), 0);
  g_events.push_back({instance, event});
}

class ScriptHandleSoundTest : public handle_test::HandleTest {
 protected:
  void SetUp() override {
    HandleTest::SetUp();
    g_events.clear();
    vrk::SetSoundEventCallback(RecordSoundEvent);
  }
  void TearDown() override {
    vrk::SetSoundEventCallback(nullptr);
    HandleTest::TearDown();
  }

  // A "sound" value built from the constant of name.
  static void Construct(BoundType& sound, EeBlock& value, const char* name) {
    void* constant = nullptr;
    ASSERT_TRUE(sound.Type()->NewConstantFromText(&constant, name));
    sound.Type()->ConstructValue(value.p, constant);
    sound.Type()->DeleteConstant(constant);
  }
  static SoundHandle* Handle(EeBlock& value) { return value.As<RefPtr<SoundHandle>>()->Get(); }
};

TEST_F(ScriptHandleSoundTest, ASoundIsPlayedFadedAndStoppedThroughItsHandle) {
  OnEe([&] {
    BoundType sound(vrk::NewSoundType(), "sound", 21);
    EeBlock value;
    Construct(sound, value, "tone");
    ASSERT_NE(Handle(value), nullptr);
    vrk::SoundInst* instance = Handle(value)->GetInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetParent(), vrk::GetSoundManager()->FindGroup(vrk::Symbol("sfx")))
        << "under the definition's group";
    EXPECT_FALSE(sound.CallBool(kIsPlaying, value.p)) << "a handle plays nothing until asked";

    sound.Call(kPlay, value.p, {0});
    EXPECT_TRUE(sound.CallBool(kIsPlaying, value.p));
    EXPECT_EQ(static_cast<ToneInst*>(instance)->starts, 1);
    sound.Call(kPlay, value.p, {0});
    EXPECT_EQ(static_cast<ToneInst*>(instance)->starts, 1) << "a playing sound is not started again";
    EXPECT_TRUE(g_events.empty()) << "event 0 announces nothing";

    // A fade over 1.0 s stepped by 0.25 s ends on the fourth step.
    sound.Call(kSetVolume, value.p, {FloatBits(0.5f), FloatBits(1.0f)});
    const int withFade = Vm()->GetUpdaterCount();
    for (int step = 1; step <= 3; ++step) {
      Step(0.25f);
      EXPECT_NE(sound.CallFloat(kGetVolume, value.p), 0.5f) << "step " << step;
    }
    EXPECT_EQ(Vm()->GetUpdaterCount(), withFade);
    Step(0.25f);
    EXPECT_EQ(sound.CallFloat(kGetVolume, value.p), 0.5f) << "exactly the target";
    EXPECT_EQ(Vm()->GetUpdaterCount(), withFade - 1) << "the fade ended and left";
    EXPECT_TRUE(Handle(value)->GetFades().empty());

    sound.Call(kSetPaused, value.p, {1});
    EXPECT_TRUE(instance->IsPaused());
    sound.Call(kSetPaused, value.p, {0});
    sound.Call(kStop, value.p);
    EXPECT_FALSE(sound.CallBool(kIsPlaying, value.p));
    EXPECT_EQ(Handle(value)->GetInstance(), instance) << "the instance stays and can start again";
    Step(0.1f);
    EXPECT_EQ(Vm()->GetUpdaterCount(), 0) << "the follower ends with the sound";
    sound.Call(kPlay, value.p, {3});
    EXPECT_TRUE(sound.CallBool(kIsPlaying, value.p));
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].instance, instance);
    EXPECT_EQ(g_events[0].event, 3);

    sound.Type()->DestroyValue(value.p);
    EXPECT_EQ(ToneInst::s_live, 0) << "the handle's death releases its instance";
  });
}

TEST_F(ScriptHandleSoundTest, ParameterSettersApplyAtOnceOrFade) {
  struct Case {
    int set;
    int setAndWait;
    int get;
    float value;
    float stored;  // after the node's clamping
  };
  const Case cases[] = {
      {kSetVolume, kSetVolumeAndWait, kGetVolume, 0.5f, 0.5f},
      {kSetVolume, kSetVolumeAndWait, kGetVolume, 1.5f, 1.0f},
      {kSetPan, kSetPanAndWait, kGetPan, -0.25f, -0.25f},
      {kSetPan, kSetPanAndWait, kGetPan, -3.0f, -1.0f},
      {kSetPitch, kSetPitchAndWait, kGetPitch, 7.0f, 7.0f},
      {kSetReverb, kSetReverbAndWait, kGetReverb, 0.75f, 0.75f},
  };
  OnEe([&] {
    BoundType sound(vrk::NewSoundType(), "sound", 21);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "native " << c.set << " value " << c.value);
      EeBlock value;
      Construct(sound, value, "tone");
      // Time 0 (or less, or NaN) applies at once; the latent form returns no
      // task, so the script does not wait.
      sound.Call(c.set, value.p, {FloatBits(c.value), FloatBits(0.0f)});
      EXPECT_EQ(sound.CallFloat(c.get, value.p), c.stored);
      EXPECT_EQ(Vm()->GetUpdaterCount(), 0);
      EXPECT_EQ(sound.Start(c.setAndWait, value.p, {FloatBits(c.value), FloatBits(-1.0f)}), nullptr);
      EXPECT_EQ(sound.Start(c.setAndWait, value.p, {FloatBits(c.value), FloatBits(NAN)}), nullptr);

      // The latent fade is stepped by the waiting exec alone, from the
      // current value.
      const float back = c.set == kSetVolume ? 0.0f : 0.5f;
      vrk::ScriptTask* task = sound.Start(c.setAndWait, value.p, {FloatBits(back), FloatBits(1.0f)});
      ASSERT_NE(task, nullptr);
      EXPECT_EQ(Vm()->GetUpdaterCount(), 0);
      Step(0.5f);
      EXPECT_EQ(sound.CallFloat(c.get, value.p), c.stored) << "the VM does not step it";
      task->Update(0.5f);
      EXPECT_EQ(sound.CallFloat(c.get, value.p), c.stored + (back - c.stored) * 0.5f);
      EXPECT_TRUE(task->IsRunning());
      task->Update(0.5f);
      EXPECT_FALSE(task->IsRunning());
      EXPECT_EQ(sound.CallFloat(c.get, value.p), back);
      vrk::ReleaseCollected(task);
      sound.Type()->DestroyValue(value.p);
    }
  });
}

TEST_F(ScriptHandleSoundTest, AHandleThatDiesKillsItsFades) {
  OnEe([&] {
    BoundType sound(vrk::NewSoundType(), "sound", 21);
    EeBlock value;
    Construct(sound, value, "tone");
    sound.Call(kSetVolume, value.p, {FloatBits(0.0f), FloatBits(2.0f)});
    sound.Call(kSetPitch, value.p, {FloatBits(3.0f), FloatBits(2.0f)});
    vrk::ScriptTask* waiting = sound.Start(kSetPanAndWait, value.p, {FloatBits(1.0f), FloatBits(2.0f)});
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(Vm()->GetUpdaterCount(), 2);
    EXPECT_EQ(Handle(value)->GetFades().size(), 3u);
    sound.Type()->DestroyValue(value.p);
    EXPECT_EQ(Vm()->GetUpdaterCount(), 0) << "removed from the VM's set";
    EXPECT_FALSE(waiting->IsRunning()) << "the waiting script goes on";
    waiting->Update(0.5f);  // a killed fade touches nothing
    Step(0.5f);
    vrk::ReleaseCollected(waiting);
    EXPECT_EQ(ToneInst::s_live, 0);
  });
}

TEST_F(ScriptHandleSoundTest, PlayOneShotPlaysASeparateCopy) {
  OnEe([&] {
    BoundType sound(vrk::NewSoundType(), "sound", 21);
    EeBlock value;
    Construct(sound, value, "tone");
    vrk::SoundInst* own = Handle(value)->GetInstance();
    sound.Call(kPlayOneShot, value.p, {5});
    EXPECT_FALSE(sound.CallBool(kIsPlaying, value.p)) << "the handle's own instance is not touched";
    EXPECT_EQ(ToneInst::s_live, 2);
    vrk::SoundNode* copy = own->GetParent()->GetFirstChild();
    ASSERT_NE(copy, own);
    EXPECT_TRUE(copy->AsSoundInst()->IsPlaying());
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].event, 5);
    // The copy belongs to the sound manager, which lets it go once it ends.
    vrk::GetSoundManager()->Update();
    EXPECT_EQ(ToneInst::s_live, 2);
    copy->AsSoundInst()->Stop();
    vrk::GetSoundManager()->Update();
    EXPECT_EQ(ToneInst::s_live, 1);
    sound.Type()->DestroyValue(value.p);
  });
}

TEST_F(ScriptHandleSoundTest, PlayAndWaitStartsTheSoundAndWaitsUntilItStops) {
  OnEe([&] {
    BoundType sound(vrk::NewSoundType(), "sound", 21);
    EeBlock value;
    Construct(sound, value, "tone");
    vrk::ScriptTask* task = sound.Start(kPlayAndWait, value.p, {2});
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(Vm()->GetUpdaterCount(), 0);
    EXPECT_TRUE(sound.CallBool(kIsPlaying, value.p));
    ASSERT_EQ(g_events.size(), 1u);
    task->Update(0.1f);
    EXPECT_TRUE(task->IsRunning());
    sound.Call(kStop, value.p);
    EXPECT_FALSE(task->IsRunning());
    vrk::ReleaseCollected(task);
    sound.Type()->DestroyValue(value.p);
  });
}

TEST_F(ScriptHandleSoundTest, ConstantsResolveDefinitionsByName) {
  OnEe([&] {
    BoundType sound(vrk::NewSoundType(), "sound", 21);
    void* constant = reinterpret_cast<void*>(1);
    EXPECT_TRUE(sound.Type()->NewConstantFromText(&constant, ""));
    EXPECT_EQ(constant, nullptr) << "an empty name is a null sound";
    EXPECT_FALSE(sound.Type()->NewConstantFromText(&constant, "missing"));
    EXPECT_EQ(constant, nullptr);

    // Two values from one constant hold two independent instances.
    ASSERT_TRUE(sound.Type()->NewConstantFromText(&constant, "tone"));
    EeBlock a;
    EeBlock b;
    sound.Type()->ConstructValue(a.p, constant);
    sound.Type()->ConstructValue(b.p, constant);
    EXPECT_NE(Handle(a)->GetInstance(), Handle(b)->GetInstance());
    sound.Call(kPlay, a.p, {0});
    EXPECT_FALSE(sound.CallBool(kIsPlaying, b.p));
    sound.Type()->DestroyValue(a.p);
    sound.Type()->DestroyValue(b.p);
    sound.Type()->DeleteConstant(constant);
    EXPECT_EQ(tone_->GetRefCount(), 2) << "the constant let go of the definition";

    // With the sound system off every name finds "Dummy", whose instances
    // never play.
    RefPtr<vrk::DummySound> dummy(new vrk::DummySound(vrk::Symbol("Dummy")));
    vrk::GetSoundManager()->SetDefinition(vrk::Symbol("Dummy"), dummy.Get());
    vrk::GetSoundManager()->SetEnabled(false);
    ASSERT_TRUE(sound.Type()->NewConstantFromText(&constant, "missing"));
    sound.Type()->ConstructValue(a.p, constant);
    sound.Call(kPlay, a.p, {0});
    EXPECT_FALSE(sound.CallBool(kIsPlaying, a.p));
    sound.Type()->DestroyValue(a.p);
    sound.Type()->DeleteConstant(constant);
    vrk::GetSoundManager()->SetDefinition(vrk::Symbol("Dummy"), nullptr);
  });
}

TEST_F(ScriptHandleSoundTest, ANullSoundDoesNothing) {
  OnEe([&] {
    BoundType sound(vrk::NewSoundType(), "sound", 21);
    EeBlock value;
    sound.Type()->ConstructValue(value.p, nullptr);
    ASSERT_EQ(Handle(value), nullptr);
    for (int native : {kPlay, kStop, kPlayOneShot, kSetPaused}) sound.Call(native, value.p, {1});
    for (int native : {kSetVolume, kSetPan, kSetPitch, kSetReverb}) {
      sound.Call(native, value.p, {FloatBits(0.5f), FloatBits(1.0f)});
    }
    for (int native : {kSetVolumeAndWait, kSetPanAndWait, kSetPitchAndWait, kSetReverbAndWait}) {
      EXPECT_EQ(sound.Start(native, value.p, {FloatBits(0.5f), FloatBits(1.0f)}), nullptr);
    }
    EXPECT_EQ(sound.Start(kPlayAndWait, value.p, {0}), nullptr);
    EXPECT_FALSE(sound.CallBool(kIsPlaying, value.p));
    EXPECT_TRUE(sound.CallBool(kIsReady, value.p));
    EXPECT_EQ(sound.CallFloat(kGetVolume, value.p), 1.0f);
    for (int native : {kGetPan, kGetPitch, kGetReverb}) EXPECT_EQ(sound.CallFloat(native, value.p), 0.0f);
    EXPECT_EQ(Vm()->GetUpdaterCount(), 0);
    EXPECT_EQ(ToneInst::s_live, 0);
    sound.Type()->DestroyValue(value.p);
  });
}

// ---- "soundgroup" ----

enum GroupNative {
  kGroupSetMuted = 0,
  kGroupSetPaused = 1,
  kGroupSetVolume = 2,
  kGroupSetPan = 3,
  kGroupSetVolumeAndWait = 6,
  kGroupIsMuted = 10,
  kGroupIsPaused = 11,
  kGroupGetVolume = 12,
  kGroupGetPan = 13,
  kGroupGetReverb = 15,
};

TEST_F(ScriptHandleSoundTest, GroupNativesDriveTheirNodeOfTheSoundTree) {
  OnEe([&] {
    BoundType group(vrk::NewSoundGroupType(), "soundgroup", 16);
    void* constant = nullptr;
    ASSERT_TRUE(group.Type()->NewConstantFromText(&constant, "$ambient/birds"));
    EeBlock value;
    group.Type()->ConstructValue(value.p, constant);
    group.Type()->DeleteConstant(constant);
    vrk::SoundGroup* node = vrk::GetSoundManager()->FindGroup(vrk::Symbol("ambient/birds"));
    ASSERT_NE(node, nullptr) << "the path's groups were made";
    EXPECT_EQ(node->GetParent(), vrk::GetSoundManager()->FindGroup(vrk::Symbol("ambient")));

    // An active instance below the group is paused with it.
    vrk::SoundInst* below = tone_->CreateInstance(node);
    below->Start();
    below->Play();
    group.Call(kGroupSetPaused, value.p, {1});
    EXPECT_TRUE(group.CallBool(kGroupIsPaused, value.p));
    EXPECT_TRUE(below->IsPaused());
    group.Call(kGroupSetPaused, value.p, {0});
    EXPECT_FALSE(below->IsPaused());

    group.Call(kGroupSetMuted, value.p, {1});
    EXPECT_TRUE(group.CallBool(kGroupIsMuted, value.p));
    EXPECT_EQ(node->GetCombined().volume, 0.0f);
    group.Call(kGroupSetMuted, value.p, {0});
    EXPECT_EQ(node->GetCombined().volume, 1.0f);

    // Volume at once goes through the mix's parameter table (factor 2).
    group.Call(kGroupSetVolume, value.p, {FloatBits(0.5f), FloatBits(0.0f)});
    EXPECT_TRUE(vrk::GetSoundEmitter()->IsVectorParamSet(node, 2));
    EXPECT_EQ(group.CallFloat(kGroupGetVolume, value.p), 0.5f);
    // With time, a fade from the current value.
    group.Call(kGroupSetPan, value.p, {FloatBits(1.0f), FloatBits(1.0f)});
    Step(0.5f);
    EXPECT_EQ(group.CallFloat(kGroupGetPan, value.p), 0.5f);
    Step(0.5f);
    EXPECT_EQ(group.CallFloat(kGroupGetPan, value.p), 1.0f);
    EXPECT_EQ(Vm()->GetUpdaterCount(), 0);
    vrk::ScriptTask* task = group.Start(kGroupSetVolumeAndWait, value.p, {FloatBits(1.0f), FloatBits(1.0f)});
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(Vm()->GetUpdaterCount(), 0);

    // The groups go with the sound manager; the value and the waiting fade
    // then read nothing.
    below->Release();
    vrk::GetSoundManager()->Clear();
    EXPECT_EQ(group.CallFloat(kGroupGetVolume, value.p), 1.0f);
    EXPECT_EQ(group.CallFloat(kGroupGetReverb, value.p), 0.0f);
    EXPECT_FALSE(group.CallBool(kGroupIsMuted, value.p));
    group.Call(kGroupSetMuted, value.p, {1});
    task->Update(0.5f);
    vrk::ReleaseCollected(task);
    group.Type()->DestroyValue(value.p);
  });
}

}  // namespace
