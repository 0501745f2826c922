// The cinematic player: a blocking cinematic's life from Start to its end
// message, skipping, the held music, the pause gate, looping and
// background cinematics.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CameraFixture.h"
#include "CinematicFixture.h"
#include "cinematics/CineDataType.h"
#include "cinematics/CinematicPlayer.h"
#include "platform/InputMap.h"
#include "platform/TuneData.h"
#include "tests/world/BehaviorRecorder.h"
#include "tools/InteractiveControlsTuneWriter.h"
#include "tools/TuneDataWriter.h"
#include "vrkSound/MusicSequencer.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundInstance.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/SoundNode.h"
#include "world/creatures/CreatureMessage.h"
#include "world/services/WorldState.h"

namespace {

using cameratest::RunOnEe;
using vrk::CinematicPlayer;

// A cinematic of that length with a command track and a director track.
std::unique_ptr<vrk::Cinematic> Blocking(float duration, uint8_t skippable = 1) {
  tools::CinematicSource source;
  source.duration = duration;
  source.skippable = skippable;
  tools::CinematicTrackSource director;
  director.kind = tools::CinematicTrackSource::kDirector;
  tools::CinematicTrackSource commands;
  commands.kind = tools::CinematicTrackSource::kCommand;
  source.tracks = {director, commands};
  return cinetest::ReadCompiled(source);
}

// What one creature heard of the cinematic messages: "start:<name>:1",
// "end:<name>:<skipped>".
std::vector<std::string>& Heard() {
  static std::vector<std::string> heard;
  return heard;
}

class CinematicPlayerTest : public cameratest::CameraFixture {
 protected:
  void SetUp() override {
    CameraFixture::SetUp();
    RunOnEe([this] {
      Heard().clear();
      listener_.tag = 'L';
      listener_.onMessage = [](vrk::Behavior&, const vrk::CreatureMessage& m) {
        const auto* payload = static_cast<const CinematicPlayer::Message*>(m.payload);
        if (m.GetId() == CinematicPlayer::kMessageStarted || m.GetId() == CinematicPlayer::kMessageEnded) {
          Heard().push_back(std::string(m.GetId() == CinematicPlayer::kMessageStarted ? "start:" : "end:") +
                            payload->name.GetText() + ":" + std::to_string(payload->value));
        }
      };
      behavior_test::Spawn(&listener_, false, "listener");
      MakeManager().SelectCamera(2);
      vrk::CreateCinematicCameraType();
      player_ = new CinematicPlayer();
      player_->SetHost(&host_);
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      delete player_;
      vrk::DestroyCinematicCameraType();
      if (vrk::IsMusicPaused()) vrk::ResumeMusic();
      vrk::ResetWorldState();
    });
    CameraFixture::TearDown();
  }

  void PressSkip(int32_t id) {
    auto& buttons = player_->GetSkipInput()->Buttons();
    auto it = buttons.find(id);
    ASSERT_NE(it, buttons.end());
    it->second.down = true;
    it->second.changed = true;
  }
  static bool CinematicFlag() { return (vrk::GetWorldStateFlags() & CinematicPlayer::kWorldStateCinematic) != 0; }
  static int32_t CameraIndex() { return vrk::CameraManager::Get()->GetCurrentIndex(); }

