// The UI event registry: built-in ids, handlers that finish at once or stay,
// dispatching beneath the top, and the per-frame update.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UIFixtures.h"
#include "support/EeRunner.h"
#include "ui/HUDManager.h"
#include "ui/UIDialogs.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIScreens.h"

namespace {

using console::test::RunOnEe;

std::vector<std::string> g_log;

// Finishes in Begin when its id is odd; otherwise stays until told.
struct Handler : UICallback {
  explicit Handler(int32_t id) { eventId = id; }
  ~Handler() override {
    if (popSelf) g_log.push_back("delete " + std::to_string(eventId));
  }
  bool Begin() override {
    g_log.push_back("begin " + std::to_string(eventId));
    return eventId % 2 != 0;
  }
  bool Update() override {
    g_log.push_back("update " + std::to_string(eventId));
    if (raise) UIEventRegistry::Dispatch(raise);
    if (popSelf) UIEventRegistry::PopTop();
    g_log.push_back("still " + std::to_string(eventId));  // reads the handler after the pop
    return finish;
  }
  void End() override {
    g_log.push_back("end " + std::to_string(eventId));
    UICallback::End();
  }
  int32_t raise = 0;
  bool finish = false;
  bool popSelf = false;
};

// A handler whose factory leaves its id unset; it counts its deletion and
// may take the whole registry down from its update.
int g_plainDeleted = 0;
struct Plain : UICallback {
  ~Plain() override { ++g_plainDeleted; }
  bool Begin() override { return false; }
  bool Update() override {
    if (destroyRegistry) UIEventRegistry::Destroy();
    return false;
  }
  bool destroyRegistry = false;
};
UICallback* MakePlain() { return new Plain; }
template <int32_t Id>
UICallback* Make() {
  return new Handler(Id);
}
UICallback* Refuse() { return nullptr; }

struct Screen : UIElement {
  void HandleCancel() override { g_log.push_back("cancel"); }
  void HandleAccept() override { g_log.push_back("accept"); }
};
UIElement* MakeScreen(void*, void*, const UIRecord&) { return new Screen; }

class UIEvents : public testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    RunOnEe([] {
      UIEventRegistry::Create();
      UIDialogs::Init();
      for (auto [id, factory] : {std::pair{10, &Make<10>}, {11, &Make<11>}, {12, &Make<12>}, {14, &Make<14>}}) {
        UIEventRegistry::Register(id, factory);
      }
      UIEventRegistry::Register(20, &Refuse);
    });
  }
  void TearDown() override {
    RunOnEe([] {
      UIEventRegistry::Destroy();
      UIDialogs::Shutdown();
      HUDManager::Destroy();
    });
  }
};

TEST_F(UIEvents, AnswersOnAnEmptyStackStillReachTheDialogs) {
  RunOnEe([] {
    EXPECT_EQ(UIEventRegistry::GetActiveEvent(), 0);
    EXPECT_EQ(UIEventRegistry::Dispatch(1), nullptr);
    EXPECT_EQ(UIDialogs::GetAnswer(), 1);
    UICallback* top = UIEventRegistry::Dispatch(10);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(UIEventRegistry::Dispatch(2), nullptr);
    EXPECT_EQ(top->answer, UICallback::kNo);
    EXPECT_EQ(UIDialogs::GetAnswer(), 2);
  });
}

TEST_F(UIEvents, HandlersThatFinishInBeginNeverReachTheStack) {
  RunOnEe([] {
    EXPECT_EQ(UIEventRegistry::Dispatch(11), nullptr);
    EXPECT_FALSE(UIEventRegistry::IsActive(11));
    EXPECT_EQ(g_log, (std::vector<std::string>{"begin 11", "end 11"}));
    EXPECT_EQ(UIEventRegistry::Dispatch(20), nullptr) << "a refusing factory";
    EXPECT_EQ(UIEventRegistry::Dispatch(99), nullptr) << "no factory";
    EXPECT_EQ(UIEventRegistry::Dispatch(-5), nullptr);
    EXPECT_EQ(UIEventRegistry::GetHandlerCount(), 0);
    EXPECT_EQ(UIEventRegistry::Unregister(99), 0);
    EXPECT_EQ(UIEventRegistry::Unregister(11), 1);
    EXPECT_FALSE(UIEventRegistry::HasFactory(11));
  });
}

TEST_F(UIEvents, DispatchBeneathPutsTheNewHandlerUnderTheTop) {
  RunOnEe([] {
    UICallback* top = UIEventRegistry::Dispatch(10);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(UIEventRegistry::DispatchBeneath(3), nullptr) << "built-in ids do nothing beneath a handler";
    EXPECT_EQ(UIEventRegistry::GetHandlerCount(), 1);
    EXPECT_EQ(UIEventRegistry::DispatchBeneath(11), nullptr);
    EXPECT_EQ(UIEventRegistry::GetActiveEvent(), 10);
    UICallback* below = UIEventRegistry::DispatchBeneath(12);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(UIEventRegistry::GetActiveEvent(), 10);
    EXPECT_TRUE(UIEventRegistry::IsActive(12));
    EXPECT_EQ(UIEventRegistry::GetHandlerCount(), 2);
    UIEventRegistry::PopTop();
    EXPECT_EQ(UIEventRegistry::GetActiveEvent(), 12);
  });
}

