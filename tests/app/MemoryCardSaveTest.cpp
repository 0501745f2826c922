// Saving to a memory card through the engine's card files: a save replaces
// the whole file, reports a failure at its last flush or close, lets go of a
// file that failed, and survives the card pulled and the program killed at
// any moment (the save drills).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "CardSaveDrill.h"
#include "MemoryCardTestSupport.h"
#include "console/mc/Mc.h"

namespace memory_card_test {
namespace {

using MemoryCardSaveTest = MemoryCardFixture;
using namespace card_save_drill;

std::vector<uint8_t> ReadHostFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Text(const fs::path& p) {
  const std::vector<uint8_t> bytes = ReadHostFile(p);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The card file of the drill's volume.
MemoryCardSyncFile* OpenSaveFile(int32_t mode) {
  vrk::RefPtr<FileVolume> volume = GetFileSystem()->GetCardDevice(0)->OpenVolume(Wide(kVolume));
  if (!volume) return nullptr;
  return static_cast<MemoryCardVolume*>(volume.Get())->GetCardDevice()->OpenCardFile(kFile, mode);
}

// The seed of the drills' random moments: VX_TEST_SEED when set.
uint32_t DrillSeed() {
  const char* seed = std::getenv("VX_TEST_SEED");
  return seed ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 20240601u;
}

TEST_F(MemoryCardSaveTest, ASaveReplacesTheWholeFile) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteSaveFolder(Card(), kSaveFolder, kVolume, {}));
  RunOnEe([&] {
    GetFileSystem()->MountMemoryCards(1);
    vrk::RefPtr<FileVolume> volume = GetFileSystem()->GetCardDevice(0)->OpenVolume(Wide(kVolume));
    ASSERT_TRUE(volume);
    for (const char* save : {"first save!", "new"}) {
      File* file = volume->OpenFile(kFile, kOpenWrite);
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(file->Write(static_cast<int32_t>(std::strlen(save)), save), static_cast<int32_t>(std::strlen(save)));
      delete file;
    }
    vrk::MemoryBuffer buffer;
    ASSERT_TRUE(volume->LoadFile(kFile, buffer));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.GetSize()), "new");
  });
  EXPECT_EQ(Text(Card() / "SAVEP1" / kFile), "new");
}

// A write the card refuses (it is full) fails the file with the card's
// error, and the file lets go of the card's file at once: the next save of
// it opens and succeeds.
TEST_F(MemoryCardSaveTest, AFailedCardFileLetsGoOfItsFile) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteSaveFolder(Card(), kSaveFolder, kVolume, {{kFile, Bytes("old")}}));
  ASSERT_TRUE(MemoryCardWriter::WriteFile(Card(), "FILL", std::vector<uint8_t>(7990 * 1024)));
  RunOnEe([&] {
    GetFileSystem()->MountMemoryCards(1);
    MemoryCardSyncFile* file = OpenSaveFile(kOpenWrite);
    ASSERT_NE(file, nullptr);
    const std::vector<uint8_t> big(64 * 1024, 7);
    EXPECT_EQ(file->Write(static_cast<int32_t>(big.size()), big.data()), 0) << "the card is full";
    EXPECT_TRUE(file->IsFailed());
    EXPECT_EQ(file->Write(3, "new"), 0) << "a failed file takes nothing more";
    EXPECT_EQ(file->Close(), sceMcResFullDevice);
    delete file;

    MemoryCardSyncFile* again = OpenSaveFile(kOpenWrite);
    ASSERT_NE(again, nullptr) << "the failed file still holds the card's file";
    EXPECT_EQ(again->Write(3, "new"), 3);
    EXPECT_EQ(again->Close(), 0);
    EXPECT_EQ(again->Close(), 0) << "closed once";
    delete again;
  });
  EXPECT_EQ(Text(Card() / "SAVEP1" / kFile), "new");
}

