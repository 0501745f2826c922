// The memory-card operation queue (one call outstanding, refused calls,
// draining), listings across several calls, and card files: synchronous,
// asynchronous with their requests, and their time stamps.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "MemoryCardTestSupport.h"
#include "platform/McOperation.h"
#include "platform/MemoryCardFile.h"

namespace memory_card_test {
namespace {

using MemoryCardQueueTest = MemoryCardFixture;

TEST_F(MemoryCardQueueTest, OperationsRunOneAtATimeInOrder) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  RunOnEe([&] {
    ASSERT_TRUE(LoadMemoryCardModules());
    McOperationQueue* queue = GetMcOperationQueue();
    ASSERT_NE(queue, nullptr);
    McOperationRef first = McMkdir::Create(0, 0, "A");
    McOperationRef second = McMkdir::Create(0, 0, "B");
    EXPECT_TRUE(first->IsPending());
    EXPECT_TRUE(second->IsPending());
    EXPECT_TRUE(fs::exists(Card() / "A")) << "the first call started at once";
    EXPECT_FALSE(fs::exists(Card() / "B")) << "the second waits for the first to be stepped";
    queue->Step();
    EXPECT_FALSE(first->IsPending());
    EXPECT_EQ(first->GetResult(), 0);
    EXPECT_TRUE(second->IsPending());
    EXPECT_TRUE(fs::exists(Card() / "B")) << "started once the first finished";
    queue->Step();
    EXPECT_FALSE(second->IsPending());
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(WaitForResult(McMkdir::Create(0, 0, "A").Get()), sceMcResNoEntry) << "the name is taken";

    // A call the library refuses (another caller's call is outstanding)
    // finishes at once as refused and is not queued.
    int type = 0, free = 0, format = 0;
    ASSERT_EQ(sceMcGetInfo(0, 0, &type, &free, &format), 0);
    McOperationRef refused = McMkdir::Create(0, 0, "C");
    EXPECT_FALSE(refused->IsPending());
    EXPECT_EQ(refused->GetResult(), McOperation::kRefused);
    EXPECT_TRUE(queue->IsEmpty());
    int function = 0, result = 0;
    EXPECT_EQ(sceMcSync(sceMcSyncWait, &function, &result), sceMcExecFinish);
    EXPECT_FALSE(fs::exists(Card() / "C"));

    // Unloading waits for the call in flight; what never started is refused.
    McOperationRef running = McMkdir::Create(0, 0, "D");
    McOperationRef waiting = McMkdir::Create(0, 0, "E");
    UnloadMemoryCardModules();
    EXPECT_EQ(GetMcOperationQueue(), nullptr);
    EXPECT_FALSE(running->IsPending());
    EXPECT_EQ(running->GetResult(), 0);
    EXPECT_EQ(waiting->GetResult(), McOperation::kRefused);
    EXPECT_EQ(WaitForResult(McMkdir::Create(0, 0, "F").Get()), McOperation::kRefused) << "no queue";
  });
  EXPECT_TRUE(fs::exists(Card() / "D"));
  EXPECT_FALSE(fs::exists(Card() / "E"));
}

TEST_F(MemoryCardQueueTest, ListingsTakeAsManyCallsAsTheyNeed) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  for (int i = 0; i < 33; ++i) ASSERT_TRUE(MemoryCardWriter::WriteFile(Card(), "N" + std::to_string(100 + i), {}));
  RunOnEe([&] {
    ASSERT_TRUE(LoadMemoryCardModules());
    // 16 entries a call: a full call asks again, a short one ends.
    for (int n : {33, 32, 17, 16, 15, 1}) {
      for (int i = n; i < 33; ++i)
        WaitForResult(McDelete::Create(0, 0, ("N" + std::to_string(100 + i)).c_str()).Get());
      vrk::Array<vrk::String> names(kFileCategory);
      ASSERT_TRUE(MemoryCardDevice::ListDirectory(0, "N*", names)) << n;
      ASSERT_EQ(names.GetCount(), n);
      EXPECT_STREQ(names[n - 1].CStr(), ("N" + std::to_string(100 + n - 1)).c_str());
    }
    vrk::Array<vrk::String> names(kFileCategory);
    EXPECT_FALSE(MemoryCardDevice::ListDirectory(0, "NONE/*", names));
    UnloadMemoryCardModules();
  });
}

