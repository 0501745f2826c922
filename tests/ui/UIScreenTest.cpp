// The element, container and screen: the screen's life cycle as a table of
// transitions, with and without animations, the container's removals,
// forwarding and finders.
#include <gtest/gtest.h>

#include "UIFixtures.h"
#include "support/EeRunner.h"
#include "ui/UIElement.h"

namespace {

using console::test::RunOnEe;
using uitest::Anim;
using uitest::AnimationSet;
using uitest::Calls;
using uitest::Probe;

vrk::Symbol Name(const char* text) { return vrk::Symbol(text); }

// A screen of one probe child, with an animation player when given a set.
struct TestScreen : UIScreen {
  explicit TestScreen(Calls* calls = nullptr, UIAnimationSet* set = nullptr) {
    AddChild(new Probe(calls, "child"), true);
    if (set) SetAnimation(new UIAnimation(set, vrk::Symbol(), false));
  }
};

enum Step { kActivate, kActivateResumed, kDeactivate, kExit, kUpdate, kTransition, kTransitionIfActive };

void Apply(UIScreen& s, Step step) {
  switch (step) {
    case kActivate: return s.Activate(false);
    case kActivateResumed: return s.Activate(true);
    case kDeactivate: return s.Deactivate(true);
    case kExit: return s.Exit(true);
    case kUpdate: return s.Update(0.1f);
    case kTransition: s.PlayTransition(Name("select"), false, true); return;
    case kTransitionIfActive: s.PlayTransition(Name("select"), true, true); return;
  }
}

struct Case {
  const char* what;
  std::vector<Step> steps;
  UIScreen::State state;
};

TEST(UIScreen, StatesOfAScreenWithoutAnimations) {
  using S = UIScreen;
  const Case cases[] = {
      {"new", {}, S::kIdle},
      {"activated", {kActivate}, S::kEntering},
      {"active on the first update", {kActivate, kUpdate}, S::kActive},
      {"exiting", {kActivate, kUpdate, kExit}, S::kExiting},
      {"exited on the first update after Exit", {kActivate, kUpdate, kExit, kUpdate}, S::kExited},
      {"exit from idle", {kExit, kUpdate}, S::kExited},
      {"activated again after exiting", {kActivate, kUpdate, kExit, kActivate}, S::kEntering},
      {"activated again after exit", {kActivate, kUpdate, kExit, kUpdate, kActivate, kUpdate}, S::kActive},
      {"deactivated", {kActivate, kUpdate, kDeactivate}, S::kExited},
      {"transition", {kActivate, kUpdate, kTransition}, S::kTransition},
      {"transition ends back to active", {kActivate, kUpdate, kTransition, kUpdate}, S::kActive},
      {"a second transition during one", {kActivate, kUpdate, kTransition, kTransition}, S::kExited},
      {"transition only when active: refused", {kActivate, kTransitionIfActive}, S::kEntering},
      {"transition from idle returns to idle", {kTransition, kUpdate}, S::kIdle},
      {"re-activating an active screen", {kActivate, kUpdate, kActivateResumed}, S::kActive},
  };
  RunOnEe([&] {
    for (const Case& c : cases) {
      TestScreen screen;
      for (Step step : c.steps) Apply(screen, step);
      EXPECT_EQ(screen.GetState(), c.state) << c.what;
      EXPECT_EQ(screen.IsActive(), c.state == S::kActive) << c.what;
      EXPECT_EQ(screen.IsExiting(), c.state == S::kExiting) << c.what;
      EXPECT_EQ(screen.IsExited(), c.state == S::kExited) << c.what;
    }
  });
}

TEST(UIScreen, ASecondTransitionReturnsFalseAndDeactivates) {
  RunOnEe([] {
    Calls calls;
    TestScreen screen(&calls);
    screen.Activate(false);
    screen.Update(0.1f);
    EXPECT_TRUE(screen.PlayTransition(Name("select"), true, false));
    calls.clear();
    EXPECT_FALSE(screen.PlayTransition(Name("select"), false, false));
    EXPECT_EQ(screen.GetState(), UIScreen::kExited);
    EXPECT_EQ(calls, (Calls{"child.Deactivate(1)"}));
  });
}

TEST(UIScreen, AnimatedScreenWaitsForItsEnterAndExitAnimations) {
  RunOnEe([] {
    tools::UIAnimationSetDesc desc;
    desc.animations = {Anim("enter", 0.5f), Anim("default", 1.0f), Anim("exit", 0.25f), Anim("select", 0.2f)};
    AnimationSet set(desc);
    ASSERT_NE(set.Get(), nullptr);
    Calls calls;
    TestScreen screen(&calls, set.Get());
    screen.Activate(true);
    EXPECT_EQ(*screen.GetAnimation()->GetCurrentName(), Name("enter"));
    screen.Update(0.3f);
    EXPECT_EQ(screen.GetState(), UIScreen::kEntering);
    calls.clear();
    screen.Update(0.3f);  // the enter animation ends during this update
    screen.Update(0.0f);  // and the screen sees it at the next
    EXPECT_EQ(screen.GetState(), UIScreen::kActive);
    EXPECT_EQ(*screen.GetAnimation()->GetCurrentName(), Name("default"));
    EXPECT_NE(std::find(calls.begin(), calls.end(), "child.Activate(1)"), calls.end())
        << "the children get the resume flag of the Activate that started the entry";

    // "default" loops: a transition plays and then "default" comes back.
    screen.Update(3.0f);
    EXPECT_EQ(screen.GetState(), UIScreen::kActive);
    EXPECT_TRUE(screen.PlayTransition(Name("select"), true, true));
    screen.Update(0.1f);
    EXPECT_EQ(screen.GetState(), UIScreen::kTransition);
    screen.Update(0.2f);
    screen.Update(0.0f);
    EXPECT_EQ(screen.GetState(), UIScreen::kActive);
    EXPECT_EQ(*screen.GetAnimation()->GetCurrentName(), Name("default"));

    screen.Exit(false);
    screen.Update(0.1f);
    EXPECT_EQ(screen.GetState(), UIScreen::kExiting);
    EXPECT_TRUE(screen.HasFlag(UIElement::kInputBlocked));
    EXPECT_TRUE(screen.GetChild(0)->HasFlag(UIElement::kInputBlocked)) << "the children's input is blocked too";
    screen.Update(0.2f);
    screen.Update(0.0f);
    EXPECT_EQ(screen.GetState(), UIScreen::kExited);
    EXPECT_FALSE(screen.HasFlag(UIElement::kInputBlocked));
    EXPECT_FALSE(screen.GetExitFlag());
  });
}

TEST(UIContainer, RemovingAChildMovesTheLastIntoItsPlace) {
  RunOnEe([] {
    Calls calls;
    UIContainer box;
    Probe* a = new Probe(&calls, "a");
    Probe* b = new Probe(&calls, "b");
    Probe* c = new Probe(&calls, "c");
    a->SetId(1);
    b->SetId(2);
    c->SetId(3);
    box.AddChild(a, true);
    box.AddChild(b, true);
    box.AddChild(c, true);
    box.RemoveChild(1);
    box.RemoveChild(99);  // no child has it
    EXPECT_EQ(box.GetChildCount(), 3) << "nothing goes before the next update";
    calls.clear();
    box.Update(0.0f);
    ASSERT_EQ(box.GetChildCount(), 2);
    EXPECT_EQ(box.GetChild(0), c);
    EXPECT_EQ(box.GetChild(1), b);
    EXPECT_TRUE(box.OwnsChild(0));
    EXPECT_EQ(calls, (Calls{"a.~", "c.Update", "b.Update"}));

    // Two children of one id: one call removes the first only.
    Probe* twin = new Probe(&calls, "twin");
    twin->SetId(3);
    box.AddChild(twin, true);
    box.RemoveChild(3);
    box.Update(0.0f);
    ASSERT_EQ(box.GetChildCount(), 2);
    EXPECT_EQ(box.GetChild(0), twin);
  });
}

TEST(UIContainer, TheSameElementTwiceKeepsOneOwner) {
  RunOnEe([] {
    Calls calls;
    {
      UIContainer box;
      Probe* shared = new Probe(&calls, "s");
      shared->SetId(7);
      box.AddChild(shared, false);
      box.AddChild(new Probe(&calls, "x"), true);
      box.AddChild(shared, true);
      box.GetChild(1)->SetId(8);
      box.RemoveChild(7);  // the first entry: the last (the same element, owned) takes its place
      box.Update(0.0f);
      ASSERT_EQ(box.GetChildCount(), 2);
      EXPECT_EQ(box.GetChild(0), shared);
      EXPECT_TRUE(box.OwnsChild(0));
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "s.~"), 0);
    }
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "s.~"), 1) << "deleted once, with the container";
  });
}

