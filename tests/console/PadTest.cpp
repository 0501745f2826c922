// The controller-port and DualShock 2 pad libraries over a pad source: the
// libraries' start-up conditions, sockets and their DMA buffers, what a read,
// the state and the button profile give, and the actuator bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "console/core/Memory.h"
#include "console/pad/Pad2.h"
#include "console/pad/Pads.h"
#include "console/sif/Sif.h"
#include "support/EeRunner.h"
#include "support/FakePads.h"

namespace console::test {
namespace {

using namespace console::host;

void LoadModule(const char* file) {
  ASSERT_GT(sceSifLoadModule((std::string("cdrom0:\\MODULES\\") + file).c_str(), 0, nullptr), 0) << file;
}

class PadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pad::SetPadSource(&pads_);
    RunOnEe([this] { buffer_ = static_cast<uint8_t*>(EeArenaAlloc(kScePad2DmaBufferSize, 64)); });
  }
  void TearDown() override {
    pad::SetPadSource(nullptr);
    EeArenaFree(buffer_);
  }

  // The libraries started as a program starts them, and a socket on port 0.
  int StartAndOpen() {
    LoadModule("SIO2MAN.IRX");
    LoadModule("DBCMAN.IRX");
    LoadModule("DS2U_S1.IRX");
    EXPECT_EQ(sceDbcInit(), 1);
    EXPECT_EQ(scePad2Init(0), 1);
    const scePad2SocketParam param{2, 0, 0, 0, 0};
    return scePad2CreateSocket(&param, buffer_);
  }

  FakePads pads_;
  uint8_t* buffer_ = nullptr;
};

TEST_F(PadTest, TheLibrariesNeedTheirModulesAndEachOther) {
  RunOnEe([this] {
    const scePad2SocketParam param{2, 0, 0, 0, 0};
    EXPECT_EQ(sceDbcInit(), 0) << "no port manager yet";
    LoadModule("SIO2MAN.IRX");
    LoadModule("DBCMAN.IRX");
    EXPECT_EQ(scePad2Init(0), 0) << "controller-port library not started";
    EXPECT_EQ(sceDbcInit(), 1);
    EXPECT_EQ(scePad2Init(0), 0) << "no pad driver";
    EXPECT_EQ(scePad2CreateSocket(&param, buffer_), -1);
    LoadModule("DS2U_D.IRX");
    EXPECT_EQ(scePad2Init(1), 1);
    const int socket = scePad2CreateSocket(&param, buffer_);
    EXPECT_GE(socket, 0);
    // Ending the controller-port library ends the pad library and its sockets.
    EXPECT_EQ(sceDbcEnd(), 1);
    EXPECT_EQ(scePad2GetState(socket), -1);
    EXPECT_EQ(scePad2Init(0), 0);
  });
}

TEST_F(PadTest, SocketsCheckTheirParametersAndBuffer) {
  alignas(64) static uint8_t hostBuffer[kScePad2DmaBufferSize];  // outside EE memory
  RunOnEe([this] {
    const int first = StartAndOpen();
    ASSERT_GE(first, 0);
    struct Case {
      scePad2SocketParam param;
      void* buffer;
      const char* why;
    };
    uint8_t* other = static_cast<uint8_t*>(EeArenaAlloc(2 * kScePad2DmaBufferSize, 64));
    const Case cases[] = {
        {{2, 0, 0, 0, 0}, other, "port 0 already has a socket"},
        {{2, 2, 0, 0, 0}, other, "no port 2"},
        {{2, -1, 0, 0, 0}, other, "no port -1"},
        {{2, 1, 1, 0, 0}, other, "no multitap slot 1"},
        {{2, 1, 0, 0, 0}, nullptr, "no buffer"},
        {{2, 1, 0, 0, 0}, other + 16, "buffer not 64-byte aligned"},
        {{2, 1, 0, 0, 0}, hostBuffer, "buffer not in EE memory"},
    };
    for (const Case& c : cases) EXPECT_EQ(scePad2CreateSocket(&c.param, c.buffer), -1) << c.why;
    EXPECT_EQ(scePad2CreateSocket(nullptr, other), -1);
    const scePad2SocketParam port1{2, 1, 0, 0, 0};
    EXPECT_GE(scePad2CreateSocket(&port1, other), 0);
    // A deleted socket frees its port.
    EXPECT_EQ(scePad2DeleteSocket(first), 1);
    EXPECT_EQ(scePad2DeleteSocket(first), 0);
    const scePad2SocketParam port0{2, 0, 0, 0, 0};
    EXPECT_GE(scePad2CreateSocket(&port0, buffer_), 0);
    EeArenaFree(other);
  });
}

