// Landing sounds and rumble: which of the tune's named sounds a landing
// asks for, and the hit rumble after damaging or fatal landings only.
#include <gtest/gtest.h>

#include <algorithm>

#include <bit>
#include <string>
#include <vector>

#include "PlayerFixture.h"
#include "foundation/SymbolTable.h"
#include "game/player/PlayerMovement.h"
#include "platform/RumbleManager.h"
#include "tools/RumbleDatabaseWriter.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/player/PlayerStates.h"
#include "render/screen/FullScreenEffect.h"
#include "game/player/PlayerView.h"
#include "tests/world/TestSounds.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundManager.h"

namespace {

namespace T = game::PlayerTuneOffset;

// Names of the test's sounds, in the order they were started.
std::vector<std::string>& Started() { return testsupport::NotedSounds(); }
using NoteSound = testsupport::NotedSound;

class PlayerLandingTest : public gametest::PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    console::test::RunOnEe([this] {
      vrk::CreateSoundManager();
      for (const char* name : {"land_hard", "land_soft", "land_hurt", "land_fatal", "loop_low", "loop_critical", "emp_loop",
                               "emp_hit", "death", "heartbeat", "death_loop", "flash_a", "flash_b"}) {
        sounds_.emplace_back(new NoteSound(name));
      }
      LoadNamedRecord("rumbledatabase", tools::RumbleDatabaseRecord({{"CM_hit_normal", 1.0f, 1, 0.5f}}));
      CreateRumbleManager();
    });
    Started().clear();
  }
  void Clear() override {
    DestroyRumbleManager();
    sounds_.clear();
    vrk::DestroySoundManager();
    records_.clear();
    PlayerTest::Clear();
  }
  void LoadNamedRecord(const char* name, const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    vrk::SymbolTable table;
    for (const std::string& l : locals) table.Add(vrk::Symbol(l.c_str()));
    vrk::MemoryInputStream input(body.Data().data(), static_cast<uint32_t>(body.Data().size()));
    input.SetSymbolTable(&table);
    auto* r = static_cast<vrk::TuneData*>(vrk::GetTuneDataType()->Read(input, vrk::Symbol(name)));
    input.SetSymbolTable(nullptr);
    ASSERT_NE(r, nullptr);
    records_.emplace_back(r);
  }
  // Default tune with the four landing sounds named, a hard landing from a
  // horizontal speed of 200 and a landing speed cap of 300.
  static tools::PlayerTuneDefinition LandingTune() {
    tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
    tune.floats[T::kHardLandingSpeed] = 200.0f;
    tune.floats[T::kLandingSpeedCap] = 300.0f;
    tune.names = {{T::kHardLandingSound, "land_hard"},
                  {T::kSoftLandingSound, "land_soft"},
                  {T::kHurtLandingSound, "land_hurt"},
                  {T::kFatalLandingSound, "land_fatal"}};
    return tune;
  }
  static bool Rumbling() { return !GetRumbleManager()->GetInstances(0).empty(); }

  std::vector<vrk::RefPtr<NoteSound>> sounds_;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
};

TEST_F(PlayerLandingTest, EachLandingAsksForItsSoundAndOnlyHurtingOnesRumble) {
  // Health 25; damage from a fall of 160 (10) to 320 (60), fatal from 480.
  struct Case {
    const char* what;
    float fallHeight;
    vrk::Vector3 velocity;
    std::vector<std::string> sounds;
    bool rumble;
    bool killed;
  };
  const Case cases[] = {
      {"fatal height", 500.0f, {0, 0, -900}, {"land_fatal"}, true, true},
      {"damage beyond the health left", 300.0f, {250, 0, -800}, {"land_fatal"}, true, true},
      {"hurt, slow", 200.0f, {50, 0, -700}, {"land_hurt", "land_soft"}, true, false},
      {"hurt, fast", 200.0f, {0, 220, -700}, {"land_hurt", "land_hard"}, true, false},
      {"hard at exactly the threshold", 50.0f, {120, 160, -400}, {"land_hard"}, false, false},
      {"soft just below it", 50.0f, {199, 0, -400}, {"land_soft"}, false, false},
      {"the speed cap comes first: 400 across becomes 150", 50.0f, {400, 0, -693}, {"land_soft"}, false,
       false},
  };
  const tools::PlayerTuneDefinition tune = LandingTune();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Started().clear();
    console::test::RunOnEe([&] {
      game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
      ASSERT_NE(p, nullptr);
      GetRumbleManager()->StopAll();
      p->Data().jumpStartHeight = c.fallHeight;
      p->Data().velocity = c.velocity;
      EXPECT_EQ(game::LandPlayer(*p->GetOwner(), p->Data(), p->Tune()), c.killed);
      EXPECT_EQ(Started(), c.sounds);
      EXPECT_EQ(Rumbling(), c.rumble);
    });
  }
}

