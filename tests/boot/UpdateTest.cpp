// The per-frame update: every step in its order, the steps that the world
// gate bits hold back while the game is paused or in a cinematic, the scaled
// time step and the networked objects outside a session.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/GameApplication.h"
#include "app/LoadingScreenFrames.h"
#include "app/StepTrace.h"
#include "foundation/RegionHeap.h"
#include "game/support/ImpactEffectManager.h"
#include "kit/Core/Job.h"
#include "kit/Core/NetKitGlue.h"
#include "kit/Core/Scheduler.h"
#include "kit/PlayStation2/IOPModule.h"
#include "kit/Product/KitGlue.h"
#include "mp/NetObjectManager.h"
#include "mp/Network.h"
#include "platform/PS2System.h"
#include "skirmish/SkirmishRoot.h"
#include "support/EeRunner.h"
#include "world/environment/TimeGroups.h"
#include "world/services/WorldState.h"

namespace {

std::vector<std::string>& Recorded() {
  static std::vector<std::string> steps;
  return steps;
}

void Record(const char* step) { Recorded().push_back(step); }

// Update's steps, in order.
const std::vector<std::string> kUpdateSteps = {
    "FullScreenEffectManager::ClearActive", "ControllerManager::Update", "UpdateFlagCarrierSoundRegister",
    "SoundManager::Update",
    "PrepareCreaturesForTick", "UpdateGameClock", "NetObjectManager::Update", "ProgramGameplay::Update",
    "ImpactEffectManager::Update",
    "RumbleManager::Update", "CameraManager::Update", "UpdateMemoryCards", "ClearHitTable", "UIEventRegistry::Update",
    "ScriptManager::Update", "AnimManager::Update", "CinematicPlayer::Update", "ProcessCreatures",
    "UpdateGameObjectProcessList", "DistanceEffectManager::Update", "AttachmentManager::Update",
    "ValueGraph::UpdateAll", "AdvanceCellClock", "CollisionSystem::Update",
    "WorldRenderState::Update", "UpdateWorldEffectsService", "WaveAnimationManager::Update",
    "WorldEnvironment::Update", "EndOfTickCreatures", "UpdateGameCreatureList",
    "PlayerTags::Update", "HUDManager::Update", "EvaluateHitTable", "Network::Update",
    "NetObjectManager::EndOfFrame", "EffectManager::Update", "CameraManager::Update2", "RunWorldDeferredStep",
    "GameEndOfFrame", "StepWorldStreaming", "GarbageCollector::Step", "UpdateCreatureInstancing",
    "GameObjectLists::Update", "UpdateCreatureFactoryGroups", "QueryWorldRenderStats", "ControllerMonitor::Update"};

// The steps of one update with these gate bits.
std::vector<std::string> StepsWithGates(uint32_t gates) {
  Recorded().clear();
  console::test::RunOnEe([gates] {
    GameApplication app;
    app::SetStepObserver(&Record);
    app.RunUpdateSteps(0.05f, gates);
    app::SetStepObserver(nullptr);
  });
  return Recorded();
}

std::vector<std::string> Without(std::vector<std::string> steps, std::vector<std::string> held) {
  for (const std::string& h : held) steps.erase(std::find(steps.begin(), steps.end(), h));
  return steps;
}

constexpr uint32_t Bit(int i) { return 1u << i; }

TEST(GameUpdate, TheGateBitsHoldBackTheirStepsAndOnlyThose) {
  skirmish::Install();
  const std::vector<std::string> bit0 = {"ProgramGameplay::Update", "ScriptManager::Update", "UpdateGameObjectProcessList",
                                         "UpdateGameCreatureList", "RunWorldDeferredStep"};
  const std::vector<std::string> bits0and2 = {"AdvanceCellClock", "UpdateCreatureInstancing"};
  const std::vector<std::string> bits3and4 = {"ImpactEffectManager::Update", "EffectManager::Update"};
  struct Case {
    const char* name;
    uint32_t gates;
    std::vector<std::string> held;
  };
  std::vector<std::string> all0and2 = bit0;
  all0and2.insert(all0and2.end(), bits0and2.begin(), bits0and2.end());
  const Case cases[] = {
      {"no gate", 0, {}},
      {"bit 0", Bit(0), bit0},
      {"bit 2 alone", Bit(2), {}},
      {"bits 0 and 2", Bit(0) | Bit(2), all0and2},
      {"bit 3 alone", Bit(3), {}},
      {"bit 4 alone", Bit(4), {}},
      {"bits 3 and 4", Bit(3) | Bit(4), bits3and4},
      {"bit 8: the HUD is not updated", Bit(8), {"HUDManager::Update"}},
      {"bits 1, 5, 6 and 7 gate nothing here", Bit(1) | Bit(5) | Bit(6) | Bit(7), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StepsWithGates(c.gates), Without(kUpdateSteps, c.held));
  }
}

// The gate bits come from the world-state word: a flag under mask 0 but not
// mask 2 holds back the script manager's step, and not the cells', until it
// is cleared.
TEST(GameUpdate, UpdateReadsItsGatesFromTheWorldState) {
  skirmish::Install();
  auto ran = [](const char* step) {
    return std::find(Recorded().begin(), Recorded().end(), step) != Recorded().end();
  };
  console::test::RunOnEe([&] {
    GameApplication app;
    app::SetStepObserver(&Record);
    vrk::SetWorldStateFlags(0x8);  // under masks 0, 1, 3 and 5; not 2, 4 or 8
    Recorded().clear();
    app.Update(0.05f);
    EXPECT_FALSE(ran("ScriptManager::Update"));
    EXPECT_TRUE(ran("AdvanceCellClock"));
    EXPECT_TRUE(ran("EffectManager::Update"));
    EXPECT_TRUE(ran("HUDManager::Update"));
    vrk::ClearWorldStateFlags(0x8);
    Recorded().clear();
    app.Update(0.05f);
    EXPECT_EQ(Recorded(), kUpdateSteps);
    app::SetStepObserver(nullptr);
    vrk::ResetWorldState();
  });
}

TEST(GameUpdate, AWorldTimeScaleOfZeroStopsTheScaledStepsButNotTheClock) {
  skirmish::Install();
  console::test::RunOnEe([] {
    ImpactEffectManager::Create();
    GameApplication app;
    const float clock = g_gameClock;
    vrk::SetTimeGroupScale(0, 0.0f);
    app.Update(0.05f);
    EXPECT_EQ(g_gameClock, clock + 0.05f);
    EXPECT_EQ(ImpactEffectManager::Get()->GetTime(), 0.0f);
    vrk::SetTimeGroupScale(0, 2.0f);
    app.Update(0.05f);
    EXPECT_EQ(ImpactEffectManager::Get()->GetTime(), 0.1f);
    vrk::ResetTimeGroupScales();
    ImpactEffectManager::Destroy();
  });
}

TEST(GameUpdate, TheNetworkedObjectsStepOnlyInASessionAndTheNetworkAlways) {
  skirmish::Install();
  console::test::RunOnEe([] {
    Network::Create(false);
    GameApplication app;
    const uint32_t frames = NetObjectManager::GetFrameCount();
    app.Update(0.05f);
    EXPECT_EQ(NetObjectManager::GetFrameCount(), frames);
    EXPECT_EQ(NetObjectManager::GetDuplicaTime(), 0.0f);
    Network::Destroy();
  });
}

class CountJob : public Kit::Job {
 public:
  explicit CountJob(int* runs) : Job("CountJob"), runs_(runs) {}
  void Execute() override { ++*runs_; }

