// What cinematic commands do when their lists run: the command track's
// sounds, ramps, shake and full-screen effects, the calls that reach the
// game's host under each gate, the player's camera and end request, and
// the interactive state of the cinematic.
#include <gtest/gtest.h>

#include "CinematicFixture.h"
#include "cinematics/CameraShake.h"
#include "cinematics/CommandTrack.h"
#include "platform/StreamManager.h"
#include "render/screen/FullScreenEffect.h"
#include "support/EeRunner.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundInstance.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/SoundNode.h"
#include "world/cells/Cell.h"
#include "world/environment/TimeGroups.h"

namespace {

using console::test::RunOnEe;
using namespace cinetest;
using Args = vrk::CinematicCommandArgs;

// What the instances of the test sound went through.
struct SoundLog {
  int started = 0;
  int stopped = 0;
  int released = 0;
};

class LoggedInst : public vrk::SoundInst {
 public:
  LoggedInst(vrk::Sound* sound, SoundLog* log) : sound_(sound), log_(log) {}
  void OnParamChanged(int32_t, const vrk::SoundParams&) override {}
  void Release() override {
    ++log_->released;
    delete this;
  }
  vrk::Sound* GetSound() override { return sound_.Get(); }
  void Start() override {
    ++log_->started;
    playing_ = true;
  }
  void StopNow() override {
    ++log_->stopped;
    playing_ = false;
  }
  bool IsPlaying() override { return playing_; }
  bool IsMarked() override { return marked; }
  bool marked = true;

 private:
  vrk::RefPtr<vrk::Sound> sound_;
  SoundLog* log_;
  bool playing_ = false;
};

class LoggedSound : public vrk::Sound {
 public:
  LoggedSound(const char* name, SoundLog* log) : Sound(vrk::Symbol(name)), log_(log) {}

 protected:
  vrk::SoundInst* NewInstance() override { return new LoggedInst(this, log_); }

 private:
  SoundLog* log_;
};

class CommandTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      if (!GetStreamManager()) {
        CreateStreamManager();
        ownStreamManager_ = true;
      }
      vrk::CreateSoundManager();
      vrk::CameraShakeManager::Create();
      vrk::FullScreenEffectManager::Create();
      vrk::ResetTimeGroupScales();
      sound_ = new LoggedSound("voice", &log_);
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      cinematic_.reset();
      sound_ = nullptr;
      vrk::FullScreenEffectManager::Destroy();
      vrk::CameraShakeManager::Destroy();
      vrk::DestroySoundManager();
      vrk::ResetTimeGroupScales();
      if (ownStreamManager_) DestroyStreamManager();
    });
  }

  // A cinematic of one command track and one actor "hero" on a straight
  // path from (0,0,0) at 0 to (4,0,0) at 2; each track's events are
  // (time, command line) pairs.
  vrk::Cinematic& Make(const std::vector<std::pair<float, std::string>>& commandEvents,
                       const std::vector<std::pair<float, std::string>>& actorEvents = {}) {
    tools::CinematicSource s;
    tools::CinematicTrackSource command;
    command.kind = tools::CinematicTrackSource::kCommand;
    for (const auto& [t, line] : commandEvents) command.events.push_back({t, {line}});
    tools::CinematicTrackSource actor;
    actor.kind = tools::CinematicTrackSource::kActor;
    actor.name = "hero";
    actor.path = {{{0, 0, 0}, {0, 0, 0}, 0.0f, {}}, {{4, 0, 0}, {4, 0, 0}, 2.0f, {}}};
    for (const auto& [t, line] : actorEvents) actor.events.push_back({t, {line}});
    s.tracks = {command, actor};
    cinematic_ = ReadCompiled(s);
    return *cinematic_;
  }
  vrk::CinematicCommandTrack& Commands() { return *cinematic_->GetCommandTrack(); }
  vrk::CinematicActorTrack& Hero() { return *cinematic_->FindActorTrack(vrk::Symbol("hero")); }

  Args PlayArgs(uint8_t active = 1) {
    Args args;
    args.mode = Args::kModePlay;
    args.cinematic = cinematic_.get();
    args.host = &host_;
    args.active = active;
    args.selectedCamera = &camera_;
    args.endRequest = &endRequest_;
    return args;
  }
  // Every track over the window, as the player's update does.
  void Update(float from, float to, uint8_t active = 1) {
    const Args args = PlayArgs(active);
    for (int32_t i = 0; i < cinematic_->GetTrackCount(); ++i) cinematic_->GetTrack(i)->Update(args, from, to);
  }

  SoundLog log_;
  vrk::RefPtr<vrk::Sound> sound_;
  std::unique_ptr<vrk::Cinematic> cinematic_;
  RecordingHost host_;
  vrk::Symbol camera_;
  uint8_t endRequest_ = 0;
  bool ownStreamManager_ = false;
};

