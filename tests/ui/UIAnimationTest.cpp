// Animation sets written by the tools, read back and played: tracks move
// bound targets, colour curves scale colours, looping names loop, and
// damaged records are refused with a report.
#include <gtest/gtest.h>

#include <cstring>

#include "UIFixtures.h"
#include "support/EeRunner.h"
#include "world/models/ModelSetInst.h"

namespace {

using console::test::RunOnEe;
using uitest::Anim;
using uitest::AnimationSet;

vrk::Symbol Name(const char* text) { return vrk::Symbol(text); }

tools::UIAnimationSetDesc Slide() {
  tools::UIAnimationSetDesc desc;
  tools::UIAnimationDesc enter = Anim("enter", 1.0f);
  enter.tracks.push_back({"panel", {{0.0f, -100.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}}});
  enter.colour.push_back({0.0f, {1.0f, 0.5f, 1.0f, 0.0f}});
  enter.colour.push_back({1.0f, {1.0f, 0.5f, 1.0f, 1.0f}});
  tools::UIAnimationDesc pulse = Anim("pulse", 2.0f);
  pulse.tracks.push_back({"panel", {{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 10.0f, 0.0f}, {2.0f, 0.0f, 0.0f, 0.0f}}});
  desc.animations = {enter, pulse, Anim("exit", 0.5f)};
  return desc;
}

TEST(UIAnimation, TracksMoveBoundTargetsFromTheirRest) {
  RunOnEe([] {
    AnimationSet set(Slide());
    ASSERT_NE(set.Get(), nullptr);
    ASSERT_EQ(set.Get()->GetCount(), 3);
    vrk::ModelSetInst panel, other;
    vrk::Matrix rest = vrk::Matrix::kIdentity;
    rest.m[3][0] = 50.0f;
    rest.m[3][1] = 20.0f;
    panel.SetTransform(rest);
    other.SetTransform(rest);
    UIAnimation player(set.Get(), vrk::Symbol(), false);
    player.AddTarget(&panel, Name("panel"));
    player.AddTarget(&other, Name("elsewhere"));

    ASSERT_TRUE(player.Play(Name("enter")));
    vrk::Vector3 at;
    ASSERT_TRUE(player.FindTarget(&panel, at));
    EXPECT_FLOAT_EQ(at.x, -50.0f);
    player.Update(0.25f);
    ASSERT_TRUE(player.FindTarget(&panel, at));
    EXPECT_FLOAT_EQ(at.x, -25.0f);
    EXPECT_FLOAT_EQ(panel.GetTransform()->m[3][0], -25.0f) << "the model itself moves";
    ASSERT_TRUE(player.FindTarget(&other, at));
    EXPECT_FLOAT_EQ(at.x, 50.0f) << "no track names it";
    float rgba[4] = {1.0f, 1.0f, 0.5f, 0.8f};
    player.ApplyColour(rgba);
    EXPECT_FLOAT_EQ(rgba[1], 0.5f);
    EXPECT_FLOAT_EQ(rgba[3], 0.2f);
    EXPECT_FALSE(player.FindTarget(nullptr, at));

    player.Update(1.0f);
    EXPECT_TRUE(player.IsDone()) << "enter does not loop";
    EXPECT_TRUE(player.IsCurrent(Name("exit")));
    EXPECT_FLOAT_EQ(panel.GetTransform()->m[3][0], 50.0f) << "the end pose stays";

    float ended[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    player.ApplyColour(ended);
    EXPECT_FLOAT_EQ(ended[1], 0.5f) << "an ended animation keeps its end colour";
    ASSERT_TRUE(player.Play(Name("pulse")));
    float plain[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    player.ApplyColour(plain);
    EXPECT_FLOAT_EQ(plain[1], 1.0f) << "pulse has no colour keys";
    player.Update(2.5f);
    EXPECT_FALSE(player.IsDone()) << "pulse loops";
    EXPECT_FLOAT_EQ(panel.GetTransform()->m[3][1], 25.0f);
    player.Stop(false, false);
    EXPECT_FLOAT_EQ(panel.GetTransform()->m[3][1], 25.0f) << "stopped where it was";
    player.ResetTargets();
    EXPECT_FLOAT_EQ(panel.GetTransform()->m[3][1], 20.0f);

    EXPECT_FALSE(player.Play(Name("select"))) << "not in the set";
    ASSERT_TRUE(player.Play(Name("exit")));
    player.StopNamed(Name("enter"));
    EXPECT_FALSE(player.IsDone()) << "another name: still running";
    player.StopNamed(Name("exit"));
    EXPECT_TRUE(player.IsDone());
  });
}

TEST(UIAnimation, WithoutADefinitionTheStyleGivesTheSet) {
  RunOnEe([] {
    static AnimationSet* styled = nullptr;
    AnimationSet set(Slide());
    styled = &set;
    UIAnimation::SetStyleLookup([](const vrk::Symbol& style) -> const UIAnimationSet* {
      return style == vrk::Symbol("slide") ? styled->Get() : nullptr;
    });
    EXPECT_TRUE(UIAnimation(nullptr, Name("slide"), false).HasSet());
    EXPECT_FALSE(UIAnimation(nullptr, Name("none"), false).HasSet());
    UIAnimation::SetStyleLookup(nullptr);
    EXPECT_FALSE(UIAnimation(nullptr, Name("slide"), false).HasSet());
  });
}

// Damaged sets, each refused with a report.
TEST(UIAnimation, DamagedSetsAreRefused) {
  using Desc = tools::UIAnimationSetDesc;
  using Block = tools::TuneBlockBuilder;
  struct Case {
    const char* what;
    void (*desc)(Desc&);                   // a fault the writer lays out
    void (*raw)(Block&, uint32_t at);      // or words changed afterwards
  };
  // The third animation ("exit"): no colour keys, so its colour pointer
  // slot carries no relocation and keeps what is written there.
  constexpr uint32_t kExitColour = 12 + 2 * 24 + 16;
  const Case cases[] = {
      {"a version of its own", [](Desc& d) { d.version = 2; }, nullptr},
      {"a name outside the table", [](Desc& d) { d.animations[0].nameIndex = 11; }, nullptr},
      {"a negative length", [](Desc& d) { d.animations[0].length = -1.0f; }, nullptr},
      {"key times that go back", [](Desc& d) { d.animations[1].tracks[0].keys[2].time = 0.5f; }, nullptr},
      {"a count larger than its block", nullptr, [](Block& b, uint32_t at) { b.PutU32(at + 4, 1000000); }},
      {"a pointer outside its block", nullptr,
       [](Block& b, uint32_t at) {
         b.PutU32(at + kExitColour, 1);
         b.PutU32(at + kExitColour + 4, 0x10);
       }},
  };
  RunOnEe([&] {
    for (const Case& c : cases) {
      Desc desc = Slide();
      if (c.desc) c.desc(desc);
      Block block;
      const uint32_t at = tools::AddUIAnimationSet(block, desc);
      if (c.raw) c.raw(block, at);
      testing::internal::CaptureStderr();
      AnimationSet set(Desc{});
      set.Load(block, at);
      const std::string report = testing::internal::GetCapturedStderr();
      EXPECT_EQ(set.Get(), nullptr) << c.what;
      EXPECT_NE(report.find("UIAnimation test"), std::string::npos) << c.what << ": " << report;
    }
  });
}

TEST(UIRecord, StringsAndArraysMustLieInTheirBlock) {
  const char block[] = "abc\0defg";  // no NUL after "defg" within the 8 bytes
  uint8_t words[24] = {};
  const uint32_t base = 0x1000;
  auto put = [&](int at, uint32_t v) { std::memcpy(words + at, &v, 4); };
  put(0, base + 16);  // "abc"
  put(4, base + 20);  // "defg": runs to the end
  put(8, base + 40);  // outside
  put(12, 0);         // null
  std::memcpy(words + 16, block, 8);
  UIRecord record(words, base, sizeof words, 0);
  const char* text = nullptr;
  EXPECT_TRUE(record.String(0, text));
  EXPECT_STREQ(text, "abc");
  EXPECT_FALSE(record.String(4, text));
  EXPECT_FALSE(record.String(8, text));
  EXPECT_TRUE(record.String(12, text));
  EXPECT_EQ(text, nullptr);
  EXPECT_FALSE(record.String(22, text)) << "a slot past the end";
  UIRecord array;
  EXPECT_TRUE(record.Array(0, 2, 4, array));
  EXPECT_FALSE(record.Array(0, 3, 4, array)) << "12 bytes from offset 16 do not fit 24";
  EXPECT_FALSE(record.Array(12, 1, 4, array)) << "null with a count";
  EXPECT_TRUE(record.Array(12, 0, 4, array));
  uint32_t w = 0;
  EXPECT_FALSE(record.Word(0xFFFFFFFEu, w)) << "no wrap-around";
}

}  // namespace
