// Full-screen effects: the compressed block format both ways, "fsfx" chunk
// bodies, names, the frame's weighted requests and how the draw pass hands
// them to the render device's screen passes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/gs/Gs.h"
#include "foundation/Alloc.h"
#include "foundation/ResourceInput.h"
#include "platform/StreamManager.h"
#include "render/screen/BuiltinPasses.h"
#include "render/screen/FullScreenEffect.h"
#include "render/device/RenderDevice.h"
#include "support/EeRunner.h"
#include "tools/FullScreenEffectWriter.h"
#include "ProgramDeviceScope.h"

namespace {

using console::test::RunOnEe;
using vrk::FullScreenEffect;
using vrk::FullScreenEffectManager;
namespace block = vrk::fsfxblock;
namespace gs = console::gs;

std::vector<uint8_t> Neutral() {
  std::vector<uint8_t> b(block::kBytes);
  block::BuildNeutral(b.data());
  return b;
}

std::vector<uint8_t> Expand(const uint8_t* data, uint32_t size) {
  std::vector<uint8_t> b(block::kBytes, 0xEE);
  EXPECT_TRUE(FullScreenEffectManager::Decompress(b.data(), data, size));
  return b;
}

std::vector<uint8_t> RoundTrip(const std::vector<uint8_t>& b, uint32_t* size) {
  uint8_t* data = FullScreenEffectManager::Compress(b.data(), size);
  EXPECT_NE(data, nullptr);
  if (!data) return {};
  std::vector<uint8_t> out = Expand(data, *size);
  vrk::Alloc::s_defAllocator->Free(data);
  return out;
}

// Reads a chunk body through the manager under name.
FullScreenEffect* ReadBody(const std::vector<uint8_t>& body, const char* name) {
  vrk::MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
  input.PushLimit(static_cast<uint32_t>(body.size()));
  return FullScreenEffectManager::Get()->ReadEffect(input, vrk::Symbol(name));
}

// An effect whose colour-table pass is on.
FullScreenEffect* GradeEffect(const char* name) {
  std::vector<uint8_t> b = Neutral();
  b[4878] = 1;
  return ReadBody(tools::WriteFsfxBody(tools::CompressFsfxLiterals(b)), name);
}

class FullScreenEffectTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([] {
      CreateStreamManager();
      FullScreenEffectManager::Create();
    });
  }
  void TearDown() override {
    RunOnEe([] {
      FullScreenEffectManager::Destroy();
      DestroyStreamManager();
    });
  }
};

TEST_F(FullScreenEffectTest, BlocksSurviveCompressionAndTheNeutralBlockShrinks) {
  RunOnEe([] {
    std::vector<uint8_t> mixed = Neutral();
    for (uint32_t i = 0; i < 600; ++i) mixed[100 + i] = static_cast<uint8_t>((i * 37) ^ (i >> 3));
    mixed[4878] = mixed[7264] = 1;
    std::vector<uint8_t> pairs(block::kBytes);
    for (uint32_t i = 0; i < block::kBytes; ++i) pairs[i] = static_cast<uint8_t>(i / 2 * 3 + (i % 5 == 0 ? 7 : 0));
    const struct {
      const char* name;
      std::vector<uint8_t> block;
    } cases[] = {{"neutral", Neutral()},
                 {"zeros", std::vector<uint8_t>(block::kBytes, 0)},
                 {"mixed", mixed},
                 {"pairs", pairs}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      uint32_t size = 0;
      EXPECT_EQ(RoundTrip(c.block, &size), c.block);
    }

    // Table 0 counts up by one: one literal 0, then runs of 127 ones.
    uint32_t size = 0;
    uint8_t* data = FullScreenEffectManager::Compress(Neutral().data(), &size);
    ASSERT_NE(data, nullptr);
    EXPECT_LT(size, 200u);
    const uint8_t start[] = {0x01, 0x00, 0xFF, 0x01, 0xFF, 0x01};
    EXPECT_EQ(std::memcmp(data, start, sizeof start), 0);
    vrk::Alloc::s_defAllocator->Free(data);
  });
}

