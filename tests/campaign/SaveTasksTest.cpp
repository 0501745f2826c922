// The save and load machines on card folders, answered as the player would:
// each case gives the dialogs it expects in order and the answer to each,
// and checks the outcome the machine hands to whoever raised it. The card
// check before a save (missing, unformatted, full cards), the profile scan,
// the start-up profile load (a foreign or damaged profile sends the program
// back to the loader), the save prompts and the save and load screens'
// entries.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "SaveFixture.h"
#include "foundation/CommandLine.h"
#include "game/core/GameOptions.h"
#include "platform/FileSystem.h"
#include "platform/MemoryCardDevice.h"
#include "sp/save/SaveManager.h"
#include "sp/save/SavePrompts.h"
#include "sp/save/SaveTasks.h"
#include "sp/save/SaveTexts.h"
#include "support/EeRunner.h"
#include "tools/MemoryCardWriter.h"
#include "ui/UIDataStore.h"
#include "ui/UIDialogs.h"
#include "ui/UIEventRegistry.h"
#include "world/services/WorldState.h"

namespace save_test {
namespace {

using console::test::RunOnEe;
using sp::SaveManager;

// The handler that raised a machine and hears its outcome.
struct Raiser : UICallback {
  Raiser() : UICallback(9000) {}
};

enum class Act { kNothing, kYes, kNo, kOk, kInsertCard, kPullCard };

// A dialog the machine shows (its text, or the text id's sample text), and
// what the player does then.
struct Step {
  std::string text;
  Act act = Act::kNothing;
};

Step Says(const char* id, Act act = Act::kNothing) { return {SaveFixture::Text(id), act}; }

int32_t Value(uint32_t id) {
  const UIIntValue* v = UIDataStore::Get()->GetValue(id);
  return v != nullptr ? v->current : -1;
}

int g_handBacks = 0;
void CountHandBack() { ++g_handBacks; }

class SaveTasks : public SaveFixture {
 protected:
  void SetUp() override {
    SaveFixture::SetUp();
    g_handBacks = 0;
    RunOnEe([] { sp::SetHandBackHook(&CountHandBack); });
  }
  void TearDown() override {
    RunOnEe([] { sp::SetHandBackHook(nullptr); });
    SaveFixture::TearDown();
  }

