// Scenes: the order of their draw callbacks, the five slots, the time the
// callbacks see, callbacks held back by their handles, and the members
// drawn before the callbacks.
#include "world/environment/Scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EeRunner.h"
#include "world/environment/WorldView.h"

namespace {

using vrk::Scene;

// What the callbacks and members of one test did, in order.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

float g_lastSeconds = -1.0f;

void Named(void* argument, float seconds) {
  Calls().push_back(static_cast<const char*>(argument));
  g_lastSeconds = seconds;
}

class Member : public vrk::CellOccupant {
 public:
  explicit Member(const char* name) : CellOccupant(vrk::kMemVrkScene), name_(name) {}
  void Draw(int32_t) override { Calls().push_back(name_); }

 private:
  const char* name_;
};

class SceneTest : public testing::Test {
 protected:
  void SetUp() override { Calls().clear(); }
};

TEST_F(SceneTest, CallbacksRunHighestPriorityFirstAndEqualPrioritiesBySlot) {
  console::test::RunOnEe([] {
    Scene scene;
    char a[] = "a", b[] = "b", c[] = "c";
    EXPECT_EQ(scene.AddDrawCallback(Named, a, 5), 0);
    EXPECT_EQ(scene.AddDrawCallback(Named, b, 9), 1);
    EXPECT_EQ(scene.AddDrawCallback(Named, c, 5), 2);
    const int32_t expectedOrder[] = {1, 0, 2, 3, 4};
    for (int i = 0; i < Scene::kMaxCallbacks; ++i) EXPECT_EQ(scene.GetOrder(i), expectedOrder[i]) << i;
    scene.Draw(1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"b", "a", "c"}));
  });
}

TEST_F(SceneTest, FiveSlotsAreAllAndAFreedSlotIsTakenAgain) {
  console::test::RunOnEe([] {
    Scene scene;
    char name[] = "x";
    for (int i = 0; i < Scene::kMaxCallbacks; ++i) EXPECT_EQ(scene.AddDrawCallback(Named, name, i), i);
    EXPECT_EQ(scene.AddDrawCallback(Named, name, 100), -1);
    EXPECT_EQ(scene.AddDrawCallback(nullptr, name, 1), -1);
    EXPECT_EQ(scene.GetCallbackCount(), 5);
    scene.RemoveDrawCallback(2);
    scene.RemoveDrawCallback(2);   // empty: ignored
    scene.RemoveDrawCallback(-1);  // ignored
    EXPECT_EQ(scene.GetCallbackCount(), 4);
    EXPECT_EQ(scene.GetPriority(2), Scene::kEmptyPriority);
    // The stale order position of slot 2 is skipped.
    scene.Draw(1);
    EXPECT_EQ(Calls().size(), 4u);
    EXPECT_EQ(scene.AddDrawCallback(Named, name, 7), 2);
  });
}

TEST_F(SceneTest, TimeStartsAgainWhenTheFirstCallbackOfAnEmptySceneIsAdded) {
  console::test::RunOnEe([] {
    Scene scene;
    char name[] = "t";
    scene.AddDrawCallback(Named, name, 0);
    // Reading the cycle counter moves the clock on.
    for (int i = 0; i < 1000; ++i) vrk::GetCycleCount();
    scene.Draw(1);
    const float first = g_lastSeconds;
    EXPECT_GT(first, 0.0f);
    scene.RemoveAllDrawCallbacks();
    EXPECT_EQ(scene.GetCallbackCount(), 0);
    scene.AddDrawCallback(Named, name, 0);
    scene.Draw(2);
    EXPECT_LT(g_lastSeconds, first);
  });
}

TEST_F(SceneTest, AHeldCallbackIsSkippedButStaysRegistered) {
  console::test::RunOnEe([] {
    Scene scene;
    char a[] = "a", b[] = "b";
    scene.AddDrawCallback(Named, a, 1);
    const int32_t slot = scene.AddDrawCallback(Named, b, 2);
    scene.GetCallback(slot)->SetHeld(true);
    scene.Draw(1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"a"}));
    scene.GetCallback(slot)->SetHeld(false);
    scene.Draw(2);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"a", "b", "a"}));
  });
}

TEST_F(SceneTest, MembersAreDrawnOncePerKeyBeforeTheCallbacks) {
  console::test::RunOnEe([] {
    Scene scene;
    Member shown("shown"), hidden("hidden"), unculled("unculled");
    hidden.flags = vrk::CellOccupant::kHiddenToo;
    unculled.flags = vrk::CellOccupant::kNoCull;
    shown.SetScene(&scene);
    hidden.SetScene(&scene);
    // Drawing a scene without callbacks still draws its members.
    scene.Draw(10);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"shown"}));
    char name[] = "callback";
    scene.AddDrawCallback(Named, name, 0);
    unculled.SetScene(&scene);
    Calls().clear();
    scene.Draw(10);  // the same key: only the newcomer
    scene.Draw(11);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"unculled", "callback", "shown", "unculled", "callback"}));
    // A member in at most one scene; a destroyed scene lets its members go.
    {
      Scene other;
      shown.SetScene(&other);
      EXPECT_EQ(scene.GetMembers().GetCount(), 2);
      EXPECT_EQ(other.GetMembers().GetCount(), 1);
    }
    EXPECT_EQ(shown.GetScene(), nullptr);
  });
}

TEST_F(SceneTest, TheWorldSceneIsMarkedAndRecordsCells) {
  console::test::RunOnEe([] {
    vrk::CreateScene();
    ASSERT_NE(Scene::Get(), nullptr);
    EXPECT_TRUE(Scene::Get()->IsWorldScene());
    Scene own;
    EXPECT_FALSE(own.IsWorldScene());
    vrk::DestroyScene();
    EXPECT_EQ(Scene::Get(), nullptr);
    EXPECT_EQ(vrk::GetViewCellList(), nullptr);
  });
}

}  // namespace
