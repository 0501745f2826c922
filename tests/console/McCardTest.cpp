// The memory-card library over card folders: one call at a time, card
// detection and removal, files and folders, listings with time stamps, error
// codes and the 8 MB card's free space.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/cdvd/Cdvd.h"
#include "console/sif/FileIo.h"
#include "McCardTest.h"

namespace console::test {
namespace {

using McCardTest = McCardFixture;
using tools::MemoryCardWriter;

constexpr int kCreateWrite = SCE_CREAT | SCE_WRONLY;

std::string Name(const sceMcTblGetDir& e) { return reinterpret_cast<const char*>(e.entryName); }

TEST_F(McCardTest, OneCallAtATimeAndOnlyOnceStarted) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  RunOnEe([&] {
    int type = 0, free = 0, format = 0;
    EXPECT_EQ(sceMcGetInfo(0, 0, &type, &free, &format), sceMcCallNotInit);
    EXPECT_LT(sceMcInit(), 0) << "no card server loaded";
    StartLibrary();
    int function = 0, result = 0;
    EXPECT_EQ(sceMcSync(sceMcSyncPoll, &function, &result), sceMcExecIdle);
    EXPECT_EQ(sceMcGetInfo(0, 0, &type, &free, &format), 0);
    EXPECT_EQ(sceMcMkdir(0, 0, "A"), sceMcCallBusy) << "the first call is not synced";
    EXPECT_EQ(sceMcSync(sceMcSyncPoll, &function, &result), sceMcExecFinish);
    EXPECT_EQ(function, sceMcFuncGetInfo);
    EXPECT_EQ(result, sceMcResChangedCard);
    EXPECT_EQ(sceMcSync(sceMcSyncWait, &function, &result), sceMcExecIdle);
    EXPECT_EQ(Result(sceMcMkdir(0, 0, "A")), 0);
    EXPECT_TRUE(std::filesystem::is_directory(Card() / "A"));
    EXPECT_EQ(sceMcEnd(), 0);
    EXPECT_EQ(sceMcMkdir(0, 0, "B"), sceMcCallNotInit);
  });
}

TEST_F(McCardTest, CardsComeAndGo) {
  RunOnEe([&] {
    StartLibrary();
    Info none = GetInfo(0);
    EXPECT_EQ(none.result, sceMcResNoCard);
    EXPECT_EQ(none.type, sceMcTypeNoCard);
    EXPECT_EQ(GetInfo(2).result, sceMcResNoCard) << "two ports only";
  });
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 1, false));
  RunOnEe([&] {
    Info first = GetInfo(0);
    EXPECT_EQ(first.result, sceMcResChangedCard);
    EXPECT_EQ(first.type, sceMcTypePS2);
    EXPECT_EQ(first.free, kMcEmptyCardFreeKilobytes);
    EXPECT_EQ(first.format, 1);
    EXPECT_EQ(GetInfo(0).result, sceMcResSucceed) << "the same card";
    Info raw = GetInfo(1);
    EXPECT_EQ(raw.result, sceMcResNoFormat);
    EXPECT_EQ(raw.format, 0);
    EXPECT_EQ(raw.free, 0);
    EXPECT_EQ(Result(sceMcMkdir(1, 0, "A")), sceMcResNoFormat);
    EXPECT_EQ(Result(sceMcFormat(1, 0)), 0);
    Info formatted = GetInfo(1);
    EXPECT_EQ(formatted.result, sceMcResSucceed) << "formatting keeps the card";
    EXPECT_EQ(formatted.free, kMcEmptyCardFreeKilobytes);
  });
  // Pulled, then another card in its place.
  std::filesystem::rename(Card(0), root_ / "elsewhere");
  RunOnEe([&] { EXPECT_EQ(GetInfo(0).result, sceMcResNoCard); });
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0, false));
  RunOnEe([&] {
    EXPECT_EQ(GetInfo(0).result, sceMcResNoFormat);
    EXPECT_EQ(GetInfo(0).result, sceMcResSucceed);
  });
}

