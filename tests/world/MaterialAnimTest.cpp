// Wave animation of materials: oscillators stepping and sampling their
// waves, and the manager's shared and unshared groups, its channel setters
// and the samples it hands to render instances.
#include "world/models/MaterialAnim.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/models/RenderInstance.h"
#include "render/models/RenderModel.h"
#include "support/EeRunner.h"
#include "tools/RenderModelWriter.h"
#include "world/models/RenderAnimTrack.h"

namespace {

using console::test::RunOnEe;
using vrk::RenderInstance;
using vrk::Symbol;
using vrk::WaveAnimationManager;
using vrk::WaveOscillator;

constexpr int32_t kAll = WaveAnimationManager::kAllChannels;

// A render model whose material animation 1 has a material in groups 0 and
// 1, or one that reports no material animation.
vrk::RenderModel* Model(bool animated) {
  tools::RenderModelImage image = tools::AnimatedRigidModel({{1, 0, 1}, {1, 1, 1}});
  if (!animated) image.renderAnimCount = 0;
  const std::vector<uint8_t> bytes = tools::WriteRenderModel(image);
  return vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr);
}

class MaterialAnimTest : public testing::Test {
 protected:
  void TearDown() override {
    RunOnEe([this] {
      vrk::DestroyWaveAnimationManager();
      for (RenderInstance* instance : instances_) instance->Release();
      for (vrk::RenderModel* model : models_) model->Release();
    });
  }
  RenderInstance* Instance(bool animated = true) {
    models_.push_back(Model(animated));
    instances_.push_back(vrk::CreateRenderInstance(models_.back()));
    return instances_.back();
  }
  std::vector<vrk::RenderModel*> models_;
  std::vector<RenderInstance*> instances_;
};

TEST(WaveOscillatorTest, StepAdvancesCountsCyclesAndWraps) {
  struct Case {
    const char* what;
    float rate;
    int32_t cycles;
    float phase;
    float dt;
    float phaseAfter;
    int32_t cyclesAfter;
    bool ran;
  };
  const Case cases[] = {
      {"last cycle ends at 0", 0.5f, 1, 0.9f, 0.4f, 0.0f, 0, true},
      {"backwards wraps below 0", -1.0f, -1, 0.2f, 0.5f, 0.7f, -1, true},
      {"counted cycle wraps", 1.0f, 3, 0.5f, 0.75f, 0.25f, 2, true},
      {"whole cycles drop", 1.0f, -1, 0.0f, 2.0f, 0.0f, -1, true},
      {"whole negative cycle lands on 0", -1.0f, -1, 0.0f, 1.0f, 0.0f, -1, true},
      {"inside the cycle", 0.25f, 2, 0.25f, 1.0f, 0.5f, 2, true},
      {"stopped stays", 1.0f, 0, 0.3f, 0.5f, 0.3f, 0, false},
  };
  for (const Case& c : cases) {
    WaveOscillator o;
    o.SetRate(c.rate);
    o.SetPhase(c.phase);
    if (c.cycles != 0) o.SetCycles(c.cycles);  // a new oscillator is stopped
    EXPECT_EQ(o.Step(c.dt), c.ran) << c.what;
    EXPECT_NEAR(o.GetPhase(), c.phaseAfter, 1e-6f) << c.what;
    EXPECT_GE(o.GetPhase(), 0.0f) << c.what;
    EXPECT_LT(o.GetPhase(), 1.0f) << c.what;
    EXPECT_EQ(o.GetCycles(), c.cyclesAfter) << c.what;
  }
  // The step that ended the last cycle was the last one to run.
  WaveOscillator o;
  o.SetPhase(0.9f);
  o.SetRate(0.5f);
  o.SetCycles(1);
  EXPECT_TRUE(o.Step(0.4f));
  EXPECT_FALSE(o.Step(0.4f));
  EXPECT_EQ(o.GetPhase(), 0.0f);
}