// Files held across an unmount and a mount again: the card library,
// restarted, hands their descriptor numbers out again, so the old files
// must not reach it. Their writes are lost and reported; the new saves are
// untouched by them.
TEST_F(MemoryCardSaveTest, FilesHeldAcrossARemountNeverTouchTheNewFiles) {
  const std::vector<uint8_t> before(60000, 1), after(60000, 2);
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteSaveFolder(Card(), kSaveFolder, kVolume, {{kFile, before}}));
  RunOnEe([&] {
    FileSystem* fs = GetFileSystem();
    fs->MountMemoryCards(1);
    MemoryCardSyncFile* old = OpenSaveFile(kOpenWrite);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->Write(4, "lost"), 4);
    vrk::RefPtr<FileVolume> volume = fs->GetCardDevice(0)->OpenVolume(Wide(kVolume));
    ASSERT_TRUE(volume);
    AsyncFile* oldAsync = volume->OpenAsync("OTHER", kOpenWrite);
    ASSERT_NE(oldAsync, nullptr);
    ASSERT_EQ(oldAsync->WaitOpen(), 0);
    volume.Reset();
    fs->UnmountMemoryCards();
    fs->MountMemoryCards(1);

    // The new files, in the order the old ones were opened.
    MemoryCardSyncFile* now = OpenSaveFile(kOpenWrite);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->Write(8192, after.data()), 8192);
    volume = fs->GetCardDevice(0)->OpenVolume(Wide(kVolume));
    ASSERT_TRUE(volume);
    File* other = volume->OpenFile("OTHER", kOpenWrite);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->Write(3, "new"), 3);

    EXPECT_EQ(old->Write(4, "more"), 0);
    EXPECT_EQ(old->Seek(kSeekSet, 0), -1);
    EXPECT_EQ(old->Close(), sceMcResNoCard) << "its write went with the unmount";
    delete old;
    AsyncRequest* request = oldAsync->Write(3, 3, "old");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetState(), AsyncRequest::kFailed);
    request->Wait();
    oldAsync->Close();
    EXPECT_EQ(ReadHostFile(Card() / "SAVEP1" / kFile), before) << "nothing of the new save is committed yet";

    EXPECT_EQ(now->Write(60000 - 8192, after.data() + 8192), 60000 - 8192);
    EXPECT_EQ(now->Close(), 0);
    delete now;
    delete other;
  });
  EXPECT_EQ(ReadHostFile(Card() / "SAVEP1" / kFile), after);
  EXPECT_EQ(Text(Card() / "SAVEP1" / "OTHER"), "new");
}

// What the commit hook does at the step after the new contents are on the
// disk: pull the card, or put a folder where the file is to go.
fs::path g_card, g_pulled, g_blocked;
void PullCard(console::McCommitStep step) {
  if (step == console::McCommitStep::kSynced) fs::rename(g_card, g_pulled);
}
void BlockFile(console::McCommitStep step) {
  if (step == console::McCommitStep::kSynced) fs::create_directory(g_blocked);
}

// The card keeps its old file when the last flush cannot commit the new
// one, and the caller is told: the save fails with the card's error, and a
// save folder whose marker file is not on the card is not made.
TEST_F(MemoryCardSaveTest, ASaveWhoseLastFlushFailsFails) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteSaveFolder(Card(), kSaveFolder, kVolume, {{kFile, Bytes("old save")}}));
  g_card = Card();
  g_pulled = mc_ / "pulled";
  g_blocked = Card() / "SAVEP2" / "SAVEP2";
  RunOnEe([&] {
    GetFileSystem()->MountMemoryCards(1);
    MemoryCardSyncFile* file = OpenSaveFile(kOpenWrite);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Write(8, "new save"), 8);
    console::SetMcCommitHook(PullCard);
    EXPECT_EQ(file->Close(), sceMcResFailIo);
    console::SetMcCommitHook(nullptr);
    delete file;
  });
  fs::rename(g_pulled, g_card);
  EXPECT_EQ(Text(Card() / "SAVEP1" / kFile), "old save");

  RunOnEe([&] {
    for (int i = 0; i < 12; ++i) GetFileSystem()->UpdateMemoryCards();  // the card back
    MemoryCardDevice* card = GetFileSystem()->GetCardDevice(0);
    ASSERT_EQ(card->GetState(), MemoryUnitDevice::kReady);
    console::SetMcCommitHook(BlockFile);
    EXPECT_FALSE(card->OpenVolume(Wide("P2"))) << "its marker file never reached the card";
    console::SetMcCommitHook(nullptr);
    EXPECT_EQ(card->GetMountedCount(), 0);
    vrk::Array<vrk::WString> names(kFileCategory);
    ASSERT_TRUE(card->GetDirectory(names));
    EXPECT_EQ(names.GetCount(), 1);
  });
  EXPECT_FALSE(fs::exists(Card() / "SAVEP2"));
}