TEST_F(PlayerLandingTest, NoNamesOrNamesOutsideTheRecordLandSilently) {
  tools::PlayerTuneDefinition outside = tools::DefaultPlayerTune();
  // Words that point at no name of the record: refused, not read.
  outside.floats[T::kHurtLandingSound] = std::bit_cast<float>(0x00000100u);
  outside.floats[T::kSoftLandingSound] = std::bit_cast<float>(0x7FFFFFF0u);
  for (const tools::PlayerTuneDefinition& tune : {tools::DefaultPlayerTune(), outside}) {
    Started().clear();
    console::test::RunOnEe([&] {
      game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
      ASSERT_NE(p, nullptr);
      GetRumbleManager()->StopAll();
      p->Data().jumpStartHeight = 200.0f;
      EXPECT_FALSE(game::LandPlayer(*p->GetOwner(), p->Data(), p->Tune()));
      EXPECT_TRUE(Started().empty());
      EXPECT_TRUE(Rumbling()) << "the rumble needs no name from the tune";
    });
  }
}

// The low-health loops follow health: low above the critical threshold,
// critical at or below it, neither while the warnings are off or the
// player is dead (the death stops every player sound).
TEST_F(PlayerLandingTest, LowHealthLoopsFollowHealth) {
  tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();  // low 10, critical 5
  tune.names = {{T::kLowHealthLoop, "loop_low"}, {T::kCriticalHealthLoop, "loop_critical"}};
  console::test::RunOnEe([&] {
    game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
    game::PlayerData& d = p->Data();
    vrk::SoundInst* const* slots = d.soundSlots;
    const int low = game::PlayerData::kLowHealthSlot, critical = game::PlayerData::kCriticalHealthSlot;
    struct Frame {
      float health;
      bool off;
      bool lowOn;
      bool criticalOn;
    };
    const Frame frames[] = {{20, false, false, false}, {10, true, false, false}, {10, false, true, false},
                          {9, false, true, false},   {5, false, false, true},  {5.5f, false, true, false},
                          {20, false, false, false}};
    for (const Frame& s : frames) {
      d.health = s.health;
      d.warningSoundsOff = s.off ? 1 : 0;
      game::UpdateLowHealthSounds(*p);
      EXPECT_EQ(slots[low] != nullptr, s.lowOn) << s.health;
      EXPECT_EQ(slots[critical] != nullptr, s.criticalOn) << s.health;
    }
    EXPECT_EQ(Started(), (std::vector<std::string>{"loop_low", "stop loop_low", "loop_critical", "loop_low",
                                                   "stop loop_critical", "stop loop_low"}))
        << "started once each time and stopped when its band is left";
    d.health = 3.0f;
    game::UpdateLowHealthSounds(*p);
    ASSERT_NE(slots[critical], nullptr);
    game::DamageInfo hit;
    hit.amount = 5.0f;
    EXPECT_TRUE(p->GetOwner()->SendMessage(vrk::CreatureMessage(game::DamageInfo::kId, 0, &hit)));
    EXPECT_EQ(slots[critical], nullptr) << "death stops the player's sounds";
  });
}

// Every hit the player takes rumbles the pad; electromagnetic damage plays
// its loop for the tune's time and its one-shot, and leaves health alone.
TEST_F(PlayerLandingTest, HitsRumbleAndElectromagneticDamagePlaysItsSounds) {
  tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
  tune.names = {{T::kEmpLoopSound, "emp_loop"}, {T::kEmpSound, "emp_hit"}};
  console::test::RunOnEe([&] {
    game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
    game::PlayerData& d = p->Data();
    d.health = 20.0f;
    GetRumbleManager()->StopAll();
    game::DamageInfo hit;
    hit.type = 2;
    hit.amount = 1.0f;
    EXPECT_TRUE(p->GetOwner()->SendMessage(vrk::CreatureMessage(game::DamageInfo::kId, 0, &hit)));
    EXPECT_TRUE(Rumbling());
    EXPECT_TRUE(Started().empty());
    // The hit empties the bio-energy, which disables the biomods: the
    // electromagnetic reaction's sounds play.
    d.biomods.energy = 5.0f;
    game::DamageInfo emp;
    emp.type = 7;
    emp.amount = 5.0f;
    EXPECT_TRUE(p->GetOwner()->SendMessage(vrk::CreatureMessage(game::DamageInfo::kId, 0, &emp)));
    EXPECT_FLOAT_EQ(d.health, 19.0f);
    EXPECT_EQ(Started(), (std::vector<std::string>{"emp_loop", "emp_hit"}));
    EXPECT_FLOAT_EQ(d.empTime, tune.floats[T::kEmpLoopTime]);
    vrk::SoundInst* const& loop = d.soundSlots[game::PlayerData::kEmpLoopSlot];
    EXPECT_NE(loop, nullptr);
    game::UpdateEmpSound(d, 2.0f);
    EXPECT_NE(loop, nullptr);
    game::UpdateEmpSound(d, 1.5f);
    EXPECT_EQ(loop, nullptr) << "stopped when its time ran out";
  });
}

