// campaign's profile folders on a card folder: the tools' files read back
// equal through the save manager, a save made by the manager reads back
// equal through the tools' readers, a damaged folder, profile or slot is
// reported as damaged (never loaded half), the slot rules, the card space
// one profile needs, and the date and time texts.
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "SaveFixture.h"
#include "console/cdvd/Cdvd.h"
#include "foundation/WString.h"
#include "platform/FileSystem.h"
#include "platform/MemoryCardDevice.h"
#include "sp/save/SaveFolder.h"
#include "sp/save/SaveManager.h"
#include "support/EeRunner.h"
#include "tools/MemoryCardWriter.h"

namespace save_test {
namespace {

using console::test::RunOnEe;
using sp::SaveManager;

MemoryUnitDevice* CardDevice() { return GetFileSystem()->GetCardDevice(0); }

// A profile with options and a reserved word of its own, a game in slots 1
// and 3 and an empty slot 2.
tools::ProfileFolder FullProfile(int n, std::vector<uint8_t>& state1, std::vector<uint8_t>& state3) {
  tools::SPProfileFile profile;
  profile.name = "Marlow";
  profile.reserved = 0xABCD1234;
  profile.options.flags = 0x1F;
  profile.options.onFootLayout = 2;
  profile.options.vehicleLayout = 3;
  profile.options.musicVolume = 0.25f;
  tools::ProfileFolder folder = tools::CompleteProfileFolder(n, profile, SaveFixture::Icon());
  state1 = GameState(1, 1234);
  state3 = GameState(3, 999);  // not a whole number of words
  folder.slots[0] = tools::WriteSlotFile({3, 0, 1, 2, true, state1, {}, {}});
  folder.slots[2] = tools::WriteSlotFile({3, 0, 2, 0, true, state3, {}, {}});
  return folder;
}

using SaveFiles = SaveFixture;

TEST_F(SaveFiles, TheToolsFilesReadBackEqual) {
  ASSERT_TRUE(tools::MemoryCardWriter::WriteCard(mc_, 0));
  std::vector<uint8_t> state1, state3;
  WriteProfile(1, FullProfile(1, state1, state3));
  RunOnEe([&] {
    GetFileSystem()->MountMemoryCards(1);
    SaveManager* saves = SaveManager::Get();
    saves->SetCurrentProfileIndex(0);
    ASSERT_TRUE(saves->LoadProfile(CardDevice(), 1, 1));
    const sp::SPProfile* profile = saves->GetProfile(1);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->version, sp::SPProfile::kVersion);
    EXPECT_FALSE(profile->NeedsSave());
    EXPECT_TRUE(profile->unchanged);
    EXPECT_STREQ(profile->GetName().CStr(), "Marlow");
    EXPECT_EQ(profile->GetReserved(), 0xABCD1234u);
    EXPECT_FALSE(profile->date.IsZero()) << "the card's date of profile.dat";
    // The options record as written.
    EXPECT_EQ(profile->GetBlock()[68], 0x1F);
    EXPECT_EQ(profile->GetBlock()[72], 2);
    EXPECT_EQ(profile->GetBlock()[76], 3);

    const sp::SlotDescriptor expected[4] = {{}, {0, 1, 2}, {0, 0, 0}, {0, 2, 0}};
    for (int i = 1; i <= 3; ++i) {
      SCOPED_TRACE(i);
      const sp::SaveSlot* slot = profile->GetSlot(i);
      EXPECT_FALSE(slot->IsInvalid());
      EXPECT_EQ(slot->descriptor, expected[i]);
      EXPECT_FALSE(slot->date.IsZero());
    }
    EXPECT_EQ(profile->GetSlot(3)->stamp, tools::SlotStamp(state3));
    // The loaded slot's game is held, its bytes as written.
    ASSERT_EQ(saves->GetState(), SaveManager::kHeld);
    ASSERT_EQ(saves->GetStateLength(), state1.size());
    EXPECT_TRUE(std::equal(state1.begin(), state1.end(), saves->GetStateBytes()));
    EXPECT_EQ(saves->StateChecksum(), tools::SlotStamp(state1));
    EXPECT_EQ(saves->GetCurrentSlot(), 1);
    EXPECT_EQ(saves->GetLoadedProfileIndex(), 0);
    EXPECT_STREQ(saves->GetProfileName(), "Marlow");
    EXPECT_EQ(saves->FindUsedSlot(false), 1);
    EXPECT_EQ(saves->FindFirstEmptySlot(), 2);
    EXPECT_FALSE(saves->IsSlotEmpty(3));
  });
}

TEST_F(SaveFiles, ASaveReadsBackEqualThroughTheTools) {
  ASSERT_TRUE(tools::MemoryCardWriter::WriteCard(mc_, 0));
  const std::vector<uint8_t> state = GameState(7, 4000);
  const std::vector<uint8_t> later = GameState(8, 2222);
  RunOnEe([&] {
    GetFileSystem()->MountMemoryCards(1);
    SaveManager* saves = SaveManager::Get();
    saves->SetCurrentProfileIndex(1);
    saves->NewProfile(2);
    saves->GetSlot(2)->SetDescriptor({0, 1, 1});
    saves->SetProfileName("Kay");
    HoldState(state);
    ASSERT_TRUE(saves->SaveProfile(CardDevice(), 2, 2));
    EXPECT_EQ(saves->GetCurrentSlot(), 2);
    EXPECT_FALSE(saves->GetProfile(2)->date.IsZero());
  });

  // A new profile: profile.dat, all three slot files, both icon files.
  tools::SPProfileFile profile;
  std::string why;
  ASSERT_TRUE(tools::ReadSPProfile(CardFile(2, "profile.dat"), profile, &why)) << why;
  EXPECT_EQ(profile.version, 7u);
  EXPECT_EQ(profile.name, "Kay");
  EXPECT_EQ(*profile.checksum, tools::SPProfileBlockChecksum(CardFile(2, "profile.dat")));
  tools::SlotFile slot;
  for (int i : {1, 3}) {
    ASSERT_TRUE(tools::ReadSlotFile(CardFile(2, tools::SlotFileName(i)), slot, &why)) << why;
    EXPECT_EQ(slot.state, 3u);
    EXPECT_EQ(slot.mission, 0);
    EXPECT_EQ(*slot.stamp, 0u);
    EXPECT_FALSE(slot.withGame);
  }
  ASSERT_TRUE(tools::ReadSlotFile(CardFile(2, "game2.dat"), slot, &why)) << why;
  EXPECT_EQ(slot.mission, 1);
  EXPECT_EQ(slot.map, 1);
  EXPECT_EQ(*slot.checksum, 65537u);
  EXPECT_EQ(slot.gameState, state);
  EXPECT_EQ(*slot.stamp, tools::SlotStamp(state));
  EXPECT_EQ(CardFile(2, "icon.icn"), Icon()) << "the disc's icon, byte for byte";
  std::string title;
  uint16_t secondLine = 0;
  ASSERT_TRUE(tools::ReadIconSys(CardFile(2, "icon.sys"), title, secondLine, &why)) << why;
  EXPECT_EQ(title, Text("ps2icon_game_title") + " " + Text("ps2icon_profile_number_prefix") + " 2");
  EXPECT_EQ(secondLine, Text("ps2icon_game_title").size() + 1);

  // A later save into slot 3 rewrites that slot only.
  const auto before = fs::last_write_time(ProfileFolder(2) / "game2.dat");
  const std::vector<uint8_t> slot1 = CardFile(2, "game1.dat");
  RunOnEe([&] {
    SaveManager* saves = SaveManager::Get();
    saves->GetSlot(3)->SetDescriptor({0, 2, 0});
    HoldState(later);
    ASSERT_TRUE(saves->SaveProfile(CardDevice(), 2, 3));
  });
  EXPECT_EQ(fs::last_write_time(ProfileFolder(2) / "game2.dat"), before);
  EXPECT_EQ(CardFile(2, "game1.dat"), slot1);
  ASSERT_TRUE(tools::ReadSlotFile(CardFile(2, "game3.dat"), slot, &why)) << why;
  EXPECT_EQ(slot.gameState, later);

  // And the manager reads its own save back.
  RunOnEe([&] {
    SaveManager* saves = SaveManager::Get();
    saves->ReleaseProfiles();
    ASSERT_TRUE(saves->LoadProfile(CardDevice(), 2, 2));
    EXPECT_FALSE(saves->GetProfile(2)->NeedsSave());
    EXPECT_FALSE(saves->GetSlot(2)->IsInvalid());
    ASSERT_EQ(saves->GetStateLength(), state.size());
    EXPECT_TRUE(std::equal(state.begin(), state.end(), saves->GetStateBytes()));
  });
}

TEST_F(SaveFiles, DamagedFoldersProfilesAndSlotsAreReportedNotLoadedHalf) {
  struct Case {
    const char* what;
    std::function<void(tools::ProfileFolder&)> damage;
    int loadSlot;
    uint32_t version;  // 8: the record was cleared
    bool needsSave;
    int invalidSlot;  // 0 none
    bool held;
  };
  auto slotFile = [](uint32_t state, uint16_t mission, std::optional<uint32_t> checksum,
                     std::optional<uint32_t> stamp) {
    return tools::WriteSlotFile({state, 0, mission, 1, true, GameState(5, 400), checksum, stamp});
  };
  const Case cases[] = {
      {"whole", [](tools::ProfileFolder&) {}, 1, 7, false, 0, true},
      {"icon.sys of 963 bytes", [](tools::ProfileFolder& f) { f.iconSys.resize(963); }, 1, 8, true, 0, false},
      {"icon.sys of 965 bytes", [](tools::ProfileFolder& f) { f.iconSys.resize(965); }, 1, 8, true, 0, false},
      {"no icon.icn", [](tools::ProfileFolder& f) { f.icon.clear(); }, 1, 8, true, 0, false},
      {"no profile.dat", [](tools::ProfileFolder& f) { f.profile.clear(); }, 1, 8, true, 0, false},
      {"no slot 3", [](tools::ProfileFolder& f) { f.slots[2].clear(); }, 1, 8, true, 0, false},
      {"profile.dat of version 6", [](tools::ProfileFolder& f) { f.profile[0] = 6; }, 1, 6, true, 0, true},
      {"profile.dat cut short", [](tools::ProfileFolder& f) { f.profile.resize(50); }, 1, 8, true, 0, false},
      {"a name changed", [](tools::ProfileFolder& f) { f.profile[9] ^= 1; }, 1, 7, true, 0, true},
      {"the loaded game's stamp wrong", [&](tools::ProfileFolder& f) { f.slots[0] = slotFile(3, 1, {}, 77); }, 1, 7,
       false, 1, true},
      {"a game's bytes changed", [&](tools::ProfileFolder& f) { f.slots[0] = slotFile(3, 1, {}, {}), f.slots[0][30] ^= 4; },
       1, 7, false, 1, true},
      {"another slot's state 2", [&](tools::ProfileFolder& f) { f.slots[1] = slotFile(2, 1, {}, {}); }, 1, 7, false,
       2, true},
      {"another slot's descriptor checksum wrong", [&](tools::ProfileFolder& f) { f.slots[2] = slotFile(3, 1, 5, {}); },
       1, 7, false, 3, true},
      {"another slot cut to 10 bytes", [](tools::ProfileFolder& f) { f.slots[1].resize(10); }, 1, 7, false, 2, true},
      {"the loaded slot cut short", [](tools::ProfileFolder& f) { f.slots[0].resize(30000); }, 1, 8, true, 0, false},
  };
  ASSERT_TRUE(tools::MemoryCardWriter::WriteCard(mc_, 0));
  RunOnEe([] { GetFileSystem()->MountMemoryCards(1); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(ProfileFolder(1));
    tools::ProfileFolder folder = CompleteProfile(1);
    folder.slots[0] = tools::WriteSlotFile({3, 0, 1, 1, true, GameState(5, 400), {}, {}});
    c.damage(folder);
    WriteProfile(1, folder);
    RunOnEe([&] {
      SaveManager* saves = SaveManager::Get();
      saves->DiscardState();
      saves->SetCurrentProfileIndex(0);
      ASSERT_TRUE(saves->LoadProfile(CardDevice(), 1, c.loadSlot)) << "only a card that is not ready fails";
      const sp::SPProfile* profile = saves->GetProfile(1);
      ASSERT_NE(profile, nullptr);
      EXPECT_EQ(profile->version, c.version);
      EXPECT_EQ(profile->NeedsSave(), c.needsSave);
      if (c.version == sp::SPProfile::kCleared) {
        EXPECT_STREQ(profile->GetName().CStr(), "");
      }
      for (int i = 1; i <= 3; ++i) EXPECT_EQ(profile->GetSlot(i)->IsInvalid(), i == c.invalidSlot) << "slot " << i;
      EXPECT_EQ(saves->GetState() == SaveManager::kHeld, c.held);
    });
  }
}

// Read through a folder directly: a missing slot file ends the scan there.
TEST_F(SaveFiles, AMissingSlotFileEndsTheScanOfTheSlots) {
  ASSERT_TRUE(tools::MemoryCardWriter::WriteCard(mc_, 0));
  tools::ProfileFolder folder = CompleteProfile(1);
  folder.slots[0] = tools::WriteSlotFile({3, 0, 1, 1, true, GameState(2, 64), {}, {}});
  folder.slots[1].clear();
  folder.slots[2] = tools::WriteSlotFile({3, 0, 2, 1, true, GameState(3, 64), {}, {}});
  WriteProfile(1, folder);
  RunOnEe([&] {
    GetFileSystem()->MountMemoryCards(1);
    const char name[] = "SPProf1";
    for (int loadSlot : {-1, 1, 2}) {
      SCOPED_TRACE(loadSlot);
      sp::CardSaveFolder card(CardDevice()->OpenVolume(vrk::WString(name, 7)));
      sp::SPProfile profile;
      File* file = card.OpenFile("profile.dat", false);
      ASSERT_NE(file, nullptr);
      const bool read = profile.Read(*file, card, loadSlot);
      card.CloseFile(file);
      EXPECT_EQ(read, loadSlot != 2);
      EXPECT_FALSE(profile.GetSlot(1)->IsInvalid());
      EXPECT_EQ(profile.GetSlot(2)->state, 0u);
      EXPECT_TRUE(profile.GetSlot(3)->IsEmpty()) << "never read";
      EXPECT_FALSE(profile.GetSlot(3)->IsInvalid());
    }
  });
}

TEST_F(SaveFiles, TheSlotRules) {
  RunOnEe([] {
    sp::SPProfile profile;
    EXPECT_EQ(profile.FindUsedSlot(false), -1);
    EXPECT_EQ(profile.FindLatestSlot(), -1);
    EXPECT_EQ(profile.FindFirstEmptySlot(), 1);
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(profile.GetSlot(i)->IsInvalid()) << "a fresh slot is valid and empty";

    // Mission index 0, map 2: the words 0 and 0x20001.
    profile.GetSlot(2)->SetDescriptor({0, 1, 2});
    EXPECT_EQ(profile.GetSlot(2)->DescriptorChecksum(), 131073u);
    EXPECT_EQ(profile.GetSlot(2)->checksum, 131073u);
    profile.GetSlot(3)->SetDescriptor({0, 2, 0});
    profile.GetSlot(2)->date = {2004, 2, 5, 100};
    profile.GetSlot(3)->date = {2004, 2, 5, 100};
    EXPECT_EQ(profile.FindLatestSlot(), 2) << "a tie keeps the lower slot";
    profile.GetSlot(3)->date.seconds = 101;
    EXPECT_EQ(profile.FindLatestSlot(), 3);
    profile.GetSlot(2)->date = {2004, 3, 1, 0};
    EXPECT_EQ(profile.FindLatestSlot(), 2) << "the date before the time";

    // An invalid slot is not used; with mission 0 it counts as empty.
    profile.GetSlot(1)->state = 0;
    EXPECT_EQ(profile.FindUsedSlot(false), 2);
    EXPECT_EQ(profile.FindUsedSlot(true), 1);
    EXPECT_EQ(profile.FindFirstEmptySlot(), 1);

    // A name of more than 63 characters keeps 63; a changed name leaves the
    // record changed.
    profile.unchanged = true;
    profile.SetName(std::string(80, 'n').c_str());
    EXPECT_EQ(profile.GetName().Length(), 63u);
    EXPECT_FALSE(profile.unchanged);
    EXPECT_FALSE(profile.NeedsSave());
    profile.unchanged = true;
    profile.SetName(std::string(70, 'n').c_str());
    EXPECT_TRUE(profile.unchanged) << "the same 63 characters";
    profile.Reset(true);
    EXPECT_TRUE(profile.NeedsSave());

    SaveManager* saves = SaveManager::Get();
    EXPECT_EQ(saves->FindFirstEmptySlot(), 1) << "without a current profile";
    EXPECT_EQ(saves->FindLatestSlot(), -1);
    EXPECT_TRUE(saves->IsSlotEmpty(1));
  });
}

TEST_F(SaveFiles, TheCardSpaceOneProfileNeeds) {
  EXPECT_EQ(sp::PS2SaveManager::RequiredKilobytes(5000), 209u);
  EXPECT_EQ(sp::PS2SaveManager::RequiredKilobytes(0), 204u) << "an icon that cannot be read adds nothing";
  ASSERT_TRUE(tools::MemoryCardWriter::WriteCard(mc_, 0));
  WriteProfile(1, CompleteProfile(1));
  WriteProfile(3, CompleteProfile(3));
  // The card is full but for 100 KB.
  auto fill = [&](size_t kilobytes) {
    ASSERT_TRUE(tools::MemoryCardWriter::WriteFile(Card(), "FILLER", std::vector<uint8_t>(kilobytes * 1024)));
  };
  RunOnEe([&] {
    GetFileSystem()->MountMemoryCards(1);
    auto* saves = static_cast<sp::PS2SaveManager*>(SaveManager::Get());
    const uint32_t iconKilobytes = static_cast<uint32_t>((Icon().size() + 1023) / 1024);
    EXPECT_EQ(saves->GetRequiredBytes(), (iconKilobytes + 204) * 1024);
    EXPECT_TRUE(saves->HasRoomForNewProfile(CardDevice()));
  });
  fill(8000 - 2 * 300 - 100);
  RunOnEe([&] {
    SaveManager* saves = SaveManager::Get();
    EXPECT_TRUE(WaitForCardState(MemoryUnitDevice::kReady));
    for (int i = 0; i < 12; ++i) GetFileSystem()->UpdateMemoryCards();  // the free space is checked again
    EXPECT_LT(CardDevice()->GetFreeBytes(), 237 * 1024);
    EXPECT_FALSE(saves->HasRoomForNewProfile(CardDevice())) << "two profiles: a third needs the room";
    saves->SetCurrentProfileIndex(0);
    EXPECT_TRUE(saves->CanSaveCurrentProfile(CardDevice())) << "profile 1 is on the card";
    saves->SetCurrentProfileIndex(1);
    EXPECT_FALSE(saves->CanSaveCurrentProfile(CardDevice()));
  });
  WriteProfile(2, CompleteProfile(2));
  RunOnEe([&] {
    // Mounted again: the card's listing is read anew.
    GetFileSystem()->UnmountMemoryCards();
    GetFileSystem()->MountMemoryCards(1);
    EXPECT_TRUE(SaveManager::Get()->HasRoomForNewProfile(CardDevice())) << "all three there: no room is asked";
  });
}

TEST_F(SaveFiles, DatesAndTimesFollowTheConsolesDateNotation) {
  RunOnEe([] {
    const sp::CardDate date{2004, 2, 5, 3723};
    const SaveManager* saves = SaveManager::Get();
    const std::pair<int, const char*> cases[] = {
        {SCE_YYYYMMDD, "2004/3/5"}, {SCE_MMDDYYYY, "3/5/2004"}, {SCE_DDMMYYYY, "5/3/2004"}, {7, ""}};
    for (const auto& [notation, text] : cases) {
      console::SetConsoleDateNotation(notation);
      vrk::String out;
      EXPECT_EQ(saves->FormatDate(out, date), static_cast<int32_t>(std::strlen(text)));
      EXPECT_STREQ(out.CStr(), text);
    }
    console::SetConsoleDateNotation(SCE_MMDDYYYY);
    vrk::String time;
    saves->FormatTime(time, date);
    EXPECT_STREQ(time.CStr(), "1:02:03");
  });
}

}  // namespace
}  // namespace save_test