// The cards a card server has seen go with it: bound again to the same
// server the library still knows the card; bound to a server loaded afresh
// it reports the card as a new one.
TEST_F(McCardTest, AReloadedCardServerHasSeenNoCard) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 1, false));
  RunOnEe([&] {
    StartLibrary();
    EXPECT_EQ(GetInfo(0).result, sceMcResChangedCard);
    EXPECT_EQ(GetInfo(1).result, sceMcResNoFormat);
    EXPECT_EQ(sceMcEnd(), 0);
    ASSERT_EQ(sceMcInit(), 0);
    EXPECT_EQ(GetInfo(0).result, sceMcResSucceed) << "the same server remembers the card";
    EXPECT_EQ(sceMcEnd(), 0);
    for (const char* name : {"mcserv", "mcman"}) {
      const int id = sceSifSearchModuleByName(name);
      int result = 0;
      ASSERT_EQ(sceSifStopModule(id, 0, nullptr, &result), id);
      ASSERT_EQ(sceSifUnloadModule(id), id);
    }
    StartLibrary();
    Info again = GetInfo(0);
    EXPECT_EQ(again.result, sceMcResChangedCard);
    EXPECT_EQ(again.format, 1);
    EXPECT_EQ(GetInfo(1).result, sceMcResNoFormat);
    EXPECT_EQ(GetInfo(0).result, sceMcResSucceed);
  });
}

TEST_F(McCardTest, FilesRoundTripAndTruncateOnlyWhenAsked) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  RunOnEe([&] {
    StartLibrary();
    ASSERT_EQ(Result(sceMcMkdir(0, 0, "SAVEP1")), 0);
    int fd = Result(sceMcOpen(0, 0, "SAVEP1/DATA", kCreateWrite));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Result(sceMcWrite(fd, "hello, card", 11)), 11);
    EXPECT_EQ(Result(sceMcSeek(fd, 7, SCE_SEEK_SET)), 7);
    EXPECT_EQ(Result(sceMcWrite(fd, "CARD", 4)), 4);
    char buffer[32] = {};
    EXPECT_EQ(Result(sceMcRead(fd, buffer, 4)), sceMcResDeniedPermit) << "opened for writing only";
    EXPECT_EQ(Result(sceMcClose(fd)), 0);
    EXPECT_EQ(Result(sceMcClose(fd)), sceMcResDeniedPermit) << "closed already";

    // Without SCE_TRUNC the old contents stay under the new ones.
    fd = Result(sceMcOpen(0, 0, "SAVEP1/DATA", kCreateWrite));
    EXPECT_EQ(Result(sceMcWrite(fd, "J", 1)), 1);
    EXPECT_EQ(Result(sceMcFlush(fd)), 0);
    EXPECT_EQ(Result(sceMcClose(fd)), 0);

    fd = Result(sceMcOpen(0, 0, "SAVEP1/DATA", SCE_RDONLY));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Result(sceMcSeek(fd, 0, SCE_SEEK_END)), 11);
    EXPECT_EQ(Result(sceMcSeek(fd, 1, SCE_SEEK_END)), sceMcResDeniedPermit);
    EXPECT_EQ(Result(sceMcSeek(fd, -12, SCE_SEEK_CUR)), sceMcResDeniedPermit);
    EXPECT_EQ(Result(sceMcSeek(fd, 0, SCE_SEEK_SET)), 0);
    EXPECT_EQ(Result(sceMcRead(fd, buffer, sizeof buffer)), 11);
    EXPECT_EQ(std::string(buffer, 11), "Jello, CARD");
    EXPECT_EQ(Result(sceMcWrite(fd, "x", 1)), sceMcResDeniedPermit) << "opened for reading only";
    EXPECT_EQ(Result(sceMcClose(fd)), 0);

    fd = Result(sceMcOpen(0, 0, "SAVEP1/DATA", kCreateWrite | SCE_TRUNC));
    EXPECT_EQ(Result(sceMcClose(fd)), 0);
  });
  EXPECT_EQ(std::filesystem::file_size(Card() / "SAVEP1" / "DATA"), 0u);
}

