// What skirmish's services table and start-up give for play, each seen
// working in the sample level the real composition loads: the power-off request's sound
// stop, the carried-flag answer, the scene reset's planner and cinematic
// steps, the node searches' counter, and the breakable crate's drop and
// debris with the rubble switch on and off.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "SampleDisc.h"
#include "app/GameApplication.h"
#include "app/PowerOffHandler.h"
#include "cinematics/CinematicPlayer.h"
#include "game/cinematics/LevelCinematics.h"
#include "game/core/MissionKeySet.h"
#include "game/player/PlayerBehavior.h"
#include "game/core/GameSounds.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/Rubble.h"
#include "game/planner/NodeSearch.h"
#include "game/planner/PlanNodeDatabase.h"
#include "game/planner/PlanRegion.h"
#include "game/player/NetSession.h"
#include "platform/PS2System.h"
#include "support/EeRunner.h"
#include "tests/game/NullNetSession.h"
#include "vrkSound/SoundInstance.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"
#include "world/regions/Region.h"
#include "world/regions/RegionRegistry.h"

namespace {

namespace fs = std::filesystem;

vrk::Creature* Named(const char* name) {
  for (vrk::Creature* c : vrk::GetActiveCreatures())
    if (c->GetName() == vrk::Symbol(name)) return c;
  return nullptr;
}

int CountNamedFrom(const char* prefix) {
  int n = 0;
  for (vrk::Creature* c : vrk::GetActiveCreatures())
    if (std::string(c->GetName().GetText()).rfind(prefix, 0) == 0) ++n;
  return n;
}

void Frames(GameApplication* app, int count) {
  for (int i = 0; i < count; ++i) {
    app->RunUpdateSteps(1.0f / 60.0f, 0);
    ++g_frameCounter;
  }
}

void Stop(GameApplication* app) {
  app->Shutdown();
  delete app;
  DestroyPS2System();
}

// Starts skirmish's sample level with the options given.
GameApplication* Start(std::initializer_list<const char*> extra = {}) {
  std::vector<const char*> options = {"level=sample"};
  options.insert(options.end(), extra.begin(), extra.end());
  boot_test::BootSkirmishFromDisc(static_cast<int>(options.size()), options.data());
  auto* app = static_cast<GameApplication*>(CreateGameApplication());
  if (app == nullptr) return nullptr;
  testing::internal::CaptureStdout();
  const int started = app->Init();
  const std::string log = testing::internal::GetCapturedStdout();
  if (started != 1) {
    ADD_FAILURE() << log;
    return nullptr;
  }
  return app;
}

// The session of a networked match, as much of it as the question needs.
struct FlagSession : testsupport::NullNetSession {
  int32_t carried = -1;
  int32_t GameType() const override { return 2; }
  int32_t CarriedFlagTeam() const override { return carried; }
};

TEST(PlayServices, PowerOffStopsTheSoundsTheFlagIsTheSessionsAndTheSearchesStartAtOne) {
  const fs::path host = boot_test::UseSampleDisc("vx_play_services");
  console::test::RunOnEe([] {
    SetSearchStamp(500);  // a counter left from before start-up
    GameApplication* app = Start();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(GetSearchStamp(), 1) << "searches start from the first stamp";

    // The power button's request first stops every sound.
    vrk::SoundInst* alarm = nullptr;
    const vrk::Vector4 at(0.0f, 20.0f, 0.0f, 1.0f);
    vrk::PlaySoundWithHandle("sample/alarm", &alarm, &at);
    ASSERT_NE(alarm, nullptr);
    ASSERT_TRUE(alarm->IsPlaying());
    ASSERT_NE(GetPowerOffSoundStop(), nullptr);
    GetPowerOffSoundStop()();
    EXPECT_TRUE(alarm == nullptr || !alarm->IsPlaying());

    // The flag the local player carries is the session's answer; without
    // a session there is none, and the music hears the carrier only in a
    // networked game.
    EXPECT_EQ(CarriedFlagTeam(), -1);
    FlagSession session;
    session.carried = 1;
    game::SetNetSession(&session);
    EXPECT_EQ(CarriedFlagTeam(), 1);
    UpdateFlagCarrierSoundRegister(true);
    EXPECT_EQ(vrk::GetSoundManager()->GetMusicVariable(kFlagCarrierMusicVariable), 255);
    session.carried = -1;
    UpdateFlagCarrierSoundRegister(true);
    EXPECT_EQ(vrk::GetSoundManager()->GetMusicVariable(kFlagCarrierMusicVariable), 0);
    game::SetNetSession(nullptr);
    Stop(app);
  });
  fs::remove_all(host);
}

// A scene reset clears the marks the planners left on their nodes and stops
// the cinematic that plays.
TEST(PlayServices, TheSceneResetClearsThePlannersMarksAndStopsTheCinematic) {
  const fs::path host = boot_test::UseSampleDisc("vx_play_reset");
  console::test::RunOnEe([] {
    GameApplication* app = Start();
    ASSERT_NE(app, nullptr);
    vrk::Region* sample = vrk::FindRegion(vrk::Symbol("sample"));
    ASSERT_NE(sample, nullptr);
    auto* plan = static_cast<PlanRegion*>(sample->GetPlanData());
    ASSERT_NE(plan, nullptr);
    PlanNodeDatabase* nodes = plan->GetDatabase();
    ASSERT_NE(nodes, nullptr);
    const int32_t node = nodes->GetFirstNode();
    ASSERT_GE(node, 0);
    nodes->SetFlags(node, static_cast<uint16_t>(nodes->GetFlags(node) | 0x30));
    ASSERT_TRUE(game::PlayLevelCinematic(vrk::Symbol("sample/gate_flyby"), sample));
    Frames(app, 2);
    ASSERT_TRUE(vrk::GetCinematicPlayer()->IsActive());

    vrk::ResetScene(1);
    EXPECT_FALSE(nodes->TestFlags(node, 0x30)) << "the node's run-time marks are cleared";
    EXPECT_FALSE(vrk::GetCinematicPlayer()->IsActive());
    EXPECT_NE(Named("yard_crate_1"), nullptr) << "the level's creatures are born again";
    Stop(app);
  });
  fs::remove_all(host);
}

// The crate broken: the next frame it throws its three pieces of rubble
// and drops the box of rounds its placement names.
void BreakTheCrate(GameApplication* app) {
  vrk::Creature* crate = Named("yard_crate_1");
  ASSERT_NE(crate, nullptr);
  game::DamageInfo hit;
  hit.amount = 1000.0f;
  hit.type = 3;
  game::SendGameMessage(crate, hit);
  Frames(app, 2);
}

TEST(PlayServices, TheBrokenCrateDropsItsCollectibleAndThrowsItsRubble) {
  const fs::path host = boot_test::UseSampleDisc("vx_play_crate");
  console::test::RunOnEe([] {
    GameApplication* app = Start();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(CountNamedFrom("birthed ledge_shells"), 0);
    BreakTheCrate(app);
    EXPECT_EQ(CountNamedFrom("birthed ledge_shells"), 1) << "the dropped box of rounds";
    EXPECT_EQ(CountNamedFrom("birthed yard_rubble"), 3);
    EXPECT_EQ(game::Rubble::GetLiveCount(), 3);
    Stop(app);
  });
  fs::remove_all(host);
}

TEST(PlayServices, WithTheRubbleOptionTheCratesPiecesGoAtOnce) {
  const fs::path host = boot_test::UseSampleDisc("vx_play_norubble");
  console::test::RunOnEe([] {
    GameApplication* app = Start({"norubble=1"});
    ASSERT_NE(app, nullptr);
    BreakTheCrate(app);
    EXPECT_EQ(CountNamedFrom("birthed yard_rubble"), 0);
    EXPECT_EQ(game::Rubble::GetLiveCount(), 0);
    EXPECT_EQ(CountNamedFrom("birthed ledge_shells"), 1) << "the drop is no rubble";
    Stop(app);
  });
  fs::remove_all(host);
}

}  // namespace

