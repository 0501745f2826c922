// Memory cards in the engine: mounting, the card states and their
// callbacks, volumes with their marker file, removal and formatting.
#include <fstream>
#include <iterator>
#include <vector>

#include "MemoryCardTestSupport.h"
#include "platform/MemoryCardFile.h"

namespace memory_card_test {
namespace {

using MemoryCardTest = MemoryCardFixture;

std::vector<uint8_t> ReadHostFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Names(const vrk::Array<vrk::WString>& names) {
  std::vector<std::string> out;
  for (const vrk::WString& n : names) out.push_back(vrk::String(n).CStr());
  return out;
}

TEST_F(MemoryCardTest, MountingFindsTheCardsAndReportsThem) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 1, false));
  RunOnEe([&] {
    FileSystem* fs = GetFileSystem();
    fs->MountMemoryCards(0);
    EXPECT_FALSE(fs->AreMemoryCardsMounted()) << "no ports, nothing mounted";
    fs->MountMemoryCards(2);
    ASSERT_TRUE(fs->AreMemoryCardsMounted());
    ASSERT_EQ(fs->GetCardDeviceCount(), 2);
    EXPECT_EQ(fs->GetCardDevice(2), nullptr);
    MemoryCardDevice* ready = fs->GetCardDevice(0);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->GetState(), MemoryUnitDevice::kReady);
    EXPECT_EQ(ready->GetFreeBytes(), 8000 * 1024);
    vrk::WString name;
    ready->GetName(name);
    EXPECT_STREQ(vrk::String(name).CStr(), "Memory Card (8 Meg) for PS/2");
    EXPECT_EQ(fs->GetCardDevice(1)->GetState(), MemoryUnitDevice::kUnformatted);
    EXPECT_EQ(g_calls.inserted[0], 1);
    EXPECT_EQ(g_calls.inserted[1], 1);
    // Nothing changes: the polls check the ports in turn and report nothing.
    EXPECT_FALSE(UpdateUntilChange(30));
    EXPECT_EQ(g_calls.inserted[0] + g_calls.inserted[1] + g_calls.removed[0] + g_calls.removed[1], 2);
    fs->UnmountMemoryCards();
    EXPECT_EQ(fs->GetCardDeviceCount(), 0);
    EXPECT_FALSE(fs->AreMemoryCardsMounted());
    EXPECT_LT(sceSifSearchModuleByName("mcserv"), 0) << "the modules go with the cards";
  });
}

// Mounting again after an unmount finds the cards that stayed in their
// slots: the card server starts afresh, so each counts as newly inserted.
TEST_F(MemoryCardTest, CardsLeftInTheSlotsAreFoundWhenMountedAgain) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 1, false));
  ASSERT_TRUE(MemoryCardWriter::WriteSaveFolder(Card(), kSaveFolder, "P1", {{"GAME", {5, 6}}}));
  RunOnEe([&] {
    FileSystem* fs = GetFileSystem();
    fs->MountMemoryCards(2);
    fs->UnmountMemoryCards();
    fs->MountMemoryCards(2);
    MemoryCardDevice* ready = fs->GetCardDevice(0);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->GetState(), MemoryUnitDevice::kReady);
    vrk::RefPtr<FileVolume> volume = ready->OpenVolume(Wide("P1"));
    ASSERT_TRUE(volume);
    EXPECT_TRUE(volume->FileExists("GAME"));
    ASSERT_NE(fs->GetCardDevice(1), nullptr);
    EXPECT_EQ(fs->GetCardDevice(1)->GetState(), MemoryUnitDevice::kUnformatted);
    EXPECT_EQ(g_calls.inserted[0], 2);
    EXPECT_EQ(g_calls.inserted[1], 2);
    EXPECT_FALSE(UpdateUntilChange(30)) << "the polls after the mount find the same cards";
  });
}

