// A program that saves to the memory card over and over until it is killed,
// for the save drill of the memory-card tests:
//   card_save_loop MC_DIR DISC_DIR HOST_DIR FIRST
// boots the console on those folders, mounts the card of port 0 and makes
// saves FIRST, FIRST + 1, ... (card_save_drill::Save). It writes "ready"
// once the card is mounted and "done N" as soon as save N is reported done,
// each line on its own, unbuffered; a save that fails ends it with status 1
// ("failed N R").
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../CardSaveDrill.h"
#include "console/core/Settings.h"
#include "console/sif/Sif.h"
#include "foundation/CommandLine.h"
#include "foundation/SymbolManager.h"
#include "support/EeRunner.h"

namespace {

void Say(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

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
    GetFileSystem()->SetSaveFolderName(card_save_drill::kSaveFolder);
    GetFileSystem()->MountMemoryCards(1);
    Say("ready");
    for (uint32_t g = first;; ++g) {
      const int32_t result = card_save_drill::Save(g);
      if (result != 0) {
        Say("failed " + std::to_string(g) + " " + std::to_string(result));
        status = 1;
        return;
      }
      Say("done " + std::to_string(g));
    }
  });
  return status;
}
