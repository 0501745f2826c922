// The sample level end to end: skirmish runs headless on the sample disc
// straight into the level, logs a CRC-32 of every VBlank's picture and
// writes the pictures as PNG files. The level loads behind the HUD's
// loading screen (its dark blue shows first, and the log tells that it was
// shown, closed and followed by the fade-in), then comes in by a 1-second fade
// from black, darkest at its first picture and brighter by the end; the
// first picture after the fade shows what the player sees, standing where
// it fell into the yard and looking north: the yard's grey north wall at
// the centre, the green floor below it, the yard ladder's board left of the
// wall, and no magenta (the portal-less vault and the default texture)
// anywhere; once the fog has settled, the frame is cleared with the yard's
// fog. Two runs
// log the same CRCs, and the pictures match the golden ones kept beside this
// test (tests/e2e/golden) in every object's box on screen, so that a small
// object that changes colour or is gone fails. VX_UPDATE_GOLDENS=1 (make
// goldens) writes the goldens anew from the run instead of comparing.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/host/Crc32.h"
#include "support/ProgramFiles.h"

namespace {

namespace fs = std::filesystem;

// VBlanks the run lasts; the level is up behind the loading screen about
// half a second after boot and fades in from black over the second after.
constexpr int kVBlanks = 110;
// The fade-in's length in VBlanks (one second).
constexpr int kFadeVBlanks = 60;
// The picture the goldens keep besides the first one of the level.
constexpr int kLastVBlank = kVBlanks;

using support::BinDir;

// The tests run in the source root (see tests/CMakeLists.txt).
const fs::path kGoldenDir = "tests/e2e/golden";

using support::Picture;
using support::ReadPicture;

// One headless run: its exit status and output, the CRC of every VBlank
// from the log, and the folder holding the picture of every VBlank.
struct ProgramRun : support::CommandRun {
  std::map<int, uint32_t> crcs;  // VBlank -> CRC-32
  fs::path pictures;
  fs::path Picture(int vblank) const {
    char name[40];
    std::snprintf(name, sizeof name, "frame-%06d.png", vblank);
    return pictures / name;
  }
};

// Parses "VBLANK CRC" lines; false at the first line that is not one.
bool ParseCrcLog(const fs::path& path, std::map<int, uint32_t>& out) { return support::ReadCrcLog(path, out); }

ProgramRun RunSampleLevel(const fs::path& scratch) {
  fs::remove_all(scratch);
  const fs::path host = scratch / "host";
  fs::create_directories(host / "proj" / "vx2");
  ProgramRun run;
  run.pictures = scratch / "pictures";
  const fs::path crcLog = scratch / "crc.txt";
  // A pad in port 0, idle: without one the game asks for the controller.
  const fs::path pads = scratch / "pad.txt";
  std::ofstream(pads) << "0 0 plug\n";
  // Straight into the level, without the start screen.
  const std::string command = "timeout 120 '" + (BinDir() / "skirmish").string() + "' --disc '" +
                              (BinDir().parent_path() / "disc").string() + "' --host '" + host.string() +
                              "' --pad-script '" + pads.string() +
                              "' --vblanks " + std::to_string(kVBlanks) + " --frame-crc '" + crcLog.string() +
                              "' --screenshot-every '1:" + run.pictures.string() + "' startscreennum=0 level=sample 2>&1";
  support::RunCommand(command, run);
  if (!ParseCrcLog(crcLog, run.crcs)) run.crcs.clear();
  return run;
}

// Whether the picture is the sample loading screen: its corner shows the
// screen's dark blue background (0.02, 0.03, 0.12 of full).
bool IsLoadingScreen(const Picture& p) {
  if (p.width == 0) return false;
  const uint8_t* corner = p.At(4, 4);
  return corner[0] < 12 && corner[1] < 12 && corner[2] >= 20 && corner[2] <= 40;
}

// The last VBlank that shows the loading screen; 0 when none does.
int LastLoadingVBlank(const ProgramRun& run) {
  int last = 0;
  for (int v = 1; v <= kVBlanks; ++v)
    if (IsLoadingScreen(ReadPicture(run.Picture(v)))) last = v;
  return last;
}

// The first VBlank after the loading screen whose picture is not one plain
// colour (the level's first frame: boot shows only cleared pictures, and
// the fade-in starts from opaque black); 0 when there is none.
int FirstLevelVBlank(const ProgramRun& run) {
  for (int v = LastLoadingVBlank(run) + 1; v <= kVBlanks; ++v) {
    const Picture p = ReadPicture(run.Picture(v));
    if (p.width == 0) continue;
    for (size_t i = 4; i < p.rgba.size(); i += 4)
      if (p.rgba[i] != p.rgba[0] || p.rgba[i + 1] != p.rgba[1] || p.rgba[i + 2] != p.rgba[2]) return v;
  }
  return 0;
}

// Colour classes of the scene, loose enough for the fog's tint.
bool IsGreen(const uint8_t* p) { return p[1] >= 120 && p[0] < 90 && p[2] < 90; }
bool IsMagenta(const uint8_t* p) { return p[0] >= 160 && p[2] >= 160 && p[1] < 100; }
// The north wall's checker: (150, 150, 150) and (90, 90, 90).
bool IsLightGrey(const uint8_t* p) { return p[0] >= 130 && p[0] <= 170 && p[1] >= 130 && p[1] <= 170 && p[2] >= 130 && p[2] <= 170; }
bool IsDarkGrey(const uint8_t* p) { return p[0] >= 70 && p[0] <= 110 && p[1] >= 70 && p[1] <= 110 && p[2] >= 70 && p[2] <= 110; }
// The ladder's board (200, 160, 60).
bool IsTan(const uint8_t* p) { return p[0] >= 170 && p[1] >= 130 && p[1] <= 190 && p[2] < 100; }

struct Box {
  int x0, y0, x1, y1;  // pixels, half-open
};

// The share of the box's pixels that the colour class takes.
template <class Is>
double Share(const Picture& p, const Box& b, Is is) {
  int hits = 0, all = 0;
  for (int y = std::max(b.y0, 0); y < std::min(b.y1, static_cast<int>(p.height)); ++y)
    for (int x = std::max(b.x0, 0); x < std::min(b.x1, static_cast<int>(p.width)); ++x, ++all)
      hits += is(p.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) ? 1 : 0;
  return all == 0 ? 0.0 : static_cast<double>(hits) / all;
}

// Pixels of the box where a channel of the two pictures differs by more
// than 3 levels, and all the box's pixels.
struct Difference {
  int differing = 0, all = 0;
};
Difference Compare(const Picture& a, const Picture& b, const Box& box) {
  Difference d;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x, ++d.all) {
      const uint8_t* p = a.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      const uint8_t* q = b.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      bool near = true;
      for (int c = 0; c < 3; ++c) near = near && std::abs(p[c] - q[c]) <= 3;
      d.differing += near ? 0 : 1;
    }
  return d;
}

