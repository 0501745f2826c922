// Cell light animations: a cell group's "cellanim" reels are handed to the
// lights that name them (value B the first index, one reel for each name),
// and the per-frame lighting step moves every loaded group's lights, so a
// lamp read from a cell file changes colour from frame to frame in the cells
// it lights.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "tools/AnimReelWriter.h"
#include "tools/CellGroupWriter.h"
#include "tools/SymbolListWriter.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupBuild.h"
#include "world/cells/CellGroupManager.h"
#include "world/creatures/CreatureComponents.h"
#include "CellFixtures.h"
#include "CellGroupStream.h"

namespace {

using console::test::RunOnEe;
using vrk::CellGroup;
using vrk::RefPtr;
using vrk::SceneLight;
using vrk::Symbol;

// A reel of one channel (target 0) at 10 frames a second.
tools::AnimReelImage Reel(uint8_t group, uint8_t axis, const std::vector<float>& values) {
  tools::AnimReelImage reel;
  reel.rate = 10.0f;
  reel.frames = static_cast<int32_t>(values.size());
  tools::ReelChannelSpec channel;
  channel.group = group;
  channel.axis = axis;
  channel.data = tools::EncodeUncompressed(values);
  reel.channels.push_back(channel);
  return reel;
}

tools::CellGroupLight Lamp(const std::string& name, uint32_t firstAnimation, std::vector<std::string> names = {}) {
  tools::CellGroupLight l;
  l.name = name;
  l.position = {5.0f, 5.0f, 5.0f};
  l.colour = {0.2f, 0.2f, 0.2f, 1.0f};
  l.intensity = 1.0f;
  l.valueB = firstAnimation;
  l.names = std::move(names);
  return l;
}

// Two cells along x and the reels: red rising 0..1 over a second, then a
// green pulse.
tools::CellGroupBody Hall() {
  tools::CellGroupBody body;
  body.cells = {worldtest::BoxCell("hall", 0.0f, 10.0f), worldtest::BoxCell("yard", 10.0f, 20.0f)};
  body.animations = {Reel(12, 9, {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f}),
                     Reel(12, 10, {0.0f, 1.0f, 0.0f})};
  return body;
}

SceneLight* Light(const vrk::LightSet& set, const char* name) {
  for (const RefPtr<SceneLight>& light : set.GetLights())
    if (std::string(light->GetName().GetText()) == name) return light.Get();
  return nullptr;
}

class CellLightAnimationTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([] {
      CreateStreamManager();
      vrk::CellGroupManager::Create(false);
    });
  }
  void TearDown() override {
    RunOnEe([] {
      vrk::CellGroupManager::Destroy();
      DestroyStreamManager();
      vrk::CellManager::RemoveAllLoadedCells();
    });
  }
};

TEST_F(CellLightAnimationTest, ALampFromACellFileChangesColourFrameByFrame) {
  RunOnEe([] {
    tools::CellGroupBody body = Hall();
    body.lights = {Lamp("lamp", 0)};
    RefPtr<CellGroup> group = worldtest::Build(body);
    ASSERT_TRUE(group);
    SceneLight* lamp = Light(group->GetLightSet(), "lamp");
    ASSERT_NE(lamp, nullptr);
    ASSERT_EQ(lamp->GetAnimations().GetCount(), 1);
    const vrk::Cell* hall = group->FindCell(Symbol("hall"));
    ASSERT_NE(hall, nullptr);
    ASSERT_EQ(Light(hall->GetLightSet(), "lamp"), lamp) << "the cell lights with the group's light";

    // Each frame of the game moves the lamp on by the frame's step; the
    // channel it lacks (green, blue) keeps the colour read from the file.
    std::vector<float> reds;
    for (int frame = 0; frame < 4; ++frame) {
      vrk::AdvanceLightingFrame(0.25f);
      reds.push_back(lamp->GetColour().x);
      EXPECT_FLOAT_EQ(lamp->GetColour().y, 0.2f);
    }
    EXPECT_NEAR(reds[0], 0.25f, 1e-4f);
    EXPECT_NEAR(reds[1], 0.5f, 1e-4f);
    EXPECT_NEAR(reds[3], 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(lamp->GetAnimationTime(), 1.0f);
  });
}

TEST_F(CellLightAnimationTest, LightsTakeTheReelsTheyName) {
  struct Case {
    const char* what;
    tools::CellGroupLight light;
    int animations;
    bool overrides;  // a name list makes the light an override light
  };
  const std::vector<Case> cases = {
      {"no first index", Lamp("a", 0xFFFFFFFFu), 0, false},
      {"the one at the first index", Lamp("b", 1), 1, false},
      {"one for each name", Lamp("c", 0, {"red", "green"}), 2, true},
      {"names past the end stop there", Lamp("d", 1, {"green", "more"}), 1, true},
      {"a first index past the end", Lamp("e", 2), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOnEe([&] {
      tools::CellGroupBody body = Hall();
      body.lights = {c.light};
      RefPtr<CellGroup> group = worldtest::Build(body);
      ASSERT_TRUE(group);
      const vrk::LightSet& set = c.overrides ? group->GetOverrideLightSet() : group->GetLightSet();
      SceneLight* light = Light(set, c.light.name.c_str());
      ASSERT_NE(light, nullptr);
      EXPECT_EQ(light->GetAnimations().GetCount(), c.animations);
    });
  }
}

// A body whose "cellanim" chunk holds the words given, then the lights and
// cells of body, as the stream a reader sees.
std::vector<uint8_t> WithAnimationWords(const tools::CellGroupBody& body, const std::vector<uint32_t>& words) {
  auto write = [&](tools::CellGroupWriter& w) {
    w.Header(body);
    w.Out().BeginChunk("cellanim");
    for (uint32_t word : words) w.Out().WriteU32(word);
    w.Out().EndChunk();
    w.Lights(body.lights);
    w.Cells(body.cells);
  };
  // The body's alignment depends on the name list before it: write twice.
  tools::CellGroupWriter first;
  write(first);
  std::vector<uint8_t> stream;
  tools::AppendSymbolList(stream, first.Names());
  tools::CellGroupWriter second(static_cast<uint32_t>(stream.size()));
  write(second);
  const std::vector<uint8_t> rest = second.Out().Take();
  stream.insert(stream.end(), rest.begin(), rest.end());
  return stream;
}

TEST_F(CellLightAnimationTest, AnUnknownReelFormatEndsTheListAndACutReelDropsTheGroup) {
  RunOnEe([] {
    tools::CellGroupBody body = Hall();
    body.animations.clear();
    body.lights = {Lamp("lamp", 1)};
    // Two records, the first of format 9: where the second starts cannot be
    // told, so the list ends there and the lamp naming the second gets none.
    RefPtr<CellGroup> group = worldtest::Build(WithAnimationWords(body, {2, 9, 0, 0}));
    ASSERT_TRUE(group);
    SceneLight* lamp = Light(group->GetLightSet(), "lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->GetAnimations().GetCount(), 0);
    group.Reset();

    // A format-6 reel whose raw block is larger than its chunk: reported,
    // and no group is built.
    testing::internal::CaptureStderr();
    RefPtr<CellGroup> cut = worldtest::Build(WithAnimationWords(body, {1, 6, 0, 0, 0x41200000u, 2, 1, 4000}));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(cut);
    EXPECT_NE(errors.find("is dropped"), std::string::npos) << errors;
  });
}

}  // namespace
