// Model glows (effect kind 93): what the glow hands its target for each
// type, how a changed selection and the glow's end give the old materials
// their colour back, the pulse the effect manager advances, and a glow
// really colouring a drawn model.
#include "render/effects/GlowEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ProgramDeviceScope.h"
#include "platform/StreamManager.h"
#include "render/device/RenderDevice.h"
#include "render/effects/EffectManager.h"
#include "render/models/RenderInstance.h"
#include "render/models/RenderModel.h"
#include "support/EeRunner.h"
#include "tools/RenderModelWriter.h"

namespace {

using vrk::GlowEffect;
using vrk::Vector4;

// Notes every call, and its own end.
struct Call {
  std::string what;
  int32_t anim, group;
  Vector4 colour;
  bool on;
};
class NoteTarget : public vrk::GlowTarget {
 public:
  NoteTarget(std::vector<Call>* calls, bool* gone) : calls_(calls), gone_(gone) {}
  ~NoteTarget() override { *gone_ = true; }
  void SetGlowColour(int32_t anim, int32_t group, const Vector4& rgba) override {
    calls_->push_back({"colour", anim, group, rgba, false});
  }
  void SetGlowPass(int32_t anim, int32_t group, bool on) override {
    calls_->push_back({"pass", anim, group, Vector4(), on});
  }

 private:
  std::vector<Call>* calls_;
  bool* gone_;
};

class GlowEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::test::RunOnEe([] {
      CreateStreamManager();
      vrk::EffectManager::Create();
    });
  }
  void TearDown() override {
    console::test::RunOnEe([] {
      vrk::EffectManager::Destroy();
      DestroyStreamManager();
    });
  }
  GlowEffect* Make() { return vrk::EffectManager::CreateGlow(new NoteTarget(&calls_, &gone_)); }
  std::vector<Call> calls_;
  bool gone_ = false;
};

void ExpectColour(const Vector4& c, float r, float g, float b, float a) {
  EXPECT_NEAR(c.x, r, 1e-5f);
  EXPECT_NEAR(c.y, g, 1e-5f);
  EXPECT_NEAR(c.z, b, 1e-5f);
  EXPECT_NEAR(c.w, a, 1e-5f);
}

TEST_F(GlowEffectTest, TheTypeChoosesTheMaterialGroupAndTheGlowPass) {
  console::test::RunOnEe([this] {
    GlowEffect* glow = Make();
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(vrk::EffectManager::Get()->GetGlowCount(), 1);
    ExpectColour(glow->GetColour(), 1, 1, 1, 1);  // the start colour
    EXPECT_TRUE(calls_.empty()) << "nothing shown before a colour is set";
    // {type, group, glow pass}
    const int32_t cases[][3] = {{0, 0, 0}, {1, 1, 0}, {3, 1, 1}, {2, 0, 1}};
    for (const auto& c : cases) {
      calls_.clear();
      glow->SetColour(Vector4(0.5f, 0.25f, 0, 1), 4, c[0]);
      const Call& last = calls_.back();
      EXPECT_EQ(last.what, "pass") << c[0];
      EXPECT_EQ(last.group, c[1]) << c[0];
      EXPECT_EQ(last.on, c[2] != 0) << c[0];
      const Call& colour = calls_[calls_.size() - 2];
      EXPECT_EQ(colour.anim, 4);
      EXPECT_EQ(colour.group, c[1]) << c[0];
      ExpectColour(colour.colour, 0.5f, 0.25f, 0, 1);
    }
    delete glow;
    EXPECT_TRUE(gone_);
    EXPECT_EQ(vrk::EffectManager::Get()->GetGlowCount(), 0);
  });
}

TEST_F(GlowEffectTest, AChangedSelectionAndTheEndGiveTheOldMaterialsTheirColourBack) {
  console::test::RunOnEe([this] {
    GlowEffect* glow = Make();
    glow->SetColour(Vector4(1, 0, 0, 1), 2, 3);  // group 1, glow pass
    calls_.clear();
    glow->SetColour(Vector4(0, 1, 0, 1), 5, 0);
    ASSERT_EQ(calls_.size(), 4u);
    // Render animation 2 of group 1 goes back to white and leaves the pass.
    EXPECT_EQ(calls_[0].what, "colour");
    EXPECT_EQ(calls_[0].anim, 2);
    EXPECT_EQ(calls_[0].group, 1);
    ExpectColour(calls_[0].colour, 1, 1, 1, 1);
    EXPECT_EQ(calls_[1].what, "pass");
    EXPECT_FALSE(calls_[1].on);
    EXPECT_EQ(calls_[2].anim, 5);
    ExpectColour(calls_[2].colour, 0, 1, 0, 1);
    calls_.clear();
    delete glow;
    ASSERT_EQ(calls_.size(), 1u) << "the last selection had no glow pass";
    EXPECT_EQ(calls_[0].anim, 5);
    ExpectColour(calls_[0].colour, 1, 1, 1, 1);
  });
}

