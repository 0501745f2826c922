// Effect types read from "newfx" bodies, effects started by name and filed by
// placement, the particle budget, the update and draw passes, emission and
// particle motion, the wind ring, and damaged definitions refused.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "EffectFixture.h"

namespace {

using console::test::RunOnEe;
using namespace fx_test;
using vrk::EffectInstance;
using vrk::EffectManager;
using vrk::Symbol;
using vrk::Vector3;

// The fake world: cells by key with their last-drawn frame; every sphere or
// box touches the cells in `touched`.
struct FakeWorld {
  std::vector<uint32_t> touched;
  std::map<uint32_t, uint32_t> drawn;
  uint32_t frame = 10;
};
FakeWorld g_world;

int Touched(uint32_t* keys, int capacity) {
  int n = 0;
  for (uint32_t k : g_world.touched)
    if (n < capacity) keys[n++] = k;
  return n;
}

void InstallWorld() {
  g_world = FakeWorld();
  vrk::EffectWorldHooks hooks;
  hooks.cellsInSphere = [](const Vector3&, float, uint32_t* keys, int capacity) { return Touched(keys, capacity); };
  hooks.cellsInBox = [](const Vector3&, const Vector3&, uint32_t* keys, int capacity) {
    return Touched(keys, capacity);
  };
  hooks.cellLastDrawnFrame = [](uint32_t key) {
    const auto it = g_world.drawn.find(key);
    return it == g_world.drawn.end() ? 0u : it->second;
  };
  hooks.cellLightAt = [](uint32_t key, const Vector3&, vrk::Vector4& colour) {
    if (key != 100) return false;
    colour = vrk::Vector4{0.5f, 0.25f, 2.0f, 0.0f};
    return true;
  };
  hooks.updateFrame = [] { return g_world.frame; };
  hooks.renderFrame = [] { return g_world.frame; };
  EffectManager::Get()->SetWorldHooks(hooks);
}

std::vector<uint32_t> Keys(const EffectInstance* e) {
  std::vector<uint32_t> keys;
  for (int i = 0; i < e->GetPlacementCount(); ++i) keys.push_back(e->GetPlacementKey(i));
  return keys;
}

const vrk::ParticleEmitter& Emitter(const EffectInstance* e) { return *static_cast<const vrk::ParticleEmitter*>(e); }

// One frame: update by dt, then the world pass at the next frame number.
void Frame(float dt) {
  EffectManager::Update(dt);
  ++g_world.frame;
  EffectManager::Draw(nullptr);
}

TEST_F(EffectTest, DefinitionReadsEverySettingAndResolvesTextures) {
  RunOnEe([this] {
    tools::EffectDesc d = Sprite(kForever | KeyCount(3) | Shape(2));
    d.maxParticles = 7;
    d.burstCount = 3;
    d.gravity = {1, 2, -3};
    d.lifeMin = 0.5f;
    d.lifeMax = 2.0f;
    d.keys[2] = {0.5f, 1, 0.5f, 0.25f, 1, -1, 4};
    d.hasBounds = true;
    d.bounds = {-1, -2, -3, 4, 5, 6};
    d.hasSpriteScale = true;
    d.spriteScale = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    d.params[10] = 9;
    d.flags2 = 0x41;
    d.attractorOffset = {7, 8, 9};
    d.drag = 0.25f;
    d.flags3 = 0x11;
    d.textures = {"fx/spark", "", "fx/missing"};
    d.model = "props/crate";
    const vrk::EffectFactory* f = Read("fx/one", d);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->maxParticles, 7);
    EXPECT_EQ(f->burstCount, 3);
    EXPECT_EQ(f->GetKind(), 1u);
    EXPECT_EQ(f->GetShape(), 2u);
    EXPECT_EQ(f->GetKeyCount(), 3);
    EXPECT_EQ(f->gravity.z, -3.0f);
    EXPECT_EQ(f->lifeMax, 2.0f);
    EXPECT_EQ(f->keys[2].sizeMin, -1.0f);
    EXPECT_EQ(f->keys[2].sizeMax, 4.0f);
    EXPECT_TRUE(f->hasBounds);
    EXPECT_EQ(f->boundsMin.y, -2.0f);
    EXPECT_EQ(f->boundsMax.z, 6.0f);
    EXPECT_EQ(f->spriteScale.ratioYRate, 0.6f);
    EXPECT_EQ(f->params[10], 9.0f);
    EXPECT_EQ(f->flags2, 0x41u);
    EXPECT_EQ(f->attractorOffset.y, 8.0f);
    EXPECT_EQ(f->drag, 0.25f);
    EXPECT_EQ(f->flags3, 0x11u);
    // Textures win over the model; an empty path leaves an empty slot, and a
    // missing one takes the texture type's fallback (none loaded here).
    ASSERT_EQ(f->GetTextureCount(), 3);
    EXPECT_TRUE(f->IsTextureLoaded(0));
    EXPECT_FALSE(f->IsTextureLoaded(1));
    EXPECT_FALSE(f->IsTextureLoaded(2));
    EXPECT_FALSE(f->HasModel());
    EXPECT_EQ(EffectManager::FindFactory(Symbol("fx/one")).Get(), f);
    EXPECT_EQ(EffectManager::FindFactory(Symbol()).Get(), nullptr);
  });
}