TEST(WaveOscillatorTest, NewDirectionAtAnEndStartsFromTheOtherEnd) {
  struct Case {
    float phase, rate, phaseAfter;
  };
  const Case cases[] = {{0.0005f, -1.0f, 0.999f}, {0.9995f, 1.0f, 0.0f}, {0.0005f, 1.0f, 0.0005f},
                        {0.9995f, -1.0f, 0.9995f}, {0.5f, -1.0f, 0.5f}};
  for (const Case& c : cases) {
    WaveOscillator o;
    o.SetPhase(c.phase);
    o.SetRate(c.rate);
    EXPECT_EQ(o.GetPhase(), c.phaseAfter) << c.phase << " " << c.rate;
    EXPECT_EQ(o.GetRate(), c.rate);
  }
}

TEST(WaveOscillatorTest, WavesAndTheirSixteenSamples) {
  struct Point {
    int32_t wave;
    float x, value;
  };
  const Point points[] = {{0, 0.3f, 0.0f},  {1, 0.3f, 1.0f},  {2, 0.0f, 1.0f},   {2, 0.5f, 0.0f}, {2, 0.25f, 0.5f},
                          {3, 0.25f, 0.75f}, {4, 0.25f, 0.25f}, {5, 0.5f, 0.0f},  {5, 0.75f, 1.0f}, {6, 0.5f, 1.0f},
                          {6, 0.75f, 0.0f}, {7, 0.25f, 0.5f}, {7, 0.75f, 0.5f}};
  for (const Point& p : points)
    EXPECT_NEAR(WaveOscillator::GetWave(p.wave)(p.x), p.value, 1e-6f) << p.wave << " at " << p.x;
  EXPECT_EQ(WaveOscillator::GetWave(8), nullptr);
  EXPECT_EQ(WaveOscillator::GetWave(-1), nullptr);

  // The triangle rises to 1 at sample 8 and falls again.
  WaveOscillator o;
  o.SetWave(7);
  o.Step(0.0f);
  for (int i = 0; i < WaveOscillator::kSampleCount; ++i) {
    const float expected = i <= 8 ? i * 0.125f : 2.0f - i * 0.125f;
    EXPECT_FLOAT_EQ(o.GetSamples()[i], expected) << "sample " << i;
  }
  // Samples past the end of the cycle wrap to its start.
  o.SetWave(4);
  o.SetPhase(0.5f);
  o.Step(0.0f);
  EXPECT_FLOAT_EQ(o.GetSamples()[7], 0.9375f);
  EXPECT_FLOAT_EQ(o.GetSamples()[8], 0.0f);
  // An unknown wave changes nothing; a known one restarts the phase.
  o.SetWave(8);
  EXPECT_EQ(o.GetPhase(), 0.5f);
  o.Step(0.0f);
  EXPECT_FLOAT_EQ(o.GetSamples()[1], 0.5625f) << "still the rising ramp";
  o.SetWave(1);
  EXPECT_EQ(o.GetPhase(), 0.0f);
  // Without a wave every sample is 0.
  WaveOscillator silent;
  silent.SetPhase(0.3f);
  silent.Step(0.0f);
  for (int i = 0; i < WaveOscillator::kSampleCount; ++i) EXPECT_EQ(silent.GetSamples()[i], 0.0f);
}