// The picture matches the golden in every 32 x 32 tile, with at most 8 of a
// tile's pixels differing, so that neither a small object's colour nor its
// presence can change unnoticed; and in the whole frame at most 0.1% of the
// pixels differ.
void ExpectMatchesGolden(const Picture& picture, const Picture& golden, const std::string& what) {
  ASSERT_EQ(picture.width, golden.width) << what;
  ASSERT_EQ(picture.height, golden.height) << what;
  constexpr int kTile = 32;
  for (int y = 0; y < static_cast<int>(golden.height); y += kTile)
    for (int x = 0; x < static_cast<int>(golden.width); x += kTile) {
      const Box box{x, y, std::min(x + kTile, static_cast<int>(golden.width)),
                    std::min(y + kTile, static_cast<int>(golden.height))};
      const Difference d = Compare(picture, golden, box);
      EXPECT_LE(d.differing, std::min(8, d.all / 100))
          << what << ": the tile at " << x << "," << y << " differs in " << d.differing << " of " << d.all << " pixels";
    }
  const Difference whole =
      Compare(picture, golden, Box{0, 0, static_cast<int>(golden.width), static_cast<int>(golden.height)});
  EXPECT_LE(whole.differing, whole.all / 1000) << what << ": the frame differs in " << whole.differing << " pixels";
}

// The mean of the red, green and blue levels in the box.
double Brightness(const Picture& p, const Box& b) {
  double sum = 0.0;
  int all = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x, ++all) {
      const uint8_t* q = p.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      sum += (q[0] + q[1] + q[2]) / 3.0;
    }
  return all == 0 ? 0.0 : sum / all;
}

fs::path Scratch(const std::string& name) {
  return fs::temp_directory_path() / ("vx_e2e_" + name + "_" + std::to_string(getpid()));
}

