// The front end's dialog conversations on real card folders and a scripted
// pad: event 100 offers to format an unformatted card (and reports to its
// parent), 105 asks for the controller back, 200 and 201 leave the match.
// Then the multiplayer profile on the card: accepted options reach the
// current profile's file, which reads back the same.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../MemoryCardTestSupport.h"
#include "console/core/Clock.h"
#include "console/pad/PadScript.h"
#include "console/pad/Pads.h"
#include "foundation/DebugOutput.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "game/core/GameOptions.h"
#include "game/menus/FrontEndEvents.h"
#include "mp/ProfileOptions.h"
#include "online/MPProfiles.h"
#include "platform/PS2System.h"
#include "platform/PadInput.h"
#include "platform/StreamManager.h"
#include "platform/StringTable.h"
#include "platform/TuneData.h"
#include "tools/MPProfileWriter.h"
#include "tools/ResourceWriter.h"
#include "tools/StringTableWriter.h"
#include "tools/TuneDataWriter.h"
#include "tools/UIDialogsWriter.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "ui/UIDialogs.h"
#include "ui/UIElement.h"
#include "ui/UIEventRegistry.h"

#include "support/ResourceRead.h"

namespace memory_card_test {
namespace {

constexpr float kFrame = 1.0f / 30.0f;

// What the dialog stand-ins saw: each dialog's type and message.
struct Shown {
  std::string type;
  std::string text;
};
std::vector<Shown> g_shown;

// A dialog screen whose exit ends at once.
class ProbeDialog : public UIElement {
 public:
  ~ProbeDialog() override { UIDialogs::ForgetScreen(this); }
  void Exit(bool) override { exited_ = true; }
  bool IsExiting() const override { return false; }
  bool IsExited() const override { return exited_; }

 private:
  bool exited_ = false;
};

template <int kType>
UIElement* MakeProbe(void*, void*, const UIRecord&) {
  static const char* const kTypes[] = {UIDialogs::kDialogOk, UIDialogs::kDialogYesNo, UIDialogs::kNotifier};
  g_shown.push_back({kTypes[kType], UIDialogs::GetMessageText().Bytes().CStr()});
  return new ProbeDialog;
}

// The handler that raised event 100 and waits for its answer.
struct Raiser : UICallback {
  Raiser() : UICallback(9000) {}
};

int g_leaves = 0;
void CountLeave() { ++g_leaves; }

vrk::RefObject* ReadTable(const char* name, const std::vector<std::pair<std::string, std::string>>& texts) {
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendStringTable(body, texts, locals);
  return testsupport::ReadThrough(*vrk::StringTableType::s_instance, body.Data(), locals, name);
}

vrk::RefObject* ReadRecord(const char* name, const tools::TuneRecord& record) {
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendTuneRecord(body, record, locals);
  return testsupport::ReadThrough(*vrk::GetTuneDataType(), body.Data(), locals, name);
}

class UIEventHandlersTest : public MemoryCardFixture {
 protected:
  void SetUp() override {
    MemoryCardFixture::SetUp();
    g_shown.clear();
    g_leaves = 0;
    RunOnEe([this] {
      if (!GetStreamManager()) CreateStreamManager();
      vrk::CreateTuneDataType();
      vrk::StringTableType::Create();
      HUDManager::Create();
      UIEventRegistry::Create();
      saved_ = {{UIDialogs::kDialogOk, nullptr}, {UIDialogs::kDialogYesNo, nullptr}, {UIDialogs::kNotifier, nullptr}};
      const HUDManager::Factory probes[] = {&MakeProbe<0>, &MakeProbe<1>, &MakeProbe<2>};
      for (size_t i = 0; i < saved_.size(); ++i) {
        HUDManager::Factory& slot = HUDManager::GetHUDTypeTable()[vrk::Symbol(saved_[i].first)];
        saved_[i].second = slot;
        slot = probes[i];
      }
      held_.emplace_back(ReadRecord("uidialogs", tools::UIDialogsRecord({})));
      held_.emplace_back(ReadTable("ui/savegame", {{"memunit_unformatted", "Format the card?"},
                                                   {"memunit_formatting", "Formatting"},
                                                   {"memunit_formatsuccess", "Formatted"},
                                                   {"memunit_formatfailed", "Format failed"},
                                                   {"controller_invalid", "Plug the controller in"}}));
      held_.emplace_back(ReadTable("ui/hud", {{"dialog_ask_quit_mp", "Quit the match?"}}));
      UIDialogs::Init();
      FrontEndEvents::Register();
      LeaveMatchEvents::Register();
      LeaveMatchHandler::SetLeaveHook(&CountLeave);
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      LeaveMatchHandler::SetLeaveHook(nullptr);
      UIDialogs::Shutdown();
      UIEventRegistry::Destroy();
      HUDManager::Destroy();
      held_.clear();
      for (const auto& [type, factory] : saved_) {
        if (factory) {
          HUDManager::GetHUDTypeTable()[vrk::Symbol(type)] = factory;
        } else {
          HUDManager::GetHUDTypeTable().erase(vrk::Symbol(type));
        }
      }
      vrk::StringTableType::Destroy();
      vrk::DestroyTuneDataType();
      if (pads_) {
        PadInput::Destroy();
        PS2System::ShutdownControllerLibrary();
        DestroyPS2System();
      }
      DestroyStreamManager();
    });
    console::pad::SetPadSource(nullptr);
    MemoryCardFixture::TearDown();
  }

