// Card writes survive a process killed at any moment: a child process writes
// files through the card library and is killed, between the steps of the
// commit or at varied moments; the card then holds the old file or the new
// one, whole, and the library reads it back whole.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "console/sif/FileIo.h"
#include "McCardTest.h"

namespace console::test {
namespace {

using McCardDurableTest = McCardFixture;
using tools::MemoryCardWriter;

constexpr const char* kPath = "SAVE/DATA";

// The contents of generation g: its number and size, then a pattern of g.
std::vector<uint8_t> Generation(uint32_t g) {
  const uint32_t size = 40000 + (g % 5) * 30000;
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(g * 131 + i * 7);
  for (int b = 0; b < 4; ++b) {
    bytes[b] = static_cast<uint8_t>(g >> (8 * b));
    bytes[4 + b] = static_cast<uint8_t>(size >> (8 * b));
  }
  return bytes;
}

// The generation a file's bytes hold whole, or -1 when they are not one.
int64_t WholeGeneration(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 8) return -1;
  uint32_t g = 0;
  for (int b = 3; b >= 0; --b) g = (g << 8) | bytes[b];
  return Generation(g) == bytes ? static_cast<int64_t>(g) : -1;
}

std::vector<uint8_t> ReadHostFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the bytes as the game does: open (truncating), write in pieces,
// close. Runs in the child: no allocation, no test macros.
bool WriteThroughCard(const std::vector<uint8_t>& bytes) {
  int function = 0, fd = -1, result = 0;
  if (sceMcOpen(0, 0, kPath, SCE_CREAT | SCE_WRONLY | SCE_TRUNC) != 0) return false;
  sceMcSync(sceMcSyncWait, &function, &fd);
  if (fd < 0) return false;
  for (size_t at = 0; at < bytes.size(); at += 4096) {
    const int n = static_cast<int>(std::min<size_t>(4096, bytes.size() - at));
    if (sceMcWrite(fd, bytes.data() + at, n) != 0) return false;
    sceMcSync(sceMcSyncWait, &function, &result);
    if (result != n) return false;
  }
  if (sceMcClose(fd) != 0) return false;
  sceMcSync(sceMcSyncWait, &function, &result);
  return result == 0;
}

// The card as a program finds it after a restart: the library anew, the
// card seen for the first time, the file read back through the library.
std::vector<uint8_t> ReadAfterRestart() {
  std::vector<uint8_t> bytes;
  RunOnEe([&] {
    PowerOnMc();
    ASSERT_EQ(sceMcInit(), 0);
    EXPECT_EQ(McCardFixture::GetInfo().result, sceMcResChangedCard);
    const int fd = McCardFixture::Result(sceMcOpen(0, 0, kPath, SCE_RDONLY));
    ASSERT_GE(fd, 0);
    const int size = McCardFixture::Result(sceMcSeek(fd, 0, SCE_SEEK_END));
    ASSERT_GE(size, 0);
    EXPECT_EQ(McCardFixture::Result(sceMcSeek(fd, 0, SCE_SEEK_SET)), 0);
    bytes.resize(static_cast<size_t>(size));
    EXPECT_EQ(McCardFixture::Result(sceMcRead(fd, bytes.data(), size)), size);
    EXPECT_EQ(McCardFixture::Result(sceMcClose(fd)), 0);
  });
  return bytes;
}

void KillSelfAt(McCommitStep step);
McCommitStep g_stopAt;
void KillSelfAt(McCommitStep step) {
  if (step == g_stopAt) raise(SIGKILL);
}

TEST_F(McCardDurableTest, AKillBetweenTheCommitStepsLeavesOneWholeFile) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteFile(Card(), kPath, Generation(1)));
  const std::vector<uint8_t> next = Generation(2);
  struct Case {
    McCommitStep step;
    int64_t expected;
  };
  for (const Case& c : {Case{McCommitStep::kWritten, 1}, Case{McCommitStep::kSynced, 1},
                        Case{McCommitStep::kRenamed, 2}}) {
    ASSERT_TRUE(MemoryCardWriter::WriteFile(Card(), kPath, Generation(1)));
    RunOnEe([&] {
      PowerOnMc();
      StartLibrary();
    });
    g_stopAt = c.step;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SetMcCommitHook(KillSelfAt);
      WriteThroughCard(next);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed at the step";
    EXPECT_EQ(WholeGeneration(ReadHostFile(Card() / kPath)), c.expected);
    EXPECT_EQ(WholeGeneration(ReadAfterRestart()), c.expected);
    // Whatever the killed write left behind has gone.
    for (const auto& e : std::filesystem::recursive_directory_iterator(Card()))
      EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
  }
}

TEST_F(McCardDurableTest, KilledAtVariedMomentsTheFileIsAlwaysWhole) {
  ASSERT_TRUE(MemoryCardWriter::WriteCard(mc_, 0));
  ASSERT_TRUE(MemoryCardWriter::WriteFile(Card(), kPath, Generation(0)));
  // Every generation the child may write, made before the fork.
  std::vector<std::vector<uint8_t>> generations;
  for (uint32_t g = 0; g < 400; ++g) generations.push_back(Generation(g));
  int64_t last = 0;
  for (int delayUs : {0, 150, 400, 900, 1500, 3000, 6000, 12000, 25000}) {
    RunOnEe([&] {
      PowerOnMc();
      StartLibrary();
    });
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Generations after the last one found, over and over until killed.
      for (uint32_t g = static_cast<uint32_t>(last) + 1; g < generations.size(); ++g)
        if (!WriteThroughCard(generations[g])) _exit(1);
      _exit(0);
    }
    // Once the child has replaced the file at least once (every read of it
    // meanwhile finds a whole generation), kill it a while later.
    for (int polls = 0; polls < 50000; ++polls) {
      const int64_t seen = WholeGeneration(ReadHostFile(Card() / kPath));
      ASSERT_GE(seen, last) << "a reader found a file that is not whole";
      if (seen > last) break;
      usleep(100);
    }
    usleep(static_cast<useconds_t>(delayUs));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "the child's write failed";
    const int64_t found = WholeGeneration(ReadHostFile(Card() / kPath));
    ASSERT_GT(found, last) << "after " << delayUs << " us: not a whole generation";
    EXPECT_EQ(WholeGeneration(ReadAfterRestart()), found);
    last = found;
  }
}

}  // namespace
}  // namespace console::test
