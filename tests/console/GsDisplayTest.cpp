// The display read-out: what the CRT shows, the screenshots VBlank takes of
// it, and the console flags that ask for them.
#include <algorithm>
#include <string>
#include <vector>

#include "GsTestUtil.h"
#include "console/core/Clock.h"
#include "console/core/internal/Interrupts.h"
#include "console/core/Settings.h"
#include "support/EeRunner.h"

namespace console::gs::test {
namespace {

uint64_t DispFb(uint32_t fbp, uint32_t fbw, uint32_t psm, uint32_t dbx = 0, uint32_t dby = 0) {
  return fbp | (uint64_t(fbw) << 9) | (uint64_t(psm) << 15) | (uint64_t(dbx) << 32) | (uint64_t(dby) << 43);
}
uint64_t Display(int dx, int dy, int magh, int dw, int dh) {
  return uint64_t(dx) | (uint64_t(dy) << 12) | (uint64_t(magh) << 23) | (uint64_t(dw) << 32) | (uint64_t(dh) << 44);
}

class GsDisplayTest : public GsTest {
 protected:
  void SetUp() override {
    GsTest::SetUp();
    // A 64 x 8 picture: rows of colour y * 16, in a 32-bit buffer at page 4.
    std::vector<uint32_t> px(64 * 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 64; ++x) px[y * 64 + x] = 0x80000000u | static_cast<uint32_t>(y * 16) | (static_cast<uint32_t>(x) << 8);
    Upload(4 * 32, 1, PSMCT32, 0, 0, 64, 8, px);
    WritePriv(Priv::DISPFB1, DispFb(4, 1, PSMCT32));
    WritePriv(Priv::DISPLAY1, Display(636, 50, 3, 64 * 4 - 1, 7));  // MAGH 4: 64 pixels wide
    WritePriv(Priv::BGCOLOR, 0x0000FF);
  }
};

TEST_F(GsDisplayTest, CircuitOneOverBackgroundAtFixedAlpha) {
  WritePriv(Priv::PMODE, 0xFFA1);  // circuit 1, fixed alpha 255, background colour under it
  WritePriv(Priv::SMODE2, 1);      // interlaced FIELD mode: every buffer row in turn
  Image img = CaptureDisplay();
  ASSERT_EQ(img.width, 64);
  ASSERT_EQ(img.height, 8);
  EXPECT_EQ(img.pixels[3 * 64 + 5], 0xFF000000u | (3 * 16) | (5 << 8));
  // Half the fixed alpha: halfway to the background's red.
  WritePriv(Priv::PMODE, 0x80A1);
  img = CaptureDisplay();
  uint32_t p = img.pixels[0];
  EXPECT_NEAR(static_cast<int>(p & 0xFF), 127, 1);
}

TEST_F(GsDisplayTest, FrameModeShowsEachRowOnTwoLinesAndBlankShowsBackground) {
  WritePriv(Priv::PMODE, 0xFFA1);
  WritePriv(Priv::SMODE2, 3);  // FRAME mode: every line for each field
  Image img = CaptureDisplay();
  EXPECT_EQ(img.pixels[2 * 64] & 0xFF, 16u);
  EXPECT_EQ(img.pixels[3 * 64] & 0xFF, 16u);
  WritePriv(Priv::PMODE, 0);
  img = CaptureDisplay();
  EXPECT_EQ(img.pixels[10], 0xFF0000FFu);
}

// SMODE2: INT (bit 0) interlaces; FFMD (bit 1) set is FRAME mode, where each
// field reads every buffer line (each row shows on two picture lines); clear
// is FIELD mode, where the fields take the rows in turn. Without INT, FFMD
// changes nothing.
TEST_F(GsDisplayTest, Smode2FieldAndFrameModeRows) {
  WritePriv(Priv::PMODE, 0xFFA1);
  struct Case {
    uint64_t smode2;
    int rowOfLine5;
  } cases[] = {{0, 5}, {1, 5}, {2, 5}, {3, 2}};
  for (const Case& c : cases) {
    WritePriv(Priv::SMODE2, c.smode2);
    Image img = CaptureDisplay();
    ASSERT_EQ(img.height, 8);
    EXPECT_EQ(img.pixels[5 * 64 + 1] & 0xFF, static_cast<uint32_t>(c.rowOfLine5 * 16)) << "SMODE2 " << c.smode2;
  }
}

// Records what the display asks its screenshot back end to write.
struct RecordingWriter final : host::ScreenshotWriter {
  std::vector<std::string> paths;
  std::vector<Image> images;
  bool Write(const Image& image, const char* path, HostString*) override {
    paths.push_back(path);
    images.push_back(image);
    return true;
  }
};

// With --screenshot and --screenshot-every set, the picture of those VBlanks
// goes to the screenshot back end under the files' names.
TEST_F(GsDisplayTest, ScreenshotsFollowVBlank) {
  WritePriv(Priv::PMODE, 0xFFA1);
  WritePriv(Priv::SMODE2, 1);
  RecordingWriter writer;
  SetDisplayBackends(nullptr, &writer);
  Settings saved = GetSettings();
  uint64_t target = 0;
  console::test::RunOnEe([&] {
    Settings s = saved;
    target = VBlankCount() + 3;
    s.screenshots.push_back({target, "shots/one.png"});
    s.screenshotEvery = 2;
    s.screenshotDir = "shots";
    SetSettings(s);
    WritePriv(Priv::BGCOLOR, 0);  // a register write starts following VBlank
    while (VBlankCount() < target + 1) SpinHook();
  });
  SetSettings(saved);
  SetDisplayBackends(nullptr, nullptr);
  char name[40];
  uint64_t even = target % 2 == 0 ? target : target + 1;
  std::snprintf(name, sizeof name, "shots/frame-%06llu.png", static_cast<unsigned long long>(even));
  EXPECT_NE(std::find(writer.paths.begin(), writer.paths.end(), "shots/one.png"), writer.paths.end());
  EXPECT_NE(std::find(writer.paths.begin(), writer.paths.end(), name), writer.paths.end()) << name;
  for (const std::string& p : writer.paths) {
    if (p != "shots/one.png") {
      EXPECT_EQ(p.substr(0, 12), "shots/frame-") << p;
    }
  }
  ASSERT_FALSE(writer.images.empty());
  EXPECT_EQ(writer.images.back().pixels, CaptureDisplay().pixels);
}

// Every VBlank sets CSR's VSINT, whether or not a picture is wanted.
TEST_F(GsDisplayTest, VBlankSetsVsintWithNoOutputAsked) {
  Settings saved = GetSettings();
  Settings s = saved;
  s.screenshots.clear();
  s.screenshotEvery = 0;
  s.window = false;
  SetSettings(s);
  uint64_t csr = 0;
  console::test::RunOnEe([&] {
    WritePriv(Priv::CSR, kCsrVsint);  // acknowledge: clears the bit
    uint64_t cleared = ReadPriv(Priv::CSR) & kCsrVsint;
    EXPECT_EQ(cleared, 0u);
    uint64_t next = VBlankCount() + 2;
    while (VBlankCount() < next) SpinHook();
    csr = ReadPriv(Priv::CSR);
  });
  SetSettings(saved);
  EXPECT_NE(csr & kCsrVsint, 0u);
}

TEST(GsFlags, ScreenshotAndWindowFlags) {
  const char* argv[] = {"skirmish", "--screenshot", "30:a.png", "--screenshot=60:b.png", "--screenshot-every", "10:shots",
                        "--window", "prog-arg"};
  CommandLine cl = ParseCommandLine(8, argv);
  ASSERT_EQ(cl.outcome, CommandLine::Outcome::Run) << cl.error;
  ASSERT_EQ(cl.settings.screenshots.size(), 2u);
  EXPECT_EQ(cl.settings.screenshots[1].frame, 60u);
  EXPECT_EQ(cl.settings.screenshots[1].file, "b.png");
  EXPECT_EQ(cl.settings.screenshotEvery, 10u);
  EXPECT_EQ(cl.settings.screenshotDir, "shots");
  EXPECT_TRUE(cl.settings.window);
  EXPECT_TRUE(cl.settings.realtime);
  EXPECT_EQ(cl.programArgs.size(), 1u);
  for (const char* bad : {"x.png", "0:x.png", "5:", "a:b"}) {
    const char* argv2[] = {"skirmish", "--screenshot", bad};
    EXPECT_EQ(ParseCommandLine(3, argv2).outcome, CommandLine::Outcome::Error) << bad;
  }
  const char* crc[] = {"skirmish", "--frame-crc", "crc.txt"};
  EXPECT_EQ(ParseCommandLine(3, crc).settings.frameCrcFile, "crc.txt");
  const char* noFile[] = {"skirmish", "--frame-crc="};
  EXPECT_EQ(ParseCommandLine(2, noFile).outcome, CommandLine::Outcome::Error);
  // The window's checks come with a window of their own.
  const char* checks[] = {"skirmish", "--window-checks", "held"};
  const CommandLine checked = ParseCommandLine(3, checks);
  EXPECT_EQ(checked.settings.windowChecksDir, "held");
  EXPECT_TRUE(checked.settings.window);
  EXPECT_TRUE(checked.settings.realtime);
  const char* noFolder[] = {"skirmish", "--window-checks="};
  EXPECT_EQ(ParseCommandLine(2, noFolder).outcome, CommandLine::Outcome::Error);
}

}  // namespace
}  // namespace console::gs::test
