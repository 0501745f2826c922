// The console network layer: module orders, the card's configuration list,
// the module loader's failures and the interface's states.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "NetFixture.h"
#include "console/core/Clock.h"
#include "console/net/EzNet.h"
#include "console/sif/ModuleList.h"
#include "console/sif/Sif.h"
#include "console/iop/Kernel.h"
#include "iop/Tarn/TarnCommon.h"
#include "kit/PlayStation2/IOPModule.h"
#include "support/ProgramFiles.h"

namespace net_test {
namespace {

using console::net::NetCnfEntry;
using tools::NetConfigWriter;

std::vector<std::string> Resident() {
  std::vector<std::string> names;
  for (const auto& m : console::sif::ResidentModules()) names.push_back(m.name);
  return names;
}

bool IsResident(const std::string& name) {
  const auto names = Resident();
  return std::find(names.begin(), names.end(), name) != names.end();
}

NetCnfEntry Modem() {
  return NetConfigWriter::Device("Modem", console::net::kVendorSce, console::net::kProductModem,
                                 console::net::kConnectionPpp, 0);
}

class NetLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    PS2NetLayer::Forget();
    UseFolders({EthernetAt(3), Modem()});
  }
};

TEST_F(NetLayer, ProfileModulesFollowTheConfiguration) {
  struct Case {
    const char* what;
    NetCnfEntry entry;
    std::vector<std::string> modules;
  };
  NetCnfEntry pppoe = NetConfigWriter::Device("PPPoE", console::net::kVendorSce, console::net::kProductEthernet,
                                              console::net::kConnectionPpp, 1);
  NetCnfEntry pppoeOff = pppoe;
  pppoeOff.SetConnection(console::net::kConnectionEthernet, 255);
  const std::vector<Case> cases = {
      {"ethernet", EthernetAt(3), {"netcnf", "inet", "inetctl", "dev9", "smap", "msifrpc", "Tarn", "eznetctl"}},
      {"pppoe", pppoe, {"netcnf", "inet", "inetctl", "ppp", "pppoe", "dev9", "smap", "msifrpc", "Tarn", "eznetctl"}},
      {"pppoe byte 255", pppoeOff, {"netcnf", "inet", "inetctl", "dev9", "smap", "msifrpc", "Tarn", "eznetctl"}},
      {"modem", Modem(), {"netcnf", "inet", "inetctl", "ppp", "dev9", "spduart", "msifrpc", "Tarn", "eznetctl"}},
      {"usb", NetConfigWriter::Device("USB", "Acme", "Stick", 1, 0),
       {"netcnf", "inet", "inetctl", "usbd", "msifrpc", "Tarn", "eznetctl"}},
  };
  for (const Case& c : cases) {
    NetConfigEntry entry(c.what, c.entry.data.data());
    EXPECT_EQ(PS2NetLayer::ProfileModules(entry), c.modules) << c.what;
  }
}

TEST_F(NetLayer, ModulesLoadInOrderAndUnload) {
  console::test::RunOnEe([&] {
    const std::vector<std::string> before = Resident();
    NetConfigEntry entry("Ethernet", EthernetAt(3).data.data());
    ASSERT_TRUE(PS2NetLayer::LoadProfileModules(entry));
    std::vector<std::string> loaded = Resident();
    std::vector<std::string> added;
    for (const std::string& n : loaded)
      if (std::find(before.begin(), before.end(), n) == before.end()) added.push_back(n);
    // Modules resident before (the card's) load again as they stand.
    std::vector<std::string> expected;
    for (const std::string& n : PS2NetLayer::ProfileModules(entry))
      if (std::find(before.begin(), before.end(), n) == before.end()) expected.push_back(n);
    EXPECT_EQ(added, expected);
    ::testing::internal::CaptureStdout();
    PS2NetLayer::UnloadProfileModules();
    std::istringstream out(::testing::internal::GetCapturedStdout());
    std::vector<std::string> unloaded;
    const std::string prefix = "IOPModule: unloaded ";
    for (std::string line; std::getline(out, line);)
      if (line.rfind(prefix, 0) == 0) unloaded.push_back(line.substr(prefix.size()));
    std::vector<std::string> reversed = PS2NetLayer::ProfileModules(entry);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(unloaded, reversed) << "unloaded in reverse load order";
    for (const std::string& n : PS2NetLayer::ProfileModules(entry)) EXPECT_FALSE(IsResident(n)) << n;

    ASSERT_TRUE(PS2NetLayer::LoadConfigurationModules());
    for (const char* n : {"sio2man", "netcnf", "eznetcnf"}) EXPECT_TRUE(IsResident(n)) << n;
    PS2NetLayer::UnloadConfigurationModules();
    EXPECT_FALSE(IsResident("eznetcnf"));
  });
}

