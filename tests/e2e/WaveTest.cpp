// The sample level's waving arm, end to end: skirmish plays the sample
// level in this process, seen from the level's gate camera, and writes the
// pictures of two VBlanks half a second (30 VBlanks) apart; between them
// only the arm moves, so every pixel that differs lies inside the box the
// arm can reach on the screen. That box comes from the level itself: the
// arm creature's skeleton swept over its whole animation loop and
// projected through the gate camera as the world view sets it up.
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/GameApplication.h"
#include "console/core/Settings.h"
#include "console/sif/Sif.h"
#include "foundation/CommandLine.h"
#include "platform/PS2System.h"
#include "render/device/CameraView.h"
#include "render/models/RenderInstance.h"
#include "render/device/View.h"
#include "skirmish/SkirmishRoot.h"
#include "support/EeRunner.h"
#include "support/ProgramFiles.h"
#include "LevelCameraRun.h"
#include "world/cells/CellGroup.h"
#include "world/creatures/Creature.h"
#include "world/regions/Region.h"
#include "world/regions/RegionRegistry.h"
#include "world/environment/WorldView.h"

namespace {

namespace fs = std::filesystem;

// The VBlanks whose pictures are compared: the level is on screen by the
// first, and the arm has swung between them.
constexpr int kFirstShot = 240;
constexpr int kSecondShot = kFirstShot + 30;
// Pixels of slack around the projected box (edges and texture filtering).
constexpr int kSlack = 2;

using support::BuiltDisc;

// A host folder for one run (with the game's data folder), removed
// afterwards.
class HostFolder {
 public:
  explicit HostFolder(const std::string& name)
      : path_(fs::temp_directory_path() / ("vx_wave_" + name + "_" + std::to_string(getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_ / "proj" / "vx2");
  }
  ~HostFolder() { fs::remove_all(path_); }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// The screen box, in pixels of the 512 x 448 picture, inclusive.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
  void Add(float x, float y) {
    x0 = std::min(x0, static_cast<int>(x));
    y0 = std::min(y0, static_cast<int>(y));
    x1 = std::max(x1, static_cast<int>(x) + 1);
    y1 = std::max(y1, static_cast<int>(y) + 1);
  }
  bool Holds(int x, int y) const {
    return x >= x0 - kSlack && x <= x1 + kSlack && y >= y0 - kSlack && y <= y1 + kSlack;
  }
};

// The corners of the part of the model's box from height y0 to y1 (model
// space), placed by the bone matrix and projected.
void AddCorners(Box& box, const vrk::ViewState& view, const vrk::Matrix& bone, const vrk::Vector3& lo,
                const vrk::Vector3& hi, float y0, float y1) {
  for (int i = 0; i < 8; ++i) {
    const vrk::Vector3 corner((i & 1) ? hi.x : lo.x, (i & 2) ? y1 : y0, (i & 4) ? hi.z : lo.z);
    vrk::Vector3 p;
    vrk::Matrix::TransformPoint(p, bone, corner);
    view.ProjectToScreen(p);
    box.Add(p.x * vrk::kDrawBufferWidth, p.y * vrk::kDrawBufferHeight);
  }
}

// The screen box the waving arm reaches from the gate camera over its
// whole animation loop, in the level loaded in this process: the part of
// its model below the arm bone's joint follows the base bone, the part
// above it the arm bone.
Box ArmScreenBox() {
  Box box;
  vrk::Region* region = vrk::FindRegion(vrk::Symbol("sample"));
  EXPECT_NE(region, nullptr);
  if (region == nullptr) return box;
  const vrk::CellGroup* group = region->GetCellGroups()[0].group.Get();
  const vrk::CameraView* camera = group != nullptr ? group->FindCamera(vrk::Symbol("gate_view")) : nullptr;
  EXPECT_NE(camera, nullptr);
  if (camera == nullptr) return box;
  vrk::ViewRecord record;
  vrk::FillWorldViewRecord(record, nullptr, camera, camera->GetFar());
  vrk::ViewState view;
  view.Set(record, 0, false, 0.0f, 0.0f);

  vrk::Creature* arm = vrk::FindCreatureByName(vrk::Symbol("waving_arm"), nullptr);
  EXPECT_NE(arm, nullptr);
  vrk::AnimationInst* skeleton = arm != nullptr ? arm->GetSkeletonInstance() : nullptr;
  const vrk::RenderInstance* render = arm != nullptr ? arm->ModelSetInst::GetRenderInstance(0) : nullptr;
  EXPECT_NE(skeleton, nullptr);
  EXPECT_NE(render, nullptr);
  if (skeleton == nullptr || render == nullptr) return box;
  const vrk::BoneRef base = skeleton->GetBoneRef(0), joint = skeleton->GetBoneRef(1);
  const vrk::Skeleton::Bone* armBone = skeleton->GetSkeleton().GetBoneAt(joint.index);
  EXPECT_NE(armBone, nullptr);
  if (armBone == nullptr) return box;
  const float jointHeight = armBone->bindPosition.y;
  vrk::Vector3 lo, hi;
  render->GetBounds(lo, hi);
  EXPECT_LT(lo.y, jointHeight);
  EXPECT_GT(hi.y, jointHeight);
  // Two seconds of animation, a loop of the arm's class, in frame steps.
  for (int frame = 0; frame <= 90; ++frame) {
    float step = 1.0f / 30.0f;
    if (frame > 0) arm->AdvanceAnimation(&step);
    skeleton->PrepareFrame(nullptr);
    AddCorners(box, view, skeleton->GetBoneMatrix(base), lo, hi, lo.y, jointHeight);
    AddCorners(box, view, skeleton->GetBoneMatrix(joint), lo, hi, jointHeight, hi.y);
  }
  return box;
}

using support::Picture;
using support::ReadPicture;

TEST(Wave, OnlyTheArmMovesBetweenTwoPicturesHalfASecondApart) {
  const HostFolder host("run");
  const fs::path first = host.Path() / "first.png", second = host.Path() / "second.png";
  Box box;
  ASSERT_TRUE(e2e::PlaySampleLevelFromItsCamera(host.Path(), {{kFirstShot, first}, {kSecondShot, second}}, kSecondShot,
                                                [&](GameApplication&) { box = ArmScreenBox(); }));
  if (HasFailure()) return;
  // The arm stands on the left of the picture (the camera looks down -y,
  // so +x is to its left), clear of its centre.
  EXPECT_GT(box.x0, 0) << box.x0;
  EXPECT_LT(box.x1, vrk::kDrawBufferWidth / 2) << box.x1;

  const Picture a = ReadPicture(first), b = ReadPicture(second);
  // The picture is the draw buffer as the display shows it (its last line
  // may be left out).
  ASSERT_EQ(a.width, static_cast<uint32_t>(vrk::kDrawBufferWidth));
  ASSERT_GE(a.height + 1, static_cast<uint32_t>(vrk::kDrawBufferHeight));
  ASSERT_LE(a.height, static_cast<uint32_t>(vrk::kDrawBufferHeight));
  ASSERT_EQ(b.width, a.width);
  ASSERT_EQ(b.height, a.height);

  int inside = 0, outside = 0;
  std::string strays;
  for (uint32_t y = 0; y < a.height; ++y) {
    for (uint32_t x = 0; x < a.width; ++x) {
      if (a.Same(b, x, y)) continue;
      if (box.Holds(static_cast<int>(x), static_cast<int>(y))) {
        ++inside;
      } else if (++outside <= 5) {
        strays += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    }
  }
  EXPECT_GT(inside, 20) << "the arm moved";
  EXPECT_EQ(outside, 0) << "pixels changed outside the arm's box (" << box.x0 << ", " << box.y0 << ") - ("
                        << box.x1 << ", " << box.y1 << "):" << strays;
}

}  // namespace
