// The game's cinematic host: the HUD's cinematic screen and its texts, the
// screen fades, the look option, and what it passes on or reports.
#include "game/cinematics/GameCinematicHost.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "cinematics/Cinematic.h"
#include "cinematics/CinematicCommand.h"
#include "support/EeRunner.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "ui/UIScreens.h"

namespace {

using console::test::RunOnEe;

struct RecordingMission : CinematicMission {
  std::vector<std::string> calls;
  void MissionFailed() override { calls.push_back("failed"); }
  void SwitchLevels(const vrk::Symbol& level) override { calls.push_back(std::string("switch ") + level.GetText()); }
};

class GameCinematicHostTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([] {
      HUDManager::Create();
      RegisterHUDTypes();
    });
  }
  void TearDown() override {
    RunOnEe([] {
      HUDManager::Destroy();
      UIDataStore::Destroy();
    });
  }
  static vrk::CinematicText Text(const char* id) {
    vrk::CinematicText text;
    text.id = vrk::Symbol(id);
    text.text = vrk::UTF8String("hello");
    return text;
  }
};

TEST_F(GameCinematicHostTest, ACinematicShowsItsTextsOnTheHudsCinematicScreen) {
  RunOnEe([] {
    HUDManager& hud = *HUDManager::Get();
    GameCinematicHost host(nullptr);
    vrk::Cinematic cinematic(vrk::Symbol("intro"));
    cinematic.presentationStyle = 2;
    vrk::CinematicCommandArgs args;

    host.ShowText(Text("early"));  // before the screen is up: dropped
    host.OnBegin(&cinematic);
    ASSERT_NE(host.TopScreen(), nullptr);
    EXPECT_EQ(hud.GetTopScreen(), host.TopScreen());
    EXPECT_EQ(*hud.GetTopScreen()->GetTypeSymbol(), vrk::Symbol("cinematicscreen"));
    const CinematicScreen& screen = *host.TopScreen();
    EXPECT_EQ(screen.GetStyle(), 2);
    EXPECT_EQ(screen.GetTextCount(), 0);

    vrk::CinematicText plain = Text("plain");  // the defaults: x 0.2, y 0.5
    plain.scaleX = 2.0f;
    host.ShowText(plain);
    vrk::CinematicText faded = Text("faded");
    faded.x = 1.0f;
    faded.y = 0.0f;
    faded.fadeInSeconds = 2.0f;
    faded.fadeInStart = 0.0f;
    faded.fadeInEnd = 1.0f;
    host.ShowText(faded);
    const CinematicScreen::Text* p = screen.Find(vrk::Symbol("plain"));
    const CinematicScreen::Text* f = screen.Find(vrk::Symbol("faded"));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_FLOAT_EQ(p->x, 0.2f * 640.0f - 320.0f);
    EXPECT_FLOAT_EQ(p->y, 0.0f);
    EXPECT_EQ(p->scaleX, 2.0f);
    EXPECT_EQ(p->alpha, 1.0f);
    EXPECT_EQ(f->x, 320.0f);
    EXPECT_EQ(f->y, 240.0f);
    EXPECT_EQ(f->alpha, 0.0f);
    hud.Update(0.5f);
    EXPECT_EQ(f->alpha, 0.25f);

    host.FadeText(vrk::Symbol("plain"), args, 1.0f, 0.0f);
    hud.Update(0.5f);
    EXPECT_EQ(p->alpha, 0.5f);
    EXPECT_EQ(f->alpha, 0.5f);
    host.DeleteText(vrk::Symbol("faded"), args);
    EXPECT_EQ(screen.Find(vrk::Symbol("faded")), nullptr);
    EXPECT_EQ(screen.Find(vrk::Symbol("early")), nullptr);

    host.OnEnd(&cinematic);
    EXPECT_EQ(hud.GetTopScreen(), nullptr);

    // A cinematic played without the host's presentation leaves the HUD.
    cinematic.presentation = 1;
    host.OnBegin(&cinematic);
    EXPECT_EQ(hud.GetTopScreen(), nullptr);
  });
}

