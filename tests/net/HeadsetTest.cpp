// The USB headset from the kit down to the host: the library starts once
// its modules are loaded, a console without a headset simply finds none,
// and the microphone's and earpiece's devices move whole packets of a WAV
// headset's samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "NetFixture.h"
#include "console/host/wav/WavHeadset.h"
#include "console/sif/Sif.h"
#include "console/usb/LgAud.h"
#include "kit/Core/Time.h"
#include "kit/Extensions/LPC10Codec.h"
#include "kit/PlayStation2/IOPModule.h"
#include "kit/PlayStation2/PS2LogitechDevices.h"
#include "tools/MonoWavWriter.h"

namespace net_test {
namespace {

using Kit::PS2LogitechDevices;

class ManualClock : public Kit::ClockSource {
 public:
  Kit::Time GetTime() override { return Kit::Time(ms); }
  int64_t ms = 1000;
};

class Headset : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFolders({});
    IOPModule::SetDirectory("cdrom0:\\MODULES\\");
    micPath_ = ProcessRoot() / "mic.wav";
    speakerPath_ = ProcessRoot() / "speaker.wav";
    phrase_ = tools::MonoWavWriter::TestPhrase(1000);
    ASSERT_TRUE(tools::MonoWavWriter::Write(micPath_.string(), phrase_, 8000));
    Kit::InstallClock(&clock_);
  }
  void TearDown() override {
    console::usb::SetHeadsetBackend(nullptr);
    Kit::InstallClock(nullptr);
  }

  std::filesystem::path micPath_, speakerPath_;
  std::vector<int16_t> phrase_;
  ManualClock clock_;
  uint64_t micUs_ = 0;
};

TEST_F(Headset, LibraryStartsOnceAndANoHeadsetConsoleFindsNone) {
  console::test::RunOnEe([&] {
    EXPECT_EQ(PS2LogitechDevices::OpenDevice(PS2LogitechDevices::kAnyDevice, 1, 8000, 16), -1)
        << "a stopped library finds nothing, and the search ends";
    ASSERT_TRUE(PS2LogitechDevices::Init("hub=1", "maxstream=9000"));
    EXPECT_GE(sceSifSearchModuleByName("USB_driver"), 0);
    EXPECT_GE(sceSifSearchModuleByName("lgAud"), 0);
    EXPECT_TRUE(PS2LogitechDevices::Init("hub=1", "maxstream=9000")) << "a second start loads nothing";
    // No headset plugged in: a clear "none", for the source and the sink.
    EXPECT_EQ(PS2LogitechDevices::OpenDevice(PS2LogitechDevices::kAnyDevice, 1, 8000, 16), -1);
    Kit::LPC10Codec codec(200);
    Kit::PS2LogitechSource source(codec.GetFormat(), PS2LogitechDevices::kAnyDevice);
    Kit::PS2LogitechSink sink(codec.GetFormat(), PS2LogitechDevices::kAnyDevice);
    EXPECT_FALSE(source.Open());
    EXPECT_FALSE(sink.Open());
    EXPECT_FALSE(source.IsOpen());
    EXPECT_TRUE(PS2LogitechDevices::TearDown());
    EXPECT_LT(sceSifSearchModuleByName("lgAud"), 0);
    EXPECT_LT(sceSifSearchModuleByName("USB_driver"), 0);
    EXPECT_FALSE(PS2LogitechDevices::IsStarted());
  });
}

