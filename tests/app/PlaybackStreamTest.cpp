// Controller playback: records replayed from a file in place of the live pad,
// a partial tail never read, files larger than the ring, a file that cannot be
// opened, and values that are out of range.
#include <cmath>
#include <cstring>
#include <limits>

#include "ControllerTestRig.h"
#include "platform/FileSystem.h"
#include "platform/PS2ControllerPlaybackStream.h"
#include "support/MemoryDevice.h"
#include "tools/ControllerPlaybackWriter.h"

namespace controllertest {
namespace {

using console::test::MemoryDevice;
using tools::ControllerFrame;

ControllerFrame Frame(uint32_t mask, float axis0 = 0.0f) {
  ControllerFrame f;
  f.mask = mask;
  f.axes[0] = axis0;
  for (int b = 0; b < 16; ++b) f.pressures[b] = (mask >> b) & 1 ? 0.5f : 0.0f;
  return f;
}

class PlaybackStreamTest : public ControllerRig {
 protected:
  // The input and a file system whose current volume holds the test's files.
  void Start() {
    StartInput();
    device_ = new MemoryDevice;
    files_ = new FileSystemBase;
    files_->SetCurrentVolume(new FileVolume("Memory", 0, device_));
    PlugAndSettle();
  }
  void Stop() {
    files_->Shutdown();
    delete files_;
    StopInput();
  }
  void AddFile(const char* name, std::vector<uint8_t> bytes) { device_->files[name] = std::move(bytes); }

  MemoryDevice* device_ = nullptr;
  FileSystemBase* files_ = nullptr;
};

TEST_F(PlaybackStreamTest, A170ByteFileGivesTwoRecordsThenTheLivePadAgain) {
  RunOnEe([&] {
    Start();
    std::vector<uint8_t> bytes = tools::WriteControllerPlayback({Frame(0x21, 0.5f), Frame(0x03, -1.0f)});
    bytes.push_back(0xEE);
    bytes.push_back(0xEE);
    ASSERT_EQ(bytes.size(), 170u);
    AddFile("pad.pbk", bytes);
    PadInput::StartPlayback("pad.pbk");
    ASSERT_NE(PadInput::GetPlayback(), nullptr);

    Poll();
    ControllerDevice* d = PadInput::GetDevice();
    ASSERT_EQ(d, PadInput::GetPlayback());
    EXPECT_TRUE(d->IsConnected());
    EXPECT_TRUE(d->IsButtonDown(0));
    EXPECT_TRUE(d->IsButtonDown(5));
    EXPECT_TRUE(d->IsButtonChanged(5));
    EXPECT_FALSE(d->IsButtonDown(1));
    EXPECT_FLOAT_EQ(d->GetAxis(0), 0.5f);
    EXPECT_FLOAT_EQ(d->GetPressure(5), 0.5f);

    Poll();
    EXPECT_TRUE(d->IsButtonDown(1));
    EXPECT_TRUE(d->IsButtonChanged(1));
    EXPECT_FALSE(d->IsButtonChanged(0)) << "held over both records";
    EXPECT_FALSE(d->IsButtonDown(5));
    EXPECT_TRUE(d->IsButtonChanged(5));
    EXPECT_FLOAT_EQ(d->GetAxis(0), -1.0f);
    EXPECT_TRUE(d->IsAnyInput());
    EXPECT_EQ(PadInput::GetPlayback()->GetRecordsRead(), 2);

    Poll();
    EXPECT_EQ(PadInput::GetPlayback(), nullptr) << "the tail is no record: the playback ends";
    EXPECT_EQ(PadInput::GetDevice(), PadInput::GetPad());
    Stop();
  });
}

TEST_F(PlaybackStreamTest, RecordsComeInOrderAcrossTheRing) {
  constexpr int kRecords = 500;  // 42000 bytes: the 16 KB ring wraps twice
  RunOnEe([&] {
    Start();
    std::vector<ControllerFrame> frames;
    for (int i = 0; i < kRecords; ++i) frames.push_back(Frame(static_cast<uint32_t>(i) & 0xFFFF, i / 1000.0f));
    AddFile("long.pbk", tools::WriteControllerPlayback(frames));
    PadInput::StartPlayback("long.pbk");
    PadInput::StartPlayback("other.pbk");  // one plays already: ignored
    for (int i = 0; i < kRecords; ++i) {
      Poll();
      PS2ControllerPlaybackStream* p = PadInput::GetPlayback();
      ASSERT_NE(p, nullptr) << i;
      ASSERT_EQ(p->GetCurrent().mask, static_cast<uint32_t>(i)) << i;
      ASSERT_FLOAT_EQ(p->GetAxis(0), i / 1000.0f) << i;
    }
    Poll();
    EXPECT_EQ(PadInput::GetPlayback(), nullptr);
    Stop();
  });
}

TEST_F(PlaybackStreamTest, AFileThatCannotBeOpenedEndsAtTheFirstPoll) {
  RunOnEe([&] {
    Start();
    testing::internal::CaptureStderr();
    PadInput::StartPlayback("missing.pbk");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("missing.pbk"), std::string::npos) << err;
    ASSERT_NE(PadInput::GetPlayback(), nullptr);
    pads.Press(console::host::kPadCross, true);
    Poll();
    EXPECT_EQ(PadInput::GetPlayback(), nullptr);
    EXPECT_TRUE(PadInput::GetDevice()->IsButtonDown(5)) << "the live pad";
    Stop();
  });
}

TEST_F(PlaybackStreamTest, ValuesOutOfRangeAreCorrectedAndReportedOnce) {
  RunOnEe([&] {
    Start();
    ControllerFrame bad;
    bad.axes[0] = std::numeric_limits<float>::quiet_NaN();
    bad.axes[1] = 5.0f;
    bad.axes[2] = -std::numeric_limits<float>::infinity();
    bad.pressures[3] = -0.5f;
    bad.pressures[4] = 2.0f;
    bad.mask = 0xFFFF0010u;
    AddFile("bad.pbk", tools::WriteControllerPlayback({bad, bad}));
    PadInput::StartPlayback("bad.pbk");
    testing::internal::CaptureStderr();
    Poll();
    Poll();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("out of range"), std::string::npos) << err;
    EXPECT_EQ(err.find("out of range"), err.rfind("out of range")) << "reported once: " << err;
    PS2ControllerPlaybackStream* p = PadInput::GetPlayback();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetAxis(0), 0.0f);
    EXPECT_EQ(p->GetAxis(1), 1.0f);
    EXPECT_EQ(p->GetAxis(2), -1.0f);
    EXPECT_EQ(p->GetPressure(3), 0.0f);
    EXPECT_EQ(p->GetPressure(4), 1.0f);
    EXPECT_EQ(p->GetCurrent().mask, 0x10u);
    EXPECT_FALSE(p->IsButtonDown(16));
    Stop();
  });
}

}  // namespace
}  // namespace controllertest
