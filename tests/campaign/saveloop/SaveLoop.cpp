// A program that saves campaign's profile 1 over and over through the save
// manager until it is killed, for the kill drill of the save tests:
//   campaign_save_loop MC_DIR DISC_DIR HOST_DIR FIRST
// boots the console on those folders, mounts the card of port 0, reads
// profile 1 and saves games FIRST, FIRST + 1, ... into its slot 1 (each game
// state says which it is: DrillGames.h). It writes "ready" once the card
// is mounted and "done N" as soon as save N is reported done, each line on
// its own, unbuffered; a save that fails ends it with status 1.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DrillGames.h"
#include "console/core/Settings.h"
#include "console/sif/Sif.h"
#include "foundation/CommandLine.h"
#include "foundation/SymbolManager.h"
#include "platform/FileSystem.h"
#include "platform/MemoryCardDevice.h"
#include "platform/ResourcePaths.h"
#include "sp/save/SaveManager.h"
#include "support/EeRunner.h"

namespace {

void Say(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

// A File over the bytes of one game block.
class BlockFile : public File {
 public:
  explicit BlockFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int32_t GetPosition() override { return 0; }
  int32_t GetSize() override { return static_cast<int32_t>(bytes_.size()); }
  int32_t Read(int32_t count, void* destination) override {
    const int32_t n = count < GetSize() ? count : GetSize();
    std::copy(bytes_.begin(), bytes_.begin() + n, static_cast<uint8_t*>(destination));
    return n;
  }
  int32_t Write(int32_t, const void*) override { return 0; }
  int32_t Seek(int32_t, int32_t) override { return 0; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s MC_DIR DISC_DIR HOST_DIR FIRST\n", argv[0]);
    return 2;
  }
  console::Settings s = console::GetSettings();
  s.mcDir = argv[1];
  s.discDir = argv[2];
  s.hostDir = argv[3];
  console::SetSettings(s);
  const uint32_t first = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
  int status = 0;
  console::test::RunOnEe([&] {
    sceSifInitRpc(0);
    vrk::SymbolManager::Create();
    vrk::CommandLine::Create();
    CreateFileSystem();
    GetFileSystem()->SetSaveFolderName("SAVE");
    CreateResourcePaths("/proj/vx2");
    GetFileSystem()->MountMemoryCards(1);
    sp::SaveManager::Create();
    sp::SaveManager* saves = sp::SaveManager::Get();
    MemoryUnitDevice* card = GetFileSystem()->GetCardDevice(0);
    saves->SetCurrentProfileIndex(0);
    if (!saves->LoadProfile(card, 1, -1) || saves->GetProfile(1)->NeedsSave()) {
      Say("no profile");
      status = 1;
      return;
    }
    Say("ready");
    for (uint32_t g = first;; ++g) {
      BlockFile block(save_drill::GameBlock(g));
      saves->ReadState(block);
      saves->GetSlot(1)->SetDescriptor({0, 1, static_cast<uint16_t>(g & 0xFF)});
      if (!saves->SaveProfile(card, 1, 1)) {
        Say("failed " + std::to_string(g));
        status = 1;
        return;
      }
      Say("done " + std::to_string(g));
    }
  });
  return status;
}