TEST_F(McCardTest, ErrorCodes) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteFile(Card(), "DIR/FILE", {1, 2, 3}));
  ASSERT_TRUE(MemoryCardWriter::WriteFile(root_ / "outside", "SECRET", {9}));
  std::filesystem::create_directory_symlink(root_ / "outside", Card() / "LINK");
  RunOnEe([&] {
    StartLibrary();
    // Names that cannot be on the card, or would leave it.
    for (const char* bad : {"", "/DIR/FILE", "../outside/SECRET", "DIR/../DIR/FILE", "DIR/./FILE", ".unformatted",
                            "DIR/.hidden", "DIR//FILE", "DIR/FI*", "DIR/FI?E", "LINK/SECRET", "DIR\\FILE",
                            "0123456789012345678901234567890123", "DIR/\x01"}) {
      EXPECT_EQ(Result(sceMcOpen(0, 0, bad, SCE_RDONLY)), sceMcResNoEntry) << bad;
      EXPECT_EQ(Result(sceMcMkdir(0, 0, bad)), sceMcResNoEntry) << bad;
      EXPECT_EQ(Result(sceMcDelete(0, 0, bad)), sceMcResNoEntry) << bad;
    }
    EXPECT_EQ(Result(sceMcOpen(0, 0, nullptr, SCE_RDONLY)), sceMcResNoEntry);
    std::string deep;
    for (int i = 0; i < 64; ++i) deep += "D/";
    EXPECT_EQ(Result(sceMcMkdir(0, 0, (deep + "X").c_str())), sceMcResNoEntry) << "65 names deep";
    sceMcTblGetDir table[4];
    EXPECT_EQ(Result(sceMcGetDir(0, 0, "../*", 0, 4, table)), sceMcResNoEntry);
    EXPECT_EQ(Result(sceMcGetDir(0, 0, "LINK/*", 0, 4, table)), sceMcResNoEntry);

    EXPECT_EQ(Result(sceMcOpen(0, 0, "DIR/NONE", SCE_RDONLY)), sceMcResNoEntry);
    EXPECT_EQ(Result(sceMcOpen(0, 0, "NONE/FILE", kCreateWrite)), sceMcResNoEntry);
    EXPECT_EQ(Result(sceMcOpen(0, 0, "DIR", SCE_RDONLY)), sceMcResNoEntry);
    EXPECT_EQ(Result(sceMcMkdir(0, 0, "DIR")), sceMcResNoEntry);
    EXPECT_EQ(Result(sceMcMkdir(0, 0, "DIR/FILE")), sceMcResNoEntry);
    EXPECT_EQ(Result(sceMcDelete(0, 0, "DIR")), sceMcResNotEmpty);
    EXPECT_EQ(Result(sceMcDelete(0, 0, "NONE")), sceMcResNoEntry);
    EXPECT_EQ(Result(sceMcOpen(1, 0, "DIR/FILE", SCE_RDONLY)), sceMcResNoCard);
    EXPECT_EQ(Result(sceMcOpen(0, 1, "DIR/FILE", SCE_RDONLY)), sceMcResNoCard);
    EXPECT_EQ(Result(sceMcRead(7, table, 4)), sceMcResDeniedPermit);
    EXPECT_EQ(Result(sceMcSeek(-1, 0, 0)), sceMcResDeniedPermit);

    // A file in use is neither deleted nor opened again for writing; the
    // descriptors run out.
    const int fd = Result(sceMcOpen(0, 0, "DIR/FILE", SCE_RDONLY));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Result(sceMcDelete(0, 0, "DIR/FILE")), sceMcResDeniedPermit);
    EXPECT_EQ(Result(sceMcOpen(0, 0, "DIR/FILE", kCreateWrite)), sceMcResDeniedPermit);
    EXPECT_EQ(Result(sceMcFormat(0, 0)), sceMcResDeniedPermit);
    std::vector<int> more;
    for (int i = 1; i < kMcMaxDescriptors; ++i) more.push_back(Result(sceMcOpen(0, 0, "DIR/FILE", SCE_RDONLY)));
    for (int d : more) EXPECT_GE(d, 0);
    EXPECT_EQ(Result(sceMcOpen(0, 0, "DIR/FILE", SCE_RDONLY)), sceMcResUpLimitHandle);
    for (int d : more) EXPECT_EQ(Result(sceMcClose(d)), 0);
    EXPECT_EQ(Result(sceMcClose(fd)), 0);
    EXPECT_EQ(Result(sceMcDelete(0, 0, "DIR/FILE")), 0);
    EXPECT_EQ(Result(sceMcDelete(0, 0, "DIR")), 0);
  });
  EXPECT_TRUE(std::filesystem::exists(root_ / "outside" / "SECRET"));
}

