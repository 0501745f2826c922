// The SPU2 mixer: one second of output (48,000 samples) with every voice of
// both cores playing and, in the second case, the reverb running on both.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "console/spu2/Libsd.h"
#include "console/spu2/Spu2.h"
#include "tools/AdpcmEncoder.h"

namespace {

using namespace iop;

void Setup(int mode) {
  console::spu2::PowerOn();
  sceSdInit(0);
  std::vector<int16_t> pcm(336);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * i / 48)));
  std::vector<uint8_t> adpcm = tools::EncodeAdpcm(pcm, {.loop = true});
  sceSdVoiceTrans(0, kSdTransWrite, adpcm.data(), 0x30000, static_cast<uint32_t>(adpcm.size()));
  for (uint16_t core = 0; core < 2; ++core) {
    sceSdSetParam(kSdMasterVolL | core, 0x3FFF);
    sceSdSetParam(kSdMasterVolR | core, 0x3FFF);
    sceSdSetParam(kSdMixRouting | core, core == 0 ? 0xF00 : 0xF0C);
    sceSdSetAddr(kSdEffectEnd | core, core == 0 ? 0x1FFFF : 0x1FFFFF);
    const sceSdEffectAttr attr{core, static_cast<uint16_t>(mode), 0x3000, 0x3000, 0, 0};
    sceSdSetEffectAttr(core, &attr);
    sceSdSetCoreAttr(kSdCoreEffectEnable | core, mode != 0);
    sceSdSetSwitch(kSdMixEffectL | core, 0xFFFFFF);
    sceSdSetSwitch(kSdMixEffectR | core, 0xFFFFFF);
    for (int v = 0; v < console::spu2::kVoices; ++v) {
      const uint16_t e = SdVoiceEntry(core, v);
      sceSdSetAddr(kSdVoiceStart | e, 0x30000);
      sceSdSetParam(kSdVoiceVolL | e, 0x400);
      sceSdSetParam(kSdVoiceVolR | e, 0x400);
      sceSdSetParam(kSdVoicePitch | e, static_cast<uint16_t>(0x800 + 97 * v));
      sceSdSetParam(kSdVoiceAdsr1 | e, 0x800F);
      sceSdSetParam(kSdVoiceAdsr2 | e, 0xDFE5);
    }
    sceSdSetSwitch(kSdKeyOn | core, 0xFFFFFF);
  }
}

void BM_MixOneSecond(benchmark::State& state) {
  Setup(static_cast<int>(state.range(0)));
  std::vector<int16_t> out(2 * console::spu2::kSampleRate);
  for (auto _ : state) {
    console::spu2::Render(out.data(), console::spu2::kSampleRate);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * console::spu2::kSampleRate);
}
BENCHMARK(BM_MixOneSecond)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