  // A frame as the game runs it: the cards, the pads, the UI events.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      GetFileSystem()->UpdateMemoryCards();
      if (pads_) PadInput::Poll();
      UIEventRegistry::Update(kFrame);
    }
  }
  // Raises event 100 for the card in port 0 on behalf of raiser.
  static UICallback* RaiseFormat(Raiser& raiser) {
    UIEventRegistry::Get()->argument = 0;
    UICallback* handler = UIEventRegistry::Dispatch(kFormatCardEvent);
    if (handler) handler->parent = &raiser;
    return handler;
  }
  // The pads from a pad script: plugged at once, pulled `unplugAfter`
  // VBlanks from now (never when 0).
  void StartPads(uint64_t unplugAfter) {
    std::string text = "0 0 plug\n";
    const uint64_t now = console::VBlankCount();
    if (unplugAfter) text += std::to_string(now + unplugAfter) + " 0 unplug\n";
    script_ = std::make_unique<console::pad::PadScript>();
    console::HostString error;
    ASSERT_TRUE(script_->Parse(text.data(), text.size(), &error));
    console::pad::SetPadSource(script_.get());
    CreatePS2System();
    GetPS2System()->LoadControllerModules();
    PadInput::Create(0);
    pads_ = true;
    PadInput::Poll();  // a pad just plugged in answers a frame later
  }
  static void WaitVBlanks(uint64_t count) {
    const uint64_t until = console::VBlankCount() + count;
    while (console::VBlankCount() < until) console::ReadCycleCounter();
  }
  static bool Showing(const char* text) { return !g_shown.empty() && g_shown.back().text == text; }

  std::vector<vrk::RefPtr<vrk::RefObject>> held_;
  std::vector<std::pair<const char*, HUDManager::Factory>> saved_;
  std::unique_ptr<console::pad::PadScript> script_;
  bool pads_ = false;
};

TEST_F(UIEventHandlersTest, AFormattedOrMissingCardAnswersNoAtOnce) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  RunOnEe([&] {
    GetFileSystem()->MountMemoryCards(2);  // port 1 has no card folder
    ASSERT_TRUE(UIDialogs::IsReady());
    for (int32_t port : {0, 1}) {
      SCOPED_TRACE(port);
      Raiser raiser;
      UIEventRegistry::Get()->argument = port;
      UICallback* handler = UIEventRegistry::Dispatch(kFormatCardEvent);
      ASSERT_NE(handler, nullptr);
      handler->parent = &raiser;
      Frames(1);
      EXPECT_EQ(raiser.answer, UICallback::kNo);
      EXPECT_EQ(UIEventRegistry::GetHandlerCount(), 0);
    }
    EXPECT_TRUE(g_shown.empty()) << "nothing is asked";
  });
}