// The microphone hands out exactly one packet once the clock has reached
// its end, after an answer of "not enough" while half of it is due; the
// earpiece starts playing on the first write 50 ms after its open, and its
// file holds what was written.
TEST_F(Headset, DevicesMoveWholePacketsOfTheWavFiles) {
  console::host::WavHeadset wav(micPath_.c_str(), speakerPath_.c_str(), [this] { return micUs_; });
  console::HostString error;
  ASSERT_TRUE(wav.Load(&error)) << error.c_str();
  console::usb::SetHeadsetBackend(&wav);
  console::test::RunOnEe([&] {
    ASSERT_TRUE(PS2LogitechDevices::Init("hub=1", "maxstream=9000"));
    Kit::LPC10Codec codec(200);
    const uint32_t packetBytes = codec.GetFormat().GetRawPacketSize();
    Kit::PS2LogitechSource source(codec.GetFormat(), PS2LogitechDevices::kAnyDevice);
    ASSERT_TRUE(source.Open());
    std::vector<int16_t> packet(codec.GetSamplesPerPacket() + 1, 0x7777);
    EXPECT_EQ(source.Read(packet.data(), 0), Kit::SourceDevice::kNotEnoughData) << "nothing due yet";
    micUs_ = 101250;  // 810 samples: half the packet
    EXPECT_EQ(source.Read(packet.data(), 0), Kit::SourceDevice::kNotEnoughData);
    micUs_ = 300000;
    EXPECT_EQ(source.Read(packet.data(), 0), Kit::SourceDevice::kPacketRead);
    EXPECT_EQ(packet.back(), 0x7777) << "one packet, no more";
    EXPECT_TRUE(std::equal(phrase_.begin(), phrase_.begin() + codec.GetSamplesPerPacket(), packet.begin()));
    EXPECT_EQ(source.Read(packet.data(), 0), Kit::SourceDevice::kNotEnoughData) << "the rest is not a packet";
    EXPECT_EQ(source.Read(packet.data(), packetBytes * 2), Kit::SourceDevice::kFailed) << "more than a packet";
    EXPECT_TRUE(source.Close());

    Kit::PS2LogitechSink sink(codec.GetFormat(), PS2LogitechDevices::kAnyDevice);
    sink.SetVolume(100);
    ASSERT_TRUE(sink.Open());
    EXPECT_EQ(sink.Write(phrase_.data(), 0), Kit::SinkDevice::kWritten);
    clock_.ms += 50;
    EXPECT_EQ(sink.Write(phrase_.data() + codec.GetSamplesPerPacket(), 0), Kit::SinkDevice::kWritten);
    EXPECT_FALSE(sink.IsPlaybackStarted()) << "50 ms is not yet more than 50";
    clock_.ms += 1;
    EXPECT_EQ(sink.Write(phrase_.data() + 2 * codec.GetSamplesPerPacket(), 0), Kit::SinkDevice::kWritten);
    EXPECT_TRUE(sink.IsPlaybackStarted());
    EXPECT_TRUE(sink.Close());
    EXPECT_EQ(sink.Write(phrase_.data(), 0), Kit::SinkDevice::kFailed) << "a closed device";
    EXPECT_TRUE(PS2LogitechDevices::TearDown());
  });
  console::HostVector<int16_t> played;
  int rate = 0;
  ASSERT_TRUE(console::host::ReadMonoWav(speakerPath_.c_str(), &played, &rate, &error)) << error.c_str();
  EXPECT_EQ(rate, 8000);
  ASSERT_EQ(played.size(), 3 * 1620u);
  EXPECT_TRUE(std::equal(played.begin(), played.end(), phrase_.begin()));
}

// The earpiece's file follows the clock from its first play: what is
// written while earlier samples still play is queued behind them, and a
// pause (or the earpiece going quiet) is silence up to the moment.
TEST(HeadsetWav, TheEarpieceRecordsInRealTime) {
  const std::filesystem::path path = ProcessRoot() / "real-time-ear.wav";
  uint64_t us = 3000000;
  console::host::WavHeadset wav("", path.c_str(), [&us] { return us; });
  console::HostString error;
  ASSERT_TRUE(wav.StartPlayback(8000, &error)) << error.c_str();
  const std::vector<int16_t> block(800, 1000);  // 100 ms
  testing::internal::CaptureStderr();
  wav.Play(block.data(), block.size());
  us += 50000;
  wav.Play(block.data(), block.size());  // queued: the first plays until 100 ms
  us += 450000;
  wav.Play(block.data(), block.size());  // after 300 ms of nothing
  us += 500000;
  wav.StopPlayback();
  // Where playing starts again after the pause is logged, on the console's
  // clock: 0.5 s into the file. Neither the first play nor the queued one is.
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("headset: earpiece resumes at console 3.500000 s, host "), std::string::npos) << log;
  EXPECT_EQ(log.find("resumes"), log.rfind("resumes")) << log;
  console::HostVector<int16_t> played;
  int rate = 0;
  ASSERT_TRUE(console::host::ReadMonoWav(path.c_str(), &played, &rate, &error)) << error.c_str();
  ASSERT_EQ(played.size(), 8000u) << "one second from the first play";
  auto count = [&](size_t from, size_t to, int16_t v) {
    return static_cast<size_t>(std::count(played.begin() + from, played.begin() + to, v));
  };
  EXPECT_EQ(count(0, 1600, 1000), 1600u);
  EXPECT_EQ(count(1600, 4000, 0), 2400u);
  EXPECT_EQ(count(4000, 4800, 1000), 800u);
  EXPECT_EQ(count(4800, 8000, 0), 3200u);
}

// Files that are not 16-bit mono PCM are refused with their reason.
TEST(HeadsetWav, MicrophoneFilesAreChecked) {
  std::vector<uint8_t> good = tools::MonoWavWriter::Bytes({1, 2, 3}, 8000);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
  } cases[] = {
      {"good", good, true},
      {"empty", {}, false},
      {"stereo", good, false},
      {"8-bit", good, false},
      {"cut inside the format", std::vector<uint8_t>(good.begin(), good.begin() + 30), false},
      {"data cut short keeps what is there", std::vector<uint8_t>(good.begin(), good.end() - 2), true},
  };
  cases[2].bytes[22] = 2;
  cases[3].bytes[34] = 8;
  for (const Case& c : cases) {
    console::HostVector<int16_t> samples;
    int rate = 0;
    console::HostString error;
    EXPECT_EQ(console::host::ParseMonoWav(c.bytes.data(), c.bytes.size(), &samples, &rate, &error), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(rate, 8000) << c.what;
    } else {
      EXPECT_FALSE(error.empty()) << c.what;
    }
  }
}

}  // namespace
}  // namespace net_test