TEST_F(EffectTest, FiniteRuleOfDefinitions) {
  RunOnEe([this] {
    struct Case {
      const char* name;
      uint32_t flags;
      int16_t burst;
      float duration, wantDuration, wantLife;
      bool wantImmortal, wantFinite;
    } cases[] = {
        {"forced duration", kFinite, 0, 0, 5, 1, false, true},
        {"forced life", kFinite | (1u << 5), 4, 0, 0, 5, false, true},
        {"burst kept", kFinite, 4, 0, 0, 1, false, true},
        {"forever", kForever, 0, 0, 0, 1, false, false},
        {"forever immortal", kForever | (1u << 5), 4, 2, 2, 1, true, false},
    };
    for (const Case& c : cases) {
      tools::EffectDesc d = Sprite(c.flags);
      d.burstCount = c.burst;
      d.emitDuration = c.duration;
      const vrk::EffectFactory* f = Read(c.name, d);
      ASSERT_NE(f, nullptr) << c.name;
      EXPECT_EQ(f->emitDuration, c.wantDuration) << c.name;
      EXPECT_EQ(f->lifeMin, c.wantLife) << c.name;
      EXPECT_EQ(f->lifeMax, c.wantLife) << c.name;
      EXPECT_EQ((f->flags & (1u << 5)) != 0, c.wantImmortal) << c.name;
      EXPECT_EQ(f->IsFinite(), c.wantFinite) << c.name;
    }
  });
}

TEST_F(EffectTest, DamagedDefinitionsAreRefusedWithOneReport) {
  RunOnEe([this] {
    tools::EffectDesc d = Sprite();
    d.hasBounds = true;
    d.subEffects.push_back({});
    const std::vector<uint8_t> body = tools::WriteEffectBody(d);
    std::vector<std::vector<uint8_t>> bad;
    for (size_t cut : {size_t(0), size_t(50), size_t(207), size_t(230), size_t(300), body.size() - 1})
      bad.emplace_back(body.begin(), body.begin() + static_cast<long>(cut));
    // Counts that do not fit: sub-effects, textures, negative particles.
    auto patched = [&](size_t at, uint32_t v) {
      std::vector<uint8_t> b = body;
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
      return b;
    };
    const size_t subCount = 208 + 24 + 44 + 4 + 12 + 16;
    bad.push_back(patched(subCount, 0x7FFFFFFF));
    bad.push_back(patched(body.size() - 1 - 9 - 4, 1000));  // the texture count
    std::vector<uint8_t> negative = body;
    negative[50] = 0xFF;
    negative[51] = 0xFF;
    bad.push_back(negative);
    for (size_t i = 0; i < bad.size(); ++i) {
      testing::internal::CaptureStderr();
      EXPECT_EQ(ReadBody("fx/bad" + std::to_string(i), bad[i]), nullptr) << i;
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find("effect fx/bad"), std::string::npos) << i;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << i << ": " << err;
      EXPECT_EQ(M().GetFactoryCount(), 0) << i;
    }
    // The intact body reads.
    EXPECT_NE(ReadBody("fx/good", body), nullptr);
  });
}