namespace {

// The yard's objective giver hands the player a nanokey and a keycode a
// second into the level: a key the mission defines is taken, one it does
// not define is refused.
TEST(PlayServices, TheLevelScriptsKeysReachThePlayerWhenTheMissionDefinesThem) {
  const fs::path host = boot_test::UseSampleDisc("vx_play_keys");
  console::test::RunOnEe([] {
    GameApplication* app = Start();
    ASSERT_NE(app, nullptr);
    MissionKeySet& mission = MissionKeySet::Get();
    mission.Clear();
    mission.nanokeys.Add(vrk::Symbol("yard_pass"));
    vrk::Creature* hero = Named("hero");
    ASSERT_NE(hero, nullptr);
    const game::PlayerData* d = game::GetPlayerData(hero->GetMainBehavior());
    ASSERT_NE(d, nullptr);
    Frames(app, 90);
    EXPECT_TRUE(d->nanokeys.Holds(vrk::Symbol("yard_pass")));
    EXPECT_EQ(d->pickupNotice[0], 4) << "a new nanokey is the HUD's pickup notice";
    EXPECT_EQ(d->keycodes.GetCount(), 0) << "the mission defines no keycode";
    mission.Clear();
    Stop(app);
  });
  fs::remove_all(host);
}

}  // namespace