TEST_F(MemoryCardQueueTest, ListingTablesAreChecked) {
  std::vector<uint8_t> table(16 * 64, 0);
  std::memcpy(table.data() + 32, "FIRST", 5);
  std::memset(table.data() + 64 + 32, 'x', 32);  // no end within its 32 bytes
  RunOnEe([&] {
    vrk::Array<vrk::String> names(kFileCategory);
    EXPECT_TRUE(MemoryCardDevice::ReadListingEntries(table.data(), 1, names));
    ASSERT_EQ(names.GetCount(), 1);
    EXPECT_STREQ(names[0].CStr(), "FIRST");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(MemoryCardDevice::ReadListingEntries(table.data(), 2, names));
    EXPECT_FALSE(MemoryCardDevice::ReadListingEntries(table.data(), 17, names));
    EXPECT_FALSE(MemoryCardDevice::ReadListingEntries(table.data(), -1, names));
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_NE(reports.find("a name without its end"), std::string::npos) << reports;
    EXPECT_NE(reports.find("returned 17 entries"), std::string::npos) << reports;
  });
}

TEST_F(MemoryCardQueueTest, SynchronousFiles) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteFile(Card(), "SAVEP1/OLD", {'o', 'l', 'd', '!'}));
  RunOnEe([&] {
    ASSERT_TRUE(LoadMemoryCardModules());
    MemoryCardFileDevice device(0, 0, "SAVEP1/");
    EXPECT_EQ(device.GetKind(), FileDevice::kKindMemoryCard);

    File* in = device.OpenFile("OLD", kOpenAppend);  // any mode but 1 reads
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->GetSize(), 4);
    EXPECT_EQ(in->Write(1, "x"), 0) << "a reading file does not write";
    char buffer[8] = {};
    EXPECT_EQ(in->Seek(kSeekSet, 1), 1);
    EXPECT_EQ(in->Read(8, buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "ld!");
    EXPECT_EQ(in->Seek(kSeekSet, 99), -1) << "past the end fails the file";
    EXPECT_EQ(in->Read(1, buffer), 0) << "and it refuses further work";
    delete in;

    EXPECT_EQ(device.OpenFile("MISSING", kOpenRead), nullptr);
    File* out = device.OpenFile("NEW", kOpenWrite);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetSize(), 0);
    EXPECT_EQ(out->Write(6, "abcdef"), 6);
    EXPECT_EQ(out->Read(1, buffer), 0) << "a writing file does not read";
    EXPECT_EQ(out->GetPosition(), 6);
    delete out;  // flushed and closed
    UnloadMemoryCardModules();
  });
  EXPECT_EQ(fs::file_size(Card() / "SAVEP1" / "NEW"), 6u);
}