TEST_F(EffectTest, FactoryReadTwiceKeepsTheFirstAndLeavesWithItsChunk) {
  RunOnEe([this] {
    tools::EffectDesc first = Sprite();
    first.maxParticles = 3;
    tools::EffectDesc second = Sprite();
    second.maxParticles = 9;
    vrk::EffectFactory* f = Read("fx/twice", first);
    EXPECT_EQ(Read("fx/twice", second), f);
    EXPECT_EQ(f->maxParticles, 3);
    factories_.clear();
    EXPECT_EQ(EffectManager::FindFactory(Symbol("fx/twice")).Get(), nullptr);
    EXPECT_EQ(M().GetFactoryCount(), 0);
  });
}

TEST_F(EffectTest, StartEffectFilesByTierKeyFinitenessAndCells) {
  RunOnEe([this] {
    InstallWorld();
    const Vector3 at(5, 5, 5);
    EXPECT_EQ(EffectManager::StartEffect(Symbol("fx/none"), at, Vector3()), nullptr);
    Read("fx/finite", Sprite(kFinite));
    Read("fx/loop", Sprite(kForever));
    Read("fx/closeup", Sprite(kForever | Tier(1)));
    Read("fx/global", Sprite(kForever | Tier(5)));
    tools::EffectDesc bounded = Sprite(kForever);
    bounded.hasBounds = true;
    bounded.bounds = {-10, -10, -10, 10, 10, 10};
    Read("fx/bounded", bounded);
    tools::EffectDesc untextured = Sprite(kForever);
    untextured.textures = {"fx/missing"};
    Read("fx/untextured", untextured);

    g_world.touched = {100, 200};
    struct Case {
      const char* name;
      uint32_t key;
      std::vector<uint32_t> want;
    } cases[] = {
        {"fx/finite", 0, {1}},         {"fx/loop", 0, {100, 200}}, {"fx/bounded", 0, {100, 200}},
        {"fx/closeup", 300, {10}},     {"fx/global", 300, {1}},    {"fx/loop", 300, {300}},
        {"fx/finite", 400, {400}},
    };
    for (const Case& c : cases) {
      EffectInstance* e = EffectManager::StartEffect(Symbol(c.name), at, Vector3(), c.key);
      ASSERT_NE(e, nullptr) << c.name;
      EXPECT_EQ(Keys(e), c.want) << c.name << " key " << c.key;
    }
    g_world.touched.clear();
    EXPECT_EQ(Keys(EffectManager::StartEffect(Symbol("fx/loop"), at, Vector3())), std::vector<uint32_t>{0});
    EXPECT_EQ(M().GetInstanceCount(1), 8);
    EXPECT_EQ(EffectManager::StartEffect(Symbol("fx/untextured"), at, Vector3()), nullptr);
    EXPECT_EQ(M().GetInstanceCount(1), 8);
  });
}

TEST_F(EffectTest, LitEffectsTakeTheLightOfTheirCell) {
  RunOnEe([this] {
    InstallWorld();
    Read("fx/lit", Sprite(kFinite | (1u << 22)));
    Read("fx/unlit", Sprite(kFinite));
    struct Case {
      const char* name;
      uint32_t key, defaultCell;
      float red;
    } cases[] = {
        {"fx/lit", 100, 0, 0.5f}, {"fx/lit", 0, 100, 0.5f}, {"fx/lit", 200, 100, 1.0f},
        {"fx/lit", 0, 0, 1.0f},   {"fx/unlit", 100, 0, 1.0f},
    };
    for (const Case& c : cases) {
      M().SetCamera(Vector3(), vrk::Matrix::kIdentity, c.defaultCell);
      EffectInstance* e = EffectManager::StartEffect(Symbol(c.name), Vector3(), Vector3(), c.key);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->GetLightColour().x, c.red) << c.name << " " << c.key << " " << c.defaultCell;
      EXPECT_EQ(e->GetLightColour().w, 1.0f);
    }
  });
}