TEST_F(MemoryCardTest, VolumesAreSaveFoldersWithAMarkerFile) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteSaveFolder(Card(), kSaveFolder, "P2", {{"PROFILE", {1, 2, 3}}}));
  ASSERT_TRUE(MemoryCardWriter::WriteFile(Card(), "OTHER/X", {9}));
  // A volume without its marker file, or with a changed one, still opens as
  // it is, and is reported damaged.
  ASSERT_TRUE(MemoryCardWriter::WriteFile(Card(), "SAVEP3/DATA", {7}));
  ASSERT_TRUE(MemoryCardWriter::WriteFile(Card(), "SAVEP4/SAVEP4", {1, 2, 3, 4}));
  RunOnEe([&] {
    FileSystem* fs = GetFileSystem();
    fs->MountMemoryCards(1);
    MemoryCardDevice* card = fs->GetCardDevice(0);
    ASSERT_NE(card, nullptr);
    vrk::Array<vrk::WString> names(kFileCategory);
    ASSERT_TRUE(card->GetDirectory(names));
    EXPECT_EQ(Names(names), (std::vector<std::string>{"P2", "P3", "P4"}));

    testing::internal::CaptureStderr();
    EXPECT_TRUE(card->OpenVolume(Wide("P2")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "its marker is whole";
    testing::internal::CaptureStderr();
    EXPECT_TRUE(card->OpenVolume(Wide("P4")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Memory card: the marker file of the folder SAVEP4 is changed; the folder is damaged\n");
    testing::internal::CaptureStderr();
    vrk::RefPtr<FileVolume> existing = card->OpenVolume(Wide("P3"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Memory card: the folder SAVEP3 has no marker file SAVEP3; it is damaged\n");
    ASSERT_TRUE(existing);
    EXPECT_EQ(existing->GetFlag(), MemoryCardVolume::kFlag);
    EXPECT_EQ(existing->GetDevice()->GetKind(), FileDevice::kKindMemoryCard);
    EXPECT_FALSE(fs::exists(Card() / "SAVEP3" / "SAVEP3")) << "an existing volume is opened as it is";

    vrk::RefPtr<FileVolume> made = card->OpenVolume(Wide("P1"));
    ASSERT_TRUE(made);
    EXPECT_EQ(ReadHostFile(Card() / "SAVEP1" / "SAVEP1"), MemoryCardWriter::MarkerBytes());
    EXPECT_EQ(card->GetMountedCount(), 2);
    ASSERT_TRUE(card->GetDirectory(names));
    EXPECT_EQ(Names(names), (std::vector<std::string>{"P1", "P2", "P3", "P4"}));

    // Files through the volume: written, read back, deleted.
    File* out = made->OpenFile("GAME", kOpenWrite);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Write(5, "saved"), 5);
    delete out;
    EXPECT_TRUE(made->FileExists("GAME"));
    vrk::MemoryBuffer buffer;
    ASSERT_TRUE(made->LoadFile("GAME", buffer));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.GetSize()), "saved");
    EXPECT_TRUE(made->GetDevice()->DeleteFile("GAME"));
    EXPECT_FALSE(made->FileExists("GAME"));

    // Dropping a volume takes it off the card's list.
    existing.Reset();
    EXPECT_EQ(card->GetMountedCount(), 1);

    EXPECT_TRUE(card->DeleteVolume(Wide("P2")));
    EXPECT_FALSE(fs::exists(Card() / "SAVEP2"));
    EXPECT_FALSE(card->DeleteVolume(Wide("P9"))) << "no such volume";
    ASSERT_TRUE(card->GetDirectory(names));
    EXPECT_EQ(Names(names), (std::vector<std::string>{"P1", "P3", "P4"}));
  });
  EXPECT_TRUE(fs::exists(Card() / "OTHER" / "X"));
}

TEST_F(MemoryCardTest, AVolumeThatCannotBeMarkedIsNotMade) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  // Two clusters left: room for the folder and its marker's entry, none for
  // the marker's bytes.
  ASSERT_TRUE(MemoryCardWriter::WriteFile(Card(), "FILL", std::vector<uint8_t>(7997 * 1024)));
  RunOnEe([&] {
    FileSystem* fs = GetFileSystem();
    fs->MountMemoryCards(1);
    MemoryCardDevice* card = fs->GetCardDevice(0);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->GetFreeBytes(), 2 * 1024);
    EXPECT_FALSE(card->OpenVolume(Wide("P1")));
    EXPECT_EQ(card->GetMountedCount(), 0);
  });
  EXPECT_FALSE(fs::exists(Card() / "SAVEP1")) << "the folder and its empty marker go again";
}

