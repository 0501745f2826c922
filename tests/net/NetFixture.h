// What the network tests share: a disc folder with the network module in its
// MODULES folder, a card with network configurations on this process's own
// loopback addresses, the console's settings pointing at them, and the
// network brought up through the console network layer (once a process).
#pragma once
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/core/Address.h"
#include "console/core/Console.h"
#include "console/core/Memory.h"
#include "console/core/Settings.h"
#include "console/net/NetCnfFile.h"
#include "console/net/NetDevice.h"
#include "kit/PlayStation2/NetConfigEntry.h"
#include "kit/PlayStation2/PS2NetLayer.h"
#include "kit/PlayStation2/PS2Profile.h"
#include "kit/PlayStation2/TarnLink.h"
#include "support/EeRunner.h"
#include "tools/MemoryCardWriter.h"
#include "tools/net/NetConfigWriter.h"

namespace net_test {

namespace fs = std::filesystem;

// The build's folder (bin/..).
inline fs::path BuildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

// This process's loopback network: 127.64.<n>.0/24, n from the process id,
// so that test processes running side by side bind different addresses.
inline uint32_t Subnet() { return tools::Ipv4(127, 64, static_cast<uint32_t>(::getpid() % 250) + 1, 0); }
inline uint32_t StationAddress(uint32_t host) { return Subnet() | host; }

// Copies the built network module into <disc>/MODULES, once: a module
// loaded from there stays mapped, and its file must not change under it.
inline bool PlaceNetworkModule(const fs::path& disc) {
  std::error_code ec;
  fs::create_directories(disc / "MODULES", ec);
  if (fs::exists(disc / "MODULES" / "Tarn.irx")) return true;
  return fs::copy_file(BuildDir() / "modules" / "Tarn.irx", disc / "MODULES" / "Tarn.irx", ec);
}

// One temporary folder per process, removed when it ends.
inline const fs::path& ProcessRoot() {
  static fs::path* root = [] {
    char pattern[] = "/tmp/vx-net-XXXXXX";
    auto* r = new fs::path(::mkdtemp(pattern));
    std::atexit([] { fs::remove_all(ProcessRoot()); });
    return r;
  }();
  return *root;
}

// The console's settings for the process's folders; the card in port 0
// holds `configurations`.
inline void UseFolders(const std::vector<console::net::NetCnfEntry>& configurations) {
  const fs::path root = ProcessRoot();
  ASSERT_TRUE(PlaceNetworkModule(root / "disc"));
  ASSERT_TRUE(tools::MemoryCardWriter::WriteCard(root / "mc", 0));
  ASSERT_TRUE(tools::NetConfigWriter::WriteCard(tools::MemoryCardWriter::CardFolder(root / "mc", 0),
                                                console::net::kDefaultConsoleId, configurations));
  console::Settings s = console::GetSettings();
  s.discDir = (root / "disc").string().c_str();
  s.mcDir = (root / "mc").string().c_str();
  console::SetSettings(s);
}

inline console::net::NetCnfEntry EthernetAt(uint32_t host) {
  return tools::NetConfigWriter::Ethernet("Ethernet " + std::to_string(host), StationAddress(host),
                                          tools::Ipv4(255, 255, 255, 0));
}

// The network up on the EE (station address .2) with the link ready. Each
// test starts from a machine reset, which forgets both. Runs on the EE.
inline void BringUp() {
  PS2NetLayer::Forget();
  UseFolders({EthernetAt(2)});
  NetConfigEntry entry("Ethernet", EthernetAt(2).data.data());
  ASSERT_TRUE(PS2NetLayer::LoadProfileModules(entry));
  ASSERT_EQ(PS2NetLayer::InterfaceUp(entry), 0);
  while (PS2NetLayer::GetInterfaceState(nullptr, 0) != console::net::kStateConnected) console::SpinHook();
  ASSERT_EQ(Kit::TarnLink::Instance().Init(), 0);
}

// A host socket on the station's network (not a console one), for sending
// datagrams into a station.
class HostSocket {
 public:
  explicit HostSocket(uint32_t host) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(StationAddress(host));
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~HostSocket() { ::close(fd_); }
  void SendTo(uint32_t host, uint16_t port, const std::vector<uint8_t>& data) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(StationAddress(host));
    a.sin_port = htons(port);
    EXPECT_EQ(::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a),
              static_cast<ssize_t>(data.size()));
  }

 private:
  int fd_ = -1;
};

inline std::vector<uint8_t> Payload(int n, int size) {
  std::vector<uint8_t> d(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) d[static_cast<size_t>(i)] = static_cast<uint8_t>(n * 7 + i);
  return d;
}

}  // namespace net_test