TEST_F(MaterialAnimTest, InstancesOfOneGroupShareItsOscillatorsUntilTheLastLeaves) {
  RunOnEe([this] {
    WaveAnimationManager& m = vrk::GetWaveAnimationManager();
    EXPECT_FALSE(m.RegisterGroup(Symbol(), kAll)) << "the empty name";
    EXPECT_TRUE(m.RegisterGroup(Symbol("dock$3"), kAll));
    EXPECT_TRUE(m.RegisterGroup(Symbol("dock$3"), kAll)) << "registered already";
    EXPECT_EQ(m.GetGroupsInUse(), 1);
    RenderInstance* a = Instance();
    RenderInstance* b = Instance();
    m.AddInstance(Symbol("dock$3"), a);
    m.AddInstance(Symbol("dock$3"), b);
    m.AddInstance(Symbol("pier$1"), b);  // no such group
    for (int32_t j = 0; j < WaveAnimationManager::kChannelCount; ++j) {
      ASSERT_NE(m.GetOscillator(a, j), nullptr);
      EXPECT_EQ(m.GetOscillator(a, j), m.GetOscillator(b, j));
    }
    EXPECT_EQ(m.GetBindingsInUse(), 2);

    m.Remove(a);
    EXPECT_FALSE(m.IsBound(a));
    EXPECT_NE(m.GetOscillator(b, 0), nullptr) << "the group stays with its other user";
    m.Remove(a);  // not bound: nothing
    EXPECT_EQ(m.GetGroupsInUse(), 1);
    m.Remove(b);
    EXPECT_EQ(m.GetGroupsInUse(), 0);
    EXPECT_EQ(m.GetBindingsInUse(), 0);
    m.AddInstance(Symbol("dock$3"), a);
    EXPECT_FALSE(m.IsBound(a)) << "the freed group has lost its name";
  });
}

TEST_F(MaterialAnimTest, UnsharedGroupsNeedAnimatedMaterialsAndCreateTheirChannels) {
  RunOnEe([this] {
    WaveAnimationManager& m = vrk::GetWaveAnimationManager();
    EXPECT_FALSE(m.AddUnshared(nullptr, kAll));
    EXPECT_FALSE(m.AddUnshared(Instance(false), kAll)) << "no animated materials";
    struct Case {
      int32_t channel;
      bool created[3];
    };
    const Case cases[] = {{0, {true, false, false}}, {2, {false, false, true}}, {kAll, {true, true, true}},
                          {7, {false, false, false}}};
    for (const Case& c : cases) {
      RenderInstance* r = Instance();
      EXPECT_TRUE(m.AddUnshared(r, c.channel));
      for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(m.GetOscillator(r, j) != nullptr, c.created[j]) << c.channel << "/" << j;
      EXPECT_EQ(m.GetOscillator(r, 3), nullptr);
    }
  });
}

TEST_F(MaterialAnimTest, SettersReachOneChannelOrAllThree) {
  RunOnEe([this] {
    WaveAnimationManager& m = vrk::GetWaveAnimationManager();
    RenderInstance* r = Instance();
    ASSERT_TRUE(m.AddUnshared(r, kAll));
    auto cycles = [&] {
      return std::vector<int32_t>{m.GetOscillator(r, 0)->GetCycles(), m.GetOscillator(r, 1)->GetCycles(),
                                  m.GetOscillator(r, 2)->GetCycles()};
    };
    EXPECT_EQ(cycles(), (std::vector<int32_t>{0, 0, 0})) << "new oscillators are stopped";
    m.SetCycles(r, kAll, 0);
    EXPECT_EQ(cycles(), (std::vector<int32_t>{-1, -1, -1})) << "0 runs endlessly";
    m.SetCycles(r, 1, 4);
    EXPECT_EQ(cycles(), (std::vector<int32_t>{-1, 4, -1}));
    m.PlayOnce(r, 2);
    EXPECT_EQ(cycles(), (std::vector<int32_t>{-1, 4, 1}));
    m.SetCycles(r, 4, 9);
    m.SetCycles(r, -1, 9);
    EXPECT_EQ(cycles(), (std::vector<int32_t>{-1, 4, 1})) << "no such channel";
    m.PlayOnce(r, kAll);
    EXPECT_EQ(cycles(), (std::vector<int32_t>{1, 1, 1}));

    m.SetRate(r, 0, 2.0f);
    EXPECT_EQ(m.GetOscillator(r, 0)->GetRate(), 2.0f);
    EXPECT_EQ(m.GetOscillator(r, 1)->GetRate(), 0.0f);
    m.GetOscillator(r, 1)->SetPhase(0.5f);
    m.SetWave(r, kAll, 9);
    EXPECT_EQ(m.GetOscillator(r, 1)->GetPhase(), 0.5f) << "no such wave";
    m.SetWave(r, kAll, 4);
    EXPECT_EQ(m.GetOscillator(r, 1)->GetPhase(), 0.0f);
  });
}

