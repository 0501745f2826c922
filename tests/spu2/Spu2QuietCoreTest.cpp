// A silent core 0 (no voice playing, no input, no reverb) is mixed once per
// mix instead of sample by sample: the output must stay what mixing it
// sample by sample gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Spu2TestUtil.h"
#include "console/spu2/Libsd.h"
#include "console/spu2/Spu2.h"
#include "tools/AdpcmEncoder.h"

namespace console::spu2 {
namespace {

using namespace iop;

constexpr uint32_t kSilentBlock = 0x5000, kSampleAddr = 0x30000;

void KeyOn(int core, int voice, uint16_t volume, uint16_t pitch, uint16_t adsr2) {
  const uint16_t v = SdVoiceEntry(core, voice);
  const sceSdBatch batch[] = {
      {kSdBatchAddr, static_cast<uint16_t>(kSdVoiceStart | v), kSampleAddr},
      {kSdBatchAddr, static_cast<uint16_t>(kSdVoiceLoop | v), kSilentBlock},
      {kSdBatchParam, static_cast<uint16_t>(kSdVoiceVolL | v), volume},
      {kSdBatchParam, static_cast<uint16_t>(kSdVoiceVolR | v), volume},
      {kSdBatchParam, static_cast<uint16_t>(kSdVoicePitch | v), pitch},
      {kSdBatchParam, static_cast<uint16_t>(kSdVoiceAdsr1 | v), 0x800F},
      {kSdBatchParam, static_cast<uint16_t>(kSdVoiceAdsr2 | v), adsr2},
      {kSdBatchSwitch, static_cast<uint16_t>(kSdKeyOn | core), 1u << voice},
  };
  ASSERT_EQ(sceSdProcBatch(batch, nullptr, 8), 8);
}

// Core 0 plays a voice into its reverb, the voice is released and ends, then
// the reverb is switched off: from there core 0 is silent, unless keepMixing
// adds a voice at zero volume, which keeps core 0 mixing sample by sample.
// Core 1 plays throughout. The output comes in mixes of many sizes.
std::vector<int16_t> PlayScene(bool keepMixing) {
  PowerOn();  // sound memory cleared: the reverb's work area too
  EXPECT_EQ(sceSdInit(0), 0);
  std::vector<uint8_t> silent(64, 0);
  silent[1] = kFlagLoopEnd;
  silent[17] = kFlagLoopEnd | kFlagRepeat;
  sceSdVoiceTrans(0, kSdTransWrite, silent.data(), kSilentBlock, static_cast<uint32_t>(silent.size()));
  std::vector<uint8_t> adpcm = tools::EncodeAdpcm(Sine(1000, 48000, 336, 12000), {.loop = true});
  sceSdVoiceTrans(0, kSdTransWrite, adpcm.data(), kSampleAddr, static_cast<uint32_t>(adpcm.size()));
  for (uint16_t core = 0; core < 2; ++core) {
    sceSdSetParam(kSdMasterVolL | core, 0x3FFF);
    sceSdSetParam(kSdMasterVolR | core, 0x3FFF);
  }
  sceSdSetParam(kSdMixRouting | 0, 0xF00);
  sceSdSetParam(kSdMixRouting | 1, 0xF0C);
  sceSdSetAddr(kSdEffectEnd | 0, 0x1FFFF);
  const sceSdEffectAttr attr{0, 5, 0, 0, 0, 0};
  EXPECT_EQ(sceSdSetEffectAttr(0, &attr), 0);
  sceSdSetCoreAttr(kSdCoreEffectEnable | 0, 1);
  sceSdSetParam(kSdEffectVolL | 0, 0x7FFF);
  sceSdSetParam(kSdEffectVolR | 0, 0x7FFF);
  sceSdSetSwitch(kSdMixEffectL | 0, 3);
  sceSdSetSwitch(kSdMixEffectR | 0, 3);
  KeyOn(0, 0, 0x3FFF, 4096, 0x1FC0 | 10);  // released over about 2048 samples
  KeyOn(1, 0, 0x2000, 3000, 0xDFE5);
  if (keepMixing) KeyOn(0, 1, 0, 4096, 0xDFE5);

  std::vector<int16_t> out;
  const size_t sizes[] = {1, 37, 500, 2, 1200, 64};
  size_t next = 0;
  const auto play = [&](size_t frames) {
    while (frames > 0) {
      const size_t n = std::min(frames, sizes[next++ % std::size(sizes)]);
      std::vector<int16_t> part(2 * n);
      Render(part.data(), n);
      out.insert(out.end(), part.begin(), part.end());
      frames -= n;
    }
  };
  play(6000);
  sceSdSetSwitch(static_cast<uint16_t>(kSdKeyOff | 0), 1);
  play(8000);  // the voice ends; the reverb's tail goes on
  sceSdSetCoreAttr(kSdCoreEffectEnable | 0, 0);
  play(6000);
  return out;
}

TEST(Spu2QuietCore, ASilentCoreZeroLeavesTheOutputAsMixingItSampleBySampleDoes) {
  const std::vector<int16_t> quiet = PlayScene(false), mixing = PlayScene(true);
  ASSERT_EQ(quiet.size(), mixing.size());
  size_t loud = 0;
  for (int16_t s : quiet) loud += s != 0;
  EXPECT_GT(loud, quiet.size() / 2);
  EXPECT_EQ(quiet, mixing);
}

}  // namespace
}  // namespace console::spu2