TEST_F(FullScreenEffectTest, DataThatDoesNotMakeExactlyOneBlockIsRefused) {
  RunOnEe([] {
    const std::vector<uint8_t> literals = tools::CompressFsfxLiterals(Neutral());
    std::vector<uint8_t> overshoot = literals;
    overshoot.insert(overshoot.end() - 1 - (block::kBytes % 127), {0x85, 0x00});  // 5 bytes past the block
    const struct {
      const char* name;
      std::vector<uint8_t> data;
    } cases[] = {{"empty", {}},
                 {"ends early", std::vector<uint8_t>(literals.begin(), literals.end() - 10)},
                 {"run without its byte", {0xFF}},
                 {"group past the block", overshoot},
                 {"run past the block", std::vector<uint8_t>(60, 0xFF)}};
    std::vector<uint8_t> dest(block::kBytes + 16, 0xAB);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_FALSE(FullScreenEffectManager::Decompress(dest.data(), c.data.data(), static_cast<uint32_t>(c.data.size())));
      for (uint32_t i = block::kBytes; i < dest.size(); ++i) ASSERT_EQ(dest[i], 0xAB) << "nothing written past the block";
    }
    // Trailing bytes after a whole block are left alone.
    std::vector<uint8_t> longer = literals;
    longer.push_back(0x05);
    EXPECT_TRUE(FullScreenEffectManager::Decompress(dest.data(), longer.data(), static_cast<uint32_t>(longer.size())));
  });
}

TEST_F(FullScreenEffectTest, ChunkBodiesReadIntoCachedEffects) {
  RunOnEe([] {
    std::vector<uint8_t> b = Neutral();
    for (uint32_t i = 0; i < 256; ++i) b[256 + i] = static_cast<uint8_t>(255 - i);
    b[7193] = 1;
    FullScreenEffect* effect = ReadBody(tools::WriteFsfxBody(tools::CompressFsfxLiterals(b)), "fx/heat");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(Expand(effect->GetData(), effect->GetDataSize()), b);
    EXPECT_TRUE(block::IsActive(b.data()));
    EXPECT_EQ(FullScreenEffectManager::Get()->FindEffect(vrk::Symbol("fx/heat")), effect);
    EXPECT_EQ(FullScreenEffectManager::GetEffect(vrk::Symbol("fx\\heat")), effect) << "the loaded effect, by path";
    EXPECT_EQ(ReadBody(tools::WriteFsfxBody({0x01}), "fx/heat"), effect) << "a cached name is not read again";

    const std::vector<uint8_t> literals = tools::CompressFsfxLiterals(b);
    std::vector<uint8_t> tooLong = tools::WriteFsfxBody(literals);
    tooLong.resize(tooLong.size() - 1);
    const struct {
      const char* name;
      std::vector<uint8_t> body;
    } bad[] = {{"no count", {1, 0}},
               {"zero count", tools::WriteFsfxBody({})},
               {"count past the chunk", tooLong},
               {"short block", tools::WriteFsfxBody(std::vector<uint8_t>(literals.begin(), literals.begin() + 100))}};
    for (const auto& c : bad) {
      SCOPED_TRACE(c.name);
      testing::internal::CaptureStderr();
      EXPECT_EQ(ReadBody(c.body, c.name), nullptr);
      EXPECT_NE(testing::internal::GetCapturedStderr().find(std::string("fsfx ") + c.name), std::string::npos);
      EXPECT_EQ(FullScreenEffectManager::Get()->FindEffect(vrk::Symbol(c.name)), nullptr);
    }
  });
}