 private:
  int* runs_;
};

// skirmish's network lends the kit its arena, points it at the boot
// source's module folder, starts it and services it in loading-screen
// frames; its end takes all of that down again.
TEST(GameUpdate, TheNetworkLendsTheKitItsArenaAndServicesItWhileLoading) {
  skirmish::Install();
  console::test::RunOnEe([] {
    CreatePS2System();
    const char* hostBoot[] = {"host0:skirmish.elf"};
    GetPS2System()->SelectBootSource(1, hostBoot);
    Network::Create(false);
    EXPECT_STREQ(IOPModule::GetDirectory(), "host0:/proj/engine/bin/");
    ASSERT_NE(NetKitGlue::GetHeap(), nullptr);
    EXPECT_STREQ(NetKitGlue::GetHeap()->GetName(), "KitData");
    ASSERT_NE(NetKitGlue::GetFacade(), nullptr);
    int runs = 0;
    auto* job = new CountJob(&runs);
    Kit::Scheduler::GetInstance()->Queue(job);
    job->ReleaseRef();
    LoadingScreenFrame(0.0f);
    EXPECT_EQ(runs, 1) << "a loading frame runs the kit's due jobs";
    Network::Destroy();
    EXPECT_EQ(NetKitGlue::GetHeap(), nullptr);
    EXPECT_EQ(NetKitGlue::GetFacade(), nullptr);
    LoadingScreenFrame(0.0f);
    DestroyPS2System();
  });
}

}  // namespace