TEST_F(UIEventHandlersTest, YesFormatsTheUnformattedCardAndShowsSuccessForThreeSeconds) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0, false));
  RunOnEe([&] {
    GetFileSystem()->MountMemoryCards(1);
    MemoryCardDevice* card = GetFileSystem()->GetCardDevice(0);
    ASSERT_EQ(card->GetState(), MemoryUnitDevice::kUnformatted);
    Raiser raiser;
    ASSERT_NE(RaiseFormat(raiser), nullptr);
    Frames(1);
    ASSERT_TRUE(Showing("Format the card?"));
    EXPECT_EQ(g_shown.back().type, UIDialogs::kDialogYesNo);
    Frames(5);
    EXPECT_EQ(raiser.answer, UICallback::kNoAnswer) << "waits for the answer";
    UIEventRegistry::Dispatch(UIEventRegistry::kAnswerYes);
    Frames(2);
    ASSERT_TRUE(Showing("Formatting"));
    EXPECT_EQ(card->GetState(), MemoryUnitDevice::kUnformatted) << "the notifier shows first";
    Frames(10);  // past a quarter second
    EXPECT_EQ(card->GetState(), MemoryUnitDevice::kReady);
    ASSERT_TRUE(Showing("Formatted"));
    EXPECT_EQ(g_shown.back().type, UIDialogs::kNotifier);
    Frames(80);
    EXPECT_EQ(raiser.answer, UICallback::kNoAnswer) << "the success stays three seconds";
    Frames(12);
    EXPECT_EQ(raiser.answer, UICallback::kYes);
    EXPECT_EQ(UIEventRegistry::GetHandlerCount(), 0);
  });
}

TEST_F(UIEventHandlersTest, AnsweringNoOrPullingTheCardEndsWithoutFormatting) {
  struct Case {
    const char* what;
    bool yes;
    bool pullAfterAnswer;
    const char* last;
  } cases[] = {
      {"no", false, false, "Format the card?"},
      {"yes, then the card is pulled", true, true, "Format failed"},
  };
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0, false));
  RunOnEe([] { GetFileSystem()->MountMemoryCards(1); });
  for (const Case& c : cases) {  // the card is pulled last
    SCOPED_TRACE(c.what);
    g_shown.clear();
    RunOnEe([&] {
      Raiser raiser;
      ASSERT_NE(RaiseFormat(raiser), nullptr);
      Frames(1);
      UIEventRegistry::Dispatch(c.yes ? UIEventRegistry::kAnswerYes : UIEventRegistry::kAnswerNo);
      Frames(1);
      if (c.pullAfterAnswer) {
        fs::remove_all(Card(0));
        auto state = [] {
          MemoryCardDevice* card = GetFileSystem()->GetCardDevice(0);
          return card ? card->GetState() : MemoryUnitDevice::kNoCard;
        };
        for (int i = 0; i < 200 && state() != MemoryUnitDevice::kNoCard; ++i) GetFileSystem()->UpdateMemoryCards();
        ASSERT_EQ(state(), MemoryUnitDevice::kNoCard);
        Frames(3);
        ASSERT_TRUE(Showing(c.last));
        EXPECT_EQ(g_shown.back().type, UIDialogs::kDialogOk);
        EXPECT_EQ(raiser.answer, UICallback::kNoAnswer) << "the failure waits for its OK";
        UIDialogs::DismissDialog();
        Frames(2);
      }
      EXPECT_TRUE(Showing(c.last));
      EXPECT_EQ(raiser.answer, UICallback::kNo);
      EXPECT_EQ(UIEventRegistry::GetHandlerCount(), 0);
    });
  }
}

TEST_F(UIEventHandlersTest, WithoutAParentItEndsOnceNoDialogCanShow) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0, false));
  RunOnEe([&] {
    GetFileSystem()->MountMemoryCards(1);
    UIEventRegistry::Get()->argument = 0;
    ASSERT_NE(UIEventRegistry::Dispatch(kFormatCardEvent), nullptr);
    Frames(1);
    ASSERT_TRUE(Showing("Format the card?"));
    UIEventRegistry::Dispatch(UIEventRegistry::kAnswerYes);
    Frames(1);
    UIDialogs::Shutdown();  // no notifier can show from here on
    Frames(30);
    EXPECT_EQ(GetFileSystem()->GetCardDevice(0)->GetState(), MemoryUnitDevice::kReady);
    EXPECT_EQ(UIEventRegistry::GetHandlerCount(), 0) << "no retrying for ever";
  });
}