// Whether a save's write is under way on the card: its temporary file is
// there.
bool Writing(const fs::path& folder) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
    if (e.path().filename().string().rfind(std::string(".") + kFile, 0) == 0) return true;
  return false;
}

// The drill of pulls: the card pulled at random moments of a save (every
// other pull at a random moment after its write began, where a save spends
// little of its time). The card then holds the last save reported done,
// whole (or the save that was under way, when the pull came after it reached
// the card but before its report), and once the card is back the next save
// succeeds.
TEST_F(MemoryCardSaveTest, SavesSurviveTheCardPulledAtAnyMoment) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteSaveFolder(Card(), kSaveFolder, kVolume, {{kFile, Generation(0)}}));
  const fs::path pulled = mc_ / "pulled";
  uint32_t done = 0, next = 1;
  const auto start = std::chrono::steady_clock::now();
  RunOnEe([&] {
    GetFileSystem()->MountMemoryCards(1);
    for (; next <= 3; done = next++) ASSERT_EQ(Save(next), 0);
  });
  // Pulls land anywhere within about two saves.
  const auto perSave = (std::chrono::steady_clock::now() - start) / 3;
  const int64_t perSaveUs = std::chrono::duration_cast<std::chrono::microseconds>(perSave).count();
  std::mt19937 random(DrillSeed());
  std::uniform_int_distribution<int64_t> moment(0, 2 * perSaveUs), inWrite(0, 300);
  int failed = 0;
  for (int pull = 0; pull < 20; ++pull) {
    SCOPED_TRACE("pull " + std::to_string(pull));
    const bool afterWrite = pull % 2 == 1;
    const std::chrono::microseconds delay(afterWrite ? inWrite(random) : moment(random));
    std::thread puller([&] {
      const fs::path folder = Card() / "SAVEP1";
      for (auto until = std::chrono::steady_clock::now() + 4 * perSave + std::chrono::milliseconds(50);
           afterWrite && !Writing(folder) && std::chrono::steady_clock::now() < until;) {
      }
      std::this_thread::sleep_for(delay);
      fs::rename(Card(), pulled);
    });
    int32_t result = 0;
    RunOnEe([&] { result = Save(next); });
    puller.join();
    if (result == 0) done = next;
    failed += result != 0;
    const int64_t found = WholeGeneration(ReadHostFile(pulled / "SAVEP1" / kFile));
    EXPECT_TRUE(found == done || (result != 0 && found == next))
        << "found " << found << ", last done " << done << ", save " << next << " gave " << result;
    ++next;

    fs::rename(pulled, Card());
    RunOnEe([&] {
      for (int i = 0; i < 12; ++i) GetFileSystem()->UpdateMemoryCards();  // the card's checks find it back
      result = Save(next);
    });
    ASSERT_EQ(result, 0) << "the first save with the card back";
    done = next++;
    EXPECT_EQ(WholeGeneration(ReadHostFile(Card() / "SAVEP1" / kFile)), done);
  }
  std::printf("save drill: %d of 20 pulls failed the save under way\n", failed);
}

// The drill of kills: a program saving over and over (card_save_loop,
// beside this test) killed with SIGKILL at random moments, 50 times. Each
// time the card holds the last save the program reported done, whole, or the
// one it was making (it reached the card, the report did not come out); the
// next program goes on from there.
struct SaveLoop {
  pid_t pid = -1;
  int out = -1;
  std::string lines;  // what it wrote so far