TEST_F(EffectTest, EphemeralEffectsAreNotBornInUndrawnCells) {
  RunOnEe([this] {
    InstallWorld();
    Read("fx/loop", Sprite(kForever));
    g_world.touched = {100};
    g_world.drawn[100] = g_world.frame - 1;
    EffectInstance* e = EffectManager::CreateInstance(EffectManager::FindFactory(Symbol("fx/loop")).Get(),
                                                      Vector3(), Vector3(), 0, true);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(M().GetParticleBytes(), 0);
    EXPECT_NE(EffectManager::StartEffect(Symbol("fx/loop"), Vector3(), Vector3(), 1, true), nullptr);
    g_world.drawn[100] = g_world.frame;
    EXPECT_NE(EffectManager::StartEffect(Symbol("fx/loop"), Vector3(), Vector3(), 0, true), nullptr);
    EXPECT_EQ(M().GetInstanceCount(1), 2);
  });
}

TEST_F(EffectTest, MovingRefilesOnlyAfterThirtySixUnits) {
  RunOnEe([this] {
    InstallWorld();
    Read("fx/loop", Sprite(kForever));
    g_world.touched = {100};
    EffectInstance* e = EffectManager::StartEffect(Symbol("fx/loop"), Vector3(), Vector3());
    ASSERT_NE(e, nullptr);
    g_world.touched = {200};
    e->SetPosition(Vector3(35.9f, 0, 0), 0);
    EXPECT_EQ(Keys(e), std::vector<uint32_t>{100});
    e->SetPosition(Vector3(36.0f, 0, 0), 0);
    EXPECT_EQ(Keys(e), std::vector<uint32_t>{200});
    EXPECT_EQ(M().GetFiledCount(100), 0);
    EXPECT_EQ(M().GetFiledCount(200), 1);
  });
}

TEST_F(EffectTest, ParticleBudgetRefusesFurtherEffects) {
  RunOnEe([this] {
    tools::EffectDesc d = Sprite(kForever);
    d.maxParticles = 1000;
    Read("fx/big", d);
    d.maxParticles = 1;
    Read("fx/small", d);
    std::vector<EffectInstance*> live;
    while (EffectInstance* e = EffectManager::StartEffect(Symbol("fx/big"), Vector3(), Vector3(), 1))
      live.push_back(e);
    ASSERT_FALSE(live.empty());
    const int32_t charge = static_cast<int32_t>(live[0]->GetCharge());
    EXPECT_LE(M().GetParticleBytes(), EffectManager::kParticleBudget);
    EXPECT_GT(M().GetParticleBytes() + charge, EffectManager::kParticleBudget);
    // Small effects fill what is left, exactly up to the budget.
    while (EffectInstance* e = EffectManager::StartEffect(Symbol("fx/small"), Vector3(), Vector3(), 1))
      live.push_back(e);
    const int32_t small = static_cast<int32_t>(live.back()->GetCharge());
    EXPECT_LE(M().GetParticleBytes(), EffectManager::kParticleBudget);
    EXPECT_GT(M().GetParticleBytes() + small, EffectManager::kParticleBudget);
    // Deleting an instance gives its charge back.
    const int32_t before = M().GetParticleBytes();
    live[0]->Delete();
    EXPECT_EQ(M().GetParticleBytes(), before - charge);
    EXPECT_NE(EffectManager::StartEffect(Symbol("fx/big"), Vector3(), Vector3(), 1), nullptr);
  });
}

