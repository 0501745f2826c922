// The display read-out: what the CRT shows, the screenshots VBlank takes of
// it, and the console flags that ask for them.
#include <algorithm>
#include <climits>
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

// What the CRT shows, pixel by pixel straight from the registers' rules:
// the picture spans the enabled circuits; circuit 2 (or the background
// colour, with SLBG) lies under circuit 1, which is blended over it by
// ALP (MMOD) or by its own alpha (0x80 is 1.0).
struct Circuit {
  bool on;
  uint32_t fbp, fbw, psm, dbx, dby;
  int dx, dy, magh, magv, w, h;
};
Circuit ReadCircuit(uint64_t pmode, uint64_t dispfb, uint64_t display, int i) {
  Circuit c;
  c.on = (pmode >> i) & 1;
  c.fbp = static_cast<uint32_t>(dispfb & 511) * 32;
  c.fbw = static_cast<uint32_t>((dispfb >> 9) & 63);
  c.psm = static_cast<uint32_t>((dispfb >> 15) & 31);
  c.dbx = static_cast<uint32_t>((dispfb >> 32) & 2047);
  c.dby = static_cast<uint32_t>((dispfb >> 43) & 2047);
  c.magh = static_cast<int>((display >> 23) & 15) + 1;
  c.magv = static_cast<int>((display >> 27) & 3) + 1;
  c.dx = static_cast<int>(display & 4095) / c.magh;
  c.dy = static_cast<int>((display >> 12) & 2047);
  c.w = (static_cast<int>((display >> 32) & 4095) + 1) / c.magh;
  c.h = static_cast<int>((display >> 44) & 2047) + 1;
  return c;
}
uint32_t StoredRgb(const Circuit& c, int x, int y) {
  uint32_t v = ReadPixel(c.fbp, c.fbw, c.psm, x & 2047, y & 2047);
  if (c.psm == PSMCT16 || c.psm == PSMCT16S)
    return ((v & 31) << 3) | (((v >> 5) & 31) << 11) | (((v >> 10) & 31) << 19) | ((v & 0x8000) ? 0x80000000u : 0);
  return c.psm == PSMCT24 ? v | 0x80000000u : v;
}
Image ReferencePicture(uint64_t pmode, uint64_t smode2, uint64_t bgcolor, const uint64_t dispfb[2],
                       const uint64_t display[2]) {
  Circuit c[2] = {ReadCircuit(pmode, dispfb[0], display[0], 0), ReadCircuit(pmode, dispfb[1], display[1], 1)};
  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (const Circuit& k : c)
    if (k.on) {
      x0 = std::min(x0, k.dx), y0 = std::min(y0, k.dy);
      x1 = std::max(x1, k.dx + k.w), y1 = std::max(y1, k.dy + k.h);
    }
  Image img;
  img.width = std::min(x1 - x0, 2048);
  img.height = std::min(y1 - y0, 2048);
  const bool frameRows = (smode2 & 3) == 3, mmod = (pmode >> 5) & 1, slbg = (pmode >> 7) & 1;
  const int alp = static_cast<int>((pmode >> 8) & 255);
  const uint32_t bg = static_cast<uint32_t>(bgcolor & 0xFFFFFF);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      auto inside = [&](const Circuit& k) {
        return k.on && x + x0 >= k.dx && x + x0 < k.dx + k.w && y + y0 >= k.dy && y + y0 < k.dy + k.h;
      };
      auto pixel = [&](const Circuit& k) {
        const int line = y + y0 - k.dy;
        return StoredRgb(k, static_cast<int>(k.dbx) + x + x0 - k.dx,
                         static_cast<int>(k.dby) + (frameRows ? line / 2 : line) / k.magv);
      };
      uint32_t out = !slbg && inside(c[1]) ? pixel(c[1]) : bg;
      if (inside(c[0])) {
        const uint32_t top = pixel(c[0]), under = out;
        const int a = mmod ? alp : std::min(static_cast<int>(top >> 24) * 2, 255);
        out = 0;
        for (int sh = 0; sh < 24; sh += 8) {
          const int t = (top >> sh) & 255, u = (under >> sh) & 255;
          out |= static_cast<uint32_t>((t * a + u * (255 - a) + 127) / 255) << sh;
        }
      }
      img.pixels.push_back((out & 0xFFFFFF) | 0xFF000000u);
    }
  return img;
}

