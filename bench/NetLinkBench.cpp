// Datagrams through the whole network link in one process, headless: an EE
// socket sends through the network module's send queue and thread, the host
// socket layer carries it to a second socket of the same station, and the
// module's receive thread hands it to the EE's receive queue. Items are
// datagrams delivered, bytes are their payload.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "console/core/Console.h"
#include "console/core/Settings.h"
#include "console/net/NetDevice.h"
#include "kit/PlayStation2/NetConfigEntry.h"
#include "kit/PlayStation2/PS2NetLayer.h"
#include "kit/PlayStation2/TarnLink.h"
#include "support/EeRunner.h"
#include "tools/net/NetConfigWriter.h"

namespace {

namespace fs = std::filesystem;

struct Station {
  int from = 0, to = 0;
  uint32_t address = 0;
};

// The network up on 127.66.<n>.2 with two polled sockets, once a process.
Station& Up() {
  static Station* station = [] {
    char pattern[] = "/tmp/vx-bench-net-XXXXXX";
    static fs::path root = ::mkdtemp(pattern);
    fs::create_directories(root / "disc" / "MODULES");
    fs::copy_file(fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "modules" / "Tarn.irx",
                  root / "disc" / "MODULES" / "Tarn.irx");
    std::atexit([] { fs::remove_all(root); });
    console::Settings s = console::GetSettings();
    s.discDir = (root / "disc").string();
    console::SetSettings(s);
    auto* st = new Station;
    st->address = tools::Ipv4(127, 66, static_cast<uint32_t>(::getpid() % 250) + 1, 2);
    console::test::RunOnEe([&] {
      NetConfigEntry entry("Bench", tools::NetConfigWriter::Ethernet("Bench", st->address, tools::Ipv4(255, 255, 255, 0)).data.data());
      if (!PS2NetLayer::LoadProfileModules(entry) || PS2NetLayer::InterfaceUp(entry) != 0) std::abort();
      while (PS2NetLayer::GetInterfaceState(nullptr, 0) != console::net::kStateConnected) console::SpinHook();
      Kit::TarnLink& link = Kit::TarnLink::Instance();
      if (link.Init() != 0) std::abort();
      st->from = link.CreateSocket(7001);
      st->to = link.CreateSocket(7002);
      if (st->from <= 0 || st->to <= 0 || link.StartPolling(st->to) != 0) std::abort();
    });
    return st;
  }();
  return *station;
}

void BM_DatagramsThroughTheLink(benchmark::State& state) {
  Station& st = Up();
  const int size = static_cast<int>(state.range(0));
  const int burst = 32;  // half the receive queue: none is dropped
  std::vector<uint8_t> payload(static_cast<size_t>(size), 0x5A);
  int64_t delivered = 0;
  console::test::RunOnEe([&] {
    Kit::TarnLink& link = Kit::TarnLink::Instance();
    Kit::TarnLink::Datagram d;
    for (auto _ : state) {
      for (int i = 0; i < burst; ++i) link.SendTo(st.from, payload.data(), size, st.address, 7002);
      for (int i = 0; i < burst; ++i) delivered += link.Receive(st.to, &d, 2000) == 1 ? 1 : 0;
    }
  });
  state.SetItemsProcessed(delivered);
  state.SetBytesProcessed(delivered * size);
  if (delivered != static_cast<int64_t>(state.iterations()) * burst) state.SkipWithError("datagrams were lost");
}
// The work runs on console threads: wall-clock time is the measure.
BENCHMARK(BM_DatagramsThroughTheLink)->Arg(64)->Arg(512)->Arg(1024)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
