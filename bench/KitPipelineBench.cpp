// Speed of the DO transport's pipeline: a message to a packet buffer
// (checksum, LZO, and RC4 when keyed) and the packet back to a message, on
// 1 KB and 64 KB messages of dataset-like records.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "kit/Core/Buffer.h"
#include "kit/Plugins/DOTransportProtocol.h"
#include "kit/Plugins/RC4Encryption.h"

namespace {

// A message of about size bytes: handles, small counters and floats, as a
// run of dataset updates writes them.
std::unique_ptr<Kit::Message> Records(uint32_t size) {
  auto m = std::make_unique<Kit::Message>();
  for (uint32_t i = 0; m->GetPayloadSize() + 12 <= size; ++i) {
    m->AddUInt32(0x00400000u + i % 64);
    m->AddUInt16(static_cast<uint16_t>(i % 300));
    m->AddFloat(static_cast<float>(i % 50) * 0.25f);
    m->AddUInt16(static_cast<uint16_t>(i * 7));
  }
  return m;
}

std::unique_ptr<Kit::DOTransportProtocol> Protocol(bool encrypted) {
  auto protocol = std::make_unique<Kit::DOTransportProtocol>();
  if (encrypted) {
    auto* rc4 = new Kit::RC4Encryption;
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    rc4->SetKey(key, sizeof key);
    protocol->SetEncryption(rc4);
  }
  return protocol;
}

void BM_MessageToBuffer(benchmark::State& state) {
  auto protocol = Protocol(state.range(1) != 0);
  auto m = Records(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<Kit::Buffer> packet(protocol->MessageToBuffer(*m));
    benchmark::DoNotOptimize(packet.get());
  }
  state.SetBytesProcessed(state.iterations() * m->GetBuffer()->GetSize());
}

void BM_BufferToMessage(benchmark::State& state) {
  auto protocol = Protocol(state.range(1) != 0);
  auto m = Records(static_cast<uint32_t>(state.range(0)));
  std::unique_ptr<Kit::Buffer> packet(protocol->MessageToBuffer(*m));
  if (!packet) {
    state.SkipWithError("the message did not seal");
    return;
  }
  for (auto _ : state) {
    std::unique_ptr<Kit::Message> back(protocol->BufferToMessage(*packet));
    if (!back) {
      state.SkipWithError("the packet did not open");
      break;
    }
    benchmark::DoNotOptimize(back.get());
  }
  state.SetBytesProcessed(state.iterations() * m->GetBuffer()->GetSize());
}

// Arguments: message size, RC4 on.
BENCHMARK(BM_MessageToBuffer)->ArgsProduct({{1024, 65536}, {0, 1}});
BENCHMARK(BM_BufferToMessage)->ArgsProduct({{1024, 65536}, {0, 1}});

}  // namespace

BENCHMARK_MAIN();