// Death plays its sound, a heartbeat while the body falls and lies down,
// then the ground loop; the heartbeat stops once the body waits. The death
// view's effect deepens over its ramp time.
TEST_F(PlayerLandingTest, DeathPlaysItsSoundTheHeartbeatAndTheGroundLoop) {
  tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();  // hold 1 s
  tune.names = {{T::kDeathSound, "death"},
                {T::kHeartbeatSound, "heartbeat"},
                {T::kDeathLoopSound, "death_loop"},
                {T::kDeathEffectName, "fx/death"}};  // weight 0 -> 1 over 2 s
  tune.floats[T::kHeartbeatRateStart] = 2.5f;
  tune.floats[T::kHeartbeatRateEnd] = 2.5f;
  console::test::RunOnEe([&] {
    game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
    vrk::FullScreenEffectManager::Create();
    vrk::RefPtr<vrk::FullScreenEffect> effect(vrk::FullScreenEffectManager::GetEffect(vrk::Symbol("fx/death")));
    p->Data().health = 0.0f;
    for (int i = 0; i < 180; ++i) {
      ++frame_;
      vrk::FullScreenEffectManager::ClearActive();
      Step(p, 1.0f / 60.0f);
      // The death's 60th frame: 59 frames dead.
      if (i == 60) {
        EXPECT_NEAR(vrk::FullScreenEffectManager::Get()->GetActiveWeight(effect.Get()), 59.0f / 120.0f, 1e-4f);
      }
    }
    effect = nullptr;
    vrk::FullScreenEffectManager::Destroy();
    ASSERT_EQ(p->GetStateFactory(), &game::CreateDeathState);
    const std::vector<std::string>& started = Started();
    ASSERT_GE(started.size(), 3u);
    EXPECT_EQ(started.front(), "death");
    EXPECT_EQ(started.back(), "death_loop");
    EXPECT_EQ(std::count(started.begin(), started.end(), "heartbeat"), 2) << "every 0.4 s for the 1 s the body falls";
  });
}

// A flash bang deafens within its range (a distance equal to the range
// counts when there are no cells), plays its two sounds and ends after the
// fade-in, hold and fade-out; blinding lasts the blind time; a second flash
// restarts the timers and the sounds.
TEST_F(PlayerLandingTest, AFlashBangDeafensWithinItsRangeAndBlindsWhenAsked) {
  tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();  // range 600, deaf 5.5 s, blind 4 s
  tune.names = {{T::kFlashSoundA, "flash_a"}, {T::kFlashSoundB, "flash_b"}};
  console::test::RunOnEe([&] {
    game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
    game::PlayerData& d = p->Data();
    game::Flash flash;
    flash.blastPosition = vrk::Vector4(600.5f, 0, 0, 1);
    flash.facing = 1;
    EXPECT_TRUE(game::SendGameMessage(p->GetOwner(), flash));
    EXPECT_EQ(d.flashPending, 1);
    EXPECT_EQ(d.flashDeaf, 0) << "just out of range";
    game::UpdateFlash(*p, 0.1f);
    EXPECT_NEAR(d.blindTime, 0.1001f, 1e-6f);
    EXPECT_EQ(d.deafTime, 0.0f);
    EXPECT_TRUE(Started().empty());
    game::FlashPlayer(*p, vrk::Vector4(0, 600, 0, 1), false);
    EXPECT_EQ(d.flashDeaf, 1) << "exactly at the range";
    game::UpdateFlash(*p, 0.1f);
    EXPECT_EQ(Started(), (std::vector<std::string>{"flash_a", "flash_b"}));
    EXPECT_NEAR(d.deafTime, 0.1001f, 1e-6f);
    EXPECT_NE(d.soundSlots[game::PlayerData::kFlashSlotA], nullptr);
    game::UpdateFlash(*p, 2.0f);
    game::FlashPlayer(*p, vrk::Vector4(0, 10, 0, 1), false);  // again while it runs
    game::UpdateFlash(*p, 0.1f);
    EXPECT_NEAR(d.deafTime, 0.1001f, 1e-6f) << "restarted";
    EXPECT_EQ(Started().size(), 4u) << "the sounds play again";
    game::UpdateFlash(*p, 2.0f);
    EXPECT_EQ(d.blindTime, 0.0f) << "the 4 s of blindness are over";
    game::UpdateFlash(*p, 3.3f);
    EXPECT_NE(d.deafTime, 0.0f);
    game::UpdateFlash(*p, 0.2f);
    EXPECT_EQ(d.deafTime, 0.0f) << "over after 0.5 + 3 + 2 s";
    EXPECT_EQ(d.soundSlots[game::PlayerData::kFlashSlotA], nullptr);
    EXPECT_EQ(d.soundSlots[game::PlayerData::kFlashSlotB], nullptr);
  });
}

}  // namespace