TEST_F(EffectTest, BurstFillsFreeSlotsOnceAndRingBurstGoesRound) {
  RunOnEe([this] {
    tools::EffectDesc d = Sprite(kForever);
    d.burstCount = 10;
    d.maxParticles = 5;
    d.lifeMin = d.lifeMax = 100;
    Read("fx/burst", d);
    EffectInstance* e = EffectManager::StartEffect(Symbol("fx/burst"), Vector3(), Vector3(), 1);
    ASSERT_NE(e, nullptr);
    EffectManager::Update(0.1f);
    EXPECT_EQ(Emitter(e).CountAlive(), 5);
    EXPECT_TRUE(e->IsEmissionFinished());

    tools::EffectDesc ring = Sprite(kForever | Shape(1) | (1u << 8));
    ring.burstCount = 4;
    ring.maxParticles = 4;
    ring.shapeSizeX = 10;
    Read("fx/ring", ring);
    EffectInstance* r = EffectManager::StartEffect(Symbol("fx/ring"), Vector3(100, 0, 0), Vector3(), 1);
    ASSERT_NE(r, nullptr);
    EffectManager::Update(0.1f);
    // Births k = 1..4 of 4 sit at 3pi/2, pi, pi/2 and 0 around the emitter.
    const float want[4][2] = {{0, -10}, {-10, 0}, {0, 10}, {10, 0}};
    for (int i = 0; i < 4; ++i) {
      const Vector3& p = Emitter(r).GetParticle(i).position;
      EXPECT_NEAR(p.x - 100, want[i][0], 1e-4) << i;
      EXPECT_NEAR(p.y, want[i][1], 1e-4) << i;
    }
  });
}

TEST_F(EffectTest, EmittersEmitPerIntervalAndEndWhenTheirParticlesDie) {
  RunOnEe([this] {
    InstallWorld();
    tools::EffectDesc d = Sprite(kForever);
    d.countPerEmission = 3;
    d.intervalMin = d.intervalMax = 0.1f;
    d.emitDuration = 0.35f;
    d.lifeMin = d.lifeMax = 1.0f;
    d.maxParticles = 50;
    Read("fx/stream", d);
    EffectInstance* e = EffectManager::StartEffect(Symbol("fx/stream"), Vector3(), Vector3(), 1);
    ASSERT_NE(e, nullptr);
    const auto& em = Emitter(e);
    std::vector<int> alive;
    for (int i = 0; i < 4; ++i) {
      Frame(0.1f);
      alive.push_back(em.CountAlive());
    }
    EXPECT_EQ(alive, (std::vector<int>{3, 6, 9, 12}));
    EXPECT_TRUE(e->IsEmissionFinished());
    // Particles of life 1 die in the draw after their age reaches 1; then the
    // unheld instance is deleted by the next update.
    int frames = 0;
    while (M().GetFiledCount(1) == 1 && frames < 100) {
      Frame(0.1f);
      ++frames;
    }
    EXPECT_EQ(M().GetFiledCount(1), 0);
    EXPECT_EQ(M().GetInstanceCount(1), 0);
    EXPECT_EQ(M().GetParticleBytes(), 0);
    EXPECT_GE(frames, 9);
    EXPECT_LE(frames, 12);
  });
}

