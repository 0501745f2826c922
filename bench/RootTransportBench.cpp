// Packets routed per second through the root transport: each datagram is
// checked (length, header, seeded checksum), matched to its stream by the
// destination byte and handed over as a received packet. Sizes: the LAN
// query (34 bytes) and a full 1024-byte datagram; 1 or 16 streams
// registered (the stream found last in the table).
#include <benchmark/benchmark.h>

#include <vector>

#include "kit/Plugins/RootTransport.h"
#include "tools/net/RUDPPacketWriter.h"

namespace {

class CountingStream : public Kit::Stream {
 public:
  bool ProcessPacket(Kit::PacketIn* packet) override {
    benchmark::DoNotOptimize(packet->GetPayload().GetData());
    packet->Release();
    return true;
  }
};

void BM_RouteDatagram(benchmark::State& state) {
  const auto payload = static_cast<size_t>(state.range(0));
  const auto streams = static_cast<int>(state.range(1));
  Kit::ChecksumSeeds seeds;
  seeds.SetFromText(6, "abc");
  Kit::RootTransport transport(seeds);
  std::vector<CountingStream> sinks(static_cast<size_t>(streams));
  for (int i = 0; i < streams - 1; ++i) transport.RegisterStream(&sinks[static_cast<size_t>(i)], 1 + i / 15, 1 + i % 15);
  transport.RegisterStream(&sinks.back(), 6, 1);
  const std::vector<uint8_t> d =
      tools::RUDPPacketWriter::User(6, 1, 1, std::vector<uint8_t>(payload, 0x5A), seeds.Get(6));
  for (auto _ : state) benchmark::DoNotOptimize(transport.Route(d.data(), d.size(), 0x7F000001, 4659));
  if (transport.GetCounters().delivered != static_cast<uint32_t>(state.iterations())) state.SkipWithError("not routed");
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.size()));
}
BENCHMARK(BM_RouteDatagram)->Args({24, 1})->Args({24, 16})->Args({1014, 1})->Args({1014, 16});

}  // namespace

BENCHMARK_MAIN();