TEST_F(UIEventHandlersTest, AnUnpluggedPadShowsControllerInvalidUntilItIsAnswered) {
  RunOnEe([&] {
    StartPads(3);
    // The pad is still in: the prompt has nothing to ask.
    ASSERT_NE(UIEventRegistry::Dispatch(kControllerRemovedEvent), nullptr);
    Frames(1);
    EXPECT_EQ(UIEventRegistry::GetHandlerCount(), 0);
    EXPECT_TRUE(g_shown.empty());

    WaitVBlanks(4);  // the script pulls the pad
    PadInput::Poll();
    ASSERT_NE(UIEventRegistry::Dispatch(kControllerRemovedEvent), nullptr);
    Frames(1);
    ASSERT_TRUE(Showing("Plug the controller in"));
    EXPECT_EQ(g_shown.back().type, UIDialogs::kDialogOk);
    Frames(10);
    EXPECT_EQ(UIEventRegistry::GetActiveEvent(), kControllerRemovedEvent) << "stays while its dialog shows";
    UIDialogs::DismissDialog();
    Frames(2);
    EXPECT_EQ(UIEventRegistry::GetHandlerCount(), 0);
    EXPECT_EQ(g_shown.size(), 1u);
  });
}

TEST_F(UIEventHandlersTest, AskingToLeaveWaitsForOtherDialogsAndLeavesOnlyOnYes) {
  RunOnEe([&] {
    // Another dialog is up: the question waits until it has gone.
    UIDialogs::SetMessageText("Another");
    ASSERT_NE(UIDialogs::ShowDialog(UIDialogs::kDialogOk), 0);
    ASSERT_NE(UIEventRegistry::Dispatch(kAskLeaveMatchEvent), nullptr);
    Frames(5);
    EXPECT_TRUE(Showing("Another"));
    UIDialogs::DismissDialog();
    Frames(2);
    ASSERT_TRUE(Showing("Quit the match?"));
    EXPECT_EQ(g_shown.back().type, UIDialogs::kDialogYesNo);
    UIEventRegistry::Dispatch(UIEventRegistry::kAnswerNo);
    Frames(2);
    EXPECT_EQ(g_leaves, 0) << "no keeps the match";
    EXPECT_EQ(UIEventRegistry::GetHandlerCount(), 0);

    ASSERT_NE(UIEventRegistry::Dispatch(kAskLeaveMatchEvent), nullptr);
    Frames(1);
    UIEventRegistry::Dispatch(UIEventRegistry::kAnswerYes);
    Frames(1);
    EXPECT_EQ(g_leaves, 1);
    // Event 200 leaves without asking.
    ASSERT_NE(UIEventRegistry::Dispatch(kLeaveMatchEvent), nullptr);
    Frames(1);
    EXPECT_EQ(g_leaves, 2);
    EXPECT_EQ(g_shown.size(), 3u) << "the other dialog and the question twice";
  });
}

// ---- the profile on the card ----

std::vector<uint8_t> ReadHostFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ProfileOptionsTest : public MemoryCardFixture {
 protected:
  void SetUp() override {
    MemoryCardFixture::SetUp();
    RunOnEe([] {
      UIDataStore::Create();
      GameOptions::Create();
      GameOptions::SetDefaults();
      MPProfiles::Create();
    });
  }
  void TearDown() override {
    RunOnEe([] {
      MPProfiles::Destroy();
      GameOptions::Destroy();
      UIDataStore::Destroy();
    });
    MemoryCardFixture::TearDown();
  }
  fs::path ProfileFile(int n) const {
    return Card(0) / (std::string(kSaveFolder) + "MPProf" + std::to_string(n)) / "mpprofile.dat";
  }
};