  behavior_test::RecorderParams listener_;
  cinetest::RecordingHost host_;
  CinematicPlayer* player_ = nullptr;
};

TEST_F(CinematicPlayerTest, BlockingCinematicRunsItsScaledTimeThenEndsAndRestores) {
  RunOnEe([this] {
    auto c = Blocking(5.0f);
    ASSERT_FALSE(vrk::IsMusicPaused());
    player_->Start(c.get(), vrk::Matrix::kIdentity, true);
    EXPECT_FALSE(vrk::IsMusicPaused()) << "no music plays: none is held";
    EXPECT_EQ(Heard(), std::vector<std::string>{"start:test:1"});
    EXPECT_TRUE(player_->IsStartPending());
    EXPECT_FALSE(CinematicFlag());

    player_->Update(0.5f);  // begins, but does not advance yet
    EXPECT_TRUE(player_->IsActive());
    EXPECT_TRUE(CinematicFlag());
    EXPECT_EQ(CameraIndex(), vrk::CameraManager::kCinematicCamera);
    EXPECT_EQ(c->currentTime, 0.0f);

    for (int i = 0; i < 9; ++i) player_->Update(0.5f);
    EXPECT_EQ(player_->GetCurrent(), c.get());
    EXPECT_EQ(c->currentTime, 4.5f);
    EXPECT_EQ(Heard().size(), 1u);

    player_->Update(0.5f);
    EXPECT_EQ(player_->GetCurrent(), nullptr);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"start:test:1", "end:test:0"}));
    EXPECT_FALSE(CinematicFlag());
    EXPECT_EQ(CameraIndex(), 2);
    EXPECT_FALSE(vrk::IsMusicPaused());
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"requested", "begin", "fadescreen 0 0 0 1 0", "end"}));
  });
}

TEST_F(CinematicPlayerTest, StoppingLetsLinkedCreaturesGoWhereTheyStand) {
  RunOnEe([this] {
    tools::CinematicSource source;
    source.duration = 1.0f;
    tools::CinematicTrackSource commands;
    commands.kind = tools::CinematicTrackSource::kCommand;
    tools::CinematicTrackSource hero;
    hero.kind = tools::CinematicTrackSource::kActor;
    hero.name = "hero";
    hero.path = {{{0, 0, 0}, {10, 0, 0}, 0.0f, {}}, {{40, 0, 0}, {50, 0, 0}, 1.0f, {}}};
    source.tracks = {commands, hero};
    auto c = cinetest::ReadCompiled(source);
    behavior_test::RecorderParams params;
    params.tag = 'H';
    std::vector<float> released;
    params.onMessage = [&released](vrk::Behavior&, const vrk::CreatureMessage& m) {
      if (m.GetId() != CinematicPlayer::kMessageReleased) return;
      const auto* payload = static_cast<const CinematicPlayer::ReleasePayload*>(m.payload);
      released.push_back(payload->released);
      released.push_back(payload->position.x);
    };
    vrk::Creature* creature = behavior_test::Spawn(&params, false, "hero");
    player_->Start(c.get(), vrk::Matrix::kIdentity, false);
    c->FindActorTrack(vrk::Symbol("hero"))->SetLinkedCreature(creature);
    player_->Update(0.0f);
    player_->Update(0.25f);
    EXPECT_TRUE(released.empty());
    player_->Stop(c.get());  // runs to the end first: the actor stands at its last key
    EXPECT_EQ(released, (std::vector<float>{1.0f, 40.0f}));
  });
}

TEST_F(CinematicPlayerTest, SkippingNeedsTheCallersAndTheCinematicsConsent) {
  const struct {
    bool callerSkippable;
    uint8_t storedSkippable;
    int32_t id;
    bool ends;
  } cases[] = {{true, 1, 1, true}, {true, 0, 1, false}, {false, 1, 1, false}};
  for (const auto& k : cases) {
    RunOnEe([&] {
      Heard().clear();
      auto c = Blocking(5.0f, k.storedSkippable);
      player_->Start(c.get(), vrk::Matrix::kIdentity, k.callerSkippable);
      player_->Update(0.1f);
      player_->Update(0.1f);
      PressSkip(k.id);
      player_->Update(0.1f);
      EXPECT_EQ(player_->GetCurrent() == nullptr, k.ends) << k.callerSkippable << int(k.storedSkippable);
      if (k.ends) {
        EXPECT_EQ(Heard().back(), "end:test:1");
        EXPECT_EQ(c->currentTime, 5.0f);  // evaluated to its last frame
      }
      player_->StopAll();
      player_->GetSkipInput()->ClearState();
    });
  }
}

// A sound whose instances play from Start until stopped.
class HeldInst : public vrk::SoundInst {
 public:
  explicit HeldInst(vrk::Sound* sound) : sound_(sound) {}
  void OnParamChanged(int32_t, const vrk::SoundParams&) override {}
  void Release() override { delete this; }
  vrk::Sound* GetSound() override { return sound_.Get(); }
  void Start() override { playing_ = true; }
  void StopNow() override {
    playing_ = false;
    ++stops;
  }
  bool IsPlaying() override { return playing_; }
  int stops = 0;

