// A player over static ground: triangles given as quads at fixed heights,
// built into one static collision tree for the test's life.
#pragma once
#include <vector>

#include "PlayerFixture.h"
#include "collision/CollisionModelBuild.h"
#include "collision/CollisionSystem.h"
#include "game/player/PlayerMovement.h"

namespace gametest {

// A horizontal rectangle [x0, x1] x [y0, y1] at height z, facing up (or
// down for a ceiling); with a rise, a ramp whose edge at x1 lies that much
// higher.
struct FloorQuad {
  float x0, y0, x1, y1, z;
  bool ceiling = false;
  float rise = 0.0f;
};

class PlayerOnFloorTest : public PlayerTest {
 protected:
  // The ground the test stands on; the default is one wide floor at 0.
  virtual std::vector<FloorQuad> Quads() const { return {{-5000, -5000, 5000, 5000, 0}}; }

  void SetUp() override {
    PlayerTest::SetUp();
    console::test::RunOnEe([this] {
      vrk::InitCollision();
      vrk::CollisionMeshDesc desc;
      for (const FloorQuad& q : Quads()) AddQuad(desc, q);
      model_ = vrk::BuildCollisionModel(desc);
      owner_ = new vrk::Collideable;
      vrk::Matrix at;
      vrk::Matrix::SetIdentity(at);
      auto* instance = new vrk::CollisionInstance(owner_, model_, at, game::kGroundProbeMask | 1u, 0, "floor");
      vrk::CollisionInstance* list[1] = {instance};
      owner_->SetInstances(list, 1);
      vrk::CollisionSystem* system = vrk::CollisionSystem::Get();
      system->BeginStaticBatch();
      system->AddInstance(instance);
      tree_ = system->EndStaticBatch();
    });
  }
  void TearDown() override {
    console::test::RunOnEe([this] {
      vrk::CollisionSystem::Get()->RemoveStaticTree(tree_);
      vrk::DeleteCollideable(owner_);
      vrk::DeleteCollisionModel(model_);
    });
    PlayerTest::TearDown();
    console::test::RunOnEe([] { vrk::ShutdownCollision(); });
  }

  static void AddQuad(vrk::CollisionMeshDesc& desc, const FloorQuad& q) {
    // Counter-clockwise from above faces up; the ceiling turns it over.
    vrk::Vector3 a(q.x0, q.y0, q.z), b(q.x1, q.y0, q.z + q.rise), c(q.x0, q.y1, q.z), d(q.x1, q.y1, q.z + q.rise);
    const vrk::Vector3 tris[2][3] = {{a, b, c}, {d, c, b}};
    for (const auto& tri : tris) {
      vrk::CollisionTriangle t;
      for (int k = 0; k < 3; ++k) t.corner[k] = tri[q.ceiling ? 2 - k : k];
      desc.triangles.Add(t);
    }
  }

  vrk::CollisionModel* model_ = nullptr;
  vrk::Collideable* owner_ = nullptr;
  vrk::StaticTreeHandle tree_ = nullptr;
};

}  // namespace gametest