TEST_F(McCardTest, ListingsPageThroughWithDotsAndStamps) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  for (int i = 0; i < 17; ++i)
    ASSERT_TRUE(MemoryCardWriter::WriteFile(Card(), "SAVE/F" + std::to_string(100 + i), std::vector<uint8_t>(i, 7)));
  ASSERT_TRUE(MemoryCardWriter::WriteFile(Card(), "SAVEP1/SAVEP1", MemoryCardWriter::MarkerBytes()));
  ASSERT_TRUE(MemoryCardWriter::WriteFile(Card(), "OTHER/X", {}));
  // 2024-01-01 20:15:30 UTC is 2024-01-02 05:15:30 on the card's clock.
  const timespec stamp[2] = {{1704140130, 0}, {1704140130, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (Card() / "SAVE" / "F100").c_str(), stamp, 0), 0);
  RunOnEe([&] {
    StartLibrary();
    sceMcTblGetDir table[16];
    // Root patterns: no dots at the root.
    ASSERT_EQ(Result(sceMcGetDir(0, 0, "SAVE*", 0, 16, table)), 2);
    EXPECT_EQ(Name(table[0]), "SAVE");
    EXPECT_EQ(Name(table[1]), "SAVEP1");
    EXPECT_TRUE(table[0].attrFile & sceMcFileAttrSubdir);

    // 2 dots + 17 files: 16, then the other 3 with the listing's next call.
    ASSERT_EQ(Result(sceMcGetDir(0, 0, "SAVE/*", 0, 16, table)), 16);
    EXPECT_EQ(Name(table[0]), ".");
    EXPECT_EQ(Name(table[1]), "..");
    EXPECT_EQ(Name(table[2]), "F100");
    EXPECT_TRUE(table[2].attrFile & sceMcFileAttrFile);
    EXPECT_EQ(table[2].modify.year, 2024);
    EXPECT_EQ(table[2].modify.month, 1);
    EXPECT_EQ(table[2].modify.day, 2);
    EXPECT_EQ(table[2].modify.hour, 5);
    EXPECT_EQ(table[2].modify.min, 15);
    EXPECT_EQ(table[2].modify.sec, 30);
    EXPECT_EQ(table[5].fileSizeByte, 3u);
    ASSERT_EQ(Result(sceMcGetDir(0, 0, "", 1, 16, table)), 3);
    EXPECT_EQ(Name(table[2]), "F116");
    EXPECT_EQ(Result(sceMcGetDir(0, 0, "", 2, 16, table)), 0);

    ASSERT_EQ(Result(sceMcGetDir(0, 0, "SAVEP1/SAVEP1", 0, 1, table)), 1);
    EXPECT_EQ(table[0].fileSizeByte, 4u);
    EXPECT_EQ(Result(sceMcGetDir(0, 0, "SAVEP1/NONE", 0, 1, table)), 0);
    EXPECT_EQ(Result(sceMcGetDir(0, 0, "NONE/*", 0, 1, table)), sceMcResNoEntry);
  });
}

