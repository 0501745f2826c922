// What the planner tests share: plan data loaded from the writer's bytes,
// box-shaped collision models, and a planner test base that runs on an EE
// thread with collision, the preset bodies and a blocking-volume manager.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "collision/CollisionModelBuild.h"
#include "collision/CollisionSystem.h"
#include "collision/PresetShapes.h"
#include "foundation/ResourceInput.h"
#include "game/planner/BlockingVolumeManager.h"
#include "game/planner/PlanBlockMap.h"
#include "game/planner/PlanNodeDatabase.h"
#include "game/planner/PlanRegion.h"
#include "support/EeRunner.h"
#include "tools/PlanInfoWriter.h"

using console::test::RunOnEe;

namespace plantest {

// Plan data read from the image (one reference held by the caller).
inline PlanRegion* LoadPlan(const tools::PlanInfoImage& image) {
  const std::vector<uint8_t> bytes = tools::WritePlanInfo(image);
  vrk::MemoryInputStream input(bytes.data(), static_cast<uint32_t>(bytes.size()));
  PlanRegion* region = new PlanRegion();
  region->AddRef();
  region->Load(input);
  return region;
}

// A solid box from min to max (twelve faces wound outwards).
inline vrk::CollisionModel* BoxModel(const vrk::Vector3& lo, const vrk::Vector3& hi) {
  vrk::CollisionMeshDesc desc;
  auto corner = [&](int i) {
    return vrk::Vector3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
  };
  // Each face's corners counter-clockwise seen from outside.
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) {
    for (const auto& tri : {std::array<int, 3>{f[0], f[1], f[2]}, std::array<int, 3>{f[0], f[2], f[3]}}) {
      vrk::CollisionTriangle t;
      for (int k = 0; k < 3; ++k) t.corner[k] = corner(tri[k]);
      desc.triangles.Add(t);
    }
  }
  return vrk::BuildCollisionModel(desc);
}

inline vrk::Matrix Identity() { return vrk::Matrix::kIdentity; }

// Runs each test body on an EE thread with collision, the preset bodies
// and a blocking-volume manager installed.
class PlannerTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      vrk::InitCollision();
      vrk::CreatePresetShapes();
      manager_ = new BlockingVolumeManager();
      SetBlockingVolumeManager(manager_);
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      for (CreatureBlockingVolume* v : volumes_) delete v;
      for (PlanRegion* r : plans_) r->Release();
      delete manager_;
      SetBlockingVolumeManager(nullptr);
      for (vrk::CollisionModel* m : models_) vrk::DeleteCollisionModel(m);
      vrk::DestroyPresetShapes();
      vrk::ShutdownCollision();
    });
  }
  PlanRegion* Plan(const tools::PlanInfoImage& image) {
    plans_.push_back(LoadPlan(image));
    return plans_.back();
  }
  vrk::CollisionModel* Box(const vrk::Vector3& lo, const vrk::Vector3& hi) {
    models_.push_back(BoxModel(lo, hi));
    return models_.back();
  }
  CreatureBlockingVolume* Volume(PlanNodeDatabase* db, const vrk::Vector3& lo, const vrk::Vector3& hi,
                                 uint32_t kinds, bool cover = false) {
    volumes_.push_back(new CreatureBlockingVolume(manager_, db, vrk::Matrix::kIdentity, kinds, Box(lo, hi), cover));
    return volumes_.back();
  }

  BlockingVolumeManager* manager_ = nullptr;
  std::vector<PlanRegion*> plans_;
  std::vector<vrk::CollisionModel*> models_;
  std::vector<CreatureBlockingVolume*> volumes_;
};

}  // namespace plantest