TEST_F(EffectTest, DrawPassesAndUndrawnCells) {
  RunOnEe([this] {
    InstallWorld();
    tools::EffectDesc d = Sprite(kForever);  // looping: placed by cells
    d.countPerEmission = 1;
    d.intervalMin = d.intervalMax = 100;
    d.maxParticles = 1;
    d.lifeMin = d.lifeMax = 100;
    d.speedMin = d.speedMax = 10;  // straight up
    Read("fx/up", d);
    g_world.touched = {100, 200};
    EffectInstance* both = EffectManager::StartEffect(Symbol("fx/up"), Vector3(), Vector3());
    g_world.touched = {300};
    EffectInstance* hidden = EffectManager::StartEffect(Symbol("fx/up"), Vector3(), Vector3());
    EffectInstance* close = EffectManager::StartEffect(Symbol("fx/up"), Vector3(), Vector3(), 10);
    ASSERT_TRUE(both && hidden && close);

    // Filed in two drawn cells: moved once per frame, 10 x 0.2 each.
    for (int i = 0; i < 2; ++i) {
      EffectManager::Update(0.2f);
      ++g_world.frame;
      g_world.drawn[100] = g_world.drawn[200] = g_world.frame;
      EffectManager::Draw(nullptr);
    }
    EXPECT_NEAR(Emitter(both).GetParticle(0).position.z, 4.0f, 1e-5);
    // An undrawn cell's instance waits until its pending time passes 0.5.
    EXPECT_NEAR(hidden->GetPendingTime(), 0.4f, 1e-6);
    EffectManager::Update(0.2f);
    ++g_world.frame;
    EffectManager::Draw(nullptr);
    EXPECT_EQ(hidden->GetPendingTime(), 0.0f);
    // The close-up tier waits for selector 1; selector 2 draws nothing.
    EXPECT_GT(close->GetPendingTime(), 0.5f);
    EffectManager::Draw(nullptr, false, 2);
    EXPECT_GT(close->GetPendingTime(), 0.5f);
    EffectManager::Draw(nullptr, false, 1);
    EXPECT_EQ(close->GetPendingTime(), 0.0f);
  });
}

TEST_F(EffectTest, StopAndKillAllRespectHeldInstances) {
  RunOnEe([this] {
    tools::EffectDesc immortal = Sprite(kForever | (1u << 5));
    immortal.countPerEmission = 1;
    Read("fx/immortal", immortal);
    EffectInstance* e = EffectManager::StartEffect(Symbol("fx/immortal"), Vector3(), Vector3(), 1);
    ASSERT_NE(e, nullptr);
    EffectManager::HoldInstance(e);
    Frame(0.1f);
    e->Stop();
    EXPECT_FALSE(e->IsHeld());
    EffectManager::Update(0.1f);
    EXPECT_EQ(M().GetInstanceCount(1), 0);

    EffectInstance* held = EffectManager::StartEffect(Symbol("fx/immortal"), Vector3(), Vector3(), 1);
    EffectInstance* loose = EffectManager::StartEffect(Symbol("fx/immortal"), Vector3(), Vector3(), 1);
    ASSERT_TRUE(held && loose);
    EffectManager::HoldInstance(held);
    EffectManager::SetWind(3, Vector3(1, 0, 0));
    EXPECT_EQ(EffectManager::KillAll(), 1);
    EXPECT_EQ(M().GetInstanceCount(1), 1);
    EXPECT_EQ(held->GetPlacementCount(), 0);
    EXPECT_EQ(M().GetFiledCount(1), 0);
    EXPECT_EQ(M().GetWindField().strength, 0.0f);
    held->Delete();
    EXPECT_EQ(M().GetParticleBytes(), 0);
  });
}

TEST_F(EffectTest, WindTravelsOutwardFromItsOrigin) {
  RunOnEe([] {
    EffectManager::SetWind(2, Vector3(1, 0, 0));  // older
    EffectManager::SetWind(3, Vector3(0, 1, 0));  // latest
    const Vector3 at36 = EffectManager::SampleWind(Vector3(36, 0, 0));
    const Vector3 at72 = EffectManager::SampleWind(Vector3(0, 72, 0));
    const Vector3 at54 = EffectManager::SampleWind(Vector3(0, 0, 54));
    EXPECT_EQ(at36.y, 3.0f);
    EXPECT_EQ(at36.x, 0.0f);
    EXPECT_EQ(at72.x, 2.0f);
    EXPECT_EQ(at72.y, 0.0f);
    EXPECT_FLOAT_EQ(at54.x, 1.0f);
    EXPECT_FLOAT_EQ(at54.y, 1.5f);
    // Far points and NaN stay inside the ring.
    EffectManager::SampleWind(Vector3(1e30f, 0, 0));
    EffectManager::SampleWind(Vector3(NAN, 0, 0));
    Vector3 w;
    float strength = 0;
    EXPECT_FALSE(EffectManager::GetWind(w, strength));
    EffectManager::Get()->GetWindField().enabled = 1;
    ASSERT_TRUE(EffectManager::GetWind(w, strength));
    EXPECT_EQ(w.y, 1.0f);
    EXPECT_EQ(strength, 3.0f);
  });
}