TEST_F(McCardTest, FreeSpaceCountsClustersAndRefusesOverflow) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  RunOnEe([&] {
    StartLibrary();
    EXPECT_EQ(GetInfo().free, 8000);
    // A folder: its own cluster ("." and ".."), and its entry needs a second
    // cluster of the root, whose first holds the root's "." and "..".
    ASSERT_EQ(Result(sceMcMkdir(0, 0, "A")), 0);
    EXPECT_EQ(GetInfo().free, 7998);
    // A new file's entry fits in that second cluster; each KB begun takes one.
    int fd = Result(sceMcOpen(0, 0, "BIG", kCreateWrite));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(GetInfo().free, 7998);
    std::vector<char> kb(1024, 'x');
    EXPECT_EQ(Result(sceMcWrite(fd, kb.data(), 1)), 1);
    EXPECT_EQ(GetInfo().free, 7997);
    EXPECT_EQ(Result(sceMcWrite(fd, kb.data(), 1023)), 1023) << "the same cluster";
    EXPECT_EQ(GetInfo().free, 7997);
    // Fill the card exactly; one byte more does not fit and writes nothing.
    std::vector<char> rest(7997 * 1024, 'y');
    EXPECT_EQ(Result(sceMcWrite(fd, rest.data(), static_cast<int>(rest.size()))), static_cast<int>(rest.size()));
    EXPECT_EQ(GetInfo().free, 0);
    EXPECT_EQ(Result(sceMcWrite(fd, kb.data(), 1)), sceMcResFullDevice);
    EXPECT_EQ(Result(sceMcMkdir(0, 0, "B")), sceMcResFullDevice);
    EXPECT_EQ(Result(sceMcOpen(0, 0, "A/NEW", kCreateWrite)), sceMcResFullDevice);
    EXPECT_EQ(Result(sceMcClose(fd)), 0);
    EXPECT_EQ(GetInfo().free, 0);
    EXPECT_EQ(std::filesystem::file_size(Card() / "BIG"), 7998u * 1024);
    EXPECT_EQ(Result(sceMcDelete(0, 0, "BIG")), 0);
    EXPECT_EQ(GetInfo().free, 7998);
    // Rewriting a file in place costs nothing more.
    fd = Result(sceMcOpen(0, 0, "A/F", kCreateWrite));
    EXPECT_EQ(Result(sceMcWrite(fd, kb.data(), 1024)), 1024);
    EXPECT_EQ(Result(sceMcClose(fd)), 0);
    const int before = GetInfo().free;
    fd = Result(sceMcOpen(0, 0, "A/F", kCreateWrite));
    EXPECT_EQ(Result(sceMcWrite(fd, kb.data(), 1024)), 1024);
    EXPECT_EQ(GetInfo().free, before);
    EXPECT_EQ(Result(sceMcClose(fd)), 0);
    EXPECT_EQ(GetInfo().free, before);
    // Format and unformat erase the card.
    EXPECT_EQ(Result(sceMcUnformat(0, 0)), 0);
    EXPECT_EQ(GetInfo().format, 0);
    EXPECT_EQ(Result(sceMcFormat(0, 0)), 0);
    EXPECT_EQ(GetInfo().free, 8000);
  });
  EXPECT_FALSE(std::filesystem::exists(Card() / "A"));
}

TEST_F(McCardTest, APulledCardFailsItsOpenFiles) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteFile(Card(), "D/OLD", {1, 2, 3, 4}));
  int reader = -1, writer = -1;
  RunOnEe([&] {
    StartLibrary();
    EXPECT_EQ(GetInfo().result, sceMcResChangedCard);
    reader = Result(sceMcOpen(0, 0, "D/OLD", SCE_RDONLY));
    writer = Result(sceMcOpen(0, 0, "D/NEW", kCreateWrite));
    ASSERT_GE(reader, 0);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(Result(sceMcWrite(writer, "abc", 3)), 3);
  });
  std::filesystem::rename(Card(), root_ / "pulled");
  RunOnEe([&] {
    char buffer[4];
    EXPECT_EQ(Result(sceMcRead(reader, buffer, 4)), sceMcResNoCard);
    EXPECT_EQ(Result(sceMcWrite(writer, "d", 1)), sceMcResNoCard);
    EXPECT_EQ(Result(sceMcClose(writer)), sceMcResNoCard);
    EXPECT_EQ(Result(sceMcClose(reader)), sceMcResNoCard);
    EXPECT_EQ(GetInfo().result, sceMcResNoCard);
  });
  // The write never finished: put back, the card has no new file, and the
  // temporary file left on it goes when the card is seen again.
  EXPECT_FALSE(std::filesystem::exists(root_ / "pulled" / "D" / "NEW"));
  std::filesystem::rename(root_ / "pulled", Card());
  RunOnEe([&] {
    Info info = GetInfo();
    EXPECT_EQ(info.result, sceMcResChangedCard);
    EXPECT_EQ(info.free, 8000 - 1 - 2 - 1) << "the root's second cluster, D's two, OLD's one";
  });
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(Card())) left.push_back(e.path().filename());
  EXPECT_EQ(left.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(Card() / "D" / "NEW"));
}