TEST_F(CommandTest, TimeScaleAppliesAtTheNextUpdateAndEndRestoresIt) {
  RunOnEe([&] {
    Make({{0.5f, "timescale 0.5 0"}});
    Update(0.0f, 0.25f);
    EXPECT_EQ(vrk::GetTimeGroupScale(0), 1.0f);
    Update(0.25f, 0.5f);
    EXPECT_EQ(vrk::GetTimeGroupScale(0), 0.5f);
    Commands().End();
    EXPECT_EQ(vrk::GetTimeGroupScale(0), 1.0f);
    Commands().End();  // a second End finds nothing more to undo
    EXPECT_EQ(vrk::GetTimeGroupScale(0), 1.0f);
  });
}

TEST_F(CommandTest, SoundGroupFadesUntilTheCinematicEnds) {
  RunOnEe([&] {
    Make({{0.5f, "soundgroupfade music 0.25 0"}, {0.6f, "soundgroupfade music 0.5 1"}});
    Update(0.0f, 0.5f);
    vrk::SoundGroup* group = vrk::GetSoundManager()->FindGroup(vrk::Symbol("music"));
    ASSERT_NE(group, nullptr);  // made by the fade
    EXPECT_FLOAT_EQ(group->GetVolume(), 0.25f);
    // The second fade reuses the group's entry and starts where it is.
    Update(0.5f, 1.1f);
    EXPECT_EQ(Commands().GetGroupFades().size(), 1u);
    EXPECT_FLOAT_EQ(group->GetVolume(), 0.4f);  // advanced by the whole window
    Commands().End();
    EXPECT_FLOAT_EQ(group->GetVolume(), 1.0f);
  });
}