TEST_F(PadTest, ReadsGiveTheChannelsThroughTheDmaBuffer) {
  RunOnEe([this] {
    const int socket = StartAndOpen();
    ASSERT_GE(socket, 0);
    unsigned char data[kScePad2DataSize];
    unsigned char profile[kScePad2ProfileSize];

    // Empty port: no link, nothing to read.
    EXPECT_EQ(scePad2GetState(socket), scePad2StateNoLink);
    EXPECT_EQ(scePad2Read(socket, data), 0);
    EXPECT_EQ(scePad2GetButtonProfile(socket, profile), 0);

    pads_.Plug();
    pads_.Press(kPadCross, true);
    pads_.Stick(kPadLeftX, 255, 3);
    EXPECT_EQ(scePad2GetState(socket), scePad2StateBusy) << "a pad just plugged in is set up first";
    EXPECT_EQ(scePad2Read(socket, data), 0);
    EXPECT_EQ(scePad2GetState(socket), scePad2StateStable);
    ASSERT_EQ(scePad2GetButtonProfile(socket, profile), 4);
    EXPECT_EQ(std::memcmp(profile, "\xFF\xFF\xFF\xFF", 4), 0);
    ASSERT_EQ(scePad2Read(socket, data), kScePad2DataSize);
    EXPECT_EQ(data[kPadCross], 0xFF);
    EXPECT_EQ(data[kPadPressCross], 0xFF);
    EXPECT_EQ(data[kPadLeftX], 255);
    EXPECT_EQ(data[kPadLeftY], 3);
    EXPECT_EQ(data[kPadRightX], 128);
    EXPECT_EQ(std::memcmp(buffer_, data, kScePad2DataSize), 0) << "the data passes through the DMA buffer";

    // A digital pad reports its buttons only; changing mode sets it up anew.
    pads_.ports[0].analog = false;
    EXPECT_EQ(scePad2Read(socket, data), 0);
    EXPECT_EQ(scePad2GetState(socket), scePad2StateBusy);
    EXPECT_EQ(scePad2GetState(socket), scePad2StateStable);
    ASSERT_EQ(scePad2GetButtonProfile(socket, profile), 4);
    EXPECT_EQ(std::memcmp(profile, "\xFF\xFF\x00\x00", 4), 0);
    ASSERT_EQ(scePad2Read(socket, data), kScePad2DataSize);
    EXPECT_EQ(data[kPadCross], 0xFF);
    EXPECT_EQ(data[kPadLeftX], 0);
    EXPECT_EQ(data[kPadPressCross], 0);
  });
}

TEST_F(PadTest, ActuatorBytesReachTheSourceOfAStablePad) {
  RunOnEe([this] {
    const int socket = StartAndOpen();
    ASSERT_GE(socket, 0);
    const unsigned char act[2] = {0x03, 200};  // only bit 0 counts for the small motor
    EXPECT_EQ(scePad2SetActDirect(socket, act), 0) << "no pad to drive";
    EXPECT_TRUE(pads_.motors.empty());
    pads_.Plug();
    EXPECT_EQ(scePad2GetState(socket), scePad2StateBusy);
    EXPECT_EQ(scePad2SetActDirect(socket, act), 0) << "not set up yet";
    EXPECT_EQ(scePad2GetState(socket), scePad2StateStable);
    EXPECT_EQ(scePad2SetActDirect(socket, act), 1);
    ASSERT_EQ(pads_.motors.size(), 1u);
    EXPECT_EQ(pads_.motors[0].port, 0);
    EXPECT_TRUE(pads_.motors[0].small);
    EXPECT_EQ(pads_.motors[0].big, 200);
    EXPECT_TRUE(pad::LastMotors(0).small);
    EXPECT_EQ(pad::LastMotors(0).big, 200);
  });
}

}  // namespace
}  // namespace console::test
