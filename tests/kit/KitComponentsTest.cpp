// System components: life-cycle moves, use counts, initialisation that
// fails, groups and their traces; operations and the operation callback
// registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "kit/Core/Operation.h"
#include "kit/Core/SystemComponent.h"

using Kit::SystemComponent;

namespace {

class Part : public SystemComponent {
 public:
  explicit Part(const char* name, bool initWorks = true) : SystemComponent(name), initWorks_(initWorks) {}
  const char* GetType() const override { return "Part"; }
  std::vector<std::string> errors;
  int inits = 0;

 protected:
  bool Initialize() override {
    ++inits;
    return initWorks_;
  }
  void OnError(const char* text) override { errors.push_back(text); }

 private:
  bool initWorks_;
};

TEST(KitComponents, LifeCycleMoves) {
  const int states[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
  // The moves the life cycle allows besides those into and out of 128/256.
  const std::vector<std::pair<int, int>> allowed = {{1, 2}, {2, 4}, {2, 1}, {4, 8}, {4, 16}, {8, 4},
                                                    {8, 32}, {16, 64}, {32, 16}, {64, 2}};
  for (int from : states) {
    for (int to : states) {
      bool expect = from >= 128 || to >= 128;
      for (auto& a : allowed) expect = expect || (a.first == from && a.second == to);
      EXPECT_EQ(SystemComponent::IsAllowed(from, to), expect) << from << ">" << to;
    }
  }
  auto* p = new Part("p");
  EXPECT_EQ(p->GetState(), SystemComponent::kUninitialized);
  Kit::SystemError::ClearLastError();
  EXPECT_FALSE(p->SetState(SystemComponent::kReady));
  EXPECT_EQ(Kit::SystemError::GetLastError(), Kit::kErrInvalidOperation);
  EXPECT_EQ(p->GetState(), SystemComponent::kUninitialized);
  EXPECT_TRUE(p->SetState(SystemComponent::kFreeState256));
  EXPECT_TRUE(p->SetState(SystemComponent::kTerminated));
  p->ReleaseRef();
}

TEST(KitComponents, ReadyUseAndRelease) {
  auto* p = new Part("p");
  EXPECT_FALSE(p->Use());  // not ready yet
  EXPECT_TRUE(p->MakeReady());
  EXPECT_EQ(p->inits, 1);
  EXPECT_EQ(p->GetState(), SystemComponent::kReady);
  {
    Kit::SystemComponentUse first(p);
    Kit::SystemComponentUse second(p);
    EXPECT_TRUE(first.IsUsable());
    EXPECT_EQ(p->GetState(), SystemComponent::kReadyInUse);
    EXPECT_EQ(p->GetUseCount(), 2u);
    {
      Kit::SystemComponentUse third(p);
    }
    EXPECT_EQ(p->GetState(), SystemComponent::kReadyInUse);
  }
  EXPECT_EQ(p->GetState(), SystemComponent::kReady);
  // Termination while in use waits for the last user.
  EXPECT_TRUE(p->Use());
  EXPECT_TRUE(p->SetState(SystemComponent::kTerminatingInUse));
  Kit::SystemComponentUse refused(p);
  EXPECT_FALSE(refused.IsUsable());
  p->ReleaseUse();
  EXPECT_EQ(p->GetState(), SystemComponent::kTerminating);
  EXPECT_TRUE(p->SetState(SystemComponent::kTerminated));
  // Terminated components can be made ready again.
  EXPECT_TRUE(p->MakeReady());
  EXPECT_EQ(p->inits, 2);
  p->ReleaseRef();

  // A failing initialisation goes back to Uninitialized and reports.
  auto* broken = new Part("broken", false);
  EXPECT_FALSE(broken->MakeReady());
  EXPECT_EQ(broken->GetState(), SystemComponent::kUninitialized);
  EXPECT_EQ(broken->errors, std::vector<std::string>{"initialisation failed"});
  broken->ReleaseRef();
}

TEST(KitComponents, GroupsHoldTheirComponentsAndPassTheirTrace) {
  kittest::Captured lines(Kit::TraceLog::GetInstance());
  auto* group = new Kit::SystemComponentGroup("DOCore");
  auto* a = new Part("a");
  auto* b = new Part("b");
  group->Add(a);
  group->Add(b);
  EXPECT_EQ(a->GetRefCount(), 2);
  EXPECT_EQ(group->Find("b"), b);
  EXPECT_EQ(group->Find("c"), nullptr);
  EXPECT_TRUE(group->IsAKindOf("SystemComponent"));
  EXPECT_TRUE(a->IsAKindOf("Part"));
  EXPECT_FALSE(a->IsAKindOf("SystemComponentGroup"));
  Kit::TraceLog::GetInstance()->SetFlags(0x10);
  group->Trace(0x10);
  Kit::TraceLog::GetInstance()->SetFlags(0);
  const std::string p = "PID:unknown|CID:unknown|";
  const std::vector<std::string> expect = {p + "DOCore (SystemComponentGroup) state 1", p + "  a (Part) state 1",
                                           p + "  b (Part) state 1"};
  EXPECT_EQ(lines.lines, expect);
  EXPECT_TRUE(group->Remove(b));
  EXPECT_FALSE(group->Remove(b));
  EXPECT_EQ(b->GetRefCount(), 1);
  b->ReleaseRef();
  group->ReleaseRef();  // lets go of a
  EXPECT_EQ(a->GetRefCount(), 1);
  a->ReleaseRef();
}

struct Seen : Kit::OperationCallback {
  Seen(int priority, std::vector<int>* out) : OperationCallback(priority), out(out) {}
  void CallMethod(Kit::Operation* op) override {
    out->push_back(GetPriority());
    op->SetUserData(op->GetUserData() + 1);
  }
  std::vector<int>* out;
};

struct PlainOperation : Kit::Operation {
  explicit PlainOperation(uint32_t origin) : Operation(origin) {}
  uint32_t GetType() const override { return 0; }
  const char* GetName() const override { return "Plain"; }
  void Trace(int, uint32_t) override {}
};

TEST(KitComponents, OperationStackAndCallbackRegistry) {
  PlainOperation first(0x400001);
  EXPECT_EQ(first.GetOrigin(), 0x400001u);
  EXPECT_FALSE(first.IsCancelled());
  EXPECT_EQ(first.GetUserData(), 0u);
  PlainOperation second(0);
  Kit::OperationStack stack;
  EXPECT_EQ(stack.GetTop(), nullptr);
  stack.Push(&first);
  stack.Push(&second);
  EXPECT_EQ(stack.GetTop(), &second);
  EXPECT_TRUE(stack.Pop(&first));  // from under the top
  EXPECT_EQ(stack.GetTop(), &second);
  EXPECT_FALSE(stack.Pop(&first));
  EXPECT_TRUE(stack.Pop(&second));
  EXPECT_EQ(stack.GetTop(), nullptr);

  std::vector<int> out;
  // Registered out of order; equal priorities keep their order (5a, 5b).
  Seen p5a(5, &out), m10(-10, &out), p1(1, &out), p5b(5, &out), m1(-1, &out), p900(900, &out);
  for (Seen* s : {&p5a, &m10, &p1, &p5b, &m1, &p900}) stack.RegisterCallback(s);
  struct Case {
    int lo, hi;
    std::vector<Seen*> expect;
  };
  const Case cases[] = {
      {-1024, -1, {&m10, &m1}},
      {1, 1024, {&p1, &p5a, &p5b, &p900}},
      {2, 5, {&p5a, &p5b}},
      {-5, 0, {&m1}},
      {901, 2000, {}},
  };
  for (const Case& k : cases) {
    out.clear();
    std::vector<int> expect;
    for (Seen* s : k.expect) expect.push_back(s->GetPriority());
    stack.RunCallbacks(k.lo, k.hi, &first);
    EXPECT_EQ(out, expect) << k.lo << ".." << k.hi;
  }
  // Order among equals: 5a before 5b.
  out.clear();
  struct Tag : Kit::OperationCallback {
    Tag(int pr, std::vector<int>* o, int tag) : OperationCallback(pr), o(o), tag(tag) {}
    void CallMethod(Kit::Operation*) override { o->push_back(tag); }
    std::vector<int>* o;
    int tag;
  };
  Kit::OperationStack registry;
  Tag t1(3, &out, 1), t2(3, &out, 2), t3(2, &out, 3), t4(3, &out, 4);
  for (Tag* t : {&t1, &t2, &t3, &t4}) registry.RegisterCallback(t);
  registry.RunCallbacks(0, 10, &first);
  EXPECT_EQ(out, (std::vector<int>{3, 1, 2, 4}));
  EXPECT_TRUE(registry.UnregisterCallback(&t2));
  EXPECT_FALSE(registry.UnregisterCallback(&t2));
  out.clear();
  registry.RunCallbacks(3, 3, &first);
  EXPECT_EQ(out, (std::vector<int>{1, 4}));
}

}  // namespace