TEST_F(GlowEffectTest, TheManagerAdvancesThePulseTowardsThePulseColour) {
  console::test::RunOnEe([this] {
    GlowEffect* glow = Make();
    // One cycle per second, reaching half-way to blue.
    glow->SetParameters(Vector4(1, 0, 0, 1), Vector4(0, 0, 1, 0.5f), 0, -1, 1.0f, 0.5f);
    ExpectColour(glow->GetShownColour(), 1, 0, 0, 1);
    vrk::EffectManager::Update(0.5f);  // the peak
    ExpectColour(glow->GetShownColour(), 0.5f, 0, 0.5f, 0.75f);
    ExpectColour(calls_[calls_.size() - 2].colour, 0.5f, 0, 0.5f, 0.75f);
    vrk::EffectManager::Update(0.5f);  // back at the colour
    ExpectColour(glow->GetShownColour(), 1, 0, 0, 1);
    // Rate 0 holds the depth's mix.
    glow->SetParameters(Vector4(1, 0, 0, 1), Vector4(0, 0, 1, 1), 0, -1, 0.0f, 0.25f);
    ExpectColour(glow->GetShownColour(), 0.75f, 0, 0.25f, 1);
    const size_t calls = calls_.size();
    vrk::EffectManager::Update(0.3f);
    EXPECT_EQ(calls_.size(), calls) << "a held glow is not handed over again";
    // The default colour keeps the pulse.
    glow->SetDefaultColour();
    ExpectColour(glow->GetShownColour(), 0.75f, 0.75f, 1.0f, 1);
    delete glow;
  });
}

TEST_F(GlowEffectTest, WithoutAManagerThereIsNoGlowAndTheTargetGoes) {
  console::test::RunOnEe([this] {
    vrk::EffectManager::Destroy();
    EXPECT_EQ(Make(), nullptr);
    EXPECT_TRUE(gone_);
    EXPECT_EQ(vrk::EffectManager::CreateGlow(nullptr), nullptr);
    vrk::EffectManager::Create();
  });
}

// Colours one render instance, as the world's model sets do for a creature.
class InstanceTarget : public vrk::GlowTarget {
 public:
  explicit InstanceTarget(vrk::RenderInstance* r) : r_(r) {}
  void SetGlowColour(int32_t anim, int32_t group, const Vector4& c) override {
    r_->SetMaterialColour(anim, group, c.w, c.x, c.y, c.z);
  }
  void SetGlowPass(int32_t anim, int32_t group, bool on) override { r_->SetMaterialExtraPass(anim, on, group); }

 private:
  vrk::RenderInstance* r_;
};

TEST_F(GlowEffectTest, AGlowColoursTheDrawnModel) {
  console::test::RunOnEe([] {
    render_test::ProgramDeviceScope scope;
    const std::vector<uint8_t> bytes = tools::WriteRenderModel(tools::TexturedBoxModel(8, 8, 1));
    vrk::RenderModel* model =
        vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr);
    ASSERT_NE(model, nullptr);
    vrk::RenderInstance* box = vrk::CreateRenderInstance(model);
    GlowEffect* glow = vrk::EffectManager::CreateGlow(new InstanceTarget(box));
    ASSERT_NE(glow, nullptr);
    vrk::ViewRecord view;
    view.fov = 1.0f;
    view.farClip = 1000.0f;
    view.camera.m[3][2] = 20.0f;  // looking down on the box
    auto centre = [&] {
      scope.Frame(view, [&](PS2RenderDevice&) { box->Draw(&vrk::Matrix::kIdentity); });
      constexpr uint32_t kDrawPage = PS2RenderDevice::kDrawBuffer >> 11;
      return console::gs::ReadPixel(kDrawPage * 32, 8, console::gs::PSMCT32, 256, 224);
    };
    const uint32_t plain = centre();
    ASSERT_GT(plain & 0xFF, 0x10u) << std::hex << plain;
    EXPECT_NEAR(static_cast<int>(plain & 0xFF), static_cast<int>(plain >> 8 & 0xFF), 2) << std::hex << plain;
    glow->SetColour(Vector4(1, 0, 0, 1), -1, 0);
    const uint32_t red = centre();
    EXPECT_GE(red & 0xFF, (plain & 0xFF) - 2) << std::hex << red;
    EXPECT_LT(red >> 8 & 0xFF, 0x04u) << std::hex << red;
    EXPECT_LT(red >> 16 & 0xFF, 0x04u) << std::hex << red;
    delete glow;  // the box is drawn as it was
    EXPECT_EQ(centre(), plain);
    box->Release();
    model->Release();
  });
}

}  // namespace