TEST_F(MemoryCardTest, PullingTheCardCallsRemovedOnceAndItsVolumesRefuse) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteSaveFolder(Card(), kSaveFolder, "P1", {{"GAME", {1, 2, 3, 4}}}));
  RunOnEe([&] {
    FileSystem* fs = GetFileSystem();
    fs->MountMemoryCards(1);
    vrk::RefPtr<FileVolume> volume = fs->GetCardDevice(0)->OpenVolume(Wide("P1"));
    ASSERT_TRUE(volume);
    EXPECT_TRUE(volume->FileExists("GAME"));
    EXPECT_EQ(g_calls.inserted[0], 1);
  });
  fs::rename(Card(), mc_ / "pulled");
  RunOnEe([&] {
    FileSystem* fs = GetFileSystem();
    EXPECT_TRUE(UpdateUntilChange());
    EXPECT_EQ(g_calls.removed[0], 1);
    EXPECT_EQ(fs->GetCardDevice(0)->GetState(), MemoryUnitDevice::kNoCard);
    EXPECT_FALSE(UpdateUntilChange(30)) << "an empty port stays quiet";
    EXPECT_EQ(g_calls.removed[0], 1) << "exactly once";
  });
  // The card back: inserted again, and a new volume opens on it.
  fs::rename(mc_ / "pulled", Card());
  RunOnEe([&] {
    FileSystem* fs = GetFileSystem();
    EXPECT_TRUE(UpdateUntilChange());
    EXPECT_EQ(g_calls.inserted[0], 2);
    MemoryCardDevice* card = fs->GetCardDevice(0);
    EXPECT_EQ(card->GetState(), MemoryUnitDevice::kReady);
    vrk::RefPtr<FileVolume> fresh = card->OpenVolume(Wide("P1"));
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->FileExists("GAME"));
  });
}

TEST_F(MemoryCardTest, OldVolumesRefuseEveryOpenOnceTheCardWent) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteSaveFolder(Card(), kSaveFolder, "P1", {{"GAME", {1, 2, 3, 4}}}));
  vrk::RefPtr<FileVolume>* kept = nullptr;
  RunOnEe([&] {
    GetFileSystem()->MountMemoryCards(1);
    kept = new vrk::RefPtr<FileVolume>(GetFileSystem()->GetCardDevice(0)->OpenVolume(Wide("P1")));
    ASSERT_TRUE(*kept);
  });
  fs::rename(Card(), mc_ / "gone");
  RunOnEe([&] {
    EXPECT_TRUE(UpdateUntilChange());
    FileVolume* volume = kept->Get();
    EXPECT_FALSE(volume->FileExists("GAME"));
    EXPECT_EQ(volume->OpenFile("GAME", kOpenRead), nullptr);
    EXPECT_EQ(volume->OpenAsync("GAME", kOpenRead), nullptr);
    EXPECT_EQ(volume->OpenStream("GAME", false), nullptr);
    EXPECT_FALSE(volume->GetDevice()->DeleteFile("GAME"));
    delete kept;
  });
  EXPECT_TRUE(fs::exists(mc_ / "gone" / "SAVEP1" / "GAME"));
}

TEST_F(MemoryCardTest, AnUnformattedCardIsReportedAndFormatted) {
  RunOnEe([&] {
    FileSystem* fs = GetFileSystem();
    fs->MountMemoryCards(1);
    EXPECT_EQ(fs->GetCardDevice(0)->GetState(), MemoryUnitDevice::kNoCard);
    EXPECT_EQ(g_calls.inserted[0], 0);
    EXPECT_FALSE(fs->GetCardDevice(0)->Format()) << "no card";
  });
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0, false));
  RunOnEe([&] {
    FileSystem* fs = GetFileSystem();
    EXPECT_TRUE(UpdateUntilChange());
    EXPECT_EQ(g_calls.inserted[0], 1);
    MemoryCardDevice* card = fs->GetCardDevice(0);
    EXPECT_EQ(card->GetState(), MemoryUnitDevice::kUnformatted);
    EXPECT_FALSE(card->OpenVolume(Wide("P1")));
    vrk::Array<vrk::WString> names(kFileCategory);
    EXPECT_FALSE(card->GetDirectory(names));
    EXPECT_FALSE(UpdateUntilChange(30)) << "still the same unformatted card";
    ASSERT_TRUE(card->Format());
    EXPECT_EQ(card->GetState(), MemoryUnitDevice::kReady);
    EXPECT_TRUE(card->OpenVolume(Wide("P1")));
    ASSERT_TRUE(card->Unformat());
    EXPECT_EQ(card->GetState(), MemoryUnitDevice::kUnformatted);
    EXPECT_EQ(card->GetMountedCount(), 0);
  });
}

}  // namespace
}  // namespace memory_card_test
