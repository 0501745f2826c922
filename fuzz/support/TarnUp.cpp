#include "fuzz/support/TarnUp.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "console/core/Console.h"
#include "console/core/Settings.h"
#include "console/net/NetDevice.h"
#include "console/sif/Sif.h"
#include "iop/Tarn/TarnCommon.h"
#include "kit/PlayStation2/NetConfigEntry.h"
#include "kit/PlayStation2/PS2NetLayer.h"
#include "kit/PlayStation2/TarnLink.h"
#include "tools/net/NetConfigWriter.h"

namespace fuzz {

void TarnFolders() {
  namespace fs = std::filesystem;
  static const fs::path root = [] {
    char pattern[] = "/tmp/vx-fuzz-tarn-XXXXXX";
    static fs::path made = ::mkdtemp(pattern);
    fs::create_directories(made / "disc" / "MODULES");
    const fs::path built = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "modules" / "Tarn.irx";
    fs::copy_file(built, made / "disc" / "MODULES" / "Tarn.irx");
    std::atexit([] { fs::remove_all(made); });
    return made;
  }();
  // Every time: the other targets of the process point the disc elsewhere.
  console::Settings s = console::GetSettings();
  s.discDir = (root / "disc").string();
  console::SetSettings(s);
}

bool TarnUp() {
  if (sceSifSearchModuleByName(tarn::kModuleName) >= 0 && Kit::TarnLink::Instance().IsReady()) return true;
  PS2NetLayer::Forget();
  const uint32_t address = tools::Ipv4(127, 65, static_cast<uint32_t>(::getpid() % 250) + 1, 2);
  const auto config = tools::NetConfigWriter::Ethernet("Fuzz", address, tools::Ipv4(255, 255, 255, 0));
  NetConfigEntry entry("Fuzz", config.data.data());
  if (!PS2NetLayer::LoadProfileModules(entry) || PS2NetLayer::InterfaceUp(entry) != 0) return false;
  while (PS2NetLayer::GetInterfaceState(nullptr, 0) != console::net::kStateConnected) console::SpinHook();
  return Kit::TarnLink::Instance().Init() == 0;
}

}  // namespace fuzz