TEST_F(UIEvents, AHandlerFinishingWhileItPushedAnotherIsStillRemoved) {
  RunOnEe([] {
    auto* first = static_cast<Handler*>(UIEventRegistry::Dispatch(10));
    ASSERT_NE(first, nullptr);
    first->raise = 14;
    first->finish = true;
    g_log.clear();
    UIEventRegistry::Update();
    EXPECT_EQ(g_log, (std::vector<std::string>{"update 10", "begin 14", "still 10", "end 10"}));
    EXPECT_EQ(UIEventRegistry::GetActiveEvent(), 14);
    EXPECT_EQ(UIEventRegistry::GetHandlerCount(), 1);
    g_log.clear();
    UIEventRegistry::Update();
    EXPECT_EQ(g_log, (std::vector<std::string>{"update 14", "still 14"})) << "only the top is updated";
  });
}

TEST_F(UIEvents, AHandlerRemovedDuringItsOwnUpdateIsDeletedAfterIt) {
  RunOnEe([] {
    auto* handler = static_cast<Handler*>(UIEventRegistry::Dispatch(10));
    ASSERT_NE(handler, nullptr);
    handler->popSelf = true;
    handler->finish = true;  // would be ended twice if the pop were not seen
    g_log.clear();
    UIEventRegistry::Update();
    EXPECT_EQ(g_log, (std::vector<std::string>{"update 10", "end 10", "still 10", "delete 10"}));
    EXPECT_EQ(UIEventRegistry::GetHandlerCount(), 0);
  });
}

TEST_F(UIEvents, AHandlerKnowsTheIdItWasRaisedUnder) {
  RunOnEe([] {
    UIEventRegistry::Register(30, &MakePlain);
    UICallback* plain = UIEventRegistry::Dispatch(30);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->eventId, 30);
    EXPECT_EQ(UIEventRegistry::GetActiveEvent(), 30);
    EXPECT_TRUE(UIEventRegistry::IsActive(30));
  });
}

TEST_F(UIEvents, AHandlerBeingUpdatedGoesWithTheRegistryDestroyedMeanwhile) {
  RunOnEe([] {
    g_plainDeleted = 0;
    UIEventRegistry::Register(30, &MakePlain);
    auto* plain = static_cast<Plain*>(UIEventRegistry::Dispatch(30));
    ASSERT_NE(plain, nullptr);
    plain->destroyRegistry = true;
    UIEventRegistry::Update();
    EXPECT_EQ(UIEventRegistry::Get(), nullptr);
    EXPECT_EQ(g_plainDeleted, 1) << "the handler being updated is deleted once its update returns";
    UIEventRegistry::Create();  // for the fixture's tear-down
  });
}

TEST_F(UIEvents, CancelAndAcceptGoToTheTopScreenAndTheBlankScreenCoversIt) {
  RunOnEe([] {
    UIEventRegistry::Dispatch(3);  // no HUD: nothing happens
    HUDManager::Create();
    RegisterHUDTypes();
    HUDManager::AddHUDType(vrk::Symbol("uieventstest_screen"), &MakeScreen);
    HUDManager& hud = *HUDManager::Get();
    ASSERT_EQ(hud.PushScreen(vrk::Symbol("uieventstest_screen")), 1);
    UIEventRegistry::Dispatch(3);
    UIEventRegistry::Dispatch(4);
    EXPECT_EQ(g_log, (std::vector<std::string>{"cancel", "accept"}));

    UICallback* handler = UIEventRegistry::Dispatch(10);
    ASSERT_NE(handler, nullptr);
    handler->OpenScreen();
    handler->OpenScreen();
    EXPECT_EQ(hud.GetScreenCount(), 2) << "one blank screen";
    hud.Update(1.0f / 30.0f);
    EXPECT_EQ(hud.GetScreenCount(), 2) << "the blank screen stays until its handler closes it";
    UIEventRegistry::PopTop();  // its End pops the blank screen
    EXPECT_EQ(hud.GetScreenCount(), 1);

    // A screen pushed over the blank one is not the handler's to pop.
    handler = UIEventRegistry::Dispatch(10);
    ASSERT_NE(handler, nullptr);
    handler->OpenScreen();
    ASSERT_EQ(hud.PushScreen(vrk::Symbol("uieventstest_screen")), 1);
    UIEventRegistry::PopTop();
    EXPECT_EQ(hud.GetScreenCount(), 3);
    EXPECT_NE(dynamic_cast<Screen*>(hud.PeekTopScreen()), nullptr) << "the screen on top stays";
    hud.ClearScreens();
  });
}

}  // namespace