  // Runs the frames of the steps: each waits until its dialog shows, then
  // acts; then the frames until no handler runs. False (with the texts
  // shown) when a dialog did not come.
  ::testing::AssertionResult Play(const std::vector<Step>& steps) {
    size_t seen = Texts().size();
    for (const Step& step : steps) {
      bool shown = false;
      for (int i = 0; i < 600 && !shown; ++i) {
        // A dialog shown since the last step's.
        const std::vector<std::string> texts = Texts();
        shown = texts.size() > seen && texts.back() == step.text && UIDialogs::IsDialogActive();
        if (!shown) Frames(1);
      }
      seen = Texts().size();
      if (!shown) return Failure("never shown: " + step.text);
      Do(step.act);
    }
    if (!FramesUntilIdle()) return Failure("the machine never ended");
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult Failure(const std::string& why) {
    std::string texts;
    for (const std::string& t : Texts()) texts += "\n  " + t;
    return ::testing::AssertionFailure() << why << "; shown:" << texts;
  }
  void Do(Act act) {
    switch (act) {
      case Act::kYes:
        UIEventRegistry::Dispatch(UIEventRegistry::kAnswerYes);
        break;
      case Act::kNo:
        UIEventRegistry::Dispatch(UIEventRegistry::kAnswerNo);
        break;
      case Act::kOk:
        UIDialogs::DismissDialog();
        break;
      case Act::kInsertCard:
        ASSERT_TRUE(tools::MemoryCardWriter::WriteCard(mc_, 0));
        break;
      case Act::kPullCard:
        fs::remove_all(Card());
        break;
      case Act::kNothing:
        break;
    }
  }
  // Raises the event on behalf of the raiser.
  static UICallback* Raise(int32_t id, Raiser& raiser) {
    UICallback* handler = UIEventRegistry::Dispatch(id);
    if (handler != nullptr) handler->parent = &raiser;
    return handler;
  }
};

// ---- the card check before a save ----

TEST_F(SaveTasks, TheCardCheckBeforeASave) {
  enum CardKind { kNone, kEmpty, kUnformatted, kFull, kFullWithProfile };
  struct Case {
    const char* what;
    CardKind card;
    std::vector<Step> steps;
    int32_t outcome;  // 1 cancel, 2 ready
    bool formatted;
  };
  const std::string noSpace =
      sp::FormatSaveCount(vrk::String(Text("memunit_nospace_cancelsave").c_str()), 237).CStr();
  const Case cases[] = {
      {"a card with room", kEmpty, {Says("memunit_checking")}, 2, false},
      {"a full card that holds the profile", kFullWithProfile, {Says("memunit_checking")}, 2, false},
      {"no card, and yes cancels",
       kNone,
       {Says("memunit_checking"), Says("memunit_missing_cancelsave", Act::kYes)},
       1,
       false},
      {"no card; no looks again, and a card put in goes on",
       kNone,
       {Says("memunit_checking"), Says("memunit_missing_cancelsave", Act::kNo),
        Says("memunit_missing_cancelsave", Act::kInsertCard), Says("memunit_checking")},
       2,
       false},
      {"an unformatted card formatted",
       kUnformatted,
       {Says("memunit_checking"), Says("memunit_unformatted", Act::kYes), Says("memunit_formatting"),
        Says("memunit_formatsuccess")},
       2,
       true},
      {"an unformatted card left so, and yes cancels",
       kUnformatted,
       {Says("memunit_checking"), Says("memunit_unformatted", Act::kNo),
        Says("memunit_notformatted_cancelsave", Act::kYes)},
       1,
       false},
      {"a full card without the profile: the KB it needs, and yes cancels",
       kFull,
       {Says("memunit_checking"), {noSpace, Act::kYes}},
       1,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Card());
    if (c.card != kNone) {
      ASSERT_TRUE(tools::MemoryCardWriter::WriteCard(mc_, 0, c.card != kUnformatted));
    }
    if (c.card == kFull || c.card == kFullWithProfile) {
      ASSERT_TRUE(tools::MemoryCardWriter::WriteFile(Card(), "FILLER", std::vector<uint8_t>(7900 * 1024)));
    }
    if (c.card == kFullWithProfile) WriteProfile(1, CompleteProfile(1));
    ClearShown();
    RunOnEe([&] {
      GetFileSystem()->UnmountMemoryCards();
      GetFileSystem()->MountMemoryCards(1);
      SaveManager::Get()->SetCurrentProfileIndex(0);
      Raiser raiser;
      UIEventRegistry::Register(sp::kSaveCardCheckEvent, &sp::SaveCardCheckTask::Make);
      ASSERT_NE(Raise(sp::kSaveCardCheckEvent, raiser), nullptr);
      EXPECT_TRUE(Play(c.steps));
      EXPECT_EQ(raiser.answer, c.outcome);
      EXPECT_EQ(raiser.parentFlag != 0, c.formatted);
      if (c.outcome == 2) {
        EXPECT_EQ(GetFileSystem()->GetCardDevice(0)->GetState(), MemoryUnitDevice::kReady);
      }
      UIEventRegistry::Unregister(sp::kSaveCardCheckEvent);
    });
    std::vector<std::string> expected;
    for (const Step& s : c.steps) expected.push_back(s.text);
    EXPECT_EQ(Texts(), expected);
  }
}

// A notifier stays up at least three seconds before the check goes on.
TEST_F(SaveTasks, TheCheckingNotifierStaysUpThreeSeconds) {
  ASSERT_TRUE(tools::MemoryCardWriter::WriteCard(mc_, 0));
  RunOnEe([&] {
    GetFileSystem()->MountMemoryCards(1);
    Raiser raiser;
    UIEventRegistry::Register(sp::kSaveCardCheckEvent, &sp::SaveCardCheckTask::Make);
    ASSERT_NE(Raise(sp::kSaveCardCheckEvent, raiser), nullptr);
    int frames = 0;
    while (raiser.answer == 0 && frames < 300) {
      Frames(1);
      ++frames;
    }
    EXPECT_EQ(raiser.answer, 2);
    EXPECT_GE(frames, 90);
    EXPECT_LT(frames, 96);
    EXPECT_FALSE(UIDialogs::IsDialogActive()) << "the notifier is closed";
  });
}

// ---- the profile scan ----

TEST_F(SaveTasks, TheProfileScanReadsEveryProfileFolder) {
  struct Case {
    const char* what;
    std::vector<int> profiles;
    bool card;
    std::vector<Step> steps;
    int32_t found;
  };
  const Case cases[] = {
      {"profiles 1 and 3",
       {1, 3},
       true,
       {Says("memunit_checking"), Says("memunit_loading"), Says("memunit_loadsuccess")},
       2},
      {"no profile", {}, true, {Says("memunit_checking")}, 0},
      {"no card", {}, false, {Says("memunit_checking")}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Card());
    if (c.card) {
      ASSERT_TRUE(tools::MemoryCardWriter::WriteCard(mc_, 0));
      // Folders of other programs, and a name that only looks like a profile.
      ASSERT_TRUE(tools::MemoryCardWriter::WriteSaveFolder(Card(), kSaveFolder, "OTHER", {}));
      ASSERT_TRUE(tools::MemoryCardWriter::WriteSaveFolder(Card(), kSaveFolder, "SPProf9", {}));
    }
    for (int n : c.profiles) WriteProfile(n, CompleteProfile(n));
    ClearShown();
    RunOnEe([&] {
      GetFileSystem()->UnmountMemoryCards();
      GetFileSystem()->MountMemoryCards(1);
      SaveManager* saves = SaveManager::Get();
      saves->SetProfilesCurrent(false);
      saves->NewProfile(2);  // the scan replaces what was held
      Raiser raiser;
      ASSERT_NE(Raise(sp::kProfileScanEvent, raiser), nullptr);
      EXPECT_EQ(Value(sp::kAnyProfileValue), 0) << "cleared at the start";
      EXPECT_TRUE(Play(c.steps));
      EXPECT_EQ(raiser.answer, 1);
      EXPECT_TRUE(saves->AreProfilesCurrent());
      EXPECT_EQ(Value(sp::kProfilesFoundValue), c.found);
      for (int n = 1; n <= 3; ++n) {
        const bool present = std::find(c.profiles.begin(), c.profiles.end(), n) != c.profiles.end();
        EXPECT_EQ(Value(sp::kProfilePresentValueBase + n), present ? 1 : 0) << n;
        EXPECT_EQ(saves->GetProfile(n) != nullptr, present) << n;
        if (present) {
          EXPECT_STREQ(saves->GetProfile(n)->GetName().CStr(), "Marlow");
        }
      }
      EXPECT_EQ(Value(sp::kAnyProfileValue), c.found > 0 ? 1 : 0);
    });
    EXPECT_EQ(Texts().size(), c.steps.size());
  }
}

// ---- the start-up profile load ----

// The slot file's length word (after its 20-byte header) set to `length`,
// and its stamp made to match what that length covers, as a crafted file
// would: only the length word is wrong.
void CraftLength(std::vector<uint8_t>& slot, uint32_t length) {
  for (int i = 0; i < 4; ++i) slot[20 + i] = static_cast<uint8_t>(length >> (8 * i));
  const size_t covered = std::min<size_t>(length, tools::kSlotGameBlockSize - 4);
  const uint32_t stamp = tools::SlotStamp(std::vector<uint8_t>(slot.begin() + 24, slot.begin() + 24 + covered));
  for (int i = 0; i < 4; ++i) slot[8 + i] = static_cast<uint8_t>(stamp >> (8 * i));
}

TEST_F(SaveTasks, TheStartUpLoadResumesOrSendsBackToTheLoader) {
  struct Case {
    const char* what;
    std::function<void(tools::ProfileFolder&)> damage;
    bool card;
    bool loadNotify;
    bool wrongDate;
    std::vector<Step> steps;
    bool held;         // a game is held for the restore
    bool handBack;     // the program goes back to the loader
    const char* says;  // on the error output (of profile 2); null: nothing
  };
  const std::vector<Step> corrupt = {Says("memunit_gamecorrupt", Act::kOk)};
  const Case cases[] = {
      {"a whole game", [](tools::ProfileFolder&) {}, true, false, false, {}, true, false, nullptr},
      {"a whole game, told", [](tools::ProfileFolder&) {}, true, true, false,
       {Says("memunit_loading"), Says("memunit_loadsuccess")}, true, false, nullptr},
      {"a profile the loader did not see", [](tools::ProfileFolder&) {}, true, false, true,
       {Says("memunit_loadfailed", Act::kOk)}, false, true, nullptr},
      {"no card", [](tools::ProfileFolder&) {}, false, false, false, {Says("memunit_loadfailed", Act::kOk)}, false,
       true, nullptr},
      // Each damage the checks find is shown, and said on the error output.
      {"a damaged game", [](tools::ProfileFolder& f) { f.slots[1][40] ^= 1; }, true, false, false, corrupt, false,
       true, "game2.dat: its stamp does not match its game"},
      {"a damaged state word", [](tools::ProfileFolder& f) { f.slots[1][0] = 2; }, true, false, false, corrupt, false,
       true, "game2.dat: its state word is not that of a saved game"},
      {"a damaged descriptor", [](tools::ProfileFolder& f) { f.slots[1][4] ^= 1; }, true, false, false, corrupt, false,
       true, "game2.dat: its descriptor's checksum does not match"},
      {"a slot file cut short", [](tools::ProfileFolder& f) { f.slots[1].resize(30000); }, true, false, false, corrupt,
       false, true, "game2.dat is 30000 bytes, not 65556"},
      {"a slot file missing", [](tools::ProfileFolder& f) { f.slots[2].clear(); }, true, false, false, corrupt, false,
       true, "game3.dat is missing"},
      {"a damaged profile checksum", [](tools::ProfileFolder& f) { f.profile[20] ^= 1; }, true, false, false, corrupt,
       false, true, "profile.dat's checksum does not match"},
      {"another profile version",
       [](tools::ProfileFolder& f) {
         tools::SPProfileFile profile;
         profile.version = 6;
         f.profile = tools::WriteSPProfile(profile);
       },
       true, false, false, corrupt, false, true, "profile.dat is of version 6, not 7"},
      {"a damaged profile", [](tools::ProfileFolder& f) { f.iconSys.resize(900); }, true, false, false, corrupt, false,
       true, "icon.sys is not 964 bytes"},
      {"an icon.sys without its magic", [](tools::ProfileFolder& f) { f.iconSys[0] = 'X'; }, true, false, false,
       corrupt, false, true, "icon.sys lacks its magic"},
      {"an icon title without its end",
       [](tools::ProfileFolder& f) { std::fill(f.iconSys.begin() + 192, f.iconSys.begin() + 260, 'A'); }, true, false,
       false, corrupt, false, true, "icon.sys's title has no end"},
      // A length word that its stamp does not cover, crafted short of the
      // game or past the block: never restored.
      {"a length word short of the game", [](tools::ProfileFolder& f) { CraftLength(f.slots[1], 400); }, true, false,
       false, corrupt, false, true, "game2.dat: its game block's length word does not match the game it holds"},
      {"a length word past the block", [](tools::ProfileFolder& f) { CraftLength(f.slots[1], 0xFFFFFFF0u); }, true,
       false, false, corrupt, false, true, "game2.dat: its game block's length word does not match the game it holds"},
      // Longer than written: read as far as the game writes, and said.
      {"a slot file longer than written", [](tools::ProfileFolder& f) { f.slots[1].push_back(7); }, true, false, false,
       {}, true, false, "game2.dat is 65557 bytes, not 65556; the rest is not read"},
      {"a profile file longer than written", [](tools::ProfileFolder& f) { f.profile.push_back(7); }, true, false,
       false, {}, true, false, "profile.dat is 109 bytes, not 108; the rest is not read"},
      // An empty slot is held empty: the game flow starts from its first map.
      {"an empty slot", [](tools::ProfileFolder& f) { f.slots[1] = tools::WriteSlotFile({}); }, true, false, false,
       {}, true, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Card());
    if (c.card) {
      ASSERT_TRUE(tools::MemoryCardWriter::WriteCard(mc_, 0));
      tools::ProfileFolder folder = CompleteProfile(2);
      folder.slots[1] = tools::WriteSlotFile({3, 0, 1, 1, true, GameState(4, 800), {}, {}});
      c.damage(folder);
      WriteProfile(2, folder);
      WriteProfile(1, CompleteProfile(1, "Other"));
    }
    ClearShown();
    g_handBacks = 0;
    testing::internal::CaptureStderr();
    RunOnEe([&] {
      GetFileSystem()->UnmountMemoryCards();
      GetFileSystem()->MountMemoryCards(1);
      vrk::CommandLine::s_instance->SetInt(vrk::Symbol("loadnotify"), c.loadNotify ? 1 : 0);
      SaveManager* saves = SaveManager::Get();
      saves->DiscardState();
      saves->SetCurrentProfileIndex(1);
      saves->SetCurrentSlot(2);
      saves->SetExpectedProfileDate(c.wrongDate ? sp::CardDate{2001, 0, 1, 0} : sp::CardDate{});
      UIEventRegistry::Get()->flag = 0;
      ASSERT_NE(UIEventRegistry::Dispatch(sp::kStartupLoadEvent), nullptr);
      EXPECT_TRUE(Play(c.steps));
      EXPECT_EQ(g_handBacks, c.handBack ? 1 : 0);
      EXPECT_EQ(saves->GetState() == SaveManager::kHeld, c.held) << "only a whole game is held";
      EXPECT_TRUE(saves->GetExpectedProfileDate().IsZero());
      EXPECT_EQ(UIEventRegistry::Get()->flag != 0, c.wrongDate);
      if (c.card) {
        EXPECT_EQ(Value(sp::kProfilesFoundValue), 2);
        ASSERT_NE(saves->GetProfile(1), nullptr);
        EXPECT_EQ(saves->GetProfile(1)->GetSlot(2)->IsEmpty(), true) << "other profiles: headers only";
      }
      if (c.held) {
        EXPECT_EQ(saves->GetLoadedProfileIndex(), 1);
      }
    });
    const std::string errors = testing::internal::GetCapturedStderr();
    if (c.says != nullptr) {
      EXPECT_NE(errors.find(std::string("Saved games: profile 2 on the card is damaged: ") + c.says), std::string::npos)
          << errors;
    } else {
      EXPECT_EQ(errors.find("damaged"), std::string::npos) << errors;
    }
    EXPECT_EQ(Texts().size(), c.steps.size());
  }
}

// The card's date of the profile, as the loader hands it over, passes;
// 112 also applies the profile's options.
TEST_F(SaveTasks, TheLoadersStampPassesAndTheInGameLoadAppliesTheOptions) {
  ASSERT_TRUE(tools::MemoryCardWriter::WriteCard(mc_, 0));
  tools::SPProfileFile profile;
  profile.name = "Marlow";
  profile.options.flags = 0x1;  // inverted look, no vibration
  tools::ProfileFolder folder = tools::CompleteProfileFolder(1, profile, Icon());
  folder.slots[2] = tools::WriteSlotFile({3, 0, 1, 0, true, GameState(9, 100), {}, {}});
  WriteProfile(1, folder);
  RunOnEe([&] {
    GetFileSystem()->MountMemoryCards(1);
    SaveManager* saves = SaveManager::Get();
    saves->SetCurrentProfileIndex(0);
    ASSERT_TRUE(saves->LoadProfile(GetFileSystem()->GetCardDevice(0), 1, -1));
    const sp::CardDate stamp = saves->GetProfile(1)->date;
    ASSERT_FALSE(stamp.IsZero());
    GameOptions::SetDefaults();
    saves->SetCurrentSlot(3);
    saves->SetExpectedProfileDate(stamp);
    ASSERT_NE(UIEventRegistry::Dispatch(sp::kStartupLoadWithOptionsEvent), nullptr);
    EXPECT_TRUE(FramesUntilIdle());
    EXPECT_EQ(g_handBacks, 0);
    EXPECT_EQ(saves->GetState(), SaveManager::kHeld);
    EXPECT_TRUE(GameOptions::IsLookInverted());
    EXPECT_EQ(UIDataStore::Get()->GetValue(kOptionVibration)->current, 0);
  });
}

// The options screen's profile update: the accepted options go into the
// current profile's record, and with it onto the card; without a current
// profile nothing is marked.
TEST_F(SaveTasks, AcceptedOptionsGoIntoTheCurrentProfileAndOntoTheCard) {
  ASSERT_TRUE(tools::MemoryCardWriter::WriteCard(mc_, 0));
  RunOnEe([&] {
    GetFileSystem()->MountMemoryCards(1);
    SaveManager* saves = SaveManager::Get();
    GameOptions::SetDefaults();
    UIDataStore::Get()->GetValue(kOptionInvertLook)->current = 1;
    sp::StoreOptionsInCurrentProfile();  // no profile yet
    EXPECT_FALSE(saves->HasAnyProfile());
    saves->SetCurrentProfileIndex(1);
    saves->NewProfile(2);
    sp::StoreOptionsInCurrentProfile();
    ProfileOptionRecord stored;
    ASSERT_TRUE(stored.Read(saves->GetProfile(2)->GetBlock() + sp::SPProfile::kOptionsOffset,
                            ProfileOptionRecord::kSize));
    EXPECT_NE(stored.flags & ProfileOptionRecord::kFlagInvertLook, 0u);
    EXPECT_FALSE(saves->GetProfile(2)->NeedsSave());
    HoldState(GameState(3, 64));
    ASSERT_TRUE(saves->SaveProfile(GetFileSystem()->GetCardDevice(0), 2, 1));
  });
  tools::SPProfileFile onCard;
  std::string why;
  ASSERT_TRUE(tools::ReadSPProfile(CardFile(2, "profile.dat"), onCard, &why)) << why;
  EXPECT_NE(onCard.options.flags & 1u, 0u) << "inverted look on the card";
}

// ---- the save prompts ----

TEST_F(SaveTasks, ThePromptOnEnteringAMap) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool opensSaveScreen;
  };
  const Case cases[] = {
      {"yes", {Says("dialog_asksavegame", Act::kYes)}, true},
      {"no, then no", {Says("dialog_asksavegame", Act::kNo), Says("dialog_asksurenosave", Act::kNo)}, true},
      {"no, then yes", {Says("dialog_asksavegame", Act::kNo), Says("dialog_asksurenosave", Act::kYes)}, false},
  };
  RunOnEe([] { sp::RegisterSavePrompts(); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearShown();
    RunOnEe([&] {
      auto* prompt = static_cast<sp::AskSaveGameTask*>(UIEventRegistry::Dispatch(sp::kAskSaveGameEvent));
      ASSERT_NE(prompt, nullptr);
      EXPECT_TRUE(vrk::GetWorldStateFlags() & 512) << "the world is held from the raise";
      for (const Step& step : c.steps) {
        for (int i = 0; i < 10 && !(LastShown() && LastShown()->text == step.text); ++i) Frames(1);
        Do(step.act);
      }
      for (int i = 0; i < 10 && prompt->state != sp::AskSaveGameTask::kOpen; ++i) Frames(1);
      ASSERT_EQ(prompt->state, sp::AskSaveGameTask::kOpen);
      EXPECT_EQ(prompt->answer == UICallback::kYes, c.opensSaveScreen);
      EXPECT_TRUE(vrk::GetWorldStateFlags() & 512);
      Frames(1);
      EXPECT_EQ(UIEventRegistry::GetHandlerCount(), 0);
      EXPECT_FALSE(vrk::GetWorldStateFlags() & 512) << "until the handler closes";
    });
    std::vector<std::string> expected;
    for (const Step& s : c.steps) expected.push_back(s.text);
    EXPECT_EQ(Texts(), expected);
  }
  // Without the dialogs the prompt ends at once, and lets the world go.
  RunOnEe([] {
    UIDialogs::Shutdown();
    UIEventRegistry::Dispatch(sp::kAskSaveGameEvent);
    Frames(1);
    EXPECT_EQ(UIEventRegistry::GetHandlerCount(), 0);
    EXPECT_FALSE(vrk::GetWorldStateFlags() & 512);
  });
}

TEST_F(SaveTasks, ThePromptToSaveTheProfile) {
  struct Case {
    Act act;
    int32_t outcome;
  } cases[] = {{Act::kYes, 1}, {Act::kNo, 2}};
  RunOnEe([] { sp::RegisterSavePrompts(); });
  for (const Case& c : cases) {
    ClearShown();
    RunOnEe([&] {
      Raiser raiser;
      ASSERT_NE(Raise(sp::kAskSaveProfileEvent, raiser), nullptr);
      EXPECT_TRUE(Play({Says("dialog_asksaveprofile", c.act)}));
      EXPECT_EQ(raiser.answer, c.outcome);
      EXPECT_FALSE(UIDialogs::IsDialogActive());
    });
  }
}

// ---- the save and load screens' entries ----

TEST_F(SaveTasks, TheScreensEntriesScanACardTheyDoNotKnow) {
  ASSERT_TRUE(tools::MemoryCardWriter::WriteCard(mc_, 0));
  WriteProfile(2, CompleteProfile(2));
  RunOnEe([&] {
    GetFileSystem()->MountMemoryCards(1);
    SaveManager* saves = SaveManager::Get();
    // Profiles current: the screen follows at once (the in-game screens are
    // not there, so nothing is pushed, and the world goes on).
    saves->SetProfilesCurrent(true);
    UIEventRegistry::Get()->flag = 0;
    ASSERT_NE(UIEventRegistry::Dispatch(sp::kSaveScreenEntryEvent), nullptr);
    EXPECT_TRUE(vrk::GetWorldStateFlags() & 512);
    Frames(1);
    EXPECT_EQ(UIEventRegistry::GetHandlerCount(), 0);
    EXPECT_FALSE(vrk::GetWorldStateFlags() & 512);
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(saves->GetProfile(2), nullptr);

    // A card changed: the scan runs first.
    UIEventRegistry::Get()->flag = 1;
    ASSERT_NE(UIEventRegistry::Dispatch(sp::kLoadScreenEntryEvent), nullptr);
    EXPECT_TRUE(Play({Says("memunit_checking"), Says("memunit_loading"), Says("memunit_loadsuccess")}));
    ASSERT_NE(saves->GetProfile(2), nullptr);
    EXPECT_TRUE(saves->AreProfilesCurrent());
  });
}

}  // namespace
}  // namespace save_test
