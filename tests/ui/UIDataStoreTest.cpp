// The UI data store: two maps of owned values, commit and revert, and the
// build flags.
#include <gtest/gtest.h>

#include "foundation/CommandLine.h"
#include "support/EeRunner.h"
#include "ui/UIDataStore.h"

namespace {

using console::test::RunOnEe;

// Counts its deletions.
int g_deleted = 0;
struct Counted : UIIntValue {
  explicit Counted(int32_t v) : UIIntValue(v) {}
  ~Counted() override { ++g_deleted; }
};

TEST(UIDataStore, IntAndFloatValuesUnderOneIdAreIndependent) {
  RunOnEe([] {
    UIDataStore& store = *UIDataStore::Create();
    store.SetValue(5, new UIIntValue(3));
    store.SetFloat(5, new UIFloatValue(0.5f));
    EXPECT_EQ(store.GetValue(5)->current, 3);
    EXPECT_EQ(store.GetFloat(5)->current, 0.5f);
    store.RemoveValue(5);
    EXPECT_EQ(store.GetValue(5), nullptr);
    EXPECT_EQ(store.GetFloat(5)->current, 0.5f);
    store.RemoveFloat(77);  // nothing there: nothing happens
    EXPECT_EQ(store.GetFloat(77), nullptr);
    UIDataStore::Destroy();
  });
}

TEST(UIDataStore, RevertRestoresTheLastCommit) {
  UIIntValue value(4);
  value.current = 9;
  value.Revert();
  EXPECT_EQ(value.current, 4);
  value.current = 7;
  value.Commit();
  value.Revert();
  EXPECT_EQ(value.current, 7);
  EXPECT_EQ(value.saved, 7);
}

TEST(UIDataStore, ReplacingDeletesTheOldValueUnlessItIsTheSameObject) {
  RunOnEe([] {
    UIDataStore& store = *UIDataStore::Create();
    g_deleted = 0;
    auto* first = new Counted(1);
    store.SetValue(9, first);
    store.SetValue(9, first);  // the very object stored there: nothing changes
    EXPECT_EQ(g_deleted, 0);
    EXPECT_EQ(store.GetValue(9)->current, 1) << "still readable";
    store.SetValue(9, new Counted(2));
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(store.GetValue(9)->current, 2);
    UIDataStore::Destroy();
    EXPECT_EQ(g_deleted, 2) << "the store deletes what it holds";
  });
}

TEST(UIDataStore, BuildFlagsFollowTheOptions) {
  RunOnEe([] {
    UIDataStore& store = *UIDataStore::Create();
    for (uint32_t id : {460u, 461u, 462u}) {
      ASSERT_NE(store.GetValue(id), nullptr) << id;
      EXPECT_EQ(store.GetValue(id)->current, 0) << id;
    }
    EXPECT_FALSE(store.IsClosedBeta());
    UIDataStore::Destroy();

    const bool had = vrk::CommandLine::s_instance != nullptr;
    vrk::CommandLine* options = vrk::CommandLine::Create();
    options->SetInt(vrk::Symbol("closedbeta"), 5);
    UIDataStore& flagged = *UIDataStore::Create();
    EXPECT_EQ(flagged.GetValue(461)->current, 1);
    EXPECT_EQ(flagged.GetValue(461)->saved, 1);
    EXPECT_EQ(flagged.GetValue(462)->current, 0);
    EXPECT_EQ(flagged.GetValue(460)->current, 0);
    UIDataStore::Destroy();
    options->SetInt(vrk::Symbol("closedbeta"), 0);
    if (!had) vrk::CommandLine::Destroy();
  });
}

}  // namespace
