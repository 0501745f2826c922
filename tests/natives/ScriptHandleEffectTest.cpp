// "fsfx" values: effects resolve by name (a default effect for an unknown
// one), Apply requests the effect for the frame, and weight ramps request it
// every frame with the ramped weight until their time is up.
#include <gtest/gtest.h>

#include <vector>

#include "HandleTestSupport.h"
#include "world/scripts/ScriptHandles.h"

namespace {

using handle_test::BoundType;
using namespace script_fixture;
using vrk::FullScreenEffect;
using vrk::FullScreenEffectManager;

enum EffectNative { kApply = 0, kFade = 1, kFadeAndWait = 2 };

class ScriptHandleEffectTest : public handle_test::HandleTest {
 protected:
  // An "fsfx" value of the effect name.
  static void Construct(BoundType& fsfx, EeBlock& value, const char* name) {
    void* constant = nullptr;
    ASSERT_TRUE(fsfx.Type()->NewConstantFromText(&constant, name));
    fsfx.Type()->ConstructValue(value.p, constant);
    fsfx.Type()->DeleteConstant(constant);
  }
  static FullScreenEffect* Effect(EeBlock& value) { return value.As<RefPtr<FullScreenEffect>>()->Get(); }
  // One frame: the requests start empty, the VM steps its updaters.
  std::vector<float> Frames(FullScreenEffect* effect, int n, float dt) {
    std::vector<float> weights;
    for (int i = 0; i < n; ++i) {
      FullScreenEffectManager::ClearActive();
      Step(dt);
      weights.push_back(FullScreenEffectManager::Get()->GetActiveWeight(effect));
    }
    return weights;
  }
};

TEST_F(ScriptHandleEffectTest, RampsRequestTheEffectWithTheirWeightEachFrame) {
  struct Case {
    float from, to, time, dt;
    std::vector<float> weights;  // requested in frames 1..n
  };
  const Case cases[] = {
      {0.0f, 1.0f, 1.0f, 0.25f, {0.25f, 0.5f, 0.75f, 1.0f, 0.0f}},
      {1.0f, 0.5f, 0.5f, 0.25f, {0.75f, 0.5f, 0.0f}},
      // Time 0 applies the target weight on the first update and ends.
      {0.2f, 0.6f, 0.0f, 0.25f, {0.6f, 0.0f}},
      // A ramp towards 0 requests nothing once its weight is 0.
      {1.0f, 0.0f, 0.5f, 0.5f, {0.0f, 0.0f}},
  };
  OnEe([&] {
    BoundType fsfx(vrk::NewFsfxType(), "fsfx", 3);
    EeBlock value;
    Construct(fsfx, value, "flash");
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " over " << c.time);
      fsfx.Call(kFade, value.p, {FloatBits(c.from), FloatBits(c.to), FloatBits(c.time)});
      EXPECT_EQ(Vm()->GetUpdaterCount(), 1);
      EXPECT_EQ(Frames(Effect(value), static_cast<int>(c.weights.size()), c.dt), c.weights);
      EXPECT_EQ(Vm()->GetUpdaterCount(), 0);
    }
    fsfx.Type()->DestroyValue(value.p);
  });
}

TEST_F(ScriptHandleEffectTest, FadeAndWaitIsSteppedByTheWaitingExec) {
  OnEe([&] {
    BoundType fsfx(vrk::NewFsfxType(), "fsfx", 3);
    EeBlock value;
    Construct(fsfx, value, "flash");
    vrk::ScriptTask* task = fsfx.Start(kFadeAndWait, value.p, {FloatBits(0.0f), FloatBits(1.0f), FloatBits(0.5f)});
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(Vm()->GetUpdaterCount(), 0);
    task->Update(0.25f);
    EXPECT_EQ(FullScreenEffectManager::Get()->GetActiveWeight(Effect(value)), 0.5f);
    EXPECT_TRUE(task->IsRunning());
    task->Update(0.25f);
    EXPECT_FALSE(task->IsRunning());
    vrk::ReleaseCollected(task);
    fsfx.Type()->DestroyValue(value.p);
  });
}

TEST_F(ScriptHandleEffectTest, EffectsResolveByNameAndRequestsAddUp) {
  OnEe([&] {
    BoundType fsfx(vrk::NewFsfxType(), "fsfx", 3);
    EeBlock a;
    EeBlock b;
    EeBlock none;
    Construct(fsfx, a, "fx/blur");
    Construct(fsfx, b, "fx\\blur");
    fsfx.Type()->ConstructValue(none.p, nullptr);
    ASSERT_NE(Effect(a), nullptr) << "an unknown name gives a default effect";
    EXPECT_EQ(Effect(a), Effect(b)) << "'\\' reads as '/', and the effect is cached";
    std::vector<uint8_t> block(vrk::fsfxblock::kBytes);
    ASSERT_TRUE(FullScreenEffectManager::Decompress(block.data(), Effect(a)->GetData(), Effect(a)->GetDataSize()));
    EXPECT_EQ(block[200], 200) << "a neutral block: identity colour tables";
    EXPECT_FALSE(vrk::fsfxblock::IsActive(block.data()));
    EXPECT_EQ(Effect(none), nullptr);

    fsfx.Call(kApply, a.p, {FloatBits(0.25f)});
    fsfx.Call(kApply, b.p, {FloatBits(0.5f)});
    fsfx.Call(kApply, a.p, {FloatBits(0.0f)});   // ignored
    fsfx.Call(kApply, a.p, {FloatBits(-1.0f)});  // ignored
    fsfx.Call(kApply, none.p, {FloatBits(1.0f)});
    EXPECT_EQ(FullScreenEffectManager::Get()->GetActiveCount(), 1);
    EXPECT_EQ(FullScreenEffectManager::Get()->GetActiveWeight(Effect(a)), 0.75f);
    fsfx.Call(kFade, none.p, {FloatBits(0.0f), FloatBits(1.0f), FloatBits(1.0f)});
    EXPECT_EQ(fsfx.Start(kFadeAndWait, none.p, {FloatBits(0.0f), FloatBits(1.0f), FloatBits(1.0f)}), nullptr);
    EXPECT_EQ(Vm()->GetUpdaterCount(), 0);

    // At most sixteen effects a frame.
    std::vector<RefPtr<FullScreenEffect>> many;
    for (int i = 0; i < 20; ++i) {
      many.emplace_back(FullScreenEffectManager::GetEffect(vrk::Symbol(("many" + std::to_string(i)).c_str())));
      FullScreenEffectManager::AddActive(many.back().Get(), 1.0f);
    }
    EXPECT_EQ(FullScreenEffectManager::Get()->GetActiveCount(), FullScreenEffectManager::kMaxActive);
    FullScreenEffectManager::ClearActive();
    EXPECT_EQ(FullScreenEffectManager::Get()->GetActiveCount(), 0);

    // Copies share the counted effect.
    const int refs = Effect(a)->GetRefCount();
    fsfx.Type()->CopyValue(none.p, a.p);
    EXPECT_EQ(Effect(a)->GetRefCount(), refs + 1);
    for (EeBlock* v : {&a, &b, &none}) fsfx.Type()->DestroyValue(v->p);
  });
}

}  // namespace
