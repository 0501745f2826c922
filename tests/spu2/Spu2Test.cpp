// The SPU2 through the IOP's sound library: samples made with the ADPCM
// encoder, uploaded, keyed and heard in the mixed output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Spu2TestUtil.h"
#include "console/spu2/Libsd.h"
#include "console/spu2/Spu2.h"
#include "tools/AdpcmEncoder.h"

namespace console::spu2 {
namespace {

using namespace iop;

constexpr uint32_t kSilentBlock = 0x5000;
constexpr uint32_t kSampleAddr = 0x30000;
constexpr uint16_t kFastAttack = 0x800F;          // exponential attack at once, sustain at full
constexpr uint16_t kHoldThenRelease = 0xDFE5;     // sustain holds; exponential release, rate 5

void Upload(uint32_t addr, const std::vector<uint8_t>& data) {
  ASSERT_EQ(sceSdVoiceTrans(0, kSdTransWrite, const_cast<uint8_t*>(data.data()), addr, static_cast<uint32_t>(data.size())),
            static_cast<int>(data.size()));
}

std::vector<uint8_t> Download(uint32_t addr, uint32_t size) {
  std::vector<uint8_t> data(size);
  EXPECT_EQ(sceSdVoiceTrans(1, kSdTransRead, data.data(), addr, size), static_cast<int>(size));
  return data;
}

struct Key {
  int core = 1, voice = 0;
  uint32_t start = kSampleAddr, loop = kSilentBlock;
  uint16_t pitch = 4096, adsr1 = kFastAttack, adsr2 = kHoldThenRelease;
};

// The registers a voice is set up with, then its key-on, as one batch.
void KeyOn(const Key& k) {
  const uint16_t v = SdVoiceEntry(k.core, k.voice);
  const sceSdBatch batch[] = {
      {kSdBatchAddr, static_cast<uint16_t>(kSdVoiceStart | v), k.start},
      {kSdBatchAddr, static_cast<uint16_t>(kSdVoiceLoop | v), k.loop},
      {kSdBatchParam, static_cast<uint16_t>(kSdVoiceVolL | v), 0x3FFF},
      {kSdBatchParam, static_cast<uint16_t>(kSdVoiceVolR | v), 0x3FFF},
      {kSdBatchParam, static_cast<uint16_t>(kSdVoicePitch | v), k.pitch},
      {kSdBatchParam, static_cast<uint16_t>(kSdVoiceAdsr1 | v), k.adsr1},
      {kSdBatchParam, static_cast<uint16_t>(kSdVoiceAdsr2 | v), k.adsr2},
      {kSdBatchSwitch, static_cast<uint16_t>(kSdKeyOn | k.core), 1u << k.voice},
  };
  ASSERT_EQ(sceSdProcBatch(batch, nullptr, 8), 8);
}

void KeyOff(int core, int voice) { sceSdSetSwitch(static_cast<uint16_t>(kSdKeyOff | core), 1u << voice); }

std::vector<int16_t> Play(size_t frames) {
  std::vector<int16_t> out(2 * frames);
  Render(out.data(), frames);
  return out;
}

// The mean square of both channels over samples [from, to).
double Energy(const std::vector<int16_t>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = 2 * from; i < 2 * to; ++i) sum += double(s[i]) * s[i];
  return sum / double(2 * (to - from));
}

// The left channel's frequency from its rising zero crossings (placed between
// samples by linear interpolation), from sample `from` on.
double Frequency(const std::vector<int16_t>& s, size_t from) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = from + 1; i < s.size() / 2; ++i) {
    const double a = s[2 * (i - 1)], b = s[2 * i];
    if (a < 0 && b >= 0) {
      const double t = double(i - 1) + a / (a - b);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * double(kSampleRate) / (last - first);
}

// What the sound driver sets up: the silent looping block, full master
// volumes and core 0 fed into core 1.
class Spu2Test : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sceSdInit(0), 0);
    std::vector<uint8_t> silent(64, 0);
    silent[1] = kFlagLoopEnd;
    silent[17] = kFlagLoopEnd | kFlagRepeat;
    Upload(kSilentBlock, silent);
    for (uint16_t core = 0; core < 2; ++core) {
      sceSdSetParam(kSdMasterVolL | core, 0x3FFF);
      sceSdSetParam(kSdMasterVolR | core, 0x3FFF);
    }
    sceSdSetParam(kSdMixRouting | 0, 0xF00);
    sceSdSetParam(kSdMixRouting | 1, 0xF0C);
  }
};

