// The game application: the frame step, the play-state step, the game's
// memory-category names, the volume of the program path and the level text.
#include <gtest/gtest.h>

#include "app/GameApplication.h"
#include "app/GameStartup.h"
#include "console/ee/Kernel.h"
#include "console/core/Clock.h"
#include "foundation/CommandLine.h"
#include "foundation/MemCategory.h"
#include "foundation/SymbolManager.h"
#include "foundation/Timer.h"
#include "game/core/LevelInfo.h"
#include "mp/NetMapStateManager.h"
#include "mp/Network.h"
#include "online/OnlineFlow.h"
#include "skirmish/SkirmishRoot.h"
#include "support/EeRunner.h"

namespace {

int g_alarmSema = -1;

// Waits on the console's clock (which jumps there, headless) for ticks
// horizontal-blank periods.
void WaitTicks(uint16_t ticks) {
  SemaParam p{};
  p.initCount = 0;
  p.maxCount = 1;
  g_alarmSema = CreateSema(&p);
  SetAlarm(ticks, [](int, uint16_t, void*) { iSignalSema(g_alarmSema); }, nullptr);
  WaitSema(g_alarmSema);
  DeleteSema(g_alarmSema);
}

TEST(FrameStep, FirstStepIsATenthAndLongFramesAreCapped) {
  console::test::RunOnEe([] {
    FrameStepper stepper;
    EXPECT_EQ(stepper.Start(), 0.1f);

    // A short frame gets the time measured, however small: the frame's own
    // work (100 reads of the counter), not the measuring, moved the clock.
    for (int i = 0; i < 100; ++i) console::ReadCycleCounter();
    EXPECT_EQ(stepper.Next(), vrk::CyclesToSeconds(100 * console::kCycleStep));

    // A frame of about 50 ms gets its own length.
    WaitTicks(787);  // 50 ms of horizontal blanks
    const float mid = stepper.Next();
    EXPECT_NEAR(mid, 0.05f, 0.001f);

    // A frame of several seconds gets 0.1 s.
    WaitTicks(60000);  // about 3.8 s
    EXPECT_EQ(stepper.Next(), 0.1f);
  });
}

// The option store with these command-line words (the program path first).
class WithOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    skirmish::Install();
    vrk::SymbolManager::Create();
    options_ = vrk::CommandLine::Create();
  }
  void TearDown() override {
    vrk::CommandLine::Destroy();
    vrk::SymbolManager::Release();
  }
  void Use(const char* programPath, std::vector<const char*> words = {}) {
    vrk::CommandLine::Destroy();
    options_ = vrk::CommandLine::Create();
    options_->SetProgramName(programPath);
    options_->Parse(static_cast<int>(words.size()), words.data());
  }
  vrk::CommandLine* options_ = nullptr;
};

using PlayStates = WithOptions;

