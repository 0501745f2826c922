// A banded effect shows the band the viewer is in, evaluated once a second.
#include <gtest/gtest.h>

#include <vector>

#include "GameFixture.h"
#include "game/support/DistanceEffectManager.h"
#include "render/effects/EffectFactory.h"
#include "render/effects/EffectManager.h"
#include "render/textures/PixmapManager.h"
#include "tools/EffectWriter.h"
#include "tools/TextureImageWriter.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"

namespace {

class DistanceEffectsTest : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    console::test::RunOnEe([this] {
      vrk::CreateTextureType();
      vrk::EffectManager::Create();
      const std::vector<uint8_t> image = tools::SampleTextureImage(16);
      texture_ = vrk::CreatePixmap(image.data(), static_cast<uint32_t>(image.size()), 16, 16, "fx/spark",
                                   vrk::PixmapManager::Get());
      for (const char* name : {"beacon", "glow"}) {
        tools::EffectDesc d;
        d.flags = 1 | (1u << 4);  // a sprite that runs until stopped
        d.textures = {"fx/spark"};
        const std::vector<uint8_t> body = tools::WriteEffectBody(d);
        vrk::MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
        input.PushLimit(static_cast<uint32_t>(body.size()));
        factories_.emplace_back(vrk::EffectManager::Get()->ReadFactory(input, vrk::Symbol(name)));
      }
      DistanceEffectManager::Create();
    });
  }
  void TearDown() override {
    console::test::RunOnEe([this] {
      DistanceEffectManager::Destroy();
      vrk::SetActiveCameraCreature(nullptr);
      vrk::EffectManager::KillAll();
      factories_.clear();
      texture_.Reset();
      vrk::EffectManager::Destroy();
      vrk::DestroyTextureType();
    });
    GameTest::TearDown();
  }
  void Clear() override {
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
  }
  static vrk::Creature* Place(float x) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("thing");
    setup.position = vrk::Vector4(x, 0.0f, 0.0f, 1.0f);
    return new vrk::Creature(setup);
  }
  std::vector<vrk::RefPtr<vrk::EffectFactory>> factories_;
  vrk::RefPtr<vrk::Pixmap> texture_;
};

TEST_F(DistanceEffectsTest, TheViewersBandIsShownAndChangesOnlyOnTheSecond) {
  console::test::RunOnEe([] {
    vrk::Creature* owner = Place(0.0f);
    vrk::Creature* viewer = Place(5.0f);
    vrk::SetActiveCameraCreature(viewer);
    const DistanceEffect::Band bands[] = {{10.0f, vrk::Symbol("glow")}, {0.0f, vrk::Symbol("beacon")}};
    DistanceEffect banded(owner, 2, bands);
    DistanceEffectManager::Get()->Add(&banded);
    DistanceEffectManager::Get()->Update(0.016f);
    EXPECT_EQ(banded.GetCurrentBand(), 0) << "the first update evaluates at once";
    ASSERT_NE(banded.GetEffect(), nullptr);
    vrk::RefPtr<vrk::EffectInstance> glow(banded.GetEffect());  // held: its address stays its own
    // Out past the edge and back within the second: nothing changes.
    viewer->SetPosition(vrk::Vector4(50.0f, 0.0f, 0.0f, 1.0f));
    DistanceEffectManager::Get()->Update(0.5f);
    viewer->SetPosition(vrk::Vector4(5.0f, 0.0f, 0.0f, 1.0f));
    DistanceEffectManager::Get()->Update(0.5f);
    EXPECT_EQ(banded.GetEffect(), glow.Get());
    // Exactly at the band's distance is the next band.
    viewer->SetPosition(vrk::Vector4(10.0f, 0.0f, 0.0f, 1.0f));
    DistanceEffectManager::Get()->Update(0.5f);
    EXPECT_EQ(banded.GetCurrentBand(), 0) << "not yet a second since the last look";
    DistanceEffectManager::Get()->Update(0.5f);
    EXPECT_EQ(banded.GetCurrentBand(), 1);
    EXPECT_NE(banded.GetEffect(), glow.Get());
    EXPECT_NE(banded.GetEffect(), nullptr);
    DistanceEffectManager::Get()->Remove(viewer);
    EXPECT_EQ(DistanceEffectManager::Get()->GetCount(), 1) << "an owner without an entry";
    DistanceEffectManager::Get()->Remove(owner);
    EXPECT_EQ(DistanceEffectManager::Get()->GetCount(), 0);
  });
}

TEST_F(DistanceEffectsTest, OneBandAlwaysAppliesAndNoBandsShowNothing) {
  console::test::RunOnEe([] {
    vrk::Creature* owner = Place(0.0f);
    vrk::Creature* viewer = Place(500.0f);
    vrk::SetActiveCameraCreature(viewer);
    const DistanceEffect::Band one[] = {{1.0f, vrk::Symbol("beacon")}};
    DistanceEffect single(owner, 1, one);
    single.Update(0.01f);
    vrk::EffectInstance* first = single.GetEffect();
    ASSERT_NE(first, nullptr);
    viewer->SetPosition(vrk::Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    single.Update(2.0f);
    EXPECT_EQ(single.GetEffect(), first) << "never restarted";
    const uint32_t reports = vrk::ErrorReportCount();
    DistanceEffect refused(owner, -3, one);
    EXPECT_EQ(vrk::ErrorReportCount(), reports + 1);
    DistanceEffect none(owner, 0, nullptr);
    for (DistanceEffect* e : {&refused, &none}) {
      e->Update(0.01f);
      EXPECT_EQ(e->GetCurrentBand(), -1);
      EXPECT_EQ(e->GetEffect(), nullptr);
    }
  });
}

}  // namespace