TEST_F(CommandTest, FullScreenEffectHoldsItsIntensityAndRampsLinearly) {
  RunOnEe([&] {
    Make({{0.0f, "fsfx fx/red 1 0.5"}, {1.0f, "fsfxramp 1 1 2"}});
    vrk::FullScreenEffectManager* effects = vrk::FullScreenEffectManager::Get();
    auto weight = [&](float from, float to) {
      vrk::FullScreenEffectManager::ClearActive();
      Update(from, to);
      return effects->GetActiveWeight(Commands().effects[1].Get());
    };
    EXPECT_FLOAT_EQ(weight(0.0f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(weight(0.5f, 0.75f), 0.5f);
    // The ramp starts in the window that holds its event and is advanced
    // by that whole window.
    EXPECT_FLOAT_EQ(weight(0.75f, 1.0f), 0.5625f);
    EXPECT_FLOAT_EQ(weight(1.0f, 2.0f), 0.8125f);
    EXPECT_FLOAT_EQ(weight(2.0f, 3.0f), 1.0f);
    EXPECT_FLOAT_EQ(weight(3.0f, 4.0f), 1.0f);
    Commands().End();
    EXPECT_FALSE(Commands().effects[1]);
  });
}

TEST_F(CommandTest, CellEffectsStayAwayUntilTheCinematicEnds) {
  RunOnEe([&] {
    vrk::RefPtr<vrk::FullScreenEffect> fog(vrk::FullScreenEffectManager::GetEffect(vrk::Symbol("fx/fog")));
    vrk::Cell cell(vrk::Symbol("yard"));
    cell.AddFullScreenEffect(fog.Get(), 0.5f);
    auto fogWeight = [&] {
      vrk::FullScreenEffectManager::ClearActive();
      cell.ApplyFullScreenEffects(vrk::Vector3());
      return vrk::FullScreenEffectManager::Get()->GetActiveWeight(fog.Get());
    };
    Make({{0.5f, "stopcellfsfx"}});
    Update(0.0f, 0.5f, 0);  // only while a blocking cinematic is current
    EXPECT_GT(fogWeight(), 0.0f);
    Update(0.0f, 0.5f);
    EXPECT_EQ(fogWeight(), 0.0f);
    Commands().End();
    EXPECT_GT(fogWeight(), 0.0f);
  });
}

TEST_F(CommandTest, CameraShakeRunsOnTheChannelOfTheActivePlayer) {
  RunOnEe([&] {
    vrk::CameraShakeManager* shakes = vrk::CameraShakeManager::Get();
    for (uint8_t active : {0, 1}) {
      Make({{0.5f, "camerashake 1 0.1 0.1 0.1 0 0.8"}, {1.0f, "shakeramp 0 2"}});
      Update(0.0f, 0.5f, active);
      const int32_t channel = active ? 2 : 0;
      EXPECT_EQ(Commands().shakeChannel, channel);
      EXPECT_EQ(shakes->GetInstanceCount(channel), 1);
      EXPECT_EQ(Commands().shakeInstance, 0);
      EXPECT_FALSE(Commands().shakeRamp.done);
      Update(0.5f, 1.0f, active);
      EXPECT_EQ(Commands().shakeRamp.low, 0.0f);
      EXPECT_EQ(Commands().shakeRamp.high, 0.8f);
      EXPECT_EQ(Commands().shakeRamp.duration, 2.0f);
      shakes->StopAll();
    }
  });
}

TEST_F(CommandTest, SlotSoundsStartReplaceAndRamp) {
  RunOnEe([&] {
    Make({{0.5f, "sound2donce voice 1 0.5"}, {1.0f, "soundfade 1 0.25 0"}, {1.5f, "soundstop 1"}},
         {{0.5f, "soundonce voice 2 0.5"}, {1.0f, "soundonce voice 2 0.7"}, {1.0f, "soundfade 3 0 1"}});
    Update(0.0f, 0.5f);
    vrk::SoundInst* first = Commands().soundSlots[1];
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetVolume(), 0.5f);
    EXPECT_EQ(log_.started, 2);
    ASSERT_NE(Hero().soundSlots[2], nullptr);
    // At a quarter of the path's time, eased in: 4 x (3/16 - 2/64).
    EXPECT_FLOAT_EQ(Hero().soundSlots[2]->GetPosition().x, 0.625f);

    // The same list again while its sound still holds the slot: no restart.
    Commands().Update(PlayArgs(), 0.25f, 0.5f);
    EXPECT_EQ(Commands().soundSlots[1], first);
    EXPECT_EQ(log_.started, 2);

    // The actor's second sound replaces its first; a fade on an empty slot
    // leaves the ramp alone; a fade under 0.01 s applies at the next update.
    Update(0.5f, 1.0f);
    EXPECT_EQ(log_.released, 1);
    EXPECT_EQ(Hero().soundSlots[2]->GetVolume(), 0.7f);
    EXPECT_TRUE(Hero().volumeRamps[3].done);
    EXPECT_EQ(first->GetVolume(), 0.25f);

    // Stopping keeps the instance in the slot but forgets its owner.
    Update(1.0f, 1.5f);
    EXPECT_EQ(Commands().soundSlots[1], first);
    EXPECT_EQ(Commands().slotOwners[1], nullptr);
    EXPECT_EQ(log_.stopped, 1);

    // Resetting the actor releases its sounds and settles its ramps.
    Hero().volumeRamps[2].done = 0;
    Hero().Reset();
    EXPECT_EQ(log_.released, 2);
    EXPECT_EQ(Hero().soundSlots[2], nullptr);
    EXPECT_TRUE(Hero().volumeRamps[2].done);
    EXPECT_EQ(Hero().volumeRamps[2].high, 1.0f);
  });
}

TEST_F(CommandTest, PreparingPinsTheAssetsCommandsNeed) {
  RunOnEe([&] {
    Make({{0.5f, "sound2donce voice 0 1"}, {0.6f, "sound2donce missing 1 1"}, {0.7f, "fsfx fx/red 0 1"}},
         {{0.5f, "soundonce voice 0 1"}});
    const uint16_t before = sound_->GetRefCount();
    cinematic_->Prepare();
    EXPECT_EQ(cinematic_->GetResources().GetCount(), 3);  // the missing sound pins nothing
    EXPECT_EQ(sound_->GetRefCount(), before + 2);
    cinematic_.reset();
    EXPECT_EQ(sound_->GetRefCount(), before);
  });
}

TEST_F(CommandTest, SoundsAreReadyOnceEveryPlayingOneIsMarked) {
  RunOnEe([&] {
    Make({{0.5f, "sound2donce voice 0 1"}});
    EXPECT_TRUE(Commands().AreSoundsReady());
    Update(0.0f, 0.5f);
    auto* inst = static_cast<LoggedInst*>(Commands().soundSlots[0]);
    inst->marked = false;
    EXPECT_FALSE(Commands().AreSoundsReady());
    inst->marked = true;
    EXPECT_TRUE(Commands().AreSoundsReady());
  });
}

TEST_F(CommandTest, CommandsKeepNoStateBetweenRuns) {
  RunOnEe([&] {
    // The same commands on two fresh cinematics: both end in the same state.
    tools::CinematicCompiler compiler;
    vrk::CinematicCommandList list;
    ASSERT_TRUE(ReadList(CompileList({"sound2donce voice 0 0.5", "fsfx fx/blue 2 0.3", "cinteractive -1 1 -2 2 1 1",
                                      "cameraselect cam"},
                                     compiler),
                         {}, list));
    for (int run = 0; run < 2; ++run) {
      Make({});
      camera_ = vrk::Symbol();
      list.Execute(Commands(), PlayArgs());
      EXPECT_NE(Commands().soundSlots[0], nullptr) << "run " << run;
      EXPECT_TRUE(Commands().effects[2]) << "run " << run;
      EXPECT_EQ(cinematic_->interactive, 1) << "run " << run;
      EXPECT_EQ(cinematic_->upperLimit.z, 2.0f) << "run " << run;
      EXPECT_STREQ(camera_.GetText(), "cam") << "run " << run;
    }
    EXPECT_EQ(log_.started, 2);
  });
}

// One command run in a mode, with or without the active flag; what reached
// the host.
TEST_F(CommandTest, HostCallsFollowEachGate) {
  struct Case {
    std::string line;
    int32_t mode;
    uint8_t active;
    bool onActor;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"fade screen 1 0.5 0.5 0.5 1 0 \"\"", Args::kModePlay, 1, false, {"fadescreen 0.5 0.5 0.5 1 1"}},
      {"fade screen 1 0 0 0 1 1 \"\"", Args::kModeSeek, 1, false, {"fadefrom 0 0 0 1 1"}},
      {"fade screen 1 0 0 0 1 0 \"\"", Args::kModeReevaluate, 1, false, {}},
      {"fade screen 1 0 0 0 1 0 \"\"", Args::kModePlay, 0, false, {}},
      {"fade sky 1 0 0 0 1 0 \"\"", Args::kModePlay, 1, false, {}},
      {"fade world 2 1 1 1 1 0 nobody", Args::kModePlay, 1, false, {"fadeworld 0 1 1 1 1 2 none"}},
      {"missionfailed 0", Args::kModeReevaluate, 1, false, {"missionfailed"}},
      {"missionfailed 1", Args::kModePlay, 0, false, {}},
      {"switchlevels level02", Args::kModeSeek, 1, false, {"switch level02"}},
      {"textdelete title", Args::kModePlay, 1, false, {"deletetext title"}},
      {"textdelete title", Args::kModeSeek, 1, false, {}},
      {"textfade title 0 1", Args::kModePlay, 1, false, {}},
      {"textfade title 2 0.5", Args::kModePlay, 1, false, {"fadetext title 2 0.5"}},
      {"doorchange gate 1", Args::kModeReevaluate, 1, false, {"door gate 1"}},
      // No string table or font of those names is loaded: no text.
      {"text title hud font 0.2 0.5 -1 -1 -1 0.6 3 1 1 1 1 1 1 0 0 1 0", Args::kModePlay, 1, false, {}},
      {"flash 0.5 1 0 0 1 3 1", Args::kModeSeek, 0, true, {"flash 2 0 0 1 0 0 1 0.5 3 attached"}},
      {"flash 0.5 1 0 0 1 3 0", Args::kModeReevaluate, 1, true, {}},
      {"flash 0.5 1 0 0 1 3 0", Args::kModePlay, 1, false, {}},
  };
  RunOnEe([&] {
    for (const Case& c : cases) {
      Make({});
      tools::CinematicCompiler compiler;
      vrk::CinematicCommandList list;
      ASSERT_TRUE(ReadList(CompileList({c.line}, compiler), compiler.Symbols(), list)) << c.line;
      host_.calls.clear();
      Args args = PlayArgs(c.active);
      args.mode = c.mode;
      args.time = 1.0f;
      list.Execute(c.onActor ? static_cast<vrk::CinematicTrack&>(Hero()) : Commands(), args);
      EXPECT_EQ(host_.calls, c.calls) << c.line << " mode " << c.mode << " active " << int(c.active);
      if (c.line.rfind("fade world", 0) == 0) {
        EXPECT_EQ(cinematic_->worldFaded, 1);
      }
    }
  });
}