TEST_F(MemoryCardQueueTest, AsynchronousFilesAndTheirRequests) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteFile(Card(), "SAVEP1/SAVEP1", MemoryCardWriter::MarkerBytes()));
  RunOnEe([&] {
    FileSystem* fs = GetFileSystem();
    fs->MountMemoryCards(1);
    MemoryCardFileDevice device(0, 0, "SAVEP1/");
    EXPECT_EQ(device.OpenAsync("DATA", kOpenAppend), nullptr) << "modes 0 and 1 only";

    AsyncFile* out = device.OpenAsync("DATA", kOpenWrite);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetMode(), kOpenWrite);
    EXPECT_EQ(out->GetOpenState(), AsyncFile::kOpening) << "open, size and rewind are stepped one by one";
    while (out->GetOpenState() == AsyncFile::kOpening) {
    }
    EXPECT_EQ(out->GetOpenState(), AsyncFile::kOpen);
    EXPECT_EQ(out->WaitOpen(), 0);
    static const char kText[] = "0123456789";
    AsyncRequest* w1 = out->Write(0, 6, kText);
    AsyncRequest* w2 = out->Write(6, 4, kText + 6);
    ASSERT_NE(w1, nullptr);
    ASSERT_NE(w2, nullptr);
    w1->Wait();
    while (w2->GetState() == AsyncRequest::kBusy) {
    }
    EXPECT_EQ(w2->GetState(), AsyncRequest::kDone);
    EXPECT_EQ(w2->GetSize(), 4);
    w2->Wait();
    out->Close();
    while (!GetMcOperationQueue()->IsEmpty()) GetMcOperationQueue()->Step();

    AsyncFile* in = device.OpenAsync("DATA", kOpenRead);
    ASSERT_NE(in, nullptr);
    while (in->GetOpenState() == AsyncFile::kOpening) {
    }
    EXPECT_EQ(in->WaitOpen(), 10);
    char buffer[16] = {};
    AsyncRequest* r = in->Read(3, 5, buffer);  // a seek first: not where the file is
    ASSERT_NE(r, nullptr);
    while (r->GetState() == AsyncRequest::kBusy) {
    }
    EXPECT_EQ(r->GetState(), AsyncRequest::kDone);
    r->Wait();
    EXPECT_EQ(std::string(buffer, 5), "34567");
    // Asking for more than the file holds fails the request and the file.
    AsyncRequest* tooMuch = in->Read(8, 5, buffer);
    while (tooMuch->GetState() == AsyncRequest::kBusy) {
    }
    EXPECT_EQ(tooMuch->GetState(), AsyncRequest::kFailed);
    EXPECT_EQ(tooMuch->GetSize(), 0);
    tooMuch->Wait();
    AsyncRequest* after = in->Read(0, 1, buffer);
    EXPECT_EQ(after->GetState(), AsyncRequest::kFailed) << "a failed file refuses";
    after->Wait();
    in->Close();

    // A cancelled file's later requests fail.
    AsyncFile* again = device.OpenAsync("DATA", kOpenRead);
    again->WaitOpen();
    while (again->GetOpenState() == AsyncFile::kOpening) {
    }
    AsyncRequest* first = again->Read(0, 2, buffer);
    EXPECT_TRUE(first->Cancel());
    first->Wait();
    AsyncRequest* second = again->Read(2, 2, buffer);
    EXPECT_EQ(second->GetState(), AsyncRequest::kFailed);
    second->Wait();
    again->Close();

    AsyncFile* missing = device.OpenAsync("MISSING", kOpenRead);
    ASSERT_NE(missing, nullptr);
    while (missing->GetOpenState() == AsyncFile::kOpening) {
    }
    EXPECT_EQ(missing->GetOpenState(), AsyncFile::kOpenFailed);
    EXPECT_EQ(missing->WaitOpen(), 0);
    missing->Close();
    fs->UnmountMemoryCards();
  });
  EXPECT_EQ(fs::file_size(Card() / "SAVEP1" / "DATA"), 10u);
}

TEST_F(MemoryCardQueueTest, TimeStampsAreLocalTimeByTheConsoleSettings) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteFile(Card(), "SAVEP1/GAME", {1}));
  // 2023-12-31 23:30:15 UTC; the console one hour east, with summer time:
  // 2024-01-01 01:30:15.
  const timespec stamp[2] = {{1704065415, 0}, {1704065415, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (Card() / "SAVEP1" / "GAME").c_str(), stamp, 0), 0);
  console::Settings s = console::GetSettings();
  s.timeZoneMinutes = 60;
  s.summerTime = true;
  console::SetSettings(s);
  RunOnEe([&] {
    ASSERT_TRUE(LoadMemoryCardModules());
    MemoryCardFileDevice device(0, 0, "SAVEP1/");
    FileDate date;
    ASSERT_TRUE(device.GetModificationTime("GAME", date));
    EXPECT_EQ(date.year, 2024);
    EXPECT_EQ(date.month, 0);
    EXPECT_EQ(date.day, 1);
    EXPECT_EQ(date.seconds, 1u * 3600 + 30 * 60 + 15);
    FileDate created;
    EXPECT_TRUE(device.GetCreationTime("GAME", created));
    EXPECT_FALSE(device.GetModificationTime("NONE", date));
    UnloadMemoryCardModules();
  });
  // Stamps that are no date are refused.
  RunOnEe([&] {
    FileDate date;
    const uint8_t good[8] = {0, 15, 30, 1, 1, 1, 0xE8, 0x07};
    EXPECT_TRUE(MemoryCardFileDevice::ConvertCardTime(good, date));
    for (int field : {1, 2, 3, 4, 5}) {
      uint8_t bad[8];
      std::memcpy(bad, good, 8);
      bad[field] = 99;
      EXPECT_FALSE(MemoryCardFileDevice::ConvertCardTime(bad, date)) << field;
    }
  });
}

}  // namespace
}  // namespace memory_card_test