 private:
  vrk::RefPtr<vrk::Sound> sound_;
  bool playing_ = false;
};

class HeldSound : public vrk::Sound {
 public:
  explicit HeldSound(const char* name) : Sound(vrk::Symbol(name)) {}

 protected:
  vrk::SoundInst* NewInstance() override { return new HeldInst(this); }
};

TEST_F(CinematicPlayerTest, MusicIsHeldAndOtherSoundsAreCut) {
  RunOnEe([this] {
    vrk::SoundManager* sounds = vrk::GetSoundManager();
    ASSERT_NE(sounds, nullptr);
    vrk::RefPtr<vrk::Sound> tune(new HeldSound("tune"));
    vrk::RefPtr<vrk::Sound> shot(new HeldSound("shot"));
    vrk::SoundGroup* music = sounds->GetSound(vrk::Symbol("music/midi"));
    vrk::SoundGroup* sfx = sounds->GetSound(vrk::Symbol("sfx"));
    auto* song = static_cast<HeldInst*>(tune->Play(music, false, 1.0f));
    auto* bang = static_cast<HeldInst*>(shot->Play(sfx, false, 1.0f));
    auto* idle = static_cast<HeldInst*>(tune->CreateInstance(music));  // made, never started
    ASSERT_NE(song, nullptr);
    ASSERT_NE(bang, nullptr);
    idle->SetUpdating(true);

    auto c = Blocking(1.0f);
    player_->Start(c.get(), vrk::Matrix::kIdentity, false);
    EXPECT_TRUE(song->IsPaused());
    EXPECT_TRUE(song->IsPlaying()) << "held, not stopped";
    EXPECT_TRUE(vrk::IsMusicPaused()) << "the sequencer behind it is held too";
    EXPECT_FALSE(bang->IsPlaying());
    EXPECT_EQ(bang->stops, 1);
    EXPECT_FALSE(idle->IsPaused()) << "only music that plays is held";
    EXPECT_EQ(idle->stops, 0);

    // A new start while the music is held changes nothing.
    auto d = Blocking(1.0f);
    player_->Start(d.get(), vrk::Matrix::kIdentity, false);
    EXPECT_TRUE(song->IsPaused());
    EXPECT_EQ(song->stops, 0);
    player_->Update(0.0f);
    player_->Update(1.0f);
    EXPECT_EQ(player_->GetCurrent(), nullptr);
    EXPECT_FALSE(song->IsPaused()) << "resumed when the cinematic ends";
    EXPECT_FALSE(vrk::IsMusicPaused());

    // Music that went away while held is passed over at the end.
    player_->Start(c.get(), vrk::Matrix::kIdentity, false);
    EXPECT_TRUE(song->IsPaused());
    song->Release();
    player_->Stop(c.get());
    EXPECT_FALSE(vrk::IsMusicPaused());
    idle->Release();
  });
}

// A command that runs once per play: "textdelete" at time 0 reaches the
// host once when the cinematic begins, and once again in a second play.
TEST_F(CinematicPlayerTest, TimeZeroCommandsRunOncePerPlay) {
  RunOnEe([this] {
    tools::CinematicSource source;
    source.duration = 1.0f;
    tools::CinematicTrackSource commands;
    commands.kind = tools::CinematicTrackSource::kCommand;
    commands.events = {{0.0f, {"textdelete intro"}}, {0.5f, {"textdelete middle"}}};
    source.tracks = {commands};
    auto c = cinetest::ReadCompiled(source);
    auto count = [this](const std::string& call) {
      return std::count(host_.calls.begin(), host_.calls.end(), call);
    };
    for (int play = 1; play <= 2; ++play) {
      player_->Start(c.get(), vrk::Matrix::kIdentity, false);
      player_->Update(0.0f);
      for (int i = 0; i < 4; ++i) player_->Update(0.25f);
      EXPECT_EQ(player_->GetCurrent(), nullptr) << play;
      EXPECT_EQ(count("deletetext intro"), play);
      EXPECT_EQ(count("deletetext middle"), play);
    }
    // The first event on the boundary of two windows runs once too.
    source.tracks[0].events = {{0.5f, {"textdelete middle"}}};
    auto e = cinetest::ReadCompiled(source);
    player_->Start(e.get(), vrk::Matrix::kIdentity, false);
    player_->Update(0.0f);
    player_->Update(0.5f);
    player_->Update(0.5f);
    EXPECT_EQ(player_->GetCurrent(), nullptr);
    EXPECT_EQ(count("deletetext middle"), 3);
  });
}

