// Scene lights: distance ramps, the spot cone (on cosines), what a light
// gives a point (Illuminate) and how it ranks there (Shade), the boxes
// lights reach, animated colour, position and direction, and the light
// set's lookup and per-frame update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "anim/AnimClass.h"
#include "anim/AnimReel.h"
#include "console/core/Address.h"
#include "foundation/Matrix.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "foundation/WeakRef.h"
#include "render/models/SceneLight.h"
#include "support/EeRunner.h"
#include "tools/AnimReelWriter.h"
#include "tools/ResourceWriter.h"

namespace {

using console::test::RunOnEe;
using vrk::RefPtr;
using vrk::SceneLight;
using vrk::Vector3;
using vrk::Vector4;

constexpr float kLargest = 3.4028235e38f;

RefPtr<vrk::ScenePointLight> WhitePoint(float intensity) {
  RefPtr<vrk::ScenePointLight> light(new vrk::ScenePointLight);
  light->SetColour(Vector4(1.0f, 0.5f, 0.25f, 1.0f));
  light->SetIntensity(intensity);
  return light;
}

// A spot at the origin shining down -z (angles 0), full cone angles in
// degrees.
RefPtr<vrk::SceneSpotLight> DownSpot(float inner, float outer) {
  RefPtr<vrk::SceneSpotLight> spot(new vrk::SceneSpotLight);
  spot->SetColour(Vector4(1.0f, 1.0f, 1.0f, 1.0f));
  spot->SetIntensity(1.0f);
  spot->SetDirection(Vector3(0.0f, 0.0f, 0.0f));
  spot->SetInnerAngle(inner);
  spot->SetOuterAngle(outer);
  return spot;
}

// A point 50 units from the origin, degrees off the -z axis towards +x.
Vector3 OffAxis(float degrees) {
  const double a = degrees * 3.14159265358979 / 180.0;
  return Vector3(static_cast<float>(50.0 * std::sin(a)), 0.0f, static_cast<float>(-50.0 * std::cos(a)));
}

// A reel of uncompressed channels (target 0) at 30 frames a second, and the
// animation that plays it.
struct Channel {
  uint8_t group;
  uint8_t axis;
  std::vector<float> values;
};
RefPtr<vrk::AnimationRef> Animation(const std::vector<Channel>& channels) {
  tools::AnimReelImage image;
  image.rate = 30.0f;
  image.frames = 0;
  for (const Channel& c : channels) {
    tools::ReelChannelSpec spec;
    spec.group = c.group;
    spec.axis = c.axis;
    spec.data = tools::EncodeUncompressed(c.values);
    image.channels.push_back(spec);
    image.frames = std::max(image.frames, static_cast<int32_t>(c.values.size()));
  }
  std::vector<std::string> locals;
  tools::ResourceWriter w;
  w.WriteI32(6);
  tools::AppendReelData6(w, image, locals);
  vrk::SymbolTable table;
  vrk::MemoryInputStream input(w.Data().data(), static_cast<uint32_t>(w.Data().size()));
  input.SetSymbolTable(&table);
  RefPtr<vrk::AnimReelData> data = vrk::AnimReelData::Read(input, -1);
  input.SetSymbolTable(nullptr);
  if (!data) return nullptr;
  RefPtr<vrk::AnimReel> reel(new (vrk::AnimReel::kCategory) vrk::AnimReel(data.Get(), vrk::Symbol("glow"), nullptr));
  return new vrk::AnimationRef(nullptr, nullptr, nullptr, reel.Get(), nullptr);
}

// n + 1 frames rising linearly from first to last.
std::vector<float> Ramp(float first, float last, int n) {
  std::vector<float> v;
  for (int i = 0; i <= n; ++i) v.push_back(first + (last - first) * static_cast<float>(i) / static_cast<float>(n));
  return v;
}

void Animate(SceneLight& light, const RefPtr<vrk::AnimationRef>& animation) {
  vrk::Array<RefPtr<vrk::AnimationRef>> list;
  list.Add(animation);
  light.SetAnimations(list);
}

TEST(SceneLight, RampsFadeInNearAndOutFarWithTheFarRampWinningWhereBothCover) {
  RunOnEe([] {
    auto lamp = WhitePoint(2.0f);
    lamp->SetNearFade(true);
    lamp->SetNearFadeStart(10.0f);
    lamp->SetNearFadeEnd(20.0f);
    lamp->SetFarFade(true);
    lamp->SetFarFadeStart(100.0f);
    lamp->SetFarFadeEnd(200.0f);
    struct Case {
      float d;
      bool lit;
      float factor;
    };
    EXPECT_EQ(lamp->GetRange(), 200.0f) << "the far ramp's end";
    const Case cases[] = {{5, false, 0},        {15, true, 0.5f},   {50, true, 1},
                          {150, true, 0.5f},    {190, true, 0.1f},  {200, false, 0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.d);
      float value = 3.0f;
      EXPECT_EQ(lamp->Attenuate(c.d, value), c.lit);
      EXPECT_FLOAT_EQ(value, c.lit ? 3.0f * c.factor : 3.0f) << "unchanged when cut off";
      vrk::DirectionalLight out;
      float distance = 0.0f;
      ASSERT_EQ(lamp->Illuminate(Vector3(0, c.d, 0), out, distance), c.lit);
      if (!c.lit) continue;
      EXPECT_FLOAT_EQ(out.colour[0], 2.0f * c.factor);
      EXPECT_FLOAT_EQ(out.colour[2], 0.5f * c.factor);
      EXPECT_FLOAT_EQ(out.direction[1], 1.0f);
      EXPECT_FLOAT_EQ(distance, c.d);
    }
    // Ramps overlapping: between far start 12 and near end 20 the far
    // ramp's factor replaces the near one.
    lamp->SetFarFadeStart(12.0f);
    lamp->SetFarFadeEnd(22.0f);
    float value = 1.0f;
    ASSERT_TRUE(lamp->Attenuate(17.0f, value));
    EXPECT_FLOAT_EQ(value, 0.5f);
  });
}

TEST(SceneLight, APointLightWithoutRampsReachesEverywhereAtFullStrength) {
  RunOnEe([] {
    auto lamp = WhitePoint(0.75f);
    lamp->SetPosition(Vector3(1, 2, 3));
    EXPECT_EQ(lamp->GetRange(), SceneLight::kDefaultRange);
    vrk::DirectionalLight out;
    float distance = 0.0f;
    ASSERT_TRUE(lamp->Illuminate(Vector3(1, 2, 1.0e6f), out, distance));
    EXPECT_FLOAT_EQ(out.colour[0], 0.75f);
    EXPECT_FLOAT_EQ(out.direction[2], 1.0f);

    // At the light itself: direction +x, distance below 0.01.
    ASSERT_TRUE(lamp->Illuminate(Vector3(1, 2, 3.001f), out, distance));
    EXPECT_LT(distance, 0.01f);
    EXPECT_EQ(out.direction[0], 1.0f);
    EXPECT_EQ(out.direction[2], 0.0f);

    Vector3 min, max;
    lamp->GetBounds(min, max);
    EXPECT_EQ(min.x, -kLargest);
    EXPECT_EQ(max.z, kLargest);
    EXPECT_NE(lamp->GetFlags() & SceneLight::kBoundsValid, 0u);
  });
}

TEST(SceneLight, TheSpotConeFadesOnTheCosinesBetweenItsHalfAngles) {
  RunOnEe([] {
    auto spot = DownSpot(30.0f, 60.0f);
    EXPECT_FLOAT_EQ(spot->GetAxis().z, -1.0f);
    struct Case {
      float degrees;
      bool lit;
      float factor;
    };
    const Case cases[] = {{0, true, 1}, {10, true, 1}, {22.5f, true, 0.579f}, {31, false, 0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.degrees);
      vrk::DirectionalLight out;
      float distance = 0.0f;
      ASSERT_EQ(spot->Illuminate(OffAxis(c.degrees), out, distance), c.lit);
      if (c.lit) { EXPECT_NEAR(out.colour[1], c.factor, 0.001f); }
      Vector3 direction;
      Vector4 colour;
      const float weight = spot->Shade(OffAxis(c.degrees), direction, colour);
      EXPECT_NEAR(weight, c.lit ? 1.0f - c.factor : SceneLight::kUnlit, 0.001f);
    }
    vrk::DirectionalLight out;
    float distance = 1.0f;
    EXPECT_FALSE(spot->Illuminate(Vector3(0, 0, 0), out, distance)) << "a point at the spot has no direction";

    spot->SetInnerAngle(90.0f);
    EXPECT_FLOAT_EQ(spot->GetInnerHalfAngle(), 0.7853982f);
    EXPECT_NEAR(spot->GetInnerCosine(), 0.7071f, 1e-4f);
  });
}

TEST(SceneLight, ShadeRanksLightsAtAPoint) {
  RunOnEe([] {
    auto lamp = WhitePoint(0.25f);
    lamp->SetFarFade(true);
    lamp->SetFarFadeEnd(100.0f);
    auto bright = WhitePoint(3.0f);
    RefPtr<vrk::SceneDirectionalLight> sun(new vrk::SceneDirectionalLight);
    sun->SetDirection(Vector3(0, 0, -4));
    sun->SetColour(Vector4(0.5f, 0.5f, 0.5f, 1.0f));
    sun->SetIntensity(2.0f);

    Vector3 direction;
    Vector4 colour;
    EXPECT_EQ(lamp->Shade(Vector3(0, 0, 500), direction, colour), SceneLight::kUnlit) << "outside its box";
    EXPECT_FLOAT_EQ(lamp->Shade(Vector3(0, 0, 99.9f), direction, colour), 1.0f - 0.25f * (1.0f - 99.9f / 100.0f));
    EXPECT_EQ(lamp->Shade(Vector3(0, 0, 0), direction, colour), 0.75f);
    EXPECT_EQ(direction.z, 1.0f) << "at the light: up";
    EXPECT_EQ(colour.w, 0.25f) << "all four colour components scaled";
    EXPECT_EQ(bright->Shade(Vector3(5, 0, 0), direction, colour), 0.0f) << "above full strength";
    EXPECT_EQ(sun->Shade(Vector3(9, 9, 9), direction, colour), -1.0f);
    EXPECT_EQ(colour.x, 0.5f) << "the stored colour, not scaled";
    EXPECT_EQ(direction.z, -1.0f);

    vrk::DirectionalLight out;
    float distance = 0.0f;
    ASSERT_TRUE(sun->Illuminate(Vector3(1, 2, 3), out, distance));
    EXPECT_EQ(distance, vrk::SceneDirectionalLight::kFarAway);
    EXPECT_EQ(out.colour[0], 1.0f);

    // A zero direction stays zero rather than becoming NaN.
    sun->SetDirection(Vector3(0, 0, 0));
    EXPECT_EQ(sun->GetDirection().x, 0.0f);
    EXPECT_EQ(sun->GetDirection().z, 0.0f);
  });
}

TEST(SceneLight, BoxesBoundTheReachAndClipBoxesToIt) {
  RunOnEe([] {
    auto lamp = WhitePoint(1.0f);
    lamp->SetPosition(Vector3(10, 0, 0));
    lamp->SetFarFade(true);
    lamp->SetFarFadeEnd(5.0f);
    struct Case {
      const char* what;
      Vector3 min, max;
      bool meets;
      Vector3 clippedMin, clippedMax;
    };
    const Case cases[] = {
        {"overlapping", Vector3(0, -1, -1), Vector3(12, 1, 1), true, Vector3(5, -1, -1), Vector3(12, 1, 1)},
        {"touching", Vector3(15, 0, 0), Vector3(20, 1, 1), true, Vector3(15, 0, 0), Vector3(15, 1, 1)},
        {"apart", Vector3(16, 0, 0), Vector3(20, 1, 1), false, Vector3(16, 0, 0), Vector3(20, 1, 1)},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Vector3 min = c.min, max = c.max;
      EXPECT_EQ(lamp->ClipToBounds(min, max), c.meets);
      EXPECT_EQ(min.x, c.clippedMin.x);
      EXPECT_EQ(max.x, c.clippedMax.x);
      EXPECT_EQ(min.y, c.clippedMin.y);
    }
    // Moving the light moves its box.
    lamp->SetPosition(Vector3(100, 0, 0));
    Vector3 min, max;
    lamp->GetBounds(min, max);
    EXPECT_EQ(min.x, 95.0f);
    EXPECT_EQ(max.x, 105.0f);

    // A spot down -z with a 60 degree cone reaching 100: per axis the sine
    // of the axis' angle plus and minus the half-angle.
    auto spot = DownSpot(30.0f, 60.0f);
    spot->SetPosition(Vector3(0, 0, 50));
    spot->SetFarFade(true);
    spot->SetFarFadeEnd(100.0f);
    spot->RefreshBounds();
    spot->GetBounds(min, max);
    EXPECT_NEAR(min.x, -50.0f, 0.01f);
    EXPECT_NEAR(max.x, 50.0f, 0.01f);
    EXPECT_NEAR(min.z, -50.0f, 0.01f);
    EXPECT_NEAR(max.z, 50.0f, 0.01f);

    RefPtr<vrk::SceneDirectionalLight> sun(new vrk::SceneDirectionalLight);
    Vector3 any(1, 2, 3), anyMax(4, 5, 6);
    EXPECT_TRUE(sun->ClipToBounds(any, anyMax));
    EXPECT_EQ(any.x, 1.0f);
    sun->GetBounds(min, max);
    EXPECT_EQ(min.x, -10000.0f);
    EXPECT_EQ(max.z, 10000.0f);
  });
}

TEST(SceneLight, AnimationsDriveColourPositionAndDirection) {
  RunOnEe([] {
    // 2 s: red rises 0 to 1, x 0 to 60, the spot's yaw offset 0 to 2.
    RefPtr<vrk::AnimationRef> animation =
        Animation({{12, 9, Ramp(0, 1, 60)}, {1, 0, Ramp(0, 60, 60)}, {0, 2, Ramp(0, 2, 60)}});
    ASSERT_TRUE(animation);

    auto spot = DownSpot(30.0f, 60.0f);
    spot->SetColour(Vector4(0.2f, 0.3f, 0.4f, 1.0f));
    spot->SetPosition(Vector3(5, 6, 7));
    spot->SetDirection(Vector3(0.0f, 1.5707964f, 0.0f));  // along -x
    Animate(*spot, animation);
    spot->Animate(1.0f);
    EXPECT_NEAR(spot->GetColour().x, 0.5f, 1e-5f);
    EXPECT_EQ(spot->GetColour().y, 0.3f) << "no channel: unchanged";
    EXPECT_NEAR(spot->GetPosition().x, 30.0f, 1e-4f);
    EXPECT_EQ(spot->GetPosition().y, 6.0f);
    EXPECT_NEAR(spot->GetAngles().z, 1.0f, 1e-5f);
    EXPECT_EQ(spot->GetBaseAngles().z, 0.0f);
    vrk::Matrix m;
    vrk::Matrix::FromEuler(m, spot->GetAngles());
    EXPECT_FLOAT_EQ(spot->GetAxis().y, -m.m[2][1]) << "the axis follows the angles";

    // One wrap a call.
    spot->Animate(1.5f);
    EXPECT_FLOAT_EQ(spot->GetAnimationTime(), 0.5f);
    auto lamp = WhitePoint(1.0f);
    Animate(*lamp, animation);
    lamp->Animate(5.0f);
    EXPECT_FLOAT_EQ(lamp->GetAnimationTime(), 3.0f);

    RefPtr<vrk::SceneDirectionalLight> sun(new vrk::SceneDirectionalLight);
    sun->SetDirection(Vector3(1, 0, 0));
    Animate(*sun, animation);
    sun->Animate(0.5f);
    EXPECT_NEAR(sun->GetColour().x, 0.25f, 1e-5f);
    EXPECT_EQ(sun->GetDirection().x, 1.0f) << "a directional light animates its colour only";

    // Dropping the animations stops them; time still runs.
    sun->SetAnimations(vrk::Array<RefPtr<vrk::AnimationRef>>());
    EXPECT_TRUE(sun->GetAnimations().IsEmpty());
    sun->SetColour(Vector4(0.9f, 0, 0, 1));
    sun->Animate(0.5f);
    EXPECT_EQ(sun->GetColour().x, 0.9f);
    EXPECT_EQ(sun->GetAnimationTime(), 1.0f);
  });
}

TEST(LightSet, FindsLightsByHandleAndAnimatesThemAll) {
  RunOnEe([] {
    RefPtr<vrk::AnimationRef> animation = Animation({{12, 10, Ramp(0, 1, 30)}});
    ASSERT_TRUE(animation);
    auto a = WhitePoint(1.0f);
    auto b = WhitePoint(1.0f);
    Animate(*a, animation);
    Animate(*b, animation);
    vrk::LightSet set(vrk::kMemVrkRender);
    set.Add(a.Get());
    set.Add(b.Get());
    EXPECT_EQ(set.FindLight(0), nullptr) << "no light has handle 0";
    vrk::WeakRef weak(b.Get());
    ASSERT_NE(b->GetHandle(), 0);
    EXPECT_EQ(set.FindLight(b->GetHandle()), b.Get());
    EXPECT_EQ(set.FindLight(static_cast<uint16_t>(b->GetHandle() + 1)), nullptr);

    set.Update(0.25f);
    EXPECT_NEAR(a->GetColour().y, 0.25f, 1e-5f);
    EXPECT_NEAR(b->GetColour().y, 0.25f, 1e-5f);
  });
}

}  // namespace
