// Saving from the running campaign (in this process, on the quick disc and
// a card folder of the test's own), as the save screen raises it: a first
// save makes the profile, a second one overwrites the slot, a card pulled
// mid-save is reported and leaves the slot whole, a full card is reported
// before anything is written, and the idle time-out's handler ends the
// game flow. A save offered on entering a map is made from the save screen
// before the map loads. Then the round trip: a game saved in the second map, the
// program quit, and campaign started as the loader starts it with that
// profile and slot plays on from the same map with the same player.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CampaignApp.h"
#include "SaveFixture.h"
#include "app/GameApplication.h"
#include "console/mc/Mc.h"
#include "game/core/GameSounds.h"
#include "game/player/PlayerBehavior.h"
#include "platform/FileSystem.h"
#include "platform/MemoryCardDevice.h"
#include "sp/app/CampaignPlayStates.h"
#include "sp/flow/GameFlowManager.h"
#include "sp/save/SaveManager.h"
#include "sp/save/SavePrompts.h"
#include "sp/save/SaveTasks.h"
#include "sp/save/SaveTexts.h"
#include "sp/variants/PlayerCampaignState.h"
#include "support/EeRunner.h"
#include "support/ProgramFiles.h"
#include "tools/MemoryCardWriter.h"
#include "tools/SaveGameWriter.h"
#include "ui/HUDManager.h"
#include "ui/UIDialogs.h"
#include "ui/UIElement.h"
#include "ui/UIEventRegistry.h"
#include "world/creatures/Creature.h"
#include "world/services/WorldState.h"