TEST_F(ProfileOptionsTest, AcceptedOptionsReachTheCurrentProfileOnTheCardAndReadBack) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  RunOnEe([&] {
    GetFileSystem()->MountMemoryCards(1);
    MemoryCardDevice* card = GetFileSystem()->GetCardDevice(0);
    MPProfiles* store = MPProfiles::Get();
    EXPECT_FALSE(store->LoadProfile(card, 2)) << "no profile on the card yet";
    ASSERT_NE(store->GetProfile(2), nullptr);
    store->GetProfile(2)->SetEmpty(false);
    store->GetProfile(2)->SetAccountName("player");
    store->current = 1;
    UIDataStore::Get()->GetFloat(kOptionMusicVolume)->current = 0.25f;
    UIDataStore::Get()->GetValue(kOptionOnFootLayout)->current = 3;
    StoreOptionsInCurrentProfile();
  });
  tools::MPProfileFile expected;
  expected.name = "player";
  expected.options.musicVolume = 0.25f;
  expected.options.onFootLayout = 3;
  EXPECT_EQ(ReadHostFile(ProfileFile(2)), tools::WriteMPProfile(expected));

  // Unchanged options leave the card alone.
  fs::remove(ProfileFile(2));
  RunOnEe([] { StoreOptionsInCurrentProfile(); });
  EXPECT_FALSE(fs::exists(ProfileFile(2)));

  // The file as the writer makes it reads back into the game's options.
  ASSERT_TRUE(MemoryCardWriter::WriteFile(Card(0), std::string(kSaveFolder) + "MPProf2/mpprofile.dat",
                                          tools::WriteMPProfile(expected)));
  RunOnEe([&] {
    MPProfiles* store = MPProfiles::Get();
    store->ClearAll();
    MemoryCardDevice* card = GetFileSystem()->GetCardDevice(0);
    ASSERT_TRUE(store->LoadProfile(card, 2));
    const MPProfile* profile = store->GetProfile(2);
    EXPECT_FALSE(profile->NeedsSave());
    EXPECT_STREQ(profile->GetAccountName(), "player");
    ProfileOptionRecord record;
    ASSERT_TRUE(record.Read(profile->GetOptions(), ProfileOptionRecord::kSize));
    GameOptions::SetDefaults();
    GameOptions::LoadFromProfile(record);
    EXPECT_EQ(UIDataStore::Get()->GetFloat(kOptionMusicVolume)->current, 0.25f);
    EXPECT_EQ(UIDataStore::Get()->GetValue(kOptionOnFootLayout)->current, 3);
  });
}

TEST_F(ProfileOptionsTest, ProfileFilesThatAreEmptyOrCutShort) {
  tools::MPProfileFile empty;
  empty.state = 0;
  std::vector<uint8_t> emptyFile = tools::WriteMPProfile(empty);
  emptyFile.resize(4);  // an empty slot holds its state word only
  std::vector<uint8_t> cut = tools::WriteMPProfile({});
  cut.resize(100);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool read;
    uint32_t state;
  } cases[] = {{"empty slot", emptyFile, true, 0}, {"cut short", cut, false, 0}, {"whole", tools::WriteMPProfile({}), true, 1}};
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  RunOnEe([] { GetFileSystem()->MountMemoryCards(1); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(MemoryCardWriter::WriteSaveFolder(Card(0), kSaveFolder, "MPProf1", {{"mpprofile.dat", c.bytes}}));
    RunOnEe([&] {
      MPProfiles* store = MPProfiles::Get();
      GetFileSystem()->UpdateMemoryCards();
      EXPECT_EQ(store->LoadProfile(GetFileSystem()->GetCardDevice(0), 1), c.read);
      ASSERT_NE(store->GetProfile(1), nullptr) << "a failed load still leaves a profile";
      EXPECT_EQ(store->GetProfile(1)->GetState(), c.state);
    });
  }
}