// A looping 1 kHz sine recorded at `rate` and played at `pitch` sounds at
// `hz`, on either core (core 0's output reaches the output through core 1).
TEST_F(Spu2Test, ALoopedSinePlaysAtItsPitchWithinOnePercent) {
  struct Case {
    double rate;
    uint16_t pitch;
    int core;
    double hz;
  } cases[] = {
      {48000, 4096, 1, 1000}, {48000, 4096, 0, 1000}, {24000, 2048, 1, 1000}, {48000, 8192, 1, 2000}, {48000, 3000, 1, 732.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz at pitch " << c.pitch << " on core " << c.core);
    sceSdInit(0);
    SetUp();
    // 336 samples hold a whole number of both frames and periods.
    const size_t loop = c.rate == 48000 ? 336 : 168;
    Upload(kSampleAddr, tools::EncodeAdpcm(Sine(1000, c.rate, loop), {.loop = true}));
    Key k;
    k.core = c.core;
    k.pitch = c.pitch;
    KeyOn(k);
    const std::vector<int16_t> out = Play(kSampleRate / 2);
    EXPECT_NEAR(Frequency(out, 1000), c.hz, c.hz / 100);
    EXPECT_GT(Energy(out, 1000, kSampleRate / 2), 1e7);  // about full scale: 16000² / 2
  }
}

// Routing: a voice of core 0 is heard only through its core's dry mix and
// core 1's input; its voice mask, core 0's voice bits or core 1's input bits
// each silence it.
TEST_F(Spu2Test, CoreZeroIsHeardThroughCoreOnesInput) {
  Upload(kSampleAddr, tools::EncodeAdpcm(Sine(1000, 48000, 336), {.loop = true}));
  struct Case {
    uint16_t mmix0, mmix1;
    uint32_t dry;
    bool heard;
  } cases[] = {
      {0xF00, 0xF0C, 1, true}, {0xF00, 0xF00, 1, false}, {0x300, 0xF0C, 1, false}, {0xF00, 0xF0C, 0, false},
      {0xC00, 0x00C, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.mmix0 << " " << c.mmix1 << " " << c.dry);
    sceSdSetParam(kSdMixRouting | 0, c.mmix0);
    sceSdSetParam(kSdMixRouting | 1, c.mmix1);
    sceSdSetSwitch(kSdMixDryL | 0, c.dry);
    sceSdSetSwitch(kSdMixDryR | 0, c.dry);
    KeyOn({.core = 0});
    const std::vector<int16_t> out = Play(2000);
    if (c.heard) EXPECT_GT(Energy(out, 500, 2000), 1e7);
    else EXPECT_EQ(Energy(out, 0, 2000), 0);
  }
}

// A sample that does not loop ends at its last frame, goes on at the loop
// address (the silent block) and sits there; a looping one keeps playing from
// its loop start, and its next address stays inside its loop.
TEST_F(Spu2Test, LoopFlagsLoopAndEndFlagsEnd) {
  const std::vector<int16_t> sine = Sine(1000, 48000, 28 * 24);  // 672 samples, 24 frames
  Upload(kSampleAddr, tools::EncodeAdpcm(sine));
  const uint32_t looped = kSampleAddr + 0x1000;
  Upload(looped, tools::EncodeAdpcm(sine, {.loop = true, .loopStart = 28 * 12}));
  KeyOn({.core = 1, .voice = 0, .start = kSampleAddr});
  KeyOn({.core = 1, .voice = 1, .start = looped});
  sceSdSetSwitch(kSdMixDryL | 1, 1u << 0);  // voice 0 alone on the left, voice 1 on the right
  sceSdSetSwitch(kSdMixDryR | 1, 1u << 1);

  const std::vector<int16_t> out = Play(4000);
  std::vector<int16_t> left(out.size()), right(out.size());
  for (size_t i = 0; i < out.size(); i += 2) left[i] = out[i], right[i] = out[i + 1];
  EXPECT_GT(Energy(left, 100, 600), 1e7);
  EXPECT_EQ(Energy(left, 700, 4000), 0) << "the sample that does not loop must end";
  EXPECT_GT(Energy(right, 3000, 4000), 1e7) << "the looping sample must go on";

  const uint32_t ended = sceSdGetAddr(kSdVoiceNext | SdVoiceEntry(1, 0));
  EXPECT_GE(ended, kSilentBlock);
  EXPECT_LE(ended, kSilentBlock + 0x20);
  EXPECT_EQ(sceSdGetAddr(kSdVoiceLoop | SdVoiceEntry(1, 1)), looped + 12 * 16) << "the loop start flag sets the loop";
  for (int i = 0; i < 20; ++i) {
    Play(97);
    const uint32_t at = sceSdGetAddr(kSdVoiceNext | SdVoiceEntry(1, 1));
    EXPECT_GE(at, looped + 12 * 16);
    EXPECT_LT(at, looped + 24 * 16);
  }
}

// A voice that ended inside one mix is heard again when keyed on after it,
// while the voice beside it plays on throughout.
TEST_F(Spu2Test, AVoiceThatEndedPlaysAgainWhenKeyedOn) {
  const std::vector<int16_t> sine = Sine(1000, 48000, 28 * 24);
  Upload(kSampleAddr, tools::EncodeAdpcm(sine));
  const uint32_t looped = kSampleAddr + 0x1000;
  Upload(looped, tools::EncodeAdpcm(sine, {.loop = true}));
  sceSdSetSwitch(kSdMixDryL | 1, 1u << 3);  // the ending voice on the left, the looping one on the right
  sceSdSetSwitch(kSdMixDryR | 1, 1u << 7);
  KeyOn({.core = 1, .voice = 7, .start = looped});
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    KeyOn({.core = 1, .voice = 3, .start = kSampleAddr});
    const std::vector<int16_t> out = Play(2000);
    std::vector<int16_t> left(out.size()), right(out.size());
    for (size_t i = 0; i < out.size(); i += 2) left[i] = out[i], right[i] = out[i + 1];
    EXPECT_GT(Energy(left, 100, 600), 1e7);
    EXPECT_EQ(Energy(left, 700, 2000), 0);
    EXPECT_GT(Energy(right, 100, 2000), 1e7);
  }
}