namespace {

namespace fs = std::filesystem;
using campaign_test::CampaignFolders;
using campaign_test::CurrentMapName;
using campaign_test::Player;
using campaign_test::TickUntil;
using console::test::RunOnEe;
using save_test::SaveFixture;

constexpr uint32_t kSaveScreenHold = 512;

enum class Act { kNothing, kYes, kNo, kOk };

std::string Text(const char* id) { return SaveFixture::Text(id); }

// Frames until a dialog with the text shows (one shown since the last
// call), then the player's act.
bool Answer(GameApplication& app, const std::string& text, Act act = Act::kNothing) {
  static size_t seen = 0;
  if (save_test::ShownTexts().size() < seen) seen = 0;
  const bool shown = TickUntil(app, [&] {
    const std::vector<std::string> texts = save_test::ShownTexts();
    return texts.size() > seen && texts.back() == text && UIDialogs::IsDialogActive();
  }, 600);
  seen = save_test::ShownTexts().size();
  if (!shown) return false;
  if (act == Act::kYes) UIEventRegistry::Dispatch(UIEventRegistry::kAnswerYes);
  if (act == Act::kNo) UIEventRegistry::Dispatch(UIEventRegistry::kAnswerNo);
  if (act == Act::kOk) UIDialogs::DismissDialog();
  return true;
}

bool UntilIdle(GameApplication& app) {
  return TickUntil(app, [] { return UIEventRegistry::GetHandlerCount() == 0 && !UIDialogs::IsDialogActive(); }, 900);
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The game of a slot file, when the file is whole: its state and stamp
// agree.
bool WholeSlot(const fs::path& file, tools::SlotFile& slot) {
  return tools::ReadSlotFile(ReadBytes(file), slot) && slot.state == 3 && *slot.stamp == tools::SlotStamp(slot.gameState);
}

// The campaign program's save folder of profile n in the card folder.
fs::path ProfileFolder(const CampaignFolders& folders, int n) {
  return folders.mc / "0" / ("BAVXUS-00001" + tools::ProfileFolderName(n));
}

// The card pulled at the n-th step of the card's commits (counted from 1).
int g_pullAt = 0;
int g_steps = 0;
fs::path g_card, g_pulled;
std::vector<int> g_soundPauses;
void OnCommitStep(console::McCommitStep) {
  g_soundPauses.push_back(GetGameSoundPauseCount());
  if (++g_steps == g_pullAt) fs::rename(g_card, g_pulled);
}

void CaptureNow(GameApplication& app) {
  sp::SaveManager::Get()->SetPendingOp(sp::SaveManager::kCaptureOp);
  app.Tick(1.0f / 30.0f);
}

TEST(SaveInGame, SavesOverwritesFailsOnAPulledCardAndEndsTheFlow) {
  CampaignFolders folders("saves");
  g_card = folders.mc / "0";
  g_pulled = folders.mc / "pulled";
  RunOnEe([&] {
    GameApplication* app = campaign_test::StartCampaign(folders, {"-fromloader", "-profile=1", "-game=2"});
    ASSERT_NE(app, nullptr);
    const save_test::DialogTypes types = save_test::InstallDialogProbes();
    ASSERT_TRUE(TickUntil(*app, [] { return CurrentMapName() == "court" && Player() != nullptr; }));
    sp::SaveManager* saves = sp::SaveManager::Get();
    EXPECT_EQ(saves->GetCurrentProfile(), nullptr) << "no profile on the card: no prompt on entering a map";
    // The save screen holds the world while the player saves.
    vrk::SetWorldStateFlags(kSaveScreenHold);
    CaptureNow(*app);

    // The first save makes the profile; the game's sounds pause while it is
    // written (once more than the held world pauses them).
    const int paused = GetGameSoundPauseCount();
    console::SetMcCommitHook(&OnCommitStep);
    ASSERT_NE(UIEventRegistry::Dispatch(sp::kSaveGameEvent), nullptr);
    EXPECT_TRUE(Answer(*app, Text("memunit_checking")));
    EXPECT_TRUE(Answer(*app, Text("dialog_asksavegame"), Act::kYes));
    EXPECT_TRUE(Answer(*app, Text("memunit_saving")));
    EXPECT_TRUE(Answer(*app, Text("memunit_savesuccess")));
    EXPECT_TRUE(UntilIdle(*app));
    ASSERT_FALSE(g_soundPauses.empty());
    for (int during : g_soundPauses) EXPECT_EQ(during, paused + 1);
    EXPECT_EQ(GetGameSoundPauseCount(), paused);
    tools::SlotFile slot;
    ASSERT_TRUE(WholeSlot(ProfileFolder(folders, 1) / "game2.dat", slot));
    EXPECT_EQ(slot.mission, 1);
    EXPECT_EQ(slot.map, 1) << "court, the mission's second map";
    ASSERT_NE(saves->GetCurrentProfile(), nullptr);

    // The next save into the slot asks to overwrite it.
    Player()->Data().health = 11.0f;
    CaptureNow(*app);
    g_soundPauses.clear();
    ASSERT_NE(UIEventRegistry::Dispatch(sp::kSaveGameEvent), nullptr);
    EXPECT_TRUE(Answer(*app, Text("memunit_checking")));
    EXPECT_TRUE(Answer(*app, Text("dialog_askoverwritegame"), Act::kYes));
    EXPECT_TRUE(Answer(*app, Text("memunit_overwriting")));
    EXPECT_TRUE(Answer(*app, Text("memunit_overwritesuccess")));
    EXPECT_TRUE(UntilIdle(*app));
    for (int during : g_soundPauses) EXPECT_EQ(during, paused) << "the profile holds a game already";
    tools::SlotFile saved;
    ASSERT_TRUE(WholeSlot(ProfileFolder(folders, 1) / "game2.dat", saved));
    EXPECT_NE(saved.gameState, slot.gameState);

    // The card pulled at moments of a save: before anything reached it,
    // as the slot file replaced the old one, and at the last step. The
    // failure is reported, the slot holds the old game or the new one,
    // whole, and with the card back the next save works.
    for (int pullAt : {1, 3, 12}) {
      SCOPED_TRACE("pulled at commit step " + std::to_string(pullAt));
      Player()->Data().health = static_cast<float>(pullAt);
      CaptureNow(*app);
      g_steps = 0;
      g_pullAt = pullAt;
      ASSERT_NE(UIEventRegistry::Dispatch(sp::kSaveGameEvent), nullptr);
      EXPECT_TRUE(Answer(*app, Text("dialog_askoverwritegame"), Act::kYes));
      EXPECT_TRUE(Answer(*app, Text("memunit_overwriting")));
      EXPECT_TRUE(Answer(*app, Text("memunit_overwritefailed"), Act::kOk));
      EXPECT_TRUE(UntilIdle(*app));
      g_pullAt = 0;
      tools::SlotFile found;
      const fs::path pulledSlot = g_pulled / ("BAVXUS-00001" + tools::ProfileFolderName(1)) / "game2.dat";
      ASSERT_TRUE(WholeSlot(pulledSlot, found));
      const bool isNew = found.gameState != saved.gameState;
      EXPECT_TRUE(!isNew || pullAt > 1) << "nothing reached the card";
      fs::rename(g_pulled, g_card);
      ASSERT_TRUE(TickUntil(*app, [] {
        MemoryCardDevice* card = GetFileSystem()->GetCardDevice(0);
        return card != nullptr && card->GetState() == MemoryUnitDevice::kReady;
      }));
      // The card went away: the next save checks it again first.
      ASSERT_NE(UIEventRegistry::Dispatch(sp::kSaveGameEvent), nullptr);
      EXPECT_TRUE(Answer(*app, Text("memunit_checking")));
      EXPECT_TRUE(Answer(*app, Text("dialog_askoverwritegame"), Act::kYes));
      EXPECT_TRUE(Answer(*app, Text("memunit_overwritesuccess")));
      EXPECT_TRUE(UntilIdle(*app));
      ASSERT_TRUE(WholeSlot(ProfileFolder(folders, 1) / "game2.dat", saved));
      EXPECT_EQ(saved.gameState.size(), sp::SaveManager::Get()->GetStateLength());
    }
    console::SetMcCommitHook(nullptr);

    // A full card without the current profile's folder: the space it needs
    // is asked before anything is written.
    ASSERT_TRUE(tools::MemoryCardWriter::WriteFile(g_card, "FILLER", std::vector<uint8_t>(7700 * 1024)));
    TickUntil(*app, [] { return GetFileSystem()->GetCardDevice(0)->GetFreeBytes() < 237 * 1024; }, 60);
    saves->SetCurrentProfileIndex(1);
    saves->SetCurrentSlot(1);
    ASSERT_NE(UIEventRegistry::Dispatch(sp::kSaveGameEvent), nullptr);
    const std::string noSpace =
        sp::FormatSaveCount(vrk::String(Text("memunit_nospace_cancelsave").c_str()), 237).CStr();
    EXPECT_TRUE(Answer(*app, noSpace, Act::kYes));
    EXPECT_TRUE(UntilIdle(*app));
    EXPECT_FALSE(fs::exists(ProfileFolder(folders, 2))) << "nothing written";

    // The idle time-out's handler ends the game flow: the loader's turn.
    vrk::ClearWorldStateFlags(kSaveScreenHold);
    ASSERT_NE(UIEventRegistry::Dispatch(sp::kEndGameFlowEvent), nullptr);
    EXPECT_TRUE(TickUntil(*app, [&] { return app->GetPlayState() == sp::kStateLeave; }, 60));
    save_test::RestoreDialogTypes(types);
    campaign_test::StopCampaign(app);
  });
}

// The HUD's top screen is of this type.
bool TopScreenIs(const char* type) {
  const HUDManager* hud = HUDManager::Get();
  const UIElement* top = hud != nullptr ? hud->PeekTopScreen() : nullptr;
  return top != nullptr && top->GetTypeSymbol() != nullptr && *top->GetTypeSymbol() == vrk::Symbol(type);
}

// Entering a map once a profile is current offers a save; "yes" opens the
// save screen, and the next map waits for it: it loads only once the save
// made from that screen is done and the screen has closed (loading it
// earlier would drop the screen with nothing saved). The slot then holds
// the map about to be entered.
TEST(SaveInGame, TheSaveScreenOfTheMapEntryPromptStaysUntilItsSaveIsDone) {
  CampaignFolders folders("entry");
  RunOnEe([&] {
    GameApplication* app = campaign_test::StartCampaign(folders, {"-fromloader", "-profile=1", "-game=2"});
    ASSERT_NE(app, nullptr);
    const save_test::DialogTypes types = save_test::InstallDialogProbes();
    ASSERT_TRUE(TickUntil(*app, [] { return CurrentMapName() == "court" && Player() != nullptr; }));
    // A first save makes profile 1: from now on entering a map offers one.
    vrk::SetWorldStateFlags(kSaveScreenHold);
    CaptureNow(*app);
    ASSERT_NE(UIEventRegistry::Dispatch(sp::kSaveGameEvent), nullptr);
    EXPECT_TRUE(Answer(*app, Text("dialog_asksavegame"), Act::kYes));
    EXPECT_TRUE(Answer(*app, Text("memunit_savesuccess")));
    EXPECT_TRUE(UntilIdle(*app));
    vrk::ClearWorldStateFlags(kSaveScreenHold);
    ASSERT_NE(sp::SaveManager::Get()->GetCurrentProfile(), nullptr);

    // The court hands on to the checkpoint: the prompt, and yes. The save
    // screen reads the card first (its profiles were not read yet).
    EXPECT_TRUE(Answer(*app, Text("dialog_asksavegame"), Act::kYes));
    const auto screenReady = [] {
      return TopScreenIs("igsavescreen") && UIEventRegistry::GetHandlerCount() == 0 &&
             sp::SaveManager::Get()->AreProfilesCurrent();
    };
    ASSERT_TRUE(TickUntil(*app, screenReady, 900));
    // The player takes a while to choose a slot: the checkpoint waits.
    TickUntil(*app, [] { return false; }, 150);
    EXPECT_TRUE(screenReady()) << "the screen is still open";
    const sp::MissionState* mission = sp::GetCurrentMissionState();
    ASSERT_NE(mission, nullptr);
    EXPECT_EQ(mission->GetState(), sp::MissionState::kWaitingForPrompt);
    EXPECT_EQ(CurrentMapName(), "");

    // Slot 3 chosen on the screen: the save, then the screen closes and the
    // checkpoint loads.
    sp::SaveManager::Get()->SetCurrentSlot(3);
    ASSERT_NE(UIEventRegistry::Dispatch(sp::kSaveGameEvent), nullptr);
    EXPECT_TRUE(Answer(*app, Text("dialog_asksavegame"), Act::kYes));
    EXPECT_TRUE(Answer(*app, Text("memunit_savesuccess")));
    ASSERT_TRUE(TickUntil(*app, [] { return CurrentMapName() == "checkpoint"; }, 600));
    EXPECT_FALSE(TopScreenIs("igsavescreen"));
    tools::SlotFile slot;
    ASSERT_TRUE(WholeSlot(ProfileFolder(folders, 1) / "game3.dat", slot));
    EXPECT_EQ(slot.mission, 2) << "escape";
    EXPECT_EQ(slot.map, 0) << "its first map, the checkpoint";
    save_test::RestoreDialogTypes(types);
    campaign_test::StopCampaign(app);
  });
}

struct ProgramRun : support::CommandRun {
};

ProgramRun RunCampaign(const CampaignFolders& folders, const std::string& args) {
  const std::string command = "timeout 300 '" + (support::BinDir() / "campaign").string() + "' --disc '" +
                              support::QuickDisc().string() + "' --host '" + folders.host.string() + "' --mc '" +
                              folders.mc.string() + "' " + args + " 2>&1";
  ProgramRun run;
  support::RunCommand(command, run);
  return run;
}

TEST(SaveInGame, AGameSavedInTheSecondMapIsResumedAsTheLoaderStartsIt) {
  CampaignFolders folders("roundtrip");
  std::string bornAt, carried;
  RunOnEe([&] {
    GameApplication* app = campaign_test::StartCampaign(folders, {"-fromloader", "-profile=1", "-game=2"});
    ASSERT_NE(app, nullptr);
    const save_test::DialogTypes types = save_test::InstallDialogProbes();
    ASSERT_TRUE(TickUntil(*app, [] { return CurrentMapName() == "court" && Player() != nullptr; }));
    // Some way into the map, hurt and with a round fired.
    TickUntil(*app, [] { return false; }, 45);
    ASSERT_EQ(CurrentMapName(), "court");
    game::PlayerBehavior* player = Player();
    player->Data().health = 17.5f;
    ASSERT_FALSE(player->Data().inventory.ammo.empty());
    player->Data().inventory.ammo[0].current -= 3;
    ASSERT_FALSE(player->Data().inventory.primary.weapons.empty());
    player->Data().inventory.primary.weapons[0]->clip = 1;
    // Away from where the map births the player.
    vrk::Vector4 moved = player->GetOwner()->GetPosition();
    moved.x += 2.25f;
    moved.y += 1.5f;
    player->GetOwner()->SetPosition(moved);
    vrk::SetWorldStateFlags(kSaveScreenHold);
    CaptureNow(*app);
    const vrk::Vector4& at = player->GetOwner()->GetPosition();
    char text[96];
    std::snprintf(text, sizeof text, "Player born at (%.2f, %.2f, %.2f)", at.x, at.y, at.z);
    bornAt = text;
    carried = "Player state carried in: " + std::string(sp::DescribePlayerState(*player).CStr());
    ASSERT_NE(UIEventRegistry::Dispatch(sp::kSaveGameEvent), nullptr);
    EXPECT_TRUE(Answer(*app, Text("dialog_asksavegame"), Act::kYes));
    EXPECT_TRUE(Answer(*app, Text("memunit_savesuccess")));
    EXPECT_TRUE(UntilIdle(*app));
    save_test::RestoreDialogTypes(types);
    campaign_test::StopCampaign(app);
  });
  ASSERT_FALSE(HasFailure());

  // Started again as the loader starts it, with that profile and slot.
  const ProgramRun run = RunCampaign(folders, "--vblanks 300 -fromloader -profile=1 -game=2 -loadgame");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Game flow \"game\" restored"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Game flow: map \"court\" entered (mission \"training\", entry 3)"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("map \"gate\" entered"), std::string::npos) << "not from the start: " << run.output;
  EXPECT_NE(run.output.find(bornAt), std::string::npos) << bornAt << "\n" << run.output;
  EXPECT_NE(run.output.find(carried), std::string::npos) << carried << "\n" << run.output;
  EXPECT_NE(carried.find("health 17.50"), std::string::npos) << carried;
}

}  // namespace