TEST_F(GameCinematicHostTest, ScreenFadesGoToTheHudsFader) {
  RunOnEe([] {
    HUDManager& hud = *HUDManager::Get();
    GameCinematicHost host(nullptr);
    // A fade out to red over 2 seconds: half way, half covered.
    host.FadeScreenFrom(vrk::Vector4(1.0f, 0.0f, 0.0f, 1.0f), 2.0f);
    hud.Update(1.0f);
    EXPECT_TRUE(hud.IsFading());
    EXPECT_EQ(hud.GetFader().GetColour()[0], 1.0f);
    EXPECT_FLOAT_EQ(hud.GetFader().GetCoverage(), 0.5f);
    // A skipped cinematic: a 0-second fade in clears the picture at once.
    host.FadeScreen(vrk::Vector4(0.0f, 0.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_FALSE(hud.IsFading());
    EXPECT_EQ(hud.GetFader().GetCoverage(), 0.0f);
  });
}

TEST_F(GameCinematicHostTest, TheLookSettingIsTheUiStoresValueSix) {
  RunOnEe([] {
    GameCinematicHost host(nullptr);
    EXPECT_FALSE(host.GetLookSetting()) << "no store";
    UIDataStore::Create();
    UIDataStore& store = *UIDataStore::Get();
    EXPECT_FALSE(host.GetLookSetting()) << "no value 6";
    store.SetValue(7, new UIIntValue(1));
    EXPECT_FALSE(host.GetLookSetting()) << "another value";
    store.SetValue(6, new UIIntValue(0));
    EXPECT_FALSE(host.GetLookSetting());
    store.GetValue(6)->current = 3;
    EXPECT_TRUE(host.GetLookSetting()) << "the live value counts";
    store.SetValue(6, new UIIntValue(0));  // replaces (and frees) the old value
    EXPECT_FALSE(host.GetLookSetting());
    store.RemoveValue(6);
    EXPECT_EQ(store.GetValue(6), nullptr);
  });
}

TEST_F(GameCinematicHostTest, MissionRequestsGoToTheProgramAndWhatTheGameLacksIsReported) {
  RunOnEe([] {
    vrk::CinematicCommandArgs args;
    RecordingMission mission;
    GameCinematicHost host(&mission);
    host.MissionFailed();
    host.SwitchLevels(vrk::Symbol("docks"), args);
    EXPECT_EQ(mission.calls, (std::vector<std::string>{"failed", "switch docks"}));

    GameCinematicHost alone(nullptr);
    vrk::CinematicCommand* command = vrk::CreateCinematicCommand(vrk::Symbol("doorchange"));
    ASSERT_NE(command, nullptr);
    struct Case {
      const char* report;
      void (*call)(GameCinematicHost&, const vrk::CinematicCommandArgs&, const vrk::CinematicCommand&);
    };
    const Case cases[] = {
        {"no mission to fail", [](GameCinematicHost& h, const auto&, const auto&) { h.MissionFailed(); }},
        {"switch to level \"docks\"",
         [](GameCinematicHost& h, const auto& a, const auto&) { h.SwitchLevels(vrk::Symbol("docks"), a); }},
        {"door \"gate\" not opened",
         [](GameCinematicHost& h, const auto&, const auto& c) { h.ChangeDoor(vrk::Symbol("gate"), true, c); }},
    };
    for (const Case& c : cases) {
      testing::internal::CaptureStderr();
      c.call(alone, args, *command);
      EXPECT_NE(testing::internal::GetCapturedStderr().find(c.report), std::string::npos) << c.report;
    }
    delete command;
  });
}

}  // namespace

namespace {

class GameCinematicHostScreenTest : public GameCinematicHostTest {};

TEST_F(GameCinematicHostScreenTest, TheScreenCanBeShownAndHiddenAndHoldsTimedTextsAndMessages) {
  RunOnEe([] {
    HUDManager& hud = *HUDManager::Get();
    GameCinematicHost host(nullptr);
    host.ShowCinematicScreen(false);  // nothing on top: nothing popped
    CinematicMessage message;
    message.text = vrk::UTF8String("go");
    host.ShowMessage(message);  // no screen: dropped
    host.ShowCinematicScreen(true, 1);
    ASSERT_NE(host.TopScreen(), nullptr);
    const CinematicScreen& screen = *host.TopScreen();
    EXPECT_EQ(screen.GetStyle(), 1);

    vrk::CinematicCommandArgs args;
    host.ShowTimedText(Text("never"), 0.0f, 1.0f);
    host.ShowTimedText(Text("nan"), std::numeric_limits<float>::quiet_NaN(), 1.0f);
    EXPECT_EQ(screen.GetTextCount(), 0) << "a time not above 0 shows nothing";
    host.ShowTimedText(Text("timed"), 2.0f, 0.0f);
    const CinematicScreen::Text* timed = screen.Find(vrk::Symbol("timed"));
    ASSERT_NE(timed, nullptr);
    EXPECT_EQ(timed->alpha, 1.0f);
    hud.Update(1.0f);
    EXPECT_EQ(timed->alpha, 0.5f) << "half way to the value";

    message.seconds = 0.5f;
    host.ShowMessage(message);
    const CinematicScreen::Text* shown = screen.Find(CinematicScreen::MessageId());
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown->text.CStr(), "go");
    EXPECT_EQ(shown->y, CinematicScreen::kMessageY);
    CinematicMessage hint;
    hint.text = vrk::UTF8String("press x");
    hint.hint = true;
    host.ShowMessage(hint);
    EXPECT_STREQ(screen.Find(CinematicScreen::MessageId())->text.CStr(), "go") << "hints are off";
    UIDataStore::Create();
    UIDataStore::Get()->SetValue(8, new UIIntValue(1));
    host.ShowMessage(hint);
    EXPECT_STREQ(screen.Find(CinematicScreen::MessageId())->text.CStr(), "press x");
    EXPECT_EQ(screen.GetTextCount(), 2) << "a message replaces the one before";

    hud.Update(1.5f);
    EXPECT_EQ(screen.Find(vrk::Symbol("timed")), nullptr) << "its time ran out";
    EXPECT_NE(screen.Find(CinematicScreen::MessageId()), nullptr) << "the default message time is longer";
    hud.Update(CinematicScreen::kMessageSeconds);
    EXPECT_EQ(screen.GetTextCount(), 0);

    host.ShowCinematicScreen(false);
    EXPECT_EQ(hud.GetTopScreen(), nullptr);
  });
}

}  // namespace