// A damaged profile (its checksum broken, or a text without its end) is
// reported when loaded and kept as read: accepted options do not sign it
// again, so the card keeps the file as it was.
TEST_F(ProfileOptionsTest, ADamagedProfileIsReportedAndNeverSignedAgain) {
  tools::MPProfileFile good;
  good.name = "player";
  good.password = "secret";
  std::vector<uint8_t> edited = tools::WriteMPProfile(good);
  edited[8] = 'P';  // the name changed after the checksum was taken
  // A text's last byte set, and the high byte of the word before it set to
  // make up for it: the checksum still matches.
  std::vector<uint8_t> endlessName = tools::WriteMPProfile(good);
  std::vector<uint8_t> endlessPassword = endlessName;
  endlessName[8 + 63] = 0x78;
  endlessName[8 + 59] = 0x88;
  endlessPassword[8 + 127] = 0x78;
  endlessPassword[8 + 123] = 0x88;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {{"checksum", edited},
               {"name without its end", endlessName},
               {"password without its end", endlessPassword}};
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  RunOnEe([] { GetFileSystem()->MountMemoryCards(1); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(MemoryCardWriter::WriteSaveFolder(Card(0), kSaveFolder, "MPProf1", {{"mpprofile.dat", c.bytes}}));
    RunOnEe([&] {
      MPProfiles* store = MPProfiles::Get();
      const uint32_t errors = vrk::ErrorReportCount();
      EXPECT_TRUE(store->LoadProfile(GetFileSystem()->GetCardDevice(0), 1));
      EXPECT_EQ(vrk::ErrorReportCount(), errors + 1) << "the damage is reported";
      MPProfile* profile = store->GetProfile(1);
      ASSERT_NE(profile, nullptr);
      EXPECT_TRUE(profile->IsDamaged());
      EXPECT_STREQ(profile->GetAccountName(), "");
      store->current = 0;
      UIDataStore::Get()->GetFloat(kOptionMusicVolume)->current = 0.25f;
      StoreOptionsInCurrentProfile();
      EXPECT_EQ(vrk::ErrorReportCount(), errors + 2) << "the options could not be kept";
      const uint32_t checksum = profile->GetChecksum();
      profile->SetAccountName("other");
      EXPECT_EQ(profile->GetChecksum(), checksum);
      // Saved as it is, it stays as damaged as it was read.
      EXPECT_TRUE(store->SaveProfile(GetFileSystem()->GetCardDevice(0), 1));
    });
    EXPECT_EQ(ReadHostFile(ProfileFile(1)), c.bytes);
  }
  // A new profile in the slot replaces it.
  RunOnEe([] {
    MPProfiles* store = MPProfiles::Get();
    store->ResetSlot(1);
    store->GetProfile(1)->SetAccountName("player");
    EXPECT_TRUE(store->SaveProfile(GetFileSystem()->GetCardDevice(0), 1));
  });
  tools::MPProfileFile replaced;
  replaced.name = "player";
  EXPECT_EQ(ReadHostFile(ProfileFile(1)), tools::WriteMPProfile(replaced));
}

// Options from a profile take only values their options can hold; the rest
// take their defaults, reported.
TEST_F(ProfileOptionsTest, OptionsOutsideTheirRangeTakeTheirDefaults) {
  ProfileOptionRecord record;
  record.musicVolume = 1.7e38f;
  record.colourScale = -5.0f;
  record.lookSensitivity = std::numeric_limits<float>::quiet_NaN();
  record.effectsVolume = 0.5f;
  record.voiceVolume = 0.0f;
  RunOnEe([&] {
    const uint32_t errors = vrk::ErrorReportCount();
    EXPECT_FALSE(GameOptions::LoadFromProfile(record));
    EXPECT_EQ(vrk::ErrorReportCount(), errors + 3);
    UIDataStore* store = UIDataStore::Get();
    EXPECT_EQ(store->GetFloat(kOptionMusicVolume)->current, 1.0f);
    EXPECT_EQ(store->GetFloat(kOptionColourScale)->current, 0.5f);
    EXPECT_EQ(store->GetFloat(kOptionLookSensitivity)->current, 1.0f);
    EXPECT_EQ(store->GetFloat(kOptionEffectsVolume)->current, 0.5f);
    EXPECT_EQ(store->GetFloat(kOptionVoiceVolume)->current, 0.0f);
    record.musicVolume = 1.0f;
    record.colourScale = 0.0f;
    record.lookSensitivity = 2.0f;
    EXPECT_TRUE(GameOptions::LoadFromProfile(record));
    EXPECT_EQ(store->GetFloat(kOptionLookSensitivity)->current, 2.0f);
  });
}

}  // namespace
}  // namespace memory_card_test
