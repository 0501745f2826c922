// Particle height maps: the ground test of a point, the choice of the best
// map for a box, the release of a map in use, damaged maps refused, and
// falling particles stopped by the ground.
#include <cmath>
#include <string>
#include <vector>

#include "EffectFixture.h"

namespace {

using console::test::RunOnEe;
using namespace fx_test;
using vrk::HeightMap;
using vrk::HeightMapType;
using vrk::Vector3;

// 0..256 square, 9 x 9 cells, base 100: every sample 100 (50 above base),
// with one cell without ground and one that reports no hits.
tools::HeightMapDesc Square() {
  tools::HeightMapDesc d;
  d.maxX = d.maxY = 256;
  d.width = 9;
  d.base = 100;
  d.defaultHeight = -7;
  d.samples.assign(81, 100);
  d.samples[1 * 9 + 2] = 0xFFFF;  // x 64..96, y 32..64
  d.samples[1 * 9 + 3] = 0xFFFE;  // x 96..128, y 32..64
  d.samples[2 * 9 + 0] = tools::HeightSample(50, true);  // y 64..96
  return d;
}

TEST_F(EffectTest, HeightMapTestsPointsAgainstTheGround) {
  RunOnEe([this] {
    const HeightMap* map = ReadMap("maps/square", Square());
    ASSERT_NE(map, nullptr);
    struct Case {
      Vector3 p;
      bool hit;
      float height;
      uint8_t flag;
    } cases[] = {
        {{10, 10, 150}, true, 150, 0},        {{10, 10, 150.5f}, false, 150, 1},
        {{-0.01f, 10, 0}, true, -7, 1},       {{256, 256, 0}, true, 150, 0},
        {{70, 40, -1000}, false, -7, 1},      {{100, 40, -1000}, false, -7, 1},
        {{10, 70, 100}, true, 150, 1},        {{10, 300, 1000}, true, -7, 1},
    };
    for (const Case& c : cases) {
      float height = 0;
      uint8_t flag = 1;
      EXPECT_EQ(HeightMap::Test(*map, c.p, height, flag), c.hit) << c.p.x << "," << c.p.y << "," << c.p.z;
      EXPECT_EQ(height, c.height) << c.p.x << "," << c.p.y << "," << c.p.z;
      EXPECT_EQ(flag, c.flag) << c.p.x << "," << c.p.y << "," << c.p.z;
    }
    float height = 0;
    uint8_t flag = 1;
    EXPECT_TRUE(HeightMap::Test(*map, Vector3(NAN, 10, 0), height, flag));
    // The base and a sample add up beyond 32 bits.
    tools::HeightMapDesc high = Square();
    high.base = 0x7FFFFFFF;
    const HeightMap* highMap = ReadMap("maps/high", high);
    ASSERT_NE(highMap, nullptr);
    EXPECT_TRUE(HeightMap::Test(*highMap, Vector3(10, 10, 0), height, flag));
    EXPECT_EQ(height, static_cast<float>(0x7FFFFFFFll + 50));
  });
}

TEST_F(EffectTest, BestMapHasTheLargestOverlap) {
  RunOnEe([this] {
    auto rect = [](float x0, float x1) {
      tools::HeightMapDesc d;
      d.minX = x0;
      d.maxX = x1;
      d.maxY = 100;
      d.width = 4;
      d.samples.assign(16, 0);
      return d;
    };
    ReadMap("maps/a", rect(0, 100));    // overlaps 20 x 20 = 400
    ReadMap("maps/b", rect(100, 200));  // overlaps 30 x 30 = 900
    ReadMap("maps/c", rect(130, 200));  // touches the box's edge only
    HeightMapType& type = *HeightMapType::Get();
    EXPECT_EQ(type.FindBest(Vector3(80, 70, 0), Vector3(130, 100, 0)), type.FindMap(vrk::Symbol("maps/b")));
    EXPECT_EQ(type.FindBest(Vector3(100, 0, 0), Vector3(130, 100, 0)), type.FindMap(vrk::Symbol("maps/b")));
    EXPECT_EQ(type.FindBest(Vector3(200, 0, 0), Vector3(300, 100, 0)), nullptr);
  });
}

TEST_F(EffectTest, ReleasingTheCurrentMapClearsIt) {
  RunOnEe([this] {
    HeightMap* map = ReadMap("maps/square", Square());
    ASSERT_NE(map, nullptr);
    vrk::EffectManager::Get()->SetCurrentHeightMap(map);
    // A second map of the name replaces the entry; the first lives on while
    // referenced and finds no entry of its own when released.
    HeightMap* second = ReadMap("maps/square", Square());
    EXPECT_EQ(HeightMapType::Get()->FindMap(vrk::Symbol("maps/square")), second);
    maps_.erase(maps_.begin());
    EXPECT_EQ(vrk::EffectManager::Get()->GetCurrentHeightMap(), nullptr);
    EXPECT_EQ(HeightMapType::Get()->FindMap(vrk::Symbol("maps/square")), second);
    maps_.clear();
    EXPECT_EQ(HeightMapType::Get()->FindMap(vrk::Symbol("maps/square")), nullptr);
  });
}

TEST_F(EffectTest, DamagedHeightMapsAreRefusedWithOneReport) {
  RunOnEe([this] {
    std::vector<tools::HeightMapDesc> bad;
    auto with = [&](auto change) {
      tools::HeightMapDesc d = Square();
      change(d);
      bad.push_back(d);
    };
    with([](tools::HeightMapDesc& d) { d.width = 8; });            // columns end at maxX
    with([](tools::HeightMapDesc& d) { d.width = 0; });
    with([](tools::HeightMapDesc& d) { d.count = 72; });           // a row short
    with([](tools::HeightMapDesc& d) { d.count = -1000; });
    with([](tools::HeightMapDesc& d) { d.count = 0x7FFFFFFF; });
    with([](tools::HeightMapDesc& d) { d.samples.resize(80); d.count = 81; });  // samples cut
    with([](tools::HeightMapDesc& d) { d.maxX = NAN; });
    with([](tools::HeightMapDesc& d) { d.minY = 300; });
    with([](tools::HeightMapDesc& d) { d.maxY = 1e32f; });  // more rows than any count
    for (size_t i = 0; i < bad.size(); ++i) {
      testing::internal::CaptureStderr();
      EXPECT_EQ(ReadMap("maps/bad", bad[i]), nullptr) << i;
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find("height map maps/bad"), std::string::npos) << i;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << i << ": " << err;
    }
    // A header cut short.
    const std::vector<uint8_t> body = tools::WriteHeightMapBody(Square());
    vrk::MemoryInputStream input(body.data(), 31);
    input.PushLimit(31);
    testing::internal::CaptureStderr();
    EXPECT_EQ(HeightMapType::Get()->ReadMap(input, vrk::Symbol("maps/cut")), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cut short"), std::string::npos);
    EXPECT_EQ(HeightMapType::Get()->FindMap(vrk::Symbol("maps/bad")), nullptr);
  });
}

// A sprite that falls under gravity onto the square map (ground at 150):
// it dies where it sinks below the ground, and its landing point is handed
// out as the frame's hit.
TEST_F(EffectTest, HeightMapStopsFallingParticles) {
  RunOnEe([this] {
    ReadMap("maps/square", Square());
    tools::EffectDesc d = Sprite(kForever);
    d.burstCount = 1;
    d.maxParticles = 1;
    d.lifeMin = d.lifeMax = 100;
    d.gravity = {0, 0, -100};
    d.flags2 = 1u << 6;
    Read("fx/rain", d);
    Read("fx/dry", Sprite(kForever));
    vrk::EffectManager& m = *vrk::EffectManager::Get();
    m.SetCurrentHeightMap(HeightMapType::Get()->FindMap(vrk::Symbol("maps/square")));
    vrk::EffectInstance* e = vrk::EffectManager::StartEffect(vrk::Symbol("fx/rain"), Vector3(10, 10, 200), Vector3(), 1);
    ASSERT_NE(e, nullptr);
    const auto& em = *static_cast<const vrk::ParticleEmitter*>(e);
    vrk::Array<Vector3> hits;
    int frames = 0;
    for (; frames < 20 && em.CountAlive() + (frames == 0) > 0; ++frames) {
      vrk::EffectManager::Update(0.1f);
      vrk::EffectManager::Draw(nullptr);
      vrk::EffectManager::GetHeightMapHits(e, hits);
      if (hits.GetCount() > 0) break;
      EXPECT_GT(em.GetParticle(0).position.z, 150.0f) << frames;
    }
    EXPECT_EQ(em.CountAlive(), 0);
    ASSERT_EQ(hits.GetCount(), 1);
    EXPECT_EQ(hits[0].x, 10.0f);
    EXPECT_EQ(hits[0].y, 10.0f);
    EXPECT_EQ(hits[0].z, 150.0f);
    // The hits of a frame are gone at the next update.
    vrk::EffectManager::Update(0.1f);
    hits.Clear();
    vrk::EffectManager::GetHeightMapHits(e, hits);
    EXPECT_EQ(hits.GetCount(), 0);
  });
}

}  // namespace

