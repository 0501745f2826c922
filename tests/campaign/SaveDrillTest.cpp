// The kill drill of campaign's saves: a program saving profile 1 through
// the save manager over and over (campaign_save_loop, beside this test) is
// killed with SIGKILL at random moments. Each time the card holds, in slot
// 1, the last game the program reported saved or the one it was saving,
// whole, in a folder that still reads as a whole profile; the next program
// goes on from there. VX_SAVE_DRILL_KILLS sets the number of kills (50 when
// unset), VX_TEST_SEED the random moments.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SaveFixture.h"
#include "platform/FileSystem.h"
#include "platform/MemoryCardDevice.h"
#include "saveloop/DrillGames.h"
#include "sp/save/SaveManager.h"
#include "support/EeRunner.h"
#include "support/FileServerModule.h"
#include "tools/MemoryCardWriter.h"

namespace save_test {
namespace {

using console::test::RunOnEe;

int EnvNumber(const char* name, int otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atoi(text) : otherwise;
}

// The save program: what it wrote, and its end.
struct SaveLoop {
  pid_t pid = -1;
  int out = -1;
  std::string lines;

  static SaveLoop Start(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    SaveLoop loop;
    if (::pipe2(fds, O_CLOEXEC) != 0) return loop;
    loop.pid = ::fork();
    if (loop.pid == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    loop.out = fds[0];
    return loop;
  }
  bool ReadSome() {
    char buffer[4096];
    const ssize_t n = ::read(out, buffer, sizeof buffer);
    if (n > 0) lines.append(buffer, static_cast<size_t>(n));
    return n > 0;
  }
  // Until a line "ready" came; false when the program ended or ten seconds
  // went by first.
  bool WaitReady() {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < until;) {
      if (lines.find("ready\n") != std::string::npos) return true;
      pollfd p{out, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0 && !ReadSome()) return false;
    }
    return false;
  }
  int Kill() {
    ::kill(pid, SIGKILL);
    while (ReadSome()) {
    }
    ::close(out);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }
  int64_t LastDone(int64_t before) const {
    int64_t last = before;
    for (size_t at = lines.find("done "); at != std::string::npos; at = lines.find("done ", at + 1))
      last = std::strtoll(lines.c_str() + at + 5, nullptr, 10);
    return last;
  }
};

using SaveDrill = SaveFixture;

TEST_F(SaveDrill, SavesSurviveTheProgramKilledAtAnyMoment) {
  ASSERT_TRUE(tools::MemoryCardWriter::WriteCard(mc_, 0));
  tools::ProfileFolder folder = CompleteProfile(1);
  folder.slots[0] = tools::WriteSlotFile({3, 0, 1, 0, true, save_drill::GameState(0), {}, {}});
  WriteProfile(1, folder);
  // How long a save takes here: kills land within about three of them.
  const auto start = std::chrono::steady_clock::now();
  RunOnEe([] {
    GetFileSystem()->MountMemoryCards(1);
    sp::SaveManager* saves = sp::SaveManager::Get();
    ASSERT_TRUE(saves->LoadProfile(GetFileSystem()->GetCardDevice(0), 1, -1));
    for (uint32_t g = 1; g <= 3; ++g) {
      HoldState(save_drill::GameState(g));
      // The descriptor the save loop gives each game: a kill before the
      // loop's first save finds this one on the card.
      saves->GetProfile(1)->GetSlot(1)->SetDescriptor({0, 1, static_cast<uint16_t>(g & 0xFF)});
      ASSERT_TRUE(saves->SaveProfile(GetFileSystem()->GetCardDevice(0), 1, 1));
    }
    GetFileSystem()->UnmountMemoryCards();
  });
  const auto perSave = (std::chrono::steady_clock::now() - start) / 3;
  std::mt19937 random(static_cast<uint32_t>(EnvNumber("VX_TEST_SEED", 20240601)) + 92);
  std::uniform_int_distribution<int64_t> moment(
      0, 3 * std::chrono::duration_cast<std::chrono::microseconds>(perSave).count());

  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "campaign_save_loop";
  tools::DiscWriter& disc = test_support::ProcessDiscFolder();
  const int kills = EnvNumber("VX_SAVE_DRILL_KILLS", 50);
  int64_t last = 3;
  int midSave = 0;
  for (int kill = 0; kill < kills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    SaveLoop loop = SaveLoop::Start({program.string(), mc_.string(), disc.DiscDir(), disc.HostDir(),
                                     std::to_string(last + 1)});
    ASSERT_GT(loop.pid, 0);
    const bool ready = loop.WaitReady();
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    const int status = loop.Kill();
    ASSERT_TRUE(ready) << loop.lines;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the program ended by itself:\n" << loop.lines;
    const int64_t done = loop.LastDone(last);
    tools::SlotFile slot;
    ASSERT_TRUE(tools::ReadSlotFile(CardFile(1, "game1.dat"), slot));
    ASSERT_EQ(*slot.stamp, tools::SlotStamp(slot.gameState)) << "a slot file is whole";
    const int64_t found = save_drill::WholeGame(slot.gameState);
    ASSERT_TRUE(found == done || found == done + 1) << "found " << found << ", last done " << done;
    EXPECT_EQ(slot.map, found & 0xFF) << "the descriptor of the same save";
    EXPECT_EQ(CardFile(1, "icon.sys").size(), 964u);
    EXPECT_EQ(CardFile(1, "icon.icn"), Icon());
    tools::SPProfileFile profile;
    ASSERT_TRUE(tools::ReadSPProfile(CardFile(1, "profile.dat"), profile));
    EXPECT_EQ(*profile.checksum, tools::SPProfileBlockChecksum(CardFile(1, "profile.dat")));
    midSave += found == done + 1;
    last = found;
  }
  std::printf("save drill: %d kills, %d between a save reaching the card and its report\n", kills, midSave);
  // The save manager reads the last game back whole.
  RunOnEe([&] {
    GetFileSystem()->MountMemoryCards(1);
    sp::SaveManager* saves = sp::SaveManager::Get();
    saves->SetCurrentProfileIndex(0);
    ASSERT_TRUE(saves->LoadProfile(GetFileSystem()->GetCardDevice(0), 1, 1));
    EXPECT_FALSE(saves->GetProfile(1)->NeedsSave());
    EXPECT_FALSE(saves->GetSlot(1)->IsInvalid());
    const std::vector<uint8_t> held(saves->GetStateBytes(), saves->GetStateBytes() + saves->GetStateLength());
    EXPECT_EQ(save_drill::WholeGame(held), last);
  });
}

}  // namespace
}  // namespace save_test