TEST_F(NetLayer, MissingModuleIsReportedAndRetried) {
  console::test::RunOnEe([&] {
    IOPModule::SetDirectory("cdrom0:\\NOWHERE\\");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(IOPModule::Load("Tarn", 0, nullptr));
    const std::string out = ::testing::internal::GetCapturedStdout();
    IOPModule::SetDirectory("cdrom0:\\MODULES\\");
    size_t found = 0;
    for (size_t at = 0; (at = out.find("Specified file <cdrom0:\\NOWHERE\\Tarn.irx> not found", at)) != std::string::npos; ++at)
      ++found;
    EXPECT_EQ(found, static_cast<size_t>(IOPModule::kLoadTries)) << out;
  });
}

TEST_F(NetLayer, UnloadStopsTheModuleByItsModuleName) {
  console::test::RunOnEe([&] {
    for (auto [shortName, moduleName] : {std::pair{"usbd", "USB_driver"}, std::pair{"lgaud", "lgAud"}}) {
      ASSERT_TRUE(IOPModule::Load(shortName, 0, nullptr));
      EXPECT_GE(sceSifSearchModuleByName(moduleName), 0) << moduleName;
      EXPECT_TRUE(IOPModule::Unload(shortName));
      EXPECT_FALSE(IsResident(moduleName)) << moduleName;
      EXPECT_FALSE(IOPModule::Unload(shortName)) << "not loaded any more";
    }
  });
}

// The network module refuses to start when IOP memory runs out partway,
// and gives back what it took; with the memory there it starts.
TEST_F(NetLayer, NetworkModuleStartingShortOfMemoryLeavesNothingBehind) {
  console::test::RunOnEe([&] {
    for (int leave : {1024, 4096, 16384, 32768}) {
      void* fill = iop::AllocSysMemory(iop::kAllocFirst, iop::QueryMaxFreeMemSize() - leave, nullptr);
      ASSERT_NE(fill, nullptr);
      const int before = iop::QueryMaxFreeMemSize();
      ::testing::internal::CaptureStdout();
      EXPECT_FALSE(IOPModule::Load("Tarn", 0, nullptr)) << leave;
      ::testing::internal::GetCapturedStdout();
      EXPECT_EQ(iop::QueryMaxFreeMemSize(), before) << "kept memory with " << leave << " bytes free";
      EXPECT_FALSE(IsResident(tarn::kModuleName));
      iop::FreeSysMemory(fill);
    }
    EXPECT_TRUE(IOPModule::Load("Tarn", 0, nullptr));
    EXPECT_TRUE(IsResident(tarn::kModuleName));
  });
}