// A program that never closes what it had open on a card holds nothing once
// the card is pulled: however the library finds the card gone, the files are
// released, and the card put back counts as another card whose files are
// free to open.
TEST_F(McCardTest, APulledCardReleasesTheFilesLeftOpenOnIt) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteFile(Card(), "D/OLD", {1, 2, 3, 4}));
  RunOnEe([&] { StartLibrary(); });
  for (bool byInfo : {true, false}) {
    SCOPED_TRACE(byInfo ? "found gone by sceMcGetInfo" : "found gone by a read");
    int reader = -1, writer = -1;
    RunOnEe([&] {
      GetInfo();
      reader = Result(sceMcOpen(0, 0, "D/OLD", SCE_RDONLY));
      writer = Result(sceMcOpen(0, 0, "D/NEW", kCreateWrite));
      ASSERT_GE(reader, 0);
      ASSERT_GE(writer, 0);
      EXPECT_EQ(Result(sceMcWrite(writer, "abc", 3)), 3);
    });
    std::filesystem::rename(Card(), root_ / "pulled");
    RunOnEe([&] {
      char buffer[4];
      if (byInfo)
        EXPECT_EQ(GetInfo().result, sceMcResNoCard);
      else
        EXPECT_EQ(Result(sceMcRead(reader, buffer, 4)), sceMcResNoCard);
    });
    std::filesystem::rename(root_ / "pulled", Card());
    RunOnEe([&] {
      EXPECT_EQ(GetInfo().result, sceMcResChangedCard) << "the card went away in between";
      const int fd = Result(sceMcOpen(0, 0, "D/OLD", kCreateWrite | SCE_TRUNC));
      ASSERT_GE(fd, 0) << "D/OLD is no longer in use";
      EXPECT_NE(fd, reader);
      EXPECT_NE(fd, writer);
      EXPECT_EQ(Result(sceMcWrite(fd, "new", 3)), 3);
      EXPECT_EQ(Result(sceMcClose(fd)), 0);
      // The released descriptors say why until they are closed.
      char buffer[4];
      EXPECT_EQ(Result(sceMcRead(reader, buffer, 4)), sceMcResNoCard);
      EXPECT_EQ(Result(sceMcWrite(writer, "d", 1)), sceMcResNoCard);
      EXPECT_EQ(Result(sceMcClose(reader)), sceMcResNoCard);
      EXPECT_EQ(Result(sceMcClose(writer)), sceMcResNoCard);
      EXPECT_EQ(Result(sceMcClose(reader)), sceMcResDeniedPermit) << "closed once";
    });
    std::ifstream in(Card() / "D" / "OLD", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
    EXPECT_FALSE(std::filesystem::exists(Card() / "D" / "NEW")) << "the unfinished write went with the card";
    // Leave D/OLD as it was for the next round.
    ASSERT_TRUE(MemoryCardWriter::WriteFile(Card(), "D/OLD", {1, 2, 3, 4}));
  }
}

// A descriptor outlives its file only as a number that names nothing else:
// closed and its slot taken again, or released by sceMcEnd while a restarted
// library hands the slots out afresh, it never reaches the new file.
TEST_F(McCardTest, AnOldDescriptorNeverNamesAFileOpenedSince) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteFile(Card(), "D/SAVE", std::vector<uint8_t>(100, 1)));
  RunOnEe([&] {
    StartLibrary();
    GetInfo();
    const int closed = Result(sceMcOpen(0, 0, "D/SAVE", SCE_RDONLY));
    ASSERT_GE(closed, 0);
    EXPECT_EQ(Result(sceMcClose(closed)), 0);
    const int old = Result(sceMcOpen(0, 0, "D/SAVE", kCreateWrite | SCE_TRUNC));
    ASSERT_GE(old, 0);
    EXPECT_NE(old, closed) << "the slot is taken again under another number";
    char buffer[4];
    EXPECT_EQ(Result(sceMcRead(closed, buffer, 4)), sceMcResDeniedPermit);
    EXPECT_EQ(Result(sceMcWrite(old, "lost", 4)), 4);

    EXPECT_EQ(sceMcEnd(), 0);
    ASSERT_EQ(sceMcInit(), 0);
    const int now = Result(sceMcOpen(0, 0, "D/SAVE", kCreateWrite | SCE_TRUNC));
    ASSERT_GE(now, 0) << "the file is no longer in use";
    EXPECT_NE(now, old);
    EXPECT_EQ(Result(sceMcWrite(now, "new", 3)), 3);
    EXPECT_EQ(Result(sceMcWrite(old, "x", 1)), sceMcResNoCard);
    EXPECT_EQ(Result(sceMcSeek(old, 0, SCE_SEEK_SET)), sceMcResNoCard);
    EXPECT_EQ(Result(sceMcFlush(old)), sceMcResNoCard);
    EXPECT_EQ(Result(sceMcClose(old)), sceMcResNoCard) << "its write went with the library";
    EXPECT_EQ(Result(sceMcClose(old)), sceMcResDeniedPermit) << "closed once";
    EXPECT_EQ(Result(sceMcClose(closed)), sceMcResDeniedPermit);
    EXPECT_EQ(std::filesystem::file_size(Card() / "D" / "SAVE"), 100u) << "nothing committed by the old number";
    EXPECT_EQ(Result(sceMcClose(now)), 0);
  });
  std::ifstream in(Card() / "D" / "SAVE", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
}