TEST_F(CinematicPlayerTest, MusicHeldBySomeoneElseStaysHeld) {
  RunOnEe([this] {
    vrk::PauseMusic();
    auto c = Blocking(1.0f);
    player_->Start(c.get(), vrk::Matrix::kIdentity, false);
    player_->Update(0.0f);
    player_->Update(1.0f);
    EXPECT_EQ(player_->GetCurrent(), nullptr);
    EXPECT_TRUE(vrk::IsMusicPaused());
  });
}

TEST_F(CinematicPlayerTest, NothingMovesWhileTheGameIsPaused) {
  RunOnEe([this] {
    auto c = Blocking(2.0f);
    player_->Start(c.get(), vrk::Matrix::kIdentity, false);
    player_->Update(0.0f);
    vrk::SetWorldStateFlags(1);  // the pause menu
    player_->Update(1.0f);
    EXPECT_EQ(c->currentTime, 0.0f);
    vrk::ClearWorldStateFlags(1);
    player_->Update(1.0f);
    EXPECT_EQ(c->currentTime, 1.0f);
    player_->StopAll();  // before the cinematic goes
  });
}

TEST_F(CinematicPlayerTest, LoopingCinematicEndsOnlyWhenStopped) {
  RunOnEe([this] {
    auto c = Blocking(1.0f);
    player_->StartLooping(c.get(), vrk::Matrix::kIdentity, false);
    player_->Update(0.0f);
    for (int i = 0; i < 5; ++i) player_->Update(0.75f);
    EXPECT_EQ(player_->GetCurrent(), c.get());
    EXPECT_TRUE(CinematicFlag());
    player_->Stop(c.get());
    EXPECT_EQ(player_->GetCurrent(), nullptr);
    EXPECT_FALSE(CinematicFlag());
    EXPECT_FALSE(vrk::IsMusicPaused());
    EXPECT_EQ(CameraIndex(), 2);
  });
}

TEST_F(CinematicPlayerTest, BackgroundCinematicRunsOnceAndAgainAfterItEnds) {
  RunOnEe([this] {
    auto b = Blocking(1.0f);
    player_->StartBackground(b.get(), vrk::Matrix::kIdentity);
    player_->Update(0.0f);
    player_->StartBackground(b.get(), vrk::Matrix::kIdentity);  // already running
    player_->Update(0.5f);
    EXPECT_EQ(player_->GetRunningCount(), 1);
    EXPECT_EQ(b->currentTime, 0.5f);
    EXPECT_FALSE(CinematicFlag());  // background cinematics take nothing over

    player_->Update(0.5f);
    EXPECT_EQ(player_->GetRunningCount(), 0);
    EXPECT_EQ(Heard(), std::vector<std::string>{"end:test:0"});

    player_->StartBackground(b.get(), vrk::Matrix::kIdentity);
    player_->Update(0.0f);
    EXPECT_TRUE(player_->IsRunning(b.get()));
    EXPECT_EQ(b->currentTime, 0.0f);
    player_->StopAll();  // before the cinematic goes
  });
}