namespace {

using console::test::RunOnEe;
using namespace fx_test;
using vrk::HeightMapType;
using vrk::Vector3;

// The camera's step picks the map under its turned cube, and an effect that
// travels with the camera emits only while it is above that map's ground.
TEST_F(EffectTest, CameraPicksTheMapAndPausesEffectsUnderGround) {
  RunOnEe([this] {
    tools::HeightMapDesc west = Square();
    tools::HeightMapDesc east = Square();
    east.minX = 256;
    east.maxX = 512;
    ReadMap("maps/west", west);
    ReadMap("maps/east", east);
    vrk::EffectManager& m = *vrk::EffectManager::Get();
    // Looking along +x from x 240 the cube covers 240..300: mostly east.
    vrk::Matrix camera = vrk::Matrix::kIdentity;
    camera.m[3][0] = 240;
    camera.m[3][1] = 10;
    m.FollowCamera(camera, 0);
    EXPECT_EQ(m.GetCurrentHeightMap(), HeightMapType::Get()->FindMap(vrk::Symbol("maps/east")));
    // Turned half round, the cube covers 180..240: west.
    vrk::Matrix::FromEuler(camera, Vector3(0, 0, 3.14159265f));
    camera.m[3][0] = 240;
    camera.m[3][1] = 100;
    m.FollowCamera(camera, 0);
    EXPECT_EQ(m.GetCurrentHeightMap(), HeightMapType::Get()->FindMap(vrk::Symbol("maps/west")));
    EXPECT_EQ(m.GetCameraPosition().x, 240.0f);

    Read("fx/snow", Sprite(kForever));
    vrk::EffectInstance* e = vrk::EffectManager::StartEffect(vrk::Symbol("fx/snow"), Vector3(), Vector3(), 1);
    ASSERT_NE(e, nullptr);
    vrk::EffectManager::PlaceCameraEffect(e, Vector3(200, 10, 140));  // ground at 150
    EXPECT_FALSE(e->IsUpdating());
    vrk::EffectManager::PlaceCameraEffect(e, Vector3(200, 10, 160));
    EXPECT_TRUE(e->IsUpdating());
    m.SetCurrentHeightMap(nullptr);
    vrk::EffectManager::PlaceCameraEffect(e, Vector3(200, 10, 160));
    EXPECT_FALSE(e->IsUpdating());
  });
}

}  // namespace
