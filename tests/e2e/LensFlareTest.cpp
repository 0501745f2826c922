// The sample level's lens flare, end to end: skirmish plays the sample
// level in this process, seen from the level's gate camera, and in its
// picture the flare, once faded in, lights the
// pixels where its quad lands (projected through the gate camera from the
// level's own numbers) to near white over the wall and the doorway, while
// the pixels just beside it keep the scene's colours.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/Matrix.h"
#include "render/device/CameraView.h"
#include "render/device/View.h"
#include "support/EeRunner.h"
#include "support/ProgramFiles.h"
#include "LevelCameraRun.h"
#include "world/environment/WorldView.h"

namespace {

namespace fs = std::filesystem;

// The gate camera of data/archive.txt and the flare placed in front of it.
const vrk::Vector3 kCameraPosition(0.0f, 45.0f, 8.0f);
const vrk::Vector3 kCameraAngles(1.5708f, 0.0f, 3.14159f);
constexpr float kCameraFov = 1.0f;
constexpr float kCameraFar = 500.0f;
const vrk::Vector3 kFlare(-6.0f, 12.0f, 9.0f);
constexpr float kFlareHalf = 1.5f;
// The flare is tested 0.2-0.8 s after the level starts and fades in over
// half a second; by this VBlank it has long been fully visible.
constexpr int kShot = 240;
// Every channel of a pixel the flare lights reaches this: the flare adds
// (255, 230, 153) to what lies behind it, while the wall, the doorway and
// the sky behind it each keep at least one channel far below.
constexpr uint8_t kLit = 160;

struct Box {
  float x0, y0, x1, y1;
};

// The screen box (pixels of the 512 x 448 picture) of the flare's quad,
// which faces the camera that looks down the yard.
Box FlareBox() {
  Box box{1e9f, 1e9f, -1e9f, -1e9f};
  console::test::RunOnEe([&] {
    vrk::CameraView camera(kCameraFov, vrk::CameraView::kCellAspect, 1.0f, kCameraFar);
    vrk::Matrix frame;
    vrk::Matrix::FromEuler(frame, kCameraAngles);
    frame.m[3][0] = kCameraPosition.x;
    frame.m[3][1] = kCameraPosition.y;
    frame.m[3][2] = kCameraPosition.z;
    frame.m[3][3] = 1.0f;
    camera.SetFrame(frame);
    vrk::ViewRecord record;
    vrk::FillWorldViewRecord(record, nullptr, &camera, kCameraFar);
    vrk::ViewState view;
    view.Set(record, 0, false, 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i) {
      vrk::Vector3 p(kFlare.x + ((i & 1) ? kFlareHalf : -kFlareHalf), kFlare.y,
                     kFlare.z + ((i & 2) ? kFlareHalf : -kFlareHalf));
      view.ProjectToScreen(p);
      const float x = p.x * vrk::kDrawBufferWidth, y = p.y * vrk::kDrawBufferHeight;
      box = Box{std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
    }
  });
  return box;
}

bool Lit(const support::Picture& picture, int x, int y) {
  const uint8_t* p = picture.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
  return p[0] >= kLit && p[1] >= kLit && p[2] >= kLit;
}

TEST(LensFlare, TheFlareLightsItsPixelsAndNotTheirNeighbours) {
  const Box box = FlareBox();
  ASSERT_GT(box.x1 - box.x0, 8.0f) << "the flare covers some pixels";
  ASSERT_GT(box.x0, 0.0f);
  ASSERT_LT(box.x1, static_cast<float>(vrk::kDrawBufferWidth));

  const fs::path host = fs::temp_directory_path() / ("vx_flare_" + std::to_string(getpid()));
  fs::remove_all(host);
  fs::create_directories(host / "proj" / "vx2");
  const fs::path shot = host / "flare.png";
  ASSERT_TRUE(e2e::PlaySampleLevelFromItsCamera(host, {{kShot, shot}}, kShot));
  const support::Picture picture = support::ReadPicture(shot);
  fs::remove_all(host);
  ASSERT_EQ(picture.width, static_cast<uint32_t>(vrk::kDrawBufferWidth));

  // The inner half of the quad is lit throughout.
  const int cx0 = static_cast<int>(box.x0 + (box.x1 - box.x0) * 0.25f);
  const int cx1 = static_cast<int>(box.x1 - (box.x1 - box.x0) * 0.25f);
  const int cy0 = static_cast<int>(box.y0 + (box.y1 - box.y0) * 0.25f);
  const int cy1 = static_cast<int>(box.y1 - (box.y1 - box.y0) * 0.25f);
  int dark = 0;
  for (int y = cy0; y <= cy1; ++y)
    for (int x = cx0; x <= cx1; ++x) dark += Lit(picture, x, y) ? 0 : 1;
  EXPECT_EQ(dark, 0) << "pixels of the flare left unlit in (" << cx0 << ", " << cy0 << ") - (" << cx1 << ", "
                     << cy1 << ")";
  // Beside it, left and right at mid height, the scene shows through.
  const int midY = static_cast<int>((box.y0 + box.y1) * 0.5f);
  const int margin = 6;
  EXPECT_FALSE(Lit(picture, static_cast<int>(box.x0) - margin, midY));
  EXPECT_FALSE(Lit(picture, static_cast<int>(box.x1) + margin, midY));
}

}  // namespace