TEST_F(PlayStates, FirstStepFollowsTheFrontEndAndTheLevel) {
  // The front end: state 1 and the online flow started (LAN by default).
  {
    GameApplication app;
    Network::Create(true);
    OnlineFlow::Create();
    NetMapStateManager::Create();
    app.RunFirstStep();
    EXPECT_EQ(app.GetPlayState(), kPlayStateFrontEnd);
    EXPECT_EQ(OnlineFlow::GetState(), OnlineFlow::kStateMenus);
    EXPECT_TRUE(OnlineFlow::Get()->IsLan());
    EXPECT_TRUE(NetMapStateManager::Get()->HasPlayerState());
    // Back from a match: the map is unloaded and the flow returns to its menus.
    app.SetPlayState(kPlayStateMap);
    NetMapStateManager::LoadMap(vrk::Symbol("dam"));
    app.StepPlayState();
    EXPECT_EQ(app.GetPlayState(), kPlayStateFrontEnd);
    EXPECT_TRUE(NetMapStateManager::Get()->GetCurrentMap().IsEmpty());
    NetMapStateManager::Destroy();
    OnlineFlow::Destroy();
    Network::Destroy();
  }

  // Without the front end the level decides.
  struct Case {
    const char* level;
    int32_t state;
    const char* map;  // loaded afterwards
  };
  const Case cases[] = {
      {"", kPlayStateLeave, ""},
      {"maps/Dam.rgn", kPlayStateMap, "dam"},
      {"maps/dam", kPlayStateMap, "dam"},
      {"lists/all.bfl", kPlayStateLeave, ""},   // a map list needs option "b"
      {"flows/main.gfl", kPlayStateLeave, ""},  // other kinds end the program
      {"m/one.msn", kPlayStateLeave, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    GameApplication app;
    Network::Create(false);
    NetMapStateManager::Create();
    LevelInfo::Parse(c.level, app.GetLevel());
    app.RunFirstStep();
    EXPECT_EQ(app.GetPlayState(), c.state);
    EXPECT_STREQ(NetMapStateManager::Get()->GetCurrentMap().GetText(), c.map);
    EXPECT_EQ(app.IsMapRunning(), c.state == kPlayStateMap);
    NetMapStateManager::Destroy();
    Network::Destroy();
  }
}

TEST_F(PlayStates, TicksRunOnlyInTheFrontEndAndMapStates) {
  // The update's budgets read the cycle counter: the tick runs on the EE.
  console::test::RunOnEe([] {
    GameApplication app;
    NetMapStateManager::Create();
    NetMapStateManager::LoadMap(vrk::Symbol("dam"));
    for (int32_t state : {0, 3, 4}) {
      app.SetPlayState(state);
      const float clock = g_gameClock;
      app.Tick(0.05f);
      EXPECT_EQ(g_gameClock, clock) << state;
    }
    app.SetPlayState(kPlayStateMap);
    const float clock = g_gameClock;
    app.Tick(0.05f);
    EXPECT_EQ(g_gameClock, clock + 0.05f);
    EXPECT_EQ(g_lastTimeStep, 0.05f);
    EXPECT_EQ(NetMapStateManager::Get()->GetMapTime(), 0.05f);
    NetMapStateManager::Destroy();
  });
}

TEST(Application, SuspendClearsActiveOnlyOutsideModeTwo) {
  static int s_last = -1;
  struct App : Application {
    int Run() override { return 0; }
  };
  App app;
  app.AddListener([](int suspended) { s_last = suspended; });
  app.SetMode(2);
  app.Suspend();
  EXPECT_TRUE(app.IsActive());
  EXPECT_EQ(s_last, 1);
  app.SetMode(0);
  app.Suspend();
  EXPECT_FALSE(app.IsActive());
  app.Resume();
  EXPECT_TRUE(app.IsActive());
  EXPECT_EQ(s_last, 0);
  EXPECT_TRUE(app.IsRunning());
  app.Quit();
  EXPECT_FALSE(app.IsRunning());
}

TEST(GameMemoryCategories, GameNamesItsCategories) {
  skirmish::Install();
  RegisterGameMemoryCategories();
  EXPECT_STREQ(vrk::GetMemCategoryName(73), "Creature");
  EXPECT_STREQ(vrk::GetMemCategoryName(84), "Planner ECI");
  EXPECT_STREQ(vrk::GetMemCategoryName(95), "GameFlow");
  EXPECT_STREQ(vrk::GetMemCategoryName(103), "QuillMark");
  // skirmish names the two networking categories too.
  EXPECT_STREQ(vrk::GetMemCategoryName(104), "Network");
  EXPECT_STREQ(vrk::GetMemCategoryName(105), "Lobby");
}

using BootSettings = WithOptions;

TEST_F(BootSettings, VolumeIsTheDrivePrefixOfTheProgramPath) {
  struct Case {
    const char* path;
    const char* volume;
  };
  const Case cases[] = {
      {"host0:skirmish.elf", ""},
      {"cdrom0:\\SKIRMISH.ELF;1", ""},
      {"C:\\vx\\skirmish.elf", "C:"},
      {":x", ":"},
      {"ab:c", "ab:"},
      {"abc:d", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    Use(c.path);
    EXPECT_STREQ(GameVolumeBuilder().CStr(), c.volume) << c.path;
  }
}

TEST_F(BootSettings, IniPathAndOptionsComeFromTheBootSettings) {
  Use("C:\\vx\\skirmish.elf", {"basepath=/elsewhere/"});
  GameApplication app;
  LoadGameIni(app);
  // The command line's basepath gives way to the game's own.
  EXPECT_STREQ(app.GetIniPath().CStr(), "C:/proj/vx2/game.ini");
  EXPECT_STREQ(options_->GetSymbol(vrk::Symbol("volume"), vrk::Symbol()).GetText(), "C:");
  EXPECT_STREQ(options_->GetSymbol(vrk::Symbol("gogame_dir"), vrk::Symbol()).GetText(), "/proj/");

  Use("host0:skirmish.elf", {"ini=other.ini"});
  LoadGameIni(app);
  EXPECT_STREQ(app.GetIniPath().CStr(), "/proj/vx2/other.ini");
}

TEST(LevelText, KindFollowsTheExtension) {
  vrk::SymbolManager::Create();
  struct Case {
    const char* text;
    int32_t kind;
    const char* name;
  };
  const Case cases[] = {
      {"m/One.msn", LevelDescription::kMission, "one"},
      {"Flows\\Main.GFL", LevelDescription::kGameFlow, "main"},
      {"lists\\all.bfl", LevelDescription::kMapList, "all"},
      {"maps/dam.rgn", LevelDescription::kMap, "dam"},
      {"Dam", LevelDescription::kMap, "dam"},
      {"C:dam", LevelDescription::kMap, "dam"},
      {"", LevelDescription::kMap, ""},
  };
  for (const Case& c : cases) {
    LevelDescription info;
    LevelInfo::Parse(c.text, info);
    EXPECT_EQ(info.kind, c.kind) << c.text;
    EXPECT_STREQ(info.name.GetText(), c.name) << c.text;
  }
  vrk::SymbolManager::Release();
}

}  // namespace