TEST(SampleLevelPictures, TheFirstFrameShowsTheSceneTheRunsAgreeAndThePicturesMatchTheGoldens) {
  const ProgramRun first = RunSampleLevel(Scratch("a"));
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_EQ(first.crcs.size(), static_cast<size_t>(kVBlanks)) << "one CRC for every VBlank";

  // The log: the loading screen shown, closed, then the fade-in.
  size_t at = 0;
  for (const char* line : {"HUD: loading screen shown", "HUD: loading screen closing", "HUD: loading screen closed after",
                           "fades in from black over 1 s"}) {
    const size_t found = first.output.find(line, at);
    EXPECT_NE(found, std::string::npos) << "\"" << line << "\" in order in " << first.output;
    if (found != std::string::npos) at = found;
  }
  const int loading = LastLoadingVBlank(first);
  EXPECT_GT(loading, 0) << "no picture of the loading screen";
  const int start = FirstLevelVBlank(first);
  ASSERT_GT(start, 0) << "no picture of the level";
  // The first picture after the fade-in.
  const int level = start + kFadeVBlanks;
  ASSERT_LE(level, kVBlanks);
  const Picture frame = ReadPicture(first.Picture(level));
  ASSERT_EQ(frame.width, 512u);
  ASSERT_EQ(frame.height, 447u);  // the NTSC display area: DH 446

  // The log's CRC is that of the picture (its RGBA bytes, as the PNG holds
  // them).
  for (const int v : {level, kLastVBlank}) {
    const Picture p = ReadPicture(first.Picture(v));
    EXPECT_EQ(console::host::Crc32(p.rgba.data(), p.rgba.size()), first.crcs.at(v)) << "VBlank " << v;
  }

  // The fade-in over the whole picture: nearly black at its start, brighter
  // half way and brighter still at its end (the player falls into the yard
  // meanwhile, so the scene itself changes too).
  const Box whole{0, 0, static_cast<int>(frame.width), static_cast<int>(frame.height)};
  const double full = Brightness(frame, whole);
  ASSERT_GT(full, 40.0);
  const double dark = Brightness(ReadPicture(first.Picture(start)), whole);
  EXPECT_LT(dark, 0.2 * full) << "VBlank " << start;
  const double half = Brightness(ReadPicture(first.Picture(start + kFadeVBlanks / 2)), whole);
  EXPECT_GT(half, dark);
  EXPECT_LT(half, full);
  // The centre: the north wall's checker, light and dark grey about half
  // each.
  const Box centre{static_cast<int>(frame.width * 2 / 5), static_cast<int>(frame.height * 30 / 100),
                   static_cast<int>(frame.width * 3 / 5), static_cast<int>(frame.height * 46 / 100)};
  const double light = Share(frame, centre, IsLightGrey), shade = Share(frame, centre, IsDarkGrey);
  EXPECT_GE(light, 0.35);
  EXPECT_LE(light, 0.65);
  EXPECT_GE(shade, 0.35);
  EXPECT_LE(shade, 0.65);
  // The yard's floor below the wall and the ladder's board left of it.
  EXPECT_GT(Share(frame, Box{150, 330, 300, 390}, IsGreen), 0.75) << "the yard's floor";
  EXPECT_GT(Share(frame, Box{181, 40, 193, 240}, IsTan), 0.75) << "the yard ladder's board";
  // No magenta anywhere: the vault is never drawn, the default texture
  // never used.
  for (int v = start; v <= kVBlanks; ++v) {
    const Picture p = ReadPicture(first.Picture(v));
    EXPECT_EQ(Share(p, Box{0, 0, static_cast<int>(p.width), static_cast<int>(p.height)}, IsMagenta), 0.0)
        << "VBlank " << v;
  }

  // Once the environment has reached its target, the frame is cleared with
  // the fog of the camera's cell, the yard's (90, 110, 140): it shows above
  // the wall.
  const Picture last = ReadPicture(first.Picture(kLastVBlank));
  ASSERT_EQ(last.width, frame.width);
  const uint8_t kYardFog[3] = {90, 110, 140};
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(last.At(4, 4)[c], kYardFog[c], 3) << "channel " << c;

  // A second run logs the same pictures, the loading screen's and the
  // fade's among them (at 0, 0.5 and 1 s into it).
  const ProgramRun second = RunSampleLevel(Scratch("b"));
  ASSERT_EQ(second.status, 0) << second.output;
  for (const int v : {loading, start, start + kFadeVBlanks / 2, level}) {
    ASSERT_EQ(second.crcs.count(v), 1u) << "VBlank " << v;
    EXPECT_EQ(second.crcs.at(v), first.crcs.at(v)) << "VBlank " << v;
  }
  EXPECT_EQ(second.crcs, first.crcs);

  // The goldens: the first picture of the level and the last of the run.
  const std::pair<const char*, int> kGoldens[] = {{"first.png", level}, {"last.png", kLastVBlank}};
  const char* update = std::getenv("VX_UPDATE_GOLDENS");
  if (update != nullptr && std::string(update) == "1") {
    fs::create_directories(kGoldenDir);
    for (const auto& [name, v] : kGoldens) fs::copy_file(first.Picture(v), kGoldenDir / name, fs::copy_options::overwrite_existing);
  } else {
    for (const auto& [name, v] : kGoldens) {
      const Picture golden = ReadPicture(kGoldenDir / name);
      ASSERT_GT(golden.width, 0u) << (kGoldenDir / name) << " is missing: make goldens writes it";
      ExpectMatchesGolden(ReadPicture(first.Picture(v)), golden, std::string(name) + " (VBlank " + std::to_string(v) + ")");
    }
  }
  fs::remove_all(Scratch("a"));
  fs::remove_all(Scratch("b"));
}

}  // namespace