// Envelopes: attack to full, decay to the sustain level, and releases that
// reach zero (the voice then stays silent) in the time their rate gives.
TEST_F(Spu2Test, EnvelopesReachTheirLevelsAndReleaseToZero) {
  Upload(kSampleAddr, tools::EncodeAdpcm(Sine(1000, 48000, 336), {.loop = true}));
  const uint16_t envx = kSdVoiceEnvx | SdVoiceEntry(1, 0);
  struct Case {
    const char* what;
    uint16_t adsr1, adsr2;
    size_t releaseAtLeast, releaseAtMost;  // samples from key-off to zero
    uint16_t sustained;                    // the level before key-off
  } cases[] = {
      // linear release, rate 10 (shift 10): 16 a sample, 2048 samples from full
      {"linear", 0x000F, 0x1FC0 | 10, 2040, 2060, 0x7FFF},
      // linear release, rate 14: 8 every 8 samples, 32768 samples
      {"slow linear", 0x000F, 0x1FC0 | 14, 32700, 32800, 0x7FFF},
      // exponential release, rate 5: falls by a 64th of the level a sample
      {"exponential", 0x000F, 0x1FC0 | 0x20 | 5, 300, 1200, 0x7FFF},
      // decay (rate 4) to sustain level 7 (0x4000, reached within a step),
      // then a linear release
      {"decay to sustain", 0x0047, 0x1FC0 | 10, 950, 1040, 0x3F00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyOn({.adsr1 = c.adsr1, .adsr2 = c.adsr2});
    Play(4000);
    EXPECT_NEAR(sceSdGetParam(envx), c.sustained, 0x100);
    KeyOff(1, 0);
    std::vector<int16_t> out = Play(c.releaseAtLeast);
    EXPECT_GT(sceSdGetParam(envx), 0);
    out = Play(c.releaseAtMost - c.releaseAtLeast);
    EXPECT_EQ(sceSdGetParam(envx), 0);
    EXPECT_EQ(Energy(Play(2000), 0, 2000), 0);
  }
}

// The sustain phase moves up or down, linearly or exponentially, at its rate.
TEST_F(Spu2Test, SustainMovesAsItsModeSays) {
  Upload(kSampleAddr, tools::EncodeAdpcm(Sine(1000, 48000, 336), {.loop = true}));
  const uint16_t envx = kSdVoiceEnvx | SdVoiceEntry(1, 0);
  struct Case {
    const char* what;
    uint16_t adsr1, adsr2;
    size_t samples;
    int level, tolerance;
  } cases[] = {
      // from full scale, rate 40 down: 16 a sample
      {"linear down", 0x000F, 0x4000 | 40 << 6, 1000, 0x7FFF - 16 * 1000, 40},
      // decay halves the level each sample down to level 3 (0x2000), then up by 14 a sample
      {"linear up", 0x0003, 40 << 6, 1000, 0x1FFF + 14 * 1000, 40},
      // rate 40 down, exponential: 16/32768 of the level a sample
      {"exponential down", 0x000F, 0xC000 | 40 << 6, 1000, int(0x7FFF * std::exp(-1000 * 16.0 / 32768)), 0x300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyOn({.adsr1 = c.adsr1, .adsr2 = c.adsr2});
    Play(c.samples + 4);  // attack (3 samples) and decay first
    EXPECT_NEAR(sceSdGetParam(envx), c.level, c.tolerance);
  }
}

// A linear attack takes the time its rate gives; an exponential one slows
// down for its last quarter.
TEST_F(Spu2Test, AttacksTakeTheirRateTime) {
  Upload(kSampleAddr, tools::EncodeAdpcm(Sine(1000, 48000, 336), {.loop = true}));
  const uint16_t envx = kSdVoiceEnvx | SdVoiceEntry(1, 0);
  // rate 40: shift 10, +14 a sample: 2341 samples from 0 to full
  KeyOn({.adsr1 = static_cast<uint16_t>(40 << 8 | 0xF), .adsr2 = 0x1FC0});
  Play(2300);
  EXPECT_LT(sceSdGetParam(envx), 0x7FFF);
  EXPECT_GT(sceSdGetParam(envx), 0x7800);
  Play(60);
  EXPECT_EQ(sceSdGetParam(envx), 0x7FFF);
  // the same rate, exponential: the last quarter steps every fourth sample
  KeyOn({.adsr1 = static_cast<uint16_t>(0x8000 | 40 << 8 | 0xF), .adsr2 = 0x1FC0});
  Play(2360);
  EXPECT_LT(sceSdGetParam(envx), 0x7000);
  Play(4000);
  EXPECT_EQ(sceSdGetParam(envx), 0x7FFF);
}

// Key-off and key-on of a voice in one batch: the later write wins, so
// key-off then key-on plays the voice again from its start, and key-on then
// key-off releases it.
TEST_F(Spu2Test, KeyOffThenKeyOnInOneBatchRestartsTheVoice) {
  Upload(kSampleAddr, tools::EncodeAdpcm(Sine(1000, 48000, 336), {.loop = true}));
  const uint16_t envx = kSdVoiceEnvx | SdVoiceEntry(1, 0);
  KeyOn({.adsr2 = 0x1FC0 | 10});
  Play(5000);
  const sceSdBatch offOn[] = {{kSdBatchSwitch, kSdKeyOff | 1, 1}, {kSdBatchSwitch, kSdKeyOn | 1, 1}};
  ASSERT_EQ(sceSdProcBatch(offOn, nullptr, 2), 2);
  EXPECT_EQ(sceSdGetAddr(kSdVoiceNext | SdVoiceEntry(1, 0)), kSampleAddr + 2) << "back at the start";
  const std::vector<int16_t> out = Play(5000);
  EXPECT_EQ(sceSdGetParam(envx), 0x7FFF);
  EXPECT_GT(Energy(out, 4000, 5000), 1e7);

  const sceSdBatch onOff[] = {{kSdBatchSwitch, kSdKeyOn | 1, 1}, {kSdBatchSwitch, kSdKeyOff | 1, 1}};
  ASSERT_EQ(sceSdProcBatch(onOff, nullptr, 2), 2);
  Play(2100);
  EXPECT_EQ(sceSdGetParam(envx), 0);
}

// The reverb: with an effect mode and the voice sent to the effect mix, sound
// goes on well after the voice has died away; with mode 0 nothing does. The
// reverb stays inside its work area.
TEST_F(Spu2Test, ReverbLeavesATailAndStaysInItsWorkArea) {
  Upload(kSampleAddr, tools::EncodeAdpcm(Sine(1000, 48000, 336), {.loop = true}));
  constexpr uint32_t kAreaStart = 0x15020, kAreaEnd = 0x1FFFF;  // core 0's work area
  const std::vector<uint8_t> marks(32, 0xA5);
  for (int mode : {5, 0, 6}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    sceSdInit(0);
    SetUp();
    Upload(kAreaStart - 32, marks);
    Upload(kAreaEnd + 1, marks);
    Upload(kAreaStart, std::vector<uint8_t>(kAreaEnd + 1 - kAreaStart, 0));
    sceSdSetAddr(kSdEffectEnd | 0, kAreaEnd);
    const sceSdEffectAttr attr{0, static_cast<uint16_t>(mode), 0, 0, 0, 0};
    ASSERT_EQ(sceSdSetEffectAttr(0, &attr), 0);
    sceSdSetCoreAttr(kSdCoreEffectEnable | 0, mode != 0);
    sceSdSetParam(kSdEffectVolL | 0, 0x7FFF);
    sceSdSetParam(kSdEffectVolR | 0, 0x7FFF);
    sceSdSetSwitch(kSdMixEffectL | 0, 1);
    sceSdSetSwitch(kSdMixEffectR | 0, 1);
    KeyOn({.core = 0, .adsr2 = 0x1FC0 | 10});  // a release of 2048 samples
    Play(kSampleRate / 4);
    KeyOff(0, 0);
    const std::vector<int16_t> out = Play(kSampleRate / 2);
    const size_t after = 2048 + kSampleRate / 5;  // 200 ms after the voice is silent
    if (mode == 0) EXPECT_EQ(Energy(out, after, after + kSampleRate / 20), 0);
    else EXPECT_GT(Energy(out, after, after + kSampleRate / 20), 1e5);
    EXPECT_EQ(Download(kAreaStart - 32, 32), marks);
    EXPECT_EQ(Download(kAreaEnd + 1, 32), marks);
  }
}

// Bad entries, addresses and sizes are refused with a report and change
// nothing; sound memory is never written outside its 2 MB.
TEST_F(Spu2Test, TheLibraryRefusesWhatTheSpu2CannotTake) {
  std::vector<uint8_t> buffer(64, 0x11);
  const uint16_t voice0 = SdVoiceEntry(1, 0);
  sceSdSetAddr(kSdVoiceStart | voice0, 0x1000);
  sceSdSetAddr(kSdEffectEnd | 1, 0x1FFFFF);
  struct Case {
    const char* what;
    std::function<bool()> refused;
  } cases[] = {
      {"a transfer past the end", [&] { return sceSdVoiceTrans(0, kSdTransWrite, buffer.data(), kRamBytes - 32, 64) < 0; }},
      {"a transfer beyond", [&] { return sceSdVoiceTrans(0, kSdTransWrite, buffer.data(), kRamBytes, 16) < 0; }},
      {"a huge transfer", [&] { return sceSdVoiceTrans(1, kSdTransRead, buffer.data(), 16, 0xFFFFFFF0u) < 0; }},
      {"channel 2", [&] { return sceSdVoiceTrans(2, kSdTransWrite, buffer.data(), 0, 16) < 0; }},
      {"no IOP memory", [&] { return sceSdVoiceTrans(0, kSdTransWrite, nullptr, 0, 16) < 0; }},
      {"an unknown mode", [&] { return sceSdVoiceTrans(0, 5, buffer.data(), 0, 16) < 0; }},
      {"a start address outside", [&] {
         sceSdSetAddr(kSdVoiceStart | voice0, kRamBytes);
         return sceSdGetAddr(kSdVoiceStart | voice0) == 0x1000;
       }},
      {"voice 24", [&] {
         sceSdSetParam(kSdVoicePitch | SdVoiceEntry(1, 24), 0x1000);
         return sceSdGetParam(kSdVoicePitch | SdVoiceEntry(1, 25)) == 0;
       }},
      {"a volume sweep", [&] {
         sceSdSetParam(kSdVoiceVolL | voice0, 0x8000 | 0x7F);
         return sceSdGetParam(kSdVoiceVolL | voice0) == 0;
       }},
      {"an unknown register", [&] {
         sceSdSetParam(0x0F00, 1);
         return true;
       }},
      {"effect mode 10", [&] {
         const sceSdEffectAttr attr{1, 10, 0, 0, 0, 0};
         return sceSdSetEffectAttr(1, &attr) < 0;
       }},
      {"no room below the effect end", [&] {
         sceSdSetAddr(kSdEffectEnd | 0, 0x1000);
         const sceSdEffectAttr attr{0, 5, 0, 0, 0, 0};
         return sceSdSetEffectAttr(0, &attr) < 0;
       }},
      {"a batch function that does not exist", [&] {
         const sceSdBatch bad[] = {{9, 0, 0}, {kSdBatchParam, kSdVoicePitch | voice0, 0x2000}};
         return sceSdProcBatch(bad, nullptr, 2) == 1 && sceSdGetParam(kSdVoicePitch | voice0) == 0x2000;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(c.refused());
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("console: sound library: "), std::string::npos) << report;
  }
  EXPECT_EQ(Download(kRamBytes - 64, 64), std::vector<uint8_t>(64, 0));
}

}  // namespace
}  // namespace console::spu2
