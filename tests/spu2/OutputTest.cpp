// The sound output: WAV files, and output that follows the console's clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Spu2TestUtil.h"
#include "console/core/Clock.h"
#include "console/core/Settings.h"
#include "console/spu2/Libsd.h"
#include "console/spu2/Spu2.h"
#include "console/spu2/WavWriter.h"
#include "support/EeRunner.h"
#include "tools/AdpcmEncoder.h"

namespace console::spu2 {
namespace {

using namespace iop;

std::filesystem::path TempFile(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("spu2_" + std::to_string(getpid()) + "_" + name);
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The left channel of a WAV file written by WavWriter.
std::vector<int16_t> LeftOf(const std::vector<uint8_t>& wav) {
  std::vector<int16_t> left;
  for (size_t at = 44; at + 4 <= wav.size(); at += 4) left.push_back(static_cast<int16_t>(wav[at] | wav[at + 1] << 8));
  return left;
}

// A looping 1 kHz sine on voice 0 of core 1, with the hall reverb on core 1.
void StartSine() {
  sceSdInit(0);
  std::vector<uint8_t> adpcm = tools::EncodeAdpcm(Sine(1000, 48000, 336, 12000), {.loop = true});
  ASSERT_GT(sceSdVoiceTrans(0, kSdTransWrite, adpcm.data(), 0x30000, static_cast<uint32_t>(adpcm.size())), 0);
  sceSdSetParam(kSdMasterVolL | 1, 0x3FFF);
  sceSdSetParam(kSdMasterVolR | 1, 0x3FFF);
  sceSdSetParam(kSdMixRouting | 1, 0xF00);
  sceSdSetAddr(kSdEffectEnd | 1, 0x1FFFFF);
  const sceSdEffectAttr hall{1, 5, 0x4000, 0x4000, 0, 0};
  ASSERT_EQ(sceSdSetEffectAttr(1, &hall), 0);
  sceSdSetCoreAttr(kSdCoreEffectEnable | 1, 1);
  const uint16_t v = SdVoiceEntry(1, 0);
  const sceSdBatch key[] = {
      {kSdBatchAddr, static_cast<uint16_t>(kSdVoiceStart | v), 0x30000},
      {kSdBatchParam, static_cast<uint16_t>(kSdVoiceVolL | v), 0x3FFF},
      {kSdBatchParam, static_cast<uint16_t>(kSdVoiceVolR | v), 0x2000},
      {kSdBatchParam, static_cast<uint16_t>(kSdVoicePitch | v), 0x1000},
      {kSdBatchParam, static_cast<uint16_t>(kSdVoiceAdsr1 | v), 0x800F},
      {kSdBatchParam, static_cast<uint16_t>(kSdVoiceAdsr2 | v), 0xDFE5},
      {kSdBatchSwitch, kSdMixEffectL | 1, 1},
      {kSdBatchSwitch, kSdMixEffectR | 1, 1},
      {kSdBatchSwitch, kSdKeyOn | 1, 1},
  };
  ASSERT_EQ(sceSdProcBatch(key, nullptr, 9), 9);
}

// Two runs of the same calls from power-on write the same file, which plays
// as a WAV file: RIFF sizes, 48 kHz 16-bit stereo, and sound in it.
TEST(SoundOutput, TwoIdenticalRunsWriteIdenticalWavData) {
  std::vector<uint8_t> files[2];
  for (int run = 0; run < 2; ++run) {
    const std::filesystem::path path = TempFile("run" + std::to_string(run) + ".wav");
    PowerOn();
    WavWriter wav;
    HostString error;
    ASSERT_TRUE(wav.Open(path.c_str(), &error)) << error;
    StartSine();
    std::vector<int16_t> block(2 * 1000);
    for (int i = 0; i < 30; ++i) {
      if (i == 10) sceSdSetSwitch(kSdKeyOff | 1, 1);
      Render(block.data(), 1000);
      ASSERT_TRUE(wav.Write(block.data(), 1000, &error)) << error;
    }
    ASSERT_TRUE(wav.Close(&error)) << error;
    files[run] = ReadFile(path);
    std::filesystem::remove(path);
  }
  EXPECT_TRUE(files[0] == files[1]);
  const std::vector<uint8_t>& f = files[0];
  ASSERT_EQ(f.size(), 44u + 30000 * 4);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
  EXPECT_EQ(Le32(f, 4), f.size() - 8);
  EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le32(f, 24), 48000u);
  EXPECT_EQ(Le32(f, 28), 48000u * 4);
  EXPECT_EQ(Le32(f, 32), 16u << 16 | 4u);  // block size 4, 16 bits
  EXPECT_EQ(std::string(f.begin() + 36, f.begin() + 40), "data");
  EXPECT_EQ(Le32(f, 40), 30000u * 4);
  const std::vector<int16_t> left = LeftOf(f);
  int loud = 0;
  for (int16_t s : left) loud += std::abs(s) > 4000;
  EXPECT_GT(loud, 3000);
}

// The settings' WAV file as the console's clock runs: exactly the samples of
// the console time that passed, silent until the key-on and sounding from
// the sample of its time on.
TEST(SoundOutput, OutputFollowsTheConsoleClock) {
  const std::filesystem::path path = TempFile("clock.wav");
  const Settings saved = GetSettings();
  Settings s = saved;
  s.wavFile = path.c_str();
  SetSettings(s);
  test::RunOnEe([] {});  // boots the console
  PowerOn();
  const uint64_t start = ClockCycles();
  ASSERT_TRUE(StartSoundOutput());
  uint64_t keyed = 0;
  auto spin = [](uint64_t until) {
    while (ClockCycles() < until) ReadCycleCounter();
  };
  test::RunOnEe([&] {
    spin(start + kEeClockHz / 20);  // 50 ms of silence
    keyed = ClockCycles();
    StartSine();
    spin(keyed + kEeClockHz / 10);  // 100 ms of sound
  });
  const uint64_t end = ClockCycles();
  FinishSoundOutput();
  SetSettings(saved);

  const std::vector<uint8_t> wav = ReadFile(path);
  std::filesystem::remove(path);
  const std::vector<int16_t> left = LeftOf(wav);
  ASSERT_EQ(left.size(), SampleAtCycle(end) - SampleAtCycle(start));
  ASSERT_EQ(Le32(wav, 40), left.size() * 4);
  const size_t key = SampleAtCycle(keyed) - SampleAtCycle(start);
  for (size_t i = 0; i < key; ++i) ASSERT_EQ(left[i], 0) << "sample " << i;
  int loud = 0;
  for (size_t i = key; i < key + 100; ++i) loud += std::abs(left[i]) > 4000;
  EXPECT_GT(loud, 30);
}

// The console flag that names the file.
TEST(SoundOutput, TheWavFlagNamesTheFile) {
  const char* good[] = {"skirmish", "--wav", "out/sound.wav", "-lan"};
  CommandLine cl = ParseCommandLine(4, good);
  ASSERT_EQ(cl.outcome, CommandLine::Outcome::Run) << cl.error;
  EXPECT_EQ(cl.settings.wavFile, "out/sound.wav");
  ASSERT_EQ(cl.programArgs.size(), 1u);
  const char* bad[] = {"skirmish", "--wav", ""};
  cl = ParseCommandLine(3, bad);
  EXPECT_EQ(cl.outcome, CommandLine::Outcome::Error);
  EXPECT_NE(cl.error.find("--wav needs a file"), std::string::npos) << cl.error;
  EXPECT_NE(Usage("p").find("--wav FILE"), std::string::npos);
}

// A file that cannot be made is reported and fails the run; the console
// goes on without it.
TEST(SoundOutput, AWavFileThatCannotBeWrittenIsReported) {
  const Settings saved = GetSettings();
  Settings s = saved;
  s.wavFile = "/nonexistent-folder/sound.wav";
  SetSettings(s);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(StartSoundOutput());
  const std::string report = testing::internal::GetCapturedStderr();
  SetSettings(saved);
  EXPECT_NE(report.find("console: sound file /nonexistent-folder/sound.wav: "), std::string::npos) << report;
}

}  // namespace
}  // namespace console::spu2