TEST_F(FullScreenEffectTest, UnknownPathsGetOneNeutralEffectAndRequestsAddUp) {
  RunOnEe([] {
    FullScreenEffect* a = FullScreenEffectManager::GetEffect(vrk::Symbol("ui\\fade\\black"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(FullScreenEffectManager::GetEffect(vrk::Symbol("ui/fade/black")), a);
    EXPECT_STREQ(a->GetName().GetText(), "ui/fade/black");
    EXPECT_EQ(Expand(a->GetData(), a->GetDataSize()), Neutral());
    EXPECT_TRUE(FullScreenEffectManager::Get()->IsRegistered());

    FullScreenEffectManager& m = *FullScreenEffectManager::Get();
    FullScreenEffect* b = FullScreenEffectManager::GetEffect(vrk::Symbol("ui/other"));
    const struct {
      FullScreenEffect* effect;
      float weight;
    } requests[] = {{a, 0.3f}, {b, 0.0f}, {b, -1.0f}, {a, 0.4f}};
    for (const auto& r : requests) FullScreenEffectManager::AddActive(r.effect, r.weight);
    EXPECT_EQ(m.GetActiveCount(), 1);
    EXPECT_FLOAT_EQ(m.GetActiveWeight(a), 0.7f);
    EXPECT_EQ(m.GetActiveWeight(b), 0.0f);
    FullScreenEffectManager::ClearActive();
    EXPECT_EQ(m.GetActiveCount(), 0);
  });
}

TEST_F(FullScreenEffectTest, TheDrawPassAppliesTheBaseAndEachRequestOnceWithItsWeight) {
  RunOnEe([] {
    render_test::ProgramDeviceScope scope;
    PS2RenderDevice& d = *scope.device;
    FullScreenEffectManager& m = *FullScreenEffectManager::Get();
    FullScreenEffect* grade = GradeEffect("fx/grade");
    ASSERT_NE(grade, nullptr);
    ASSERT_EQ(d.BeginFrame(1.0f / 30), 1);
    vrk::ViewRecord view;
    d.SetView(view);
    RenderFrame& frame = *d.BuildingFrame();

    // Nothing requested and a neutral base: the device is not touched.
    FullScreenEffectManager::AddActive(FullScreenEffectManager::GetEffect(vrk::Symbol("fx/none")), 0.0f);
    const uint32_t cursor = frame.cursor;
    m.DrawPrePass(&d);
    m.Draw(&d);
    EXPECT_EQ(frame.cursor, cursor);

    FullScreenEffectManager::AddActive(grade, 0.3f);
    FullScreenEffectManager::AddActive(grade, 0.4f);
    m.Draw(&d);
    EXPECT_NE(frame.cursor, cursor);
    EXPECT_TRUE(d.GetScreenPasses()->grade.IsUsed());
    EXPECT_FLOAT_EQ(d.GetScreenPasses()->grade.TotalWeight(), 0.3f + 0.4f);
    EXPECT_FALSE(d.GetScreenPasses()->bloom.IsUsed());

    // An active base block is applied with weight 1 before the requests.
    m.BaseState()[4878] = 1;
    m.Draw(&d);
    EXPECT_FLOAT_EQ(d.GetScreenPasses()->grade.TotalWeight(), 1.0f + 0.3f + 0.4f);
    d.FlushDrawLists();
    EXPECT_EQ(d.EndFrame(), 1);
    scope.vblanks.Wait(3);
  });
}

// The draw buffer after a frame that fills it with a gradient and runs the
// effects' passes.
std::vector<uint32_t> DrawnPicture(render_test::ProgramDeviceScope& scope, FullScreenEffect* effect, float weight) {
  FullScreenEffectManager::ClearActive();
  FullScreenEffectManager::AddActive(effect, weight);
  vrk::ViewRecord view;
  view.orthoWidth = 512;
  view.orthoHeight = 448;
  scope.Frame(view, [](PS2RenderDevice& d) {
    PS2RenderDevice::ImmediateVertex v[4] = {};
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
      v[i].position[0] = corners[i][0];
      v[i].position[1] = corners[i][1];
      v[i].position[2] = 10.0f;
      v[i].colour = 0x80000000u | static_cast<uint32_t>(i * 0x30) << 8 | static_cast<uint32_t>(0x80 - i * 0x20);
    }
    d.DrawTriangles2D(nullptr, v, 1, PS2RenderDevice::kImmDoubleSided | PS2RenderDevice::kImmNoFog |
                                         PS2RenderDevice::kImmQuads, 0);
    FullScreenEffectManager::Get()->DrawPrePass(&d);
    d.FlushDrawLists();
    FullScreenEffectManager::Get()->Draw(&d);
  });
  std::vector<uint32_t> pixels;
  const uint32_t page = PS2RenderDevice::kDrawBuffer >> 11;
  for (int y = 0; y < 448; y += 7)
    for (int x = 0; x < 512; x += 5) pixels.push_back(gs::ReadPixel(page * 32, 8, gs::PSMCT32, x, y));
  return pixels;
}

TEST_F(FullScreenEffectTest, AnEffectAtWeightZeroLeavesThePictureAsItWas) {
  RunOnEe([] {
    render_test::ProgramDeviceScope scope;
    FullScreenEffect* grade = GradeEffect("fx/grade");
    ASSERT_NE(grade, nullptr);
    const std::vector<uint32_t> plain = DrawnPicture(scope, nullptr, 0.0f);
    size_t coloured = 0;
    for (uint32_t p : plain) coloured += (p & 0xFFFFFF) != 0;
    ASSERT_GT(coloured, plain.size() / 2) << "the fixture draws a picture";
    EXPECT_EQ(DrawnPicture(scope, grade, 0.0f), plain);
    EXPECT_EQ(DrawnPicture(scope, FullScreenEffectManager::GetEffect(vrk::Symbol("fx/neutral")), 1.0f), plain)
        << "a neutral effect changes nothing";
  });
}

}  // namespace
