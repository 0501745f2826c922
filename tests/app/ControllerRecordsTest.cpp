// The controllers' data as the sample disc is built from it: the
// "controller_configuration" layout record read back through its fix-ups,
// and the text form of playback files.
#include <cstring>

#include "ControllerTestRig.h"
#include "console/core/Address.h"
#include "tools/ControllerConfigurationWriter.h"
#include "tools/ControllerPlaybackWriter.h"

namespace controllertest {
namespace {

class ControllerRecordsTest : public ControllerRig {};

uint32_t Word(uint32_t address) {
  uint32_t w;
  std::memcpy(&w, console::FromAddr<uint8_t>(address), 4);
  return w;
}

TEST_F(ControllerRecordsTest, LayoutPointersLeadToTheirPairs) {
  tools::ControllerLayout foot;
  foot.buttons = {{0, 12}, {6, 5}, {17, -1}};
  foot.sticks = {{0, 1}, {1, 0}};
  foot.axisButtons = {{54, 55, 0}};
  tools::ControllerLayout car;
  car.buttons = {{120, 5}};
  RunOnEe([&] {
    StartInput();
    vrk::TuneData* r = LoadRecord("controller_configuration", tools::ControllerConfigurationRecord({foot, car}, {car}));
    ASSERT_NE(r, nullptr);
    const uint32_t base = r->GetDataAddress();
    auto inBlock = [&](uint32_t a) { return a >= base && a < base + r->GetSize(); };
    ASSERT_TRUE(inBlock(Word(base)));
    EXPECT_EQ(Word(base + 4), 2u);
    ASSERT_TRUE(inBlock(Word(base + 8)));
    EXPECT_EQ(Word(base + 12), 1u);

    const uint32_t first = Word(base);
    ASSERT_TRUE(inBlock(Word(first)));
    EXPECT_EQ(Word(first + 4), 3u);
    EXPECT_EQ(Word(Word(first)), 0u);
    EXPECT_EQ(Word(Word(first) + 4), 12u);
    EXPECT_EQ(Word(Word(first) + 20), 0xFFFFFFFFu) << "unassigned";
    EXPECT_EQ(Word(first + 12), 2u);
    EXPECT_EQ(Word(Word(first + 8) + 8), 1u);
    EXPECT_EQ(Word(first + 20), 1u);
    EXPECT_EQ(Word(Word(first + 16)), 54u);
    EXPECT_EQ(Word(Word(first + 16) + 4), 55u);
    EXPECT_EQ(Word(Word(first + 16) + 8), 0u);

    const uint32_t second = first + 24;
    EXPECT_EQ(Word(second + 4), 1u);
    EXPECT_EQ(Word(second + 8), 0u) << "an empty list has a null pointer";
    EXPECT_EQ(Word(second + 12), 0u);
    EXPECT_EQ(Word(Word(Word(base + 8)) + 4), 5u);
    StopInput();
  });
}

TEST(ControllerPlaybackTextTest, RunsOfFramesAndTheirErrors) {
  std::vector<tools::ControllerFrame> frames;
  std::string error;
  ASSERT_TRUE(tools::ParseControllerPlaybackText("# walk\n2 cross+l1 0 -1 0 0.5\n\n1 - 0 0 0 0\n", frames, &error))
      << error;
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].mask, (1u << 5) | (1u << 8));
  EXPECT_EQ(frames[1].pressures[5], 1.0f);
  EXPECT_EQ(frames[1].axes[1], -1.0f);
  EXPECT_EQ(frames[2].mask, 0u);
  EXPECT_EQ(tools::WriteControllerPlayback(frames).size(), 3 * tools::kControllerRecordSize);

  const std::pair<const char*, const char*> bad[] = {
      {"0 - 0 0 0 0\n", "line 1: COUNT is 1 ... 1000000"},
      {"1 jump 0 0 0 0\n", "line 1: unknown button \"jump\""},
      {"1 - 0 0 0\n", "line 1: a line is COUNT BUTTONS AXIS0 AXIS1 AXIS2 AXIS3"},
      {"1 - 0 0 0 0\n1 - 2 0 0 0\n", "line 2: axes are numbers -1 ... 1"},
  };
  for (const auto& [text, why] : bad) {
    std::vector<tools::ControllerFrame> none;
    EXPECT_FALSE(tools::ParseControllerPlaybackText(text, none, &error)) << text;
    EXPECT_EQ(error, why);
  }
}

}  // namespace
}  // namespace controllertest