TEST_F(McCardTest, TheSampleCardsKeepTheSavesAlreadyThere) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteSaveFolder(Card(), "SAVE", "P1", {{"GAME", {5}}}));
  ASSERT_TRUE(MemoryCardWriter::EnsureCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::EnsureCard(mc_, 1));
  EXPECT_TRUE(std::filesystem::exists(Card(0) / "SAVEP1" / "GAME"));
  RunOnEe([&] {
    StartLibrary();
    EXPECT_EQ(GetInfo(1).result, sceMcResChangedCard) << "a new formatted card";
    sceMcTblGetDir table[4];
    ASSERT_EQ(Result(sceMcGetDir(0, 0, "SAVEP1/*", 0, 4, table)), 4);
    EXPECT_EQ(Name(table[2]), "GAME");
    EXPECT_EQ(Name(table[3]), "SAVEP1");
    EXPECT_EQ(table[3].fileSizeByte, 4u);
  });
}

TEST_F(McCardTest, TheClockConvertsByTheTimeZoneSettings) {
  sceCdCLOCK clock{0, 0x30, 0x15, 0x05, 0, 0x01, 0x01, 0x24};  // 2024-01-01 05:15:30 Japan time
  sceCdCLOCK copy = clock;
  sceScfGetLocalTimefromRTC(&copy);  // the default: Greenwich, no summer time
  EXPECT_EQ(copy.hour, 0x20);
  EXPECT_EQ(copy.day, 0x31);
  EXPECT_EQ(copy.year, 0x23);

  CommandLine cl = ParseCommandLine(4, std::vector<const char*>{"p", "--time-zone", "-300", "--summer-time"}.data());
  ASSERT_EQ(cl.outcome, CommandLine::Outcome::Run) << cl.error;
  EXPECT_EQ(cl.settings.timeZoneMinutes, -300);
  EXPECT_TRUE(cl.settings.summerTime);
  Settings s = GetSettings();
  s.timeZoneMinutes = cl.settings.timeZoneMinutes;
  s.summerTime = cl.settings.summerTime;
  SetSettings(s);
  EXPECT_EQ(sceScfGetTimeZone(), -300);
  EXPECT_EQ(sceScfGetDaylightSaving(), 1);
  copy = clock;
  sceScfGetLocalTimefromRTC(&copy);  // UTC-5 with summer time: 16:15:30 the day before
  EXPECT_EQ(copy.hour, 0x16);
  EXPECT_EQ(copy.minute, 0x15);
  EXPECT_EQ(copy.day, 0x31);
  EXPECT_EQ(copy.month, 0x12);

  for (const char* bad : {"x", "900", "-721", "", "60m"})
    EXPECT_EQ(ParseCommandLine(3, std::vector<const char*>{"p", "--time-zone", bad}.data()).outcome,
              CommandLine::Outcome::Error)
        << bad;
  EXPECT_NE(Usage("p").find("--time-zone MINUTES"), std::string::npos);
  EXPECT_NE(Usage("p").find("--summer-time"), std::string::npos);
}

}  // namespace
}  // namespace console::test