// The display read-out against that reference over local memory full of
// noise: each circuit alone, both overlapping or apart, blended by ALP or by
// pixel alpha, circuit 2 kept out by SLBG, every colour format the programs
// show and one they seldom do, magnified, interlaced, and buffers whose
// offsets wrap past the 2048 x 2048 address space. The table's first row is
// what the programs set.
TEST_F(GsDisplayTest, ThePictureIsTheCircuitsMergedAsTheRegistersSay) {
  ResetGs(Noise(7));
  struct Case {
    const char* what;
    uint64_t pmode, smode2;
    uint64_t dispfb[2];
    uint64_t display[2];
  } cases[] = {
      {"circuit 1 at fixed alpha 255 over the background", 0xFFA1, 3,
       {DispFb(0, 10, PSMCT32), DispFb(0, 10, PSMCT32)},
       {Display(636, 50, 3, 2559, 223), Display(636, 50, 3, 2559, 223)}},
      {"FIELD mode, 24-bit", 0xFFA1, 1, {DispFb(40, 10, PSMCT24), 0}, {Display(0, 0, 3, 2559, 99), 0}},
      {"16-bit at half alpha", 0x80A1, 0, {DispFb(80, 4, PSMCT16), 0}, {Display(0, 0, 3, 1023, 63), 0}},
      {"16S by pixel alpha", 0x0081, 0, {DispFb(80, 4, PSMCT16S), 0}, {Display(0, 0, 1, 511, 63), 0}},
      {"both, circuit 1 over circuit 2 by pixel alpha", 0x0003, 3,
       {DispFb(0, 10, PSMCT32), DispFb(200, 5, PSMCT16, 7, 3)},
       {Display(40, 10, 3, 1279, 70), Display(400, 30, 1, 639, 90)}},
      {"both at fixed alpha 90, apart", 0x5A23, 1,
       {DispFb(0, 4, PSMCT32, 3, 1), DispFb(100, 4, PSMCT24)},
       {Display(0, 0, 3, 511, 30), Display(1200, 50, 3, 511, 30)}},
      {"SLBG keeps circuit 2 out", 0xC0A3, 0,
       {DispFb(0, 4, PSMCT32), DispFb(100, 4, PSMCT32)},
       {Display(100, 0, 3, 511, 40), Display(0, 20, 3, 1023, 40)}},
      {"circuit 2 alone, fixed alpha 0", 0x0022, 0, {0, DispFb(20, 3, PSMCT32, 9, 2)}, {0, Display(8, 4, 1, 191, 47)}},
      {"offsets that wrap the address space", 0xFFA1, 0,
       {DispFb(0, 32, PSMCT32, 2000, 2030), 0}, {Display(0, 0, 3, 511, 39), 0}},
      {"a format seldom shown (8-bit high bits)", 0xFFA1, 0, {DispFb(0, 4, PSMT8H), 0}, {Display(0, 0, 3, 511, 15), 0}},
      {"a depth buffer shown", 0x40A1, 0, {DispFb(0, 4, PSMZ24), 0}, {Display(0, 0, 3, 511, 15), 0}},
      {"vertical magnification", 0xFFA1, 3, {DispFb(0, 4, PSMCT32), 0}, {Display(0, 0, 3, 511, 47) | (2ull << 27), 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WritePriv(Priv::PMODE, c.pmode);
    WritePriv(Priv::SMODE2, c.smode2);
    WritePriv(Priv::BGCOLOR, 0x3377CC);
    WritePriv(Priv::DISPFB1, c.dispfb[0]);
    WritePriv(Priv::DISPFB2, c.dispfb[1]);
    WritePriv(Priv::DISPLAY1, c.display[0]);
    WritePriv(Priv::DISPLAY2, c.display[1]);
    const Image want = ReferencePicture(c.pmode, c.smode2, 0x3377CC, c.dispfb, c.display);
    const Image got = CaptureDisplay();
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    ASSERT_GT(got.pixels.size(), 0u);
    size_t off = 0;
    while (off < got.pixels.size() && got.pixels[off] == want.pixels[off]) ++off;
    EXPECT_EQ(off, got.pixels.size()) << "first difference at " << off % got.width << ", " << off / got.width;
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