TEST_F(EffectTest, KeySizeBelowZeroRepeatsThePreviousKey) {
  RunOnEe([this] {
    tools::EffectDesc d = Sprite(kForever | KeyCount(3));
    d.burstCount = 20;
    d.maxParticles = 20;
    d.keys[0] = {0, 1, 1, 1, 1, 1, 2};
    d.keys[1] = {0.5f, 1, 1, 1, 1, 5, 9};
    d.keys[2] = {1, 1, 1, 1, 1, -1, -1};
    Read("fx/sizes", d);
    EffectInstance* e = EffectManager::StartEffect(Symbol("fx/sizes"), Vector3(), Vector3(), 1);
    ASSERT_NE(e, nullptr);
    EffectManager::Update(0.1f);
    for (int i = 0; i < 20; ++i) {
      const auto& p = Emitter(e).GetParticle(i);
      EXPECT_GE(p.sizeX[1], 5.0f);
      EXPECT_EQ(p.sizeX[2], p.sizeX[1]) << i;
      EXPECT_EQ(p.sizeY[2], p.sizeY[1]) << i;
    }
  });
}

TEST_F(EffectTest, BeamsDrawPathsToTheirEndAndFollowIt) {
  RunOnEe([this] {
    tools::EffectDesc d = Sprite(kForever);
    d.flags = 6 | kForever;
    d.countPerEmission = 1;
    d.intervalMin = d.intervalMax = 100;
    d.maxParticles = 20;
    d.lifeMin = d.lifeMax = 100;
    d.gravity = {0, 0, 100};  // the default end
    d.attractorStrength = 50;
    d.params[6] = 0;          // no jitter
    d.params[9] = d.params[10] = 10;
    Read("fx/beam", d);
    EffectInstance* e = EffectManager::StartEffect(Symbol("fx/beam"), Vector3(5, 5, 5), Vector3(), 1);
    ASSERT_NE(e, nullptr);
    const auto& beam = *static_cast<const vrk::BeamEmitter*>(e);
    EffectManager::Update(0.1f);
    ASSERT_EQ(beam.CountAlive(), 10);
    for (int i = 0; i < 10; ++i) {
      EXPECT_NEAR(beam.GetPoint(i).point.z, 10.0f * i, 1e-3) << i;
      EXPECT_NEAR(beam.GetPoint(i).point.x, 0.0f, 1e-3) << i;
    }
    // Aimed along +x, then shortened to half: the points turn and shrink.
    e->SetEndPoint(Vector3(105, 5, 5));
    e->SetEndPoint(Vector3(55, 5, 5));
    for (int i = 0; i < 10; ++i) {
      EXPECT_NEAR(beam.GetPoint(i).point.x, 5.0f * i, 1e-3) << i;
      EXPECT_NEAR(beam.GetPoint(i).point.z, 0.0f, 1e-3) << i;
    }
    // The next path overwrites living slots (no flags2 bit 9); the slots
    // the shorter path does not reach die.
    EXPECT_EQ(beam.GetEndPoint().x, 50.0f);
    EffectManager::Draw(nullptr);
    EffectManager::Update(100.0f);
    EXPECT_EQ(beam.CountAlive(), 5);
  });
}