TEST(UIContainer, HiddenContainersUpdateButDoNotDraw) {
  RunOnEe([] {
    Calls calls;
    UIContainer box;
    box.AddChild(new Probe(&calls, "a"), true);
    box.SetFlag(UIElement::kHidden, true);
    box.Draw();
    box.Update(0.0f);
    EXPECT_EQ(calls, (Calls{"a.Update"}));
    box.SetFlag(UIElement::kHidden, false);
    box.Draw();
    EXPECT_EQ(calls.back(), "a.Draw");
  });
}

TEST(UIContainer, LoadNeedsAPackageAndStopsAtTheFirstFailingChild) {
  RunOnEe([] {
    Calls calls;
    UIContainer box;
    auto* a = new Probe(&calls, "a");
    auto* b = new Probe(&calls, "b");
    box.AddChild(a, true);
    box.AddChild(b, true);
    box.AddChild(new Probe(&calls, "c"), true);
    EXPECT_FALSE(box.Load(nullptr));
    EXPECT_TRUE(calls.empty());
    vrk::RefPtr<UIPackage> package(new UIPackage(Name("p")));
    b->loads = false;
    EXPECT_FALSE(box.Load(package.Get()));
    EXPECT_EQ(calls, (Calls{"a.Load", "b.Load"}));
  });
}

