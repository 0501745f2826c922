// The network module's request records (RPC server 0x80001201): the input
// is a run of requests {u16 command, u16 size, size bytes}, each sent to the
// module as the EE's link sends it. The network is brought up on this
// process's loopback address once per boot. Requests that would wait on the
// host (name resolution) or change the module for later inputs (link set-up,
// thread priority) are sent as an unknown command; a poll waits at most
// 10 ms.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "console/core/Console.h"
#include "console/core/Settings.h"
#include "console/net/NetDevice.h"
#include "console/sif/Sif.h"
#include "fuzz/FuzzTarget.h"
#include "iop/Tarn/TarnCommon.h"
#include "kit/PlayStation2/NetConfigEntry.h"
#include "kit/PlayStation2/PS2NetLayer.h"
#include "kit/PlayStation2/TarnLink.h"
#include "support/EeRunner.h"
#include "tools/net/NetConfigWriter.h"

namespace {

namespace fs = std::filesystem;

// The disc folder with the module, made once a process.
void Folders() {
  static bool made = [] {
    char pattern[] = "/tmp/vx-fuzz-tarn-XXXXXX";
    static fs::path root = ::mkdtemp(pattern);
    fs::create_directories(root / "disc" / "MODULES");
    const fs::path built = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "modules" / "Tarn.irx";
    fs::copy_file(built, root / "disc" / "MODULES" / "Tarn.irx");
    std::atexit([] { fs::remove_all(root); });
    console::Settings s = console::GetSettings();
    s.discDir = (root / "disc").string();
    console::SetSettings(s);
    return true;
  }();
  (void)made;
}

// The module loaded and the link ready (again after a machine reset).
bool Up() {
  if (sceSifSearchModuleByName(tarn::kModuleName) >= 0 && Kit::TarnLink::Instance().IsReady()) return true;
  PS2NetLayer::Forget();
  const uint32_t address = tools::Ipv4(127, 65, static_cast<uint32_t>(::getpid() % 250) + 1, 2);
  NetConfigEntry entry("Fuzz", tools::NetConfigWriter::Ethernet("Fuzz", address, tools::Ipv4(255, 255, 255, 0)).data.data());
  if (!PS2NetLayer::LoadProfileModules(entry) || PS2NetLayer::InterfaceUp(entry) != 0) return false;
  while (PS2NetLayer::GetInterfaceState(nullptr, 0) != console::net::kStateConnected) console::SpinHook();
  return Kit::TarnLink::Instance().Init() == 0;
}

}  // namespace

VX_FUZZ_TARGET(tarn_requests) {
  Folders();
  console::test::RunOnEe([&] {
    if (!Up()) __builtin_trap();
    for (size_t at = 0; at + 4 <= size;) {
      int command = data[at] | data[at + 1] << 8;
      const size_t n = std::min<size_t>(data[at + 2] | data[at + 3] << 8, size - at - 4);
      std::vector<uint8_t> request(data + at + 4, data + at + 4 + n);
      at += 4 + n;
      request.resize(std::min<size_t>(std::max<size_t>(request.size(), 4), tarn::kRpcBufferBytes));
      if (command == tarn::kName2Address || command == tarn::kSetPriority || command == tarn::kInit) command = 77;
      if (command == tarn::kPoll && request.size() >= 8) tarn::SetWord(request.data(), 1, 10);
      Kit::TarnLink::Instance().Call(command, request, tarn::kRpcBufferBytes);
    }
  });
}
