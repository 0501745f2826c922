#include <gtest/gtest.h>

#include "AnimTestSupport.h"
#include "anim/AnimStream.h"
#include "foundation/WeakRef.h"

namespace {

using animtest::MakeReel;
using animtest::ManagerScope;
using animtest::OneChannel;
using tools::EncodeUncompressed;
using vrk::AnimManager;
using vrk::AnimReel;
using vrk::RefPtr;
using vrk::Symbol;

tools::AnimReelImage Small() { return OneChannel(tools::kReelUnc, EncodeUncompressed({0, 1, 2}), 3); }

TEST(AnimManager, ReelNamesResolveToTheLatestReel) {
  ManagerScope manager;
  auto first = MakeReel(Small(), "walk", &*manager);
  auto second = MakeReel(Small(), "walk", &*manager);
  EXPECT_EQ(manager->FindAnimReel(Symbol("walk")), second);
  manager->RemoveAnimReel(first.Get());
  EXPECT_EQ(manager->FindAnimReel(Symbol("walk")), second) << "removing the replaced reel removes nothing";
  first = nullptr;
  EXPECT_EQ(manager->FindAnimReel(Symbol("walk")), second);
  second = nullptr;
  EXPECT_EQ(manager->GetReelCount(), 0) << "a reel leaves the map when it dies";

  auto cell = MakeReel(Small(), "", nullptr);
  cell->SetNames(Symbol("cellreel"), Symbol("group"));
  manager->AddAnimReel(cell.Get());
  EXPECT_FALSE(manager->FindAnimReel(Symbol("cellreel"))) << "cell-group reels are not entered";
}

TEST(AnimManager, MissingReelsFallBackOnThePlaceholder) {
  ManagerScope manager;
  auto hero = MakeReel(Small(), "chars/hero/walk", &*manager);
  EXPECT_FALSE(manager->GetAnimReel(Symbol("nothing")));
  EXPECT_EQ(AnimManager::GetDefault(), nullptr);
  auto missing = MakeReel(Small(), AnimManager::kMissingReelName, &*manager);
  EXPECT_EQ(manager->GetAnimReel(Symbol("nothing")), missing);
  EXPECT_EQ(AnimManager::GetDefault(), missing.Get());
  EXPECT_EQ(manager->GetAnimReel(Symbol("chars/hero/walk")), hero);
  EXPECT_FALSE(manager->FindAnimReel(Symbol("nothing")));
  EXPECT_EQ(manager->GetAnimReelByPath(Symbol("chars.hero.walk")), hero);
}

TEST(AnimManager, ReleasedFrameCachesAreFreedOnTheFifthUpdate) {
  ManagerScope manager;
  auto kept = MakeReel(Small(), "kept", &*manager);
  auto dropped = MakeReel(Small(), "dropped", &*manager);
  for (AnimReel* r : {kept.Get(), dropped.Get()}) {
    r->AcquireFrameCache();
    r->ReleaseFrameCache();
    EXPECT_EQ(r->GetUsage(), AnimReel::kQueued);
    EXPECT_TRUE(manager->IsQueued(r));
  }
  const uint16_t ages[] = {0x3000, 0x5000, 0x7000, 0x9000};
  for (int update = 0; update < 4; ++update) {
    manager->Step(0.0f);  // a zero step still ages the list
    EXPECT_EQ(dropped->GetUsage(), ages[update]);
    EXPECT_NE(dropped->GetFrameCache(), nullptr);
    if (update == 2) kept->AcquireFrameCache();
  }
  EXPECT_EQ(kept->GetUsage(), 1) << "a user came back: only the user count stays";
  EXPECT_FALSE(manager->IsQueued(kept.Get()));
  manager->Step(0.0f);
  EXPECT_EQ(dropped->GetFrameCache(), nullptr);
  EXPECT_EQ(dropped->GetUsage(), 0);
  EXPECT_FALSE(manager->IsQueued(dropped.Get()));
  EXPECT_NE(kept->GetFrameCache(), nullptr);
  EXPECT_EQ(manager->GetTime(), 0.0f);

  // Flushing frees the idle caches at once; a reel dying while queued
  // leaves the list.
  kept->ReleaseFrameCache();
  dropped->AcquireFrameCache();
  dropped->ReleaseFrameCache();
  manager->FlushReleasedReels();
  EXPECT_EQ(kept->GetFrameCache(), nullptr);
  kept->AcquireFrameCache();
  kept->ReleaseFrameCache();
  kept = nullptr;
  manager->Step(0.0f);
  EXPECT_EQ(manager->GetReelCount(), 1);
}

class CountingStream : public vrk::AnimStream {
 public:
  int32_t Update(float dt) override {
    advanced += dt;
    return 1;
  }
  float Sample(uint32_t, void*, const vrk::ChannelSamplePos*) override { return 0.0f; }
  float advanced = 0.0f;
};

TEST(AnimManager, UpdateAdvancesLiveStreamsAndForgetsDeadOnes) {
  ManagerScope manager;
  RefPtr<CountingStream> live(new (vrk::kMemAnimReel) CountingStream);
  RefPtr<CountingStream> gone(new (vrk::kMemAnimReel) CountingStream);
  manager->AddAnimStream(Symbol("live"), live.Get());
  manager->AddAnimStream(Symbol("gone"), gone.Get());
  manager->Step(0.0f);
  EXPECT_EQ(live->advanced, 0.0f) << "a zero step advances nothing";
  gone = nullptr;
  EXPECT_EQ(manager->GetStreamCount(), 2);
  manager->Step(0.25f);
  AnimManager::Update(0.5f);
  EXPECT_EQ(live->advanced, 0.75f);
  EXPECT_EQ(manager->GetTime(), 0.75f);
  EXPECT_EQ(manager->GetStreamCount(), 1);
  manager->RemoveAnimStream(live.Get());
  EXPECT_EQ(manager->GetStreamCount(), 0);
}

TEST(AnimManager, InstanceSlotsGrowByHalf) {
  ManagerScope manager;
  auto* fake = reinterpret_cast<vrk::AnimationInst*>(manager->GetReelResource());  // any EE address
  EXPECT_EQ(manager->GetSlotCount(), 1024);
  for (int32_t i = 0; i < 1024; ++i) ASSERT_EQ(manager->AddInstanceSlot(fake), i);
  EXPECT_EQ(manager->AddInstanceSlot(fake), 1024);
  EXPECT_EQ(manager->GetSlotCount(), 1536);
  EXPECT_EQ(manager->AddInstanceSlot(fake), 1025);
  manager->ClearInstanceSlot(7);
  EXPECT_EQ(manager->GetInstanceSlot(7), nullptr);
  EXPECT_EQ(manager->AddInstanceSlot(fake), 7);
  manager->ClearInstanceSlot(99999);  // outside the table: nothing
}

TEST(AnimManager, ForwardsFunctionLookUpsToItsRegistry) {
  ManagerScope manager;
  EXPECT_EQ(manager->GetCondition(1026), &vrk::ConditionAnd);
  EXPECT_EQ(manager->IndexOfFunction(reinterpret_cast<const void*>(&vrk::ConditionAnd), 3), 1026);
  EXPECT_EQ(manager->IndexOfFunction(reinterpret_cast<const void*>(&vrk::NoAction), 0), 4);
  EXPECT_EQ(manager->IndexOfFunction(reinterpret_cast<const void*>(&vrk::ReadNoData), 5), 0);
  EXPECT_EQ(manager->IndexOfFunction(reinterpret_cast<const void*>(&vrk::NoAction), 6), -1);
  EXPECT_EQ(manager->GetActionFunction(4), &vrk::NoAction);
}

}  // namespace
