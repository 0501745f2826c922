// A core's sound-data input: PCM streamed from IOP memory by a block
// transfer, heard through the input volume and the mix routing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/spu2/Libsd.h"
#include "console/spu2/Spu2.h"

namespace console::spu2 {
namespace {

using namespace iop;

class DataInputTest : public testing::Test {
 protected:
  void SetUp() override {
    PowerOn();
    sceSdInit(0);
    for (uint16_t core = 0; core < 2; ++core) {
      sceSdSetParam(kSdMasterVolL | core, 0x3FFF);
      sceSdSetParam(kSdMasterVolR | core, 0x3FFF);
    }
    sceSdSetParam(kSdMixRouting, kMmixDataDryL | kMmixDataDryR);
    sceSdSetParam(kSdMixRouting | 1, kMmixInputDryL | kMmixInputDryR);
    sceSdSetParam(kSdInputVolL, 0x7FFF);
    sceSdSetParam(kSdInputVolR, 0x7FFF);
    // Two units: left sample i of a unit is 1000 * (unit + 1) + i, right its
    // negative.
    buffer.resize(2 * kSdBlockUnit);
    for (uint32_t unit = 0; unit < 2; ++unit)
      for (uint32_t i = 0; i < 256; ++i) {
        const int16_t l = static_cast<int16_t>(1000 * (unit + 1) + i);
        Put(unit * kSdBlockUnit + 2 * i, l);
        Put(unit * kSdBlockUnit + 512 + 2 * i, static_cast<int16_t>(-l));
      }
  }
  void TearDown() override { sceSdBlockTrans(0, kSdBlockStop, nullptr, 0); }
  void Put(uint32_t at, int16_t v) {
    buffer[at] = static_cast<uint8_t>(v);
    buffer[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
  }
  std::vector<int16_t> Mix(size_t frames) {
    std::vector<int16_t> out(2 * frames);
    Render(out.data(), frames);
    return out;
  }
  std::vector<uint8_t> buffer;
};

// The volumes scale each sample by just under one, three times over, each
// rounding down.
void ExpectNear(int16_t got, int expected) { EXPECT_NEAR(got, expected, 4); }

TEST_F(DataInputTest, ALoopingTransferPlaysItsUnitsInOrderAndAgain) {
  ASSERT_EQ(sceSdBlockTrans(0, kSdBlockWrite | kSdBlockLoop, buffer.data(), 2 * kSdBlockUnit), 0);
  const std::vector<int16_t> out = Mix(3 * 256);
  for (size_t f : {size_t{0}, size_t{5}, size_t{256 + 7}, size_t{512 + 3}}) {
    const int expected = 1000 * static_cast<int>(f / 256 % 2 + 1) + static_cast<int>(f % 256);
    ExpectNear(out[2 * f], expected);
    ExpectNear(out[2 * f + 1], -expected);
  }
  EXPECT_EQ(sceSdBlockTransStatus(0, 0), kSdBlockUnit);  // a third of the way: in unit 1
}

TEST_F(DataInputTest, AOneShotTransferFallsSilentAtItsEndAndStopSilencesAtOnce) {
  ASSERT_EQ(sceSdBlockTrans(0, kSdBlockWrite, buffer.data(), kSdBlockUnit), 0);
  std::vector<int16_t> out = Mix(300);
  ExpectNear(out[2 * 255], 1255);
  EXPECT_EQ(out[2 * 256], 0);
  EXPECT_EQ(sceSdBlockTransStatus(0, 0), 0u);

  ASSERT_EQ(sceSdBlockTrans(0, kSdBlockWrite | kSdBlockLoop, buffer.data(), kSdBlockUnit), 0);
  Mix(10);
  ASSERT_EQ(sceSdBlockTrans(0, kSdBlockStop, nullptr, 0), 0);
  out = Mix(10);
  EXPECT_EQ(out[0], 0);
}

TEST_F(DataInputTest, WithoutItsRoutingTheInputIsNotHeard) {
  sceSdSetParam(kSdMixRouting, 0);
  ASSERT_EQ(sceSdBlockTrans(0, kSdBlockWrite | kSdBlockLoop, buffer.data(), kSdBlockUnit), 0);
  EXPECT_EQ(Mix(10)[6], 0);
}

TEST_F(DataInputTest, TransfersThatCannotRunAreRefused) {
  testing::internal::CaptureStderr();
  EXPECT_LT(sceSdBlockTrans(2, kSdBlockWrite, buffer.data(), kSdBlockUnit), 0);
  EXPECT_LT(sceSdBlockTrans(0, kSdBlockWrite, buffer.data(), kSdBlockUnit + 1), 0);
  EXPECT_LT(sceSdBlockTrans(0, kSdBlockWrite, buffer.data(), 0), 0);
  EXPECT_LT(sceSdBlockTrans(0, kSdBlockWrite, nullptr, kSdBlockUnit), 0);
  EXPECT_LT(sceSdBlockTrans(0, 7, buffer.data(), kSdBlockUnit), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("sceSdBlockTrans"), std::string::npos);
  EXPECT_EQ(Mix(4)[0], 0);
}

}  // namespace
}  // namespace console::spu2
