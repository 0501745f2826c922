// The script VM's updater set: every active updater is updated once per
// ScriptManager::Update in address order, one that is no longer active is
// stopped and leaves the set (dropping the set's reference), updaters may
// remove others while they run, and KillAll stops and removes them all.
#include "script/ScriptVM.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/RefObject.h"

namespace {

using vrk::RefPtr;
using vrk::ScriptUpdater;
using vrk::ScriptVM;

std::string g_trace;

class Updater : public ScriptUpdater {
 public:
  Updater(char name, int frames) : name_(name), frames_(frames) {}
  ~Updater() override { g_trace += std::string("~") + name_; }
  char GetName() const { return name_; }
  bool IsActive() override { return frames_ > 0; }
  void Stop() override { g_trace += std::string("s") + name_; }
  void Update(float) override {
    g_trace += name_;
    --frames_;
    if (victim_ != nullptr) vm_->RemoveUpdater(victim_);
  }
  // Removes victim from vm's set at its next update.
  void RemoveOnUpdate(ScriptVM* vm, ScriptUpdater* victim) {
    vm_ = vm;
    victim_ = victim;
  }

 private:
  char name_;
  int frames_;
  ScriptVM* vm_ = nullptr;
  ScriptUpdater* victim_ = nullptr;
};

TEST(ScriptVMTest, UpdatersRunUntilInactiveThenStopAndLeave) {
  RefPtr<ScriptVM> vm(new ScriptVM);
  g_trace.clear();
  // Added in any order, held by the set alone.
  std::vector<Updater*> made = {new Updater('a', 1), new Updater('b', 2), new Updater('c', 3)};
  for (Updater* u : made) vm->AddUpdater(u);
  vm->AddUpdater(made[1]);  // a set: once only
  ASSERT_EQ(vm->GetUpdaterCount(), 3);
  for (int i = 1; i < vm->GetUpdaterCount(); ++i) EXPECT_LT(vm->GetUpdater(i - 1), vm->GetUpdater(i));

  // The order of one frame is the set's (address) order.
  std::string order;
  for (int i = 0; i < vm->GetUpdaterCount(); ++i) order += static_cast<Updater*>(vm->GetUpdater(i))->GetName();
  vrk::ScriptManager::Update(vm.Get(), 0.1f);
  std::string expected;
  for (char c : order) expected += c == 'a' ? "asa~a" : std::string(1, c);
  EXPECT_EQ(g_trace, expected);
  EXPECT_EQ(vm->GetUpdaterCount(), 2);

  g_trace.clear();
  vrk::ScriptManager::Update(vm.Get(), 0.1f);
  vrk::ScriptManager::Update(vm.Get(), 0.1f);
  EXPECT_EQ(vm->GetUpdaterCount(), 0);
  EXPECT_NE(g_trace.find("sb~b"), std::string::npos) << g_trace;
  EXPECT_NE(g_trace.find("sc~c"), std::string::npos) << g_trace;
}

TEST(ScriptVMTest, AnUpdaterMayRemoveAnotherWhileItRuns) {
  RefPtr<ScriptVM> vm(new ScriptVM);
  RefPtr<Updater> first(new Updater('x', 5));
  RefPtr<Updater> second(new Updater('y', 5));
  RefPtr<Updater> third(new Updater('z', 5));
  vm->AddUpdater(first.Get());
  vm->AddUpdater(second.Get());
  vm->AddUpdater(third.Get());
  // Whichever runs in the middle removes the one before it: the last one
  // must still run in the same frame.
  ScriptUpdater* low = vm->GetUpdater(0);
  auto* middle = static_cast<Updater*>(vm->GetUpdater(1));
  ScriptUpdater* high = vm->GetUpdater(2);
  middle->RemoveOnUpdate(vm.Get(), low);
  g_trace.clear();
  vrk::ScriptManager::Update(vm.Get(), 0.1f);
  EXPECT_EQ(g_trace.size(), 3u) << g_trace;
  EXPECT_EQ(vm->GetUpdaterCount(), 2);
  EXPECT_EQ(vm->GetUpdater(1), high);
  EXPECT_EQ(vm->RemoveUpdater(low), 0);
}

TEST(ScriptVMTest, KillAllStopsEveryUpdater) {
  RefPtr<ScriptVM> vm(new ScriptVM);
  g_trace.clear();
  vm->AddUpdater(new Updater('p', 9));
  vm->AddUpdater(new Updater('q', 9));
  vrk::ScriptManager::KillAll(vm.Get());
  EXPECT_EQ(vm->GetUpdaterCount(), 0);
  EXPECT_NE(g_trace.find("sp~p"), std::string::npos) << g_trace;
  EXPECT_NE(g_trace.find("sq~q"), std::string::npos) << g_trace;
  EXPECT_EQ(ScriptVM::Get(), vm.Get());
  vm = nullptr;
  EXPECT_EQ(ScriptVM::Get(), nullptr);
}

}  // namespace