TEST_F(CinematicPlayerTest, InteractiveControlsComeFromTheirTuneRecord) {
  RunOnEe([this] {
    vrk::CreateTuneDataType();
    std::vector<vrk::RefPtr<vrk::RefObject>> held;
    auto load = [&held](const tools::TuneRecord& record) {
      std::vector<std::string> locals;
      tools::ResourceWriter w;
      tools::AppendTuneRecord(w, record, locals);
      worldtest::Body body(w.Data(), locals);
      held.emplace_back(
          vrk::GetTuneDataType()->Read(body.input, vrk::Symbol(CinematicPlayer::kInteractiveControlsName)));
    };
    EXPECT_STREQ(tools::kInteractiveControlsName, CinematicPlayer::kInteractiveControlsName);
    EXPECT_EQ(player_->GetInteractiveParams(0), nullptr);  // no record: the camera stays still

    tools::TuneRecord oneSet;  // eight floats: one set only
    oneSet.data.assign(32, 0);
    load(oneSet);
    testing::internal::CaptureStderr();
    CinematicPlayer shortRecord;
    EXPECT_NE(testing::internal::GetCapturedStderr().find(CinematicPlayer::kInteractiveControlsName),
              std::string::npos);
    EXPECT_EQ(shortRecord.GetInteractiveParams(0), nullptr);
    held.clear();

    load(tools::InteractiveControlsRecord({1, 2, 3, 4, 0.25f, 0.5f, 0.75f, 8}, {9, 10, 11, 12, 0.5f, 0.25f, 0.9f, 16}));
    CinematicPlayer player;
    const struct {
      int32_t value;
      float yawSpeed;
      float y2;
    } cases[] = {{0, 1.0f, 8.0f}, {1, 9.0f, 16.0f}, {2, 1.0f, 8.0f}};
    for (const auto& k : cases) {
      const vrk::InteractiveParams* q = player.GetInteractiveParams(k.value);
      ASSERT_NE(q, nullptr);
      EXPECT_EQ(q->yawSpeed, k.yawSpeed) << k.value;
      EXPECT_EQ(q->pitchLimit, k.yawSpeed + 3.0f) << k.value;
      EXPECT_EQ(q->y2, k.y2) << k.value;
    }
    held.clear();
    vrk::DestroyTuneDataType();
  });
}

TEST(CineDataTypeTest, ReadsACinematicOnceAndRefusesBadData) {
  RunOnEe([] {
    const bool ownManager = GetStreamManager() == nullptr;
    if (ownManager) CreateStreamManager();
    vrk::CreateCineDataType();
    vrk::CineDataType& type = *vrk::CineDataType::Get();
    EXPECT_EQ(GetStreamManager()->FindType("cinedata"), &type);

    tools::CinematicSource source;
    source.duration = 3.0f;
    tools::CinematicTrackSource director;
    director.kind = tools::CinematicTrackSource::kDirector;
    director.events = {{1.0f, {"cameraselect cam"}}};
    source.tracks = {director};
    tools::CinematicCompiler compiler;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(compiler.Compile(source, bytes)) << compiler.Error();

    const vrk::Symbol name("intro");
    cinetest::Input in(bytes, compiler.Symbols());
    vrk::RefPtr<vrk::RefObject> held = type.Read(in.stream, name);
    auto* data = static_cast<vrk::CinematicData*>(held.Get());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetCinematic()->GetName(), name);
    EXPECT_EQ(data->GetCinematic()->duration, 3.0f);
    EXPECT_EQ(data->GetCinematic()->GetTrackCount(), 1);
    EXPECT_EQ(type.Find(name), data);
    cinetest::Input again(bytes, compiler.Symbols());
    EXPECT_EQ(type.Read(again.stream, name), data);  // the loaded one

    // Cut short: reported, nothing kept under the name.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + bytes.size() / 2);
    cinetest::Input bad(cut, compiler.Symbols());
    testing::internal::CaptureStderr();
    EXPECT_EQ(type.Read(bad.stream, vrk::Symbol("broken")), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("broken"), std::string::npos);
    EXPECT_EQ(type.Find(vrk::Symbol("broken")), nullptr);

    held.Reset();  // the last reference: the data leaves the type
    EXPECT_EQ(type.Find(name), nullptr);
    vrk::DestroyCineDataType();
    if (ownManager) DestroyStreamManager();
  });
}

}  // namespace