TEST_F(CommandTest, PlayerRequestsAndInteractiveSections) {
  RunOnEe([&] {
    Make({{0.1f, "endcinematic 0"}, {0.2f, "endcinteractive"}, {0.3f, "cinteractive -1 1 -2 2 1 1"},
          {0.4f, "endcinteractive"}, {0.5f, "endcinematic 1"}});
    Update(0.0f, 0.25f);
    EXPECT_EQ(endRequest_, 0);
    EXPECT_EQ(cinematic_->interactiveEnded, 0);  // it was not interactive
    Update(0.25f, 0.35f);
    EXPECT_EQ(cinematic_->interactive, 1);
    EXPECT_EQ(cinematic_->lowerLimit.y, -1.0f);
    EXPECT_EQ(cinematic_->wrap, 1);
    EXPECT_EQ(cinematic_->interactiveValue, 1);
    Update(0.35f, 0.45f);
    EXPECT_EQ(cinematic_->interactive, 0);
    EXPECT_EQ(cinematic_->interactiveEnded, 1);
    Update(0.45f, 0.5f, 0);
    EXPECT_EQ(endRequest_, 0);  // only while a blocking cinematic is current
    Update(0.0f, 0.5f);
    EXPECT_EQ(endRequest_, 1);
  });
}

}  // namespace