// A handler held inside its call on one host thread (the poller) while
// another removes it: the removal waits until the call has ended.
std::atomic<bool> g_inside{false}, g_release{false};
void HoldingHandler(int /*code*/, int /*argument*/) {
  g_inside = true;
  while (!g_release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(NetLayer, RemovingAnEventHandlerWaitsForItsRunningCall) {
  using namespace console::net;
  g_inside = false;  // a repeated run starts with the handler not yet called
  g_release = false;
  PowerOnNet();
  ASSERT_TRUE(AddEventHandler(&HoldingHandler));
  console::test::RunOnEe([&] {
    ASSERT_EQ(InterfaceUp(EthernetAt(3)), 0);
    const uint64_t start = console::ClockCycles();
    while (console::ClockCycles() - start < console::kEeClockHz) console::SpinHook();
  });
  std::thread poller([] { EXPECT_EQ(GetInterfaceState(nullptr), kStateConnected); });
  while (!g_inside) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<bool> removed{false};
  std::thread remover([&] {
    RemoveEventHandler(&HoldingHandler);
    removed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(removed) << "returned while the handler still ran";
  g_release = true;
  poller.join();
  remover.join();
  EXPECT_TRUE(removed);
  PowerOnNet();
}

TEST_F(NetLayer, CardListReadsConfigurationsAndRefusesOthers) {
  const fs::path card = tools::MemoryCardWriter::CardFolder(ProcessRoot() / "mc", 0);
  NetCnfEntry longName = EthernetAt(4);
  longName.name = std::string(70, 'n');
  const std::vector<uint8_t> good = NetConfigWriter::FileBytes(console::net::kDefaultConsoleId, {EthernetAt(3), Modem()});
  struct Case {
    const char* what;
    std::vector<uint8_t> file;  // empty: no file
    int result;
  };
  const std::vector<Case> cases = {
      {"two configurations", good, 2},
      {"another console's", NetConfigWriter::FileBytes("VX-CONSOLE-0002", {EthernetAt(3)}), console::net::kNetCnfErrOtherConsole},
      {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 100), console::net::kNetCnfErrDamaged},
      {"no file", {}, 0},
      {"a long name", NetConfigWriter::FileBytes(console::net::kDefaultConsoleId, {longName}), 1},
  };
  console::test::RunOnEe([&] {
    ASSERT_TRUE(PS2NetLayer::LoadConfigurationModules());
    for (const Case& c : cases) {
      std::error_code ec;
      fs::remove(card / console::net::kNetCnfCardPath, ec);
      if (!c.file.empty()) {
        ASSERT_TRUE(tools::MemoryCardWriter::WriteFile(card, console::net::kNetCnfCardPath, c.file));
      }
      PS2ProfileList list;
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(PS2ProfileList::Read(&list, 0), c.result) << c.what;
      const std::string err = ::testing::internal::GetCapturedStderr();
      if (c.result < 0) {
        EXPECT_NE(err.find("refused"), std::string::npos) << c.what;
      }
      EXPECT_EQ(list.GetCount(), std::max(c.result, 0)) << c.what;
      EXPECT_EQ(list.GetProfile(-1), nullptr);
      EXPECT_EQ(list.GetProfile(list.GetCount()), nullptr);
    }
    PS2ProfileList list;
    ASSERT_EQ(PS2ProfileList::Read(&list, 0), 1);
    EXPECT_EQ(std::string(list.GetProfile(0)->GetName()), std::string(63, 'n'));
    ASSERT_TRUE(tools::MemoryCardWriter::WriteFile(card, console::net::kNetCnfCardPath, good));
    ASSERT_EQ(PS2ProfileList::Read(&list, 0), 2);
    const PS2Profile* modem = list.GetProfile(1);
    EXPECT_STREQ(modem->GetVendor(), "SCE");
    EXPECT_TRUE(modem->IsSceDevice());
    EXPECT_TRUE(modem->IsPpp());
    EXPECT_FALSE(modem->UsesPppoe());
    PS2NetLayer::UnloadConfigurationModules();
  });
}

TEST_F(NetLayer, InterfaceStatesAndLink) {
  console::test::RunOnEe([&] {
    NetConfigEntry modem("Modem", Modem().data.data());
    NetConfigEntry ethernet("Ethernet", EthernetAt(3).data.data());
    ASSERT_TRUE(PS2NetLayer::LoadProfileModules(ethernet));
    ::testing::internal::CaptureStdout();
    EXPECT_NE(PS2NetLayer::InterfaceUp(modem), 0);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                  "Hardware \"SCE/Modem (Network Adaptor)\" is not supported or not connected."),
              std::string::npos);

    ASSERT_EQ(PS2NetLayer::InterfaceUp(ethernet), 0);
    char text[64];
    int state = 0;
    std::vector<int> seen;
    while ((state = PS2NetLayer::GetInterfaceState(text, sizeof text)) != console::net::kStateConnected) {
      if (seen.empty() || seen.back() != state) seen.push_back(state);
      console::SpinHook();
    }
    EXPECT_EQ(seen, std::vector<int>{console::net::kStateConnecting});
    EXPECT_STREQ(text, "Connected");
    EXPECT_EQ(PS2NetLayer::GetLinkState(), console::net::kLinkConnected);
    console::net::SetCablePlugged(false);
    EXPECT_EQ(PS2NetLayer::GetLinkState(), console::net::kLinkUnplugged);
    console::net::SetCablePlugged(true);
    EXPECT_EQ(PS2NetLayer::GetLinkState(), console::net::kLinkConnected);

    PS2NetLayer::InterfaceDownAndWait();
    EXPECT_EQ(PS2NetLayer::GetInterfaceState(text, sizeof text), console::net::kStateDisconnected);
    EXPECT_STREQ(text, "Disconnected");
    ASSERT_EQ(PS2NetLayer::InterfaceUp(ethernet), 0);
    StopNetworkInterface();
    EXPECT_EQ(PS2NetLayer::GetInterfaceState(nullptr, 0), console::net::kStateDisconnected);
    PS2NetLayer::UnloadProfileModules();
    // Without the modules the state cannot be read.
    EXPECT_EQ(PS2NetLayer::GetInterfaceState(text, sizeof text), console::net::kStateError);
  });
}

TEST(NetCards, SampleCardListsItsConfigurations) {
  std::ifstream in(BuildDir() / "mc" / "0" / console::net::kNetCnfCardPath, std::ios::binary);
  const std::vector<uint8_t> file(std::istreambuf_iterator<char>(in), {});
  std::vector<NetCnfEntry> entries;
  std::string why;
  ASSERT_EQ(console::net::DecodeNetCnfFile(file.data(), file.size(), console::net::kDefaultConsoleId, &entries, &why), 2)
      << why;
  EXPECT_EQ(console::net::HardwareOf(entries[0].Vendor(), entries[0].Product()), console::net::Hardware::Ethernet);
  EXPECT_EQ(entries[0].Address(), tools::Ipv4(127, 0, 0, 1));
  EXPECT_EQ(console::net::HardwareOf(entries[1].Vendor(), entries[1].Product()), console::net::Hardware::Modem);
}

// make_cards writes the Ethernet configuration at the address it is given
// (so that stations on one machine each have their own), and refuses
// anything but a host address of the loopback, which is all the console's
// network device binds.
TEST(NetCards, MakeCardsWritesTheAddressItIsGivenAndRefusesOthers) {
  const fs::path mc = fs::temp_directory_path() / ("vx_make_cards_" + std::to_string(::getpid()));
  fs::remove_all(mc);
  const std::string tool = "'" + (support::BinDir() / "make_cards").string() + "' '" + mc.string() + "' ";
  ASSERT_EQ(support::RunCommand(tool + "1 127.0.0.3 2>&1").status, 0);
  std::ifstream in(mc / "0" / console::net::kNetCnfCardPath, std::ios::binary);
  const std::vector<uint8_t> file(std::istreambuf_iterator<char>(in), {});
  std::vector<NetCnfEntry> entries;
  std::string why;
  ASSERT_EQ(console::net::DecodeNetCnfFile(file.data(), file.size(), console::net::kDefaultConsoleId, &entries, &why), 2)
      << why;
  EXPECT_EQ(entries[0].Address(), tools::Ipv4(127, 0, 0, 3));
  EXPECT_FALSE(fs::exists(mc / "1")) << "one port asked for";
  struct Case {
    const char* args;
    const char* says;
  };
  const Case refused[] = {
      {"3", "make_cards: PORTS is \"3\": it must be 1 or 2"},
      {"x", "make_cards: PORTS is \"x\""},
      {"1 127.0.0", "make_cards: ADDRESS is \"127.0.0\": not an IPv4 address"},
      {"1 10.0.0.2", "make_cards: ADDRESS is 10.0.0.2: a station's address is a host address in 127.0.0.0/8"},
      {"1 127.0.0.255", "make_cards: ADDRESS is 127.0.0.255"},
      {"1 127.0.0.2 more", "usage: make_cards MC_DIR [PORTS [ADDRESS]]"},
  };
  for (const Case& c : refused) {
    const support::CommandRun run = support::RunCommand(tool + c.args + " 2>&1");
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.args << ": " << run.output;
  }
  fs::remove_all(mc);
}

TEST(NetFlags, FaultsCableAndIdentityFromTheCommandLine) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
  };
  const std::vector<Case> cases = {
      {{"p", "--net-faults", "10,20,30,5"}, true},
      {{"p", "--net-faults", "101,0,0,1"}, false},
      {{"p", "--net-faults", "1,2,3"}, false},
      {{"p", "--net-faults", "1,2,3,4,5"}, false},
      {{"p", "--net-faults", "1,,3,4"}, false},
      {{"p", "--console-id", "VX-OTHER"}, true},
      {{"p", "--console-id", "an identity longer than thirty-one characters"}, false},
      {{"p", "--cable-unplugged"}, true},
  };
  for (const Case& c : cases) {
    const console::CommandLine cl = console::ParseCommandLine(static_cast<int>(c.args.size()), c.args.data());
    EXPECT_EQ(cl.outcome != console::CommandLine::Outcome::Error, c.ok) << c.args[1] << " " << c.args.back();
  }
  const char* faults[] = {"p", "--net-faults", "10,20,30,5", "--cable-unplugged"};
  const console::CommandLine cl = console::ParseCommandLine(4, faults);
  EXPECT_EQ(cl.settings.netFaults.lossPercent, 10);
  EXPECT_EQ(cl.settings.netFaults.duplicatePercent, 20);
  EXPECT_EQ(cl.settings.netFaults.reorderPercent, 30);
  EXPECT_EQ(cl.settings.netFaults.seed, 5u);
  EXPECT_TRUE(cl.settings.cableUnplugged);
}

}  // namespace
}  // namespace net_test
