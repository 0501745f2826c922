// Joining a session, as separate station processes on this process's
// loopback network: one hosts, the others start together and join. The
// time is each joiner's own, from its first discovery query to taking part
// in the session; an iteration counts the slowest joiner. Beside it, the
// same join by the host's address with no search: the reference for what
// the discovery adds.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/net/StationProcess.h"

namespace {

using namespace net_test;

// A fresh block of ten addresses per iteration, so that nothing of the last
// one's connections reaches it.
uint32_t NextBlock() {
  static uint32_t runs = 0;
  return 20 + 10 * (runs++ % 20);
}

// The joiner's "participating ... after N ms" figure, or -1.
long JoinMs(const Station& peer) {
  const std::string out = Read(peer.out);
  const size_t at = out.find(": participating as station ");
  if (at == std::string::npos) return -1;
  unsigned station = 0;
  unsigned long long ms = 0;
  if (std::sscanf(out.c_str() + at, ": participating as station %x after %llu ms", &station, &ms) != 2) return -1;
  return static_cast<long>(ms);
}

void Join(benchmark::State& state, bool search) {
  const int total = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const uint32_t block = NextBlock();
    const std::string name = "bench" + std::to_string(block);
    Station host = Start(name + "-host", block, {"st_host", "4670", "120", std::to_string(total - 1), name}, {},
                         "kit_station");
    if (!WaitFor(host, "listening", 30)) {
      state.SkipWithError("the host did not start");
      break;
    }
    const std::string target = search ? name : Address(block) + ":4670";
    std::vector<Station> peers;
    std::vector<fs::path> leave;
    for (int i = 2; i <= total; ++i) {
      leave.push_back(ProcessRoot() / (name + "-leave-" + std::to_string(i)));
      peers.push_back(Start(name + "-peer" + std::to_string(i), block + static_cast<uint32_t>(i - 1),
                            {"st_peer", "4670", std::to_string(i), target, "60", leave.back().string(),
                             std::to_string(total)},
                            {}, "kit_station"));
    }
    long slowest = 0;
    for (const Station& peer : peers) {
      const long ms = WaitFor(peer, ": participating as station", 60) ? JoinMs(peer) : -1;
      slowest = ms < 0 ? -1 : std::max(slowest, ms);
      if (slowest < 0) break;
    }
    for (size_t i = 0; i < peers.size(); ++i) {
      std::ofstream(leave[i]).put('\n');
      Finish(peers[i], 30);
    }
    ::kill(host.pid, SIGTERM);
    Finish(host, 10);
    if (slowest < 0) {
      state.SkipWithError("a station did not join");
      break;
    }
    state.SetIterationTime(static_cast<double>(slowest) / 1000.0);
  }
}

void BM_JoinBySearch(benchmark::State& state) { Join(state, true); }
void BM_JoinByAddress(benchmark::State& state) { Join(state, false); }

BENCHMARK(BM_JoinBySearch)->Arg(2)->Arg(8)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinByAddress)->Arg(2)->Arg(8)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