TEST_F(MaterialAnimTest, UpdateHandsTheSamplesOfRunningChannelsToBoundInstances) {
  RunOnEe([this] {
    WaveAnimationManager& m = vrk::GetWaveAnimationManager();
    RenderInstance* shared1 = Instance();
    RenderInstance* shared2 = Instance();
    RenderInstance* own = Instance();
    RenderInstance* unbound = Instance();
    m.RegisterGroup(Symbol("yard$1"), kAll);
    m.AddInstance(Symbol("yard$1"), shared1);
    m.AddInstance(Symbol("yard$1"), shared2);
    ASSERT_TRUE(m.AddUnshared(own, kAll));
    // Shared: channel 0 rises at a quarter cycle per second, channel 2 is
    // set but stopped. Own: channel 1 holds 1.
    m.SetWave(shared1, 0, 4);
    m.SetRate(shared1, 0, 0.25f);
    m.SetCycles(shared1, 0, 0);
    m.SetWave(shared1, 2, 1);
    m.SetWave(own, 1, 1);
    m.SetCycles(own, 1, 0);
    m.Update(1.0f);

    for (RenderInstance* r : {shared1, shared2}) {
      EXPECT_FLOAT_EQ(r->GetWaveInput(0)[0], 0.25f);
      EXPECT_FLOAT_EQ(r->GetWaveInput(0)[4], 0.5f);
      EXPECT_EQ(r->GetWaveInput(2)[0], 0.0f) << "a stopped channel hands nothing over";
    }
    EXPECT_EQ(own->GetWaveInput(1)[5], 1.0f);
    EXPECT_EQ(own->GetWaveInput(0)[5], 0.0f);
    EXPECT_EQ(unbound->GetWaveInput(0)[0], 0.0f);
    EXPECT_EQ(own->GetWaveInput(3), nullptr);

    // Every shared instance sees the one oscillator step once per update.
    m.Update(1.0f);
    EXPECT_FLOAT_EQ(shared2->GetWaveInput(0)[0], 0.5f);
    // A removed instance is handed nothing more.
    m.Remove(shared2);
    m.Update(1.0f);
    EXPECT_FLOAT_EQ(shared1->GetWaveInput(0)[0], 0.75f);
    EXPECT_FLOAT_EQ(shared2->GetWaveInput(0)[0], 0.5f);
  });
}

TEST_F(MaterialAnimTest, ScrollTracksMoveOnlyAlongTheirAxis) {
  RunOnEe([this] {
    struct Case {
      uint32_t kind, axis;
      float u, v;
    };
    const Case cases[] = {{vrk::kTrackScroll, 0, 0.25f, 0.0f},
                          {vrk::kTrackScrollAlternate, 1, 0.0f, 0.25f},
                          {vrk::kTrackScroll, 2, 0.0f, 0.0f},  // no such axis
                          {vrk::kTrackWave, 0, 0.0f, 0.0f}};
    for (const Case& c : cases) {
      RenderInstance* r = Instance();
      const int32_t group = c.kind == vrk::kTrackScrollAlternate ? 1 : 0;
      vrk::RunRenderAnimTrack({c.kind << 28 | c.axis << 16 | 1, 1.25f}, r, 1.0f);
      float u = 1, v = 1;
      r->GetMaterialUVOffset(1, u, v, group);
      EXPECT_EQ(u, c.u) << c.kind << "/" << c.axis;
      EXPECT_EQ(v, c.v) << c.kind << "/" << c.axis;
      r->GetMaterialUVOffset(1, u, v, 1 - group);
      EXPECT_EQ(u + v, 0.0f) << "the other group stays";
    }
  });
}

}  // namespace