  // Reads what it wrote until a line starting with `prefix` came (false
  // when it ended or ten seconds went by first).
  bool WaitFor(const std::string& prefix) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < until;) {
      if (lines.compare(0, prefix.size(), prefix) == 0 || lines.find("\n" + prefix) != std::string::npos)
        return true;
      pollfd p{out, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0 && !ReadSome()) return false;
    }
    return false;
  }
  bool ReadSome() {
    char buffer[4096];
    const ssize_t n = ::read(out, buffer, sizeof buffer);
    if (n > 0) lines.append(buffer, static_cast<size_t>(n));
    return n > 0;
  }
  // Kills it and reads what it wrote to the end; its exit status.
  int Kill() {
    ::kill(pid, SIGKILL);
    while (ReadSome()) {
    }
    ::close(out);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }
  // The last save it reported done, or `before` when none.
  int64_t LastDone(int64_t before) const {
    int64_t last = before;
    for (size_t at = lines.find("done "); at != std::string::npos; at = lines.find("done ", at + 1))
      last = std::strtoll(lines.c_str() + at + 5, nullptr, 10);
    return last;
  }
};

SaveLoop StartSaveLoop(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipeFds[2];
  SaveLoop loop;
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return loop;
  loop.pid = ::fork();
  if (loop.pid == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  loop.out = pipeFds[0];
  return loop;
}

TEST_F(MemoryCardSaveTest, SavesSurviveTheProgramKilledAtAnyMoment) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteSaveFolder(Card(), kSaveFolder, kVolume, {{kFile, Generation(0)}}));
  const auto start = std::chrono::steady_clock::now();
  RunOnEe([&] {
    GetFileSystem()->MountMemoryCards(1);
    for (uint32_t g = 1; g <= 3; ++g) ASSERT_EQ(Save(g), 0);
  });
  // Kills land anywhere within about three saves of the program's start.
  const auto perSave = (std::chrono::steady_clock::now() - start) / 3;
  std::mt19937 random(DrillSeed() + 1);
  std::uniform_int_distribution<int64_t> moment(0, 3 * std::chrono::duration_cast<std::chrono::microseconds>(perSave).count());

  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "card_save_loop";
  tools::DiscWriter& disc = test_support::ProcessDiscFolder();
  int64_t last = 3;
  int midSave = 0;
  for (int kill = 0; kill < 50; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    SaveLoop loop = StartSaveLoop({program.string(), mc_.string(), disc.DiscDir(), disc.HostDir(),
                                   std::to_string(last + 1)});
    ASSERT_GT(loop.pid, 0);
    const bool ready = loop.WaitFor("ready");
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    const int status = loop.Kill();
    ASSERT_TRUE(ready) << loop.lines;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the program ended by itself:\n" << loop.lines;
    const int64_t done = loop.LastDone(last);
    const int64_t found = WholeGeneration(ReadHostFile(Card() / "SAVEP1" / kFile));
    ASSERT_TRUE(found == done || found == done + 1) << "found " << found << ", last done " << done;
    midSave += found == done + 1;
    last = found;
  }
  std::printf("save drill: 50 kills, %d between a save reaching the card and its report\n", midSave);
  // The engine reads the last save back whole.
  RunOnEe([&] {
    vrk::RefPtr<FileVolume> volume = GetFileSystem()->GetCardDevice(0)->OpenVolume(Wide(kVolume));
    ASSERT_TRUE(volume);
    vrk::MemoryBuffer buffer;
    ASSERT_TRUE(volume->LoadFile(kFile, buffer));
    const auto* bytes = static_cast<const uint8_t*>(buffer.Data());
    EXPECT_EQ(WholeGeneration(std::vector<uint8_t>(bytes, bytes + buffer.GetSize())), last);
  });
}

}  // namespace
}  // namespace memory_card_test