// One step of 0.5 s from a particle born at the emitter (origin) by each
// kind's own forces.
TEST_F(EffectTest, ParticleMotionByKind) {
  RunOnEe([this] {
    EffectManager::SetWind(3, Vector3(0, 1, 0));
    EffectManager::Get()->GetWindField().enabled = 1;
    struct Case {
      const char* name;
      uint32_t kind, flags2, flags3;
      float speed, cone;
      bool target;
      bool alive;
      float x, y, z;
    } cases[] = {
        {"attractor target", 2, 0, 0x1, 0, 0, true, true, 1.25f, 0, 0},
        {"animated wind", 2, 0, 0x10, 0, 0, false, true, 0, 0.75f, 0},
        {"quad wind", 5, 0, 0x10, 0, 0, false, true, 0, 0.5f, 0},
        {"bounce fast", 1, 0xA, 0, 18, 3.14159265f, false, true, 0, 0, -9},
        {"bounce slow dies", 1, 0xA, 0, 9, 3.14159265f, false, false, 0, 0, 0},
        {"floor kills", 1, 0x2, 0, 18, 3.14159265f, false, false, 0, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
      tools::EffectDesc d = Sprite(kForever);
      d.flags = c.kind | kForever;
      d.burstCount = 1;
      d.maxParticles = 1;
      d.lifeMin = d.lifeMax = 100;
      d.speedMin = d.speedMax = c.speed;
      d.coneMin = d.coneMax = c.cone;
      d.flags2 = c.flags2;
      d.flags3 = c.flags3;
      d.params[4] = -1;  // the floor 1 below the emitter
      const std::string name = "fx/motion" + std::to_string(n++);
      Read(name, d);
      EffectInstance* e = EffectManager::StartEffect(Symbol(name.c_str()), Vector3(), Vector3(), 1);
      ASSERT_NE(e, nullptr) << c.name;
      if (c.target) {
        e->SetTarget(Vector3(10, 0, 0));
        e->SetTargetStrength(5);
      }
      EffectManager::Update(0.5f);
      EffectManager::Draw(nullptr);
      const auto& p = Emitter(e).GetParticle(0);
      EXPECT_EQ(p.alive != 0, c.alive) << c.name;
      if (!c.alive) continue;
      EXPECT_NEAR(p.position.x, c.x, 1e-4) << c.name;
      EXPECT_NEAR(p.position.y, c.y, 1e-4) << c.name;
      EXPECT_NEAR(p.position.z, c.z, 1e-4) << c.name;
      // A bounce turns the fall upwards at half the speed.
      if ((c.flags2 & 0x8) != 0) { EXPECT_NEAR(p.velocity.z, 9.0f, 1e-4) << c.name; }
    }
  });
}

// Life 1 in steps of 0.4 s (time scale 2 on steps of 0.2): the first draw
// only starts the age, the fourth brings it to 1, the fifth ends it.
TEST_F(EffectTest, ParticlesDieInTheDrawAfterTheirAgeReachesTheirLife) {
  RunOnEe([this] {
    tools::EffectDesc d = Sprite(kForever);
    d.burstCount = 1;
    d.maxParticles = 1;
    d.timeScale = 2;
    Read("fx/once", d);
    EffectInstance* e = EffectManager::StartEffect(Symbol("fx/once"), Vector3(), Vector3(), 1);
    ASSERT_NE(e, nullptr);
    const auto& p = Emitter(e).GetParticle(0);
    const float ages[4] = {vrk::ParticleEmitter::kFirstAge, vrk::ParticleEmitter::kFirstAge + 0.4f,
                           vrk::ParticleEmitter::kFirstAge + 0.8f, 1.0f};
    for (float age : ages) {
      EffectManager::Update(0.2f);
      EffectManager::Draw(nullptr);
      ASSERT_TRUE(p.alive);
      EXPECT_NEAR(p.age, age, 1e-5);
    }
    EffectManager::Update(0.2f);
    EffectManager::Draw(nullptr);
    EXPECT_FALSE(p.alive);
    EXPECT_TRUE(e->IsDead());
    EffectManager::Update(0.2f);
    EXPECT_EQ(M().GetInstanceCount(1), 0);
  });
}

}  // namespace