TEST(UIContainer, FindersMatchTheirKindAndSearchDepthFirst) {
  RunOnEe([] {
    UIContainer root;
    auto* inner = new UIContainer;
    auto* deep = new UIContainer;
    auto* deepText = new uitest::NamedText("title");
    deep->AddChild(deepText, true);
    inner->AddChild(deep, true);
    root.AddChild(new uitest::NamedText("title", UIElement::kModelItem), true);
    root.AddChild(inner, true);
    auto* later = new uitest::NamedText("title");
    root.AddChild(later, true);
    auto* number = new uitest::NamedText("count", UIElement::kNumberItem);
    root.AddChild(number, true);

    EXPECT_EQ(root.FindChild("title", false), later) << "not inside nested containers";
    EXPECT_EQ(root.FindChild("title", true), deepText) << "an earlier sibling's subtree first";
    EXPECT_EQ(root.FindModelChild("title", true), root.GetChild(0));
    EXPECT_EQ(root.FindNumberChild("count", false), number);
    EXPECT_EQ(root.FindChild("count", true), nullptr) << "text items only";
    EXPECT_EQ(root.GetTextChild(1), later);
    EXPECT_EQ(root.GetTextChild(2), nullptr);
    EXPECT_EQ(root.GetChild(9), nullptr);
  });
}

TEST(UIElement, WithoutAnimationQueriesAnswerDoneAndCurrent) {
  RunOnEe([] {
    UIElement e;
    EXPECT_TRUE(e.IsAnimationDone());
    EXPECT_TRUE(e.IsAnimationCurrent(Name("enter")));
    EXPECT_FALSE(e.PlayAnimation(Name("enter")));
    e.StopAnimation(true);
    EXPECT_TRUE(e.IsActive());
    EXPECT_TRUE(e.IsExited());
    EXPECT_TRUE(e.GetTypeSymbol()->IsEmpty());
    e.SetMarked(true);
    EXPECT_EQ(e.GetFlags(), UIElement::kMarked);
  });
}

}  // namespace
