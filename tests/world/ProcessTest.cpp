// The per-tick creature pass: its order with lifetime requests made during
// the pass, time-group steps, world gates, list membership and order,
// simulation culling and cell proxies that follow moving creatures.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <cmath>
#include <cstring>

#include "foundation/Random.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "foundation/SymbolTable.h"
#include "foundation/WeakRef.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "support/EeRunner.h"
#include "tools/ClassTemplateWriter.h"
#include "tools/CreatureFactoryWriter.h"
#include "tools/TuneDataWriter.h"
#include "ClassFixtures.h"
#include "CreatureWorld.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/CreatureFactoryType.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureProcess.h"
#include "world/cells/SimVolume.h"
#include "world/cells/VolumeShape.h"
#include "world/environment/TimeGroups.h"
#include "world/services/WorldState.h"

namespace {

using vrk::Creature;
using vrk::CreatureMessage;
using vrk::RefObject;
using vrk::Symbol;

struct Event {
  std::string who;
  uint32_t id;
  float step;
  bool operator==(const Event& o) const { return who == o.who && id == o.id; }
};

std::ostream& operator<<(std::ostream& os, const Event& e) { return os << e.who << ":" << std::hex << e.id; }

// What every recorder saw, in order, and what a creature does when it is
// processed (once).
std::vector<Event> g_log;
std::map<const Creature*, std::string> g_names;
std::map<const Creature*, std::function<void()>> g_onProcess;

// Records every message it gets; runs its creature's action on the first
// process message.
class Recorder : public vrk::Behavior {
 public:
  bool HandleMessage(const CreatureMessage& message) override {
    Creature* owner = GetOwner();
    const bool stepped = message.GetId() == vrk::kMsgProcess || message.GetId() == vrk::kMsgEndOfTick;
    g_log.push_back({g_names[owner], message.GetId(), stepped ? message.GetStep() : 0.0f});
    if (message.GetId() == vrk::kMsgProcess) {
      auto it = g_onProcess.find(owner);
      if (it != g_onProcess.end()) {
        std::function<void()> action = std::move(it->second);
        g_onProcess.erase(it);
        action();
      }
    }
    return true;
  }
};

vrk::Behavior* MakeRecorder(Creature*) { return new Recorder; }

Creature* Spawn(const char* name, const vrk::Vector4& position = vrk::Vector4(0.0f, 0.0f, 0.0f, 1.0f)) {
  vrk::CreatureSetup setup;
  setup.name = Symbol(name);
  setup.position = position;
  setup.mainBehavior = &MakeRecorder;
  auto* creature = new Creature(setup);
  g_names[creature] = name;
  return creature;
}

std::vector<Creature*> Members(vrk::CreatureList& list) {
  std::vector<Creature*> out;
  for (const vrk::CreatureList::Node* n = list.GetFirst(); n != nullptr; n = n->next.get())
    out.push_back(n->creature.get());
  return out;
}

bool Holds(const vrk::CreaturePtrList& list, const Creature* c) {
  for (const Creature* x : list)
    if (x == c) return true;
  return false;
}

int Count(const vrk::CreaturePtrList& list, const Creature* c) {
  int n = 0;
  for (const Creature* x : list) n += x == c;
  return n;
}

class ProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    console::test::RunOnEe([] {
      worldtest::EnterCreatureWorld(&frame_);
    });
    g_log.clear();
    g_names.clear();
    g_onProcess.clear();
  }
  void TearDown() override {
    console::test::RunOnEe([] {
      worldtest::LeaveCreatureWorld();
      vrk::ResetTimeGroupScales();
      vrk::ResetWorldState();
      EXPECT_EQ(vrk::GetProcessList().GetCount(), 0);
      EXPECT_EQ(vrk::GetEndOfTickList().GetCount(), 0);
      EXPECT_EQ(vrk::GetTickList().GetCount(), 0);
    });
    g_onProcess.clear();
  }

  // One frame of the three passes, every creature given the whole step.
  static void Frame(float dt = 0.1f) {
    ++frame_;
    vrk::PrepareCreaturesForTick(1, dt);
    vrk::ProcessCreatures();
    vrk::EndOfTickCreatures();
  }

  static std::vector<Event> Log(uint32_t id) {
    std::vector<Event> out;
    for (const Event& e : g_log)
      if (e.id == id) out.push_back(e);
    return out;
  }

  static inline uint32_t frame_ = 100;
};

// ---------------------------------------------------------------------------
// Lifetime requests made during the pass

enum class Request { kDelete, kKill, kSuspend, kResume };
enum class Requester { kSelf, kEarlier, kLater };

const char* Name(Request r) {
  switch (r) {
    case Request::kDelete: return "delete";
    case Request::kKill: return "kill";
    case Request::kSuspend: return "suspend";
    case Request::kResume: return "resume";
  }
  return "?";
}

void Apply(Request r, Creature* target) {
  switch (r) {
    case Request::kDelete: vrk::QueueCreatureDeletion(target); break;
    case Request::kKill: vrk::KillCreature(target); break;
    case Request::kSuspend: vrk::QueueCreatureSuspend(target); break;
    case Request::kResume: vrk::QueueCreatureResume(target); break;
  }
}

TEST_F(ProcessTest, LifetimeRequestsDuringThePassWaitForItsEnd) {
  for (Request request : {Request::kDelete, Request::kKill, Request::kSuspend, Request::kResume}) {
    for (Requester requester : {Requester::kSelf, Requester::kEarlier, Requester::kLater}) {
      SCOPED_TRACE(testing::Message() << Name(request) << " requested by "
                                      << (requester == Requester::kSelf      ? "the creature itself"
                                          : requester == Requester::kEarlier ? "an earlier creature"
                                                                             : "a later creature"));
      console::test::RunOnEe([&] {
        Creature* earlier = Spawn("earlier");
        Creature* target = Spawn("target");
        Creature* later = Spawn("later");
        if (request == Request::kResume) {
          // A forced creature stays on the process list while suspended, so
          // it can ask for its own resumption.
          target->ForceProcess();
          vrk::QueueCreatureSuspend(target);
          Frame();
          ASSERT_NE(target->GetStateWord() & Creature::kSuspended, 0u);
          ASSERT_TRUE(vrk::GetProcessList().Contains(target));
        }
        vrk::WeakRef targetRef = target->GetWeakRef();
        Creature* asker = requester == Requester::kSelf ? target : requester == Requester::kEarlier ? earlier : later;
        g_onProcess[asker] = [request, target] { Apply(request, target); };
        g_log.clear();
        Frame();

        // Every creature was processed, the target too, in list order; the
        // request itself only shows at the end of the pass (a kill's message
        // goes out at once).
        std::vector<Event> expected;
        for (const char* who : {"earlier", "target", "later"}) {
          expected.push_back({who, vrk::kMsgProcess, 0.0f});
          if (request == Request::kKill && g_names[asker] == who) expected.push_back({"target", vrk::kMsgKill, 0.0f});
        }
        if (request == Request::kSuspend) expected.push_back({"target", vrk::kMsgSuspended, 0.0f});
        if (request == Request::kResume) expected.push_back({"target", vrk::kMsgResumed, 0.0f});
        std::vector<Event> seen;
        for (const Event& e : g_log)
          if (e.id != vrk::kMsgEndOfTick) seen.push_back(e);
        EXPECT_EQ(seen, expected);

        switch (request) {
          case Request::kDelete:
            EXPECT_EQ(targetRef.Get<Creature>(), nullptr);
            EXPECT_EQ(vrk::GetPendingDeletionCount(), 0);
            break;
          case Request::kKill:
            EXPECT_NE(target->GetStateWord() & Creature::kUnbirthed, 0u);
            EXPECT_EQ(Count(vrk::GetUnbirthedCreatures(), target), 1);
            EXPECT_FALSE(Holds(vrk::GetActiveCreatures(), target));
            EXPECT_FALSE(vrk::GetProcessList().Contains(target));
            EXPECT_TRUE(vrk::GetKillList().empty());
            break;
          case Request::kSuspend:
            EXPECT_NE(target->GetStateWord() & Creature::kSuspended, 0u);
            EXPECT_TRUE(Holds(vrk::GetSuspendedCreatures(), target));
            EXPECT_FALSE(Holds(vrk::GetActiveCreatures(), target));
            EXPECT_FALSE(vrk::GetProcessList().Contains(target));
            break;
          case Request::kResume:
            EXPECT_EQ(target->GetStateWord() & Creature::kSuspended, 0u);
            EXPECT_TRUE(Holds(vrk::GetActiveCreatures(), target));
            EXPECT_FALSE(Holds(vrk::GetSuspendedCreatures(), target));
            break;
        }
        // The others go on as before.
        EXPECT_TRUE(vrk::GetProcessList().Contains(earlier));
        EXPECT_TRUE(vrk::GetProcessList().Contains(later));
        vrk::DestroyAllCreatures();
      });
    }
  }
}

TEST_F(ProcessTest, RequestsAppliedInOrderDeletionsKillsSuspensionsResumptions) {
  console::test::RunOnEe([] {
    Creature* doomed = Spawn("doomed");
    Creature* killed = Spawn("killed");
    Creature* sleeper = Spawn("sleeper");
    Creature* waking = Spawn("waking");
    vrk::QueueCreatureSuspend(waking);
    Frame();
    // Requests in reverse order; the pass applies them in its own.
    g_onProcess[sleeper] = [=] {
      vrk::QueueCreatureResume(waking);
      vrk::QueueCreatureSuspend(sleeper);
      vrk::KillCreature(killed);
      vrk::QueueCreatureDeletion(doomed);
    };
    vrk::WeakRef doomedRef = doomed->GetWeakRef();
    g_log.clear();
    Frame();
    std::vector<Event> after;
    bool pastProcess = false;
    for (const Event& e : g_log) {
      if (e.who == "sleeper" && e.id == vrk::kMsgProcess) pastProcess = true;
      else if (pastProcess && e.id != vrk::kMsgProcess && e.id != vrk::kMsgEndOfTick) after.push_back(e);
    }
    // The kill's message goes at once; suspension before resumption at the end.
    EXPECT_EQ(after, (std::vector<Event>{{"killed", vrk::kMsgKill, 0},
                                         {"sleeper", vrk::kMsgSuspended, 0},
                                         {"waking", vrk::kMsgResumed, 0}}));
    EXPECT_EQ(doomedRef.Get<Creature>(), nullptr);
    EXPECT_NE(killed->GetStateWord() & Creature::kUnbirthed, 0u);
  });
}

TEST_F(ProcessTest, RepeatedRequestsApplyOnce) {
  console::test::RunOnEe([] {
    Creature* doomed = Spawn("doomed");
    Creature* killed = Spawn("killed");
    Creature* sleeper = Spawn("sleeper");
    vrk::WeakRef doomedRef = doomed->GetWeakRef();
    for (int i = 0; i < 2; ++i) {
      vrk::QueueCreatureDeletion(doomed);
      vrk::KillCreature(killed);
      vrk::QueueCreatureSuspend(sleeper);
    }
    EXPECT_EQ(vrk::GetPendingDeletionCount(), 1);
    EXPECT_NE(doomed->GetStateWord() & Creature::kQueuedForDeletion, 0u);
    g_log.clear();
    Frame();
    EXPECT_EQ(doomedRef.Get<Creature>(), nullptr);
    EXPECT_EQ(Count(vrk::GetUnbirthedCreatures(), killed), 1);
    EXPECT_EQ(Count(vrk::GetSuspendedCreatures(), sleeper), 1);
    EXPECT_EQ(Log(vrk::kMsgSuspended).size(), 1u);
    // A kill of a creature already unbirthed leaves it where it is.
    vrk::KillCreature(killed);
    Frame();
    EXPECT_EQ(Count(vrk::GetUnbirthedCreatures(), killed), 1);
    // A resumption of a creature that is not suspended does nothing.
    Creature* awake = Spawn("awake");
    vrk::QueueCreatureResume(awake);
    g_log.clear();
    Frame();
    EXPECT_TRUE(Log(vrk::kMsgResumed).empty());
    EXPECT_EQ(Count(vrk::GetActiveCreatures(), awake), 1);
    // Null creatures are ignored by every request.
    vrk::QueueCreatureDeletion(nullptr);
    vrk::KillCreature(nullptr);
    vrk::QueueCreatureSuspend(nullptr);
    vrk::QueueCreatureResume(nullptr);
    vrk::UnbirthCreature(nullptr);
    EXPECT_EQ(vrk::GetPendingDeletionCount(), 0);
    EXPECT_TRUE(vrk::GetKillList().empty());
    EXPECT_EQ(vrk::GetSuspendQueueCount(), 0);
    EXPECT_EQ(vrk::GetResumeQueueCount(), 0);
  });
}

// Two requests for one creature in the same frame: whatever the mix, the
// creature ends up deleted or unbirthed once, and nothing refers to it after
// it is gone (the sanitizer build would see a dangling pointer).
TEST_F(ProcessTest, ConflictingRequestsLeaveNoDanglingCreature) {
  struct Case {
    const char* name;
    bool suspendedBefore;
    Request first;
    Request second;
    bool deleted;
  } cases[] = {
      {"kill, then delete", false, Request::kKill, Request::kDelete, true},
      {"delete, then kill", false, Request::kDelete, Request::kKill, true},
      {"kill, then suspend", false, Request::kKill, Request::kSuspend, false},
      {"suspend, then delete", false, Request::kSuspend, Request::kDelete, true},
      {"kill a suspended one, then resume it", true, Request::kKill, Request::kResume, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    console::test::RunOnEe([&] {
      Creature* target = Spawn("target");
      Creature* other = Spawn("other");
      if (k.suspendedBefore) {
        vrk::QueueCreatureSuspend(target);
        Frame();
      }
      vrk::WeakRef ref = target->GetWeakRef();
      g_onProcess[other] = [&] {
        Apply(k.first, target);
        Apply(k.second, target);
      };
      Frame();
      if (k.deleted) {
        EXPECT_EQ(ref.Get<Creature>(), nullptr);
      } else {
        ASSERT_NE(ref.Get<Creature>(), nullptr);
        EXPECT_NE(target->GetStateWord() & Creature::kUnbirthed, 0u);
        EXPECT_EQ(Count(vrk::GetUnbirthedCreatures(), target), 1);
        // An unbirthed creature is never put back into the world.
        vrk::QueueCreatureResume(target);
        vrk::QueueCreatureSuspend(target);
        vrk::ApplyQueuedResume(target);
        Frame();
        EXPECT_FALSE(Holds(vrk::GetActiveCreatures(), target));
        EXPECT_FALSE(Holds(vrk::GetSuspendedCreatures(), target));
      }
      for (const vrk::CreaturePtrList* list : {&vrk::GetActiveCreatures(), &vrk::GetSuspendedCreatures(),
                                               &vrk::GetKillList()}) {
        EXPECT_FALSE(Holds(*list, target));
      }
      vrk::DestroyAllCreatures();
      EXPECT_EQ(ref.Get<Creature>(), nullptr);
      Frame();  // nothing left over refers to the deleted creatures
    });
  }
}

// ---------------------------------------------------------------------------
// Steps, time groups and gates

TEST_F(ProcessTest, TimeGroupsScaleTheStep) {
  struct Case {
    uint16_t group;
    float scale;
    float dt;
    bool sent;
    float payload;
  } cases[] = {
      {3, 0.5f, 0.1f, true, 0.05f},
      {3, 0.0f, 0.1f, false, 0.0f},  // a step of 0 sends nothing
      {3, 2.0f, 0.05f, true, 0.1f},
      {0, 1.0f, 0.1f, true, 0.1f},
      {9, 0.25f, 0.1f, true, 0.025f},
      {12, 7.0f, 0.1f, true, 0.1f},  // a group outside the table scales by 1
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "group " << k.group << " scale " << k.scale);
    console::test::RunOnEe([&] {
      Creature* c = Spawn("stepper");
      c->EnableMessageHook(Symbol("end_of_tick_process_msg"));
      c->SetTimeGroup(k.group);
      vrk::SetTimeGroupScale(k.group, k.scale);
      g_log.clear();
      Frame(k.dt);
      for (uint32_t id : {vrk::kMsgProcess, vrk::kMsgEndOfTick}) {
        const std::vector<Event> got = Log(id);
        ASSERT_EQ(got.size(), k.sent ? 1u : 0u) << std::hex << id;
        if (k.sent) {
          EXPECT_FLOAT_EQ(got[0].step, k.payload);
        }
      }
      vrk::ResetTimeGroupScales();
      vrk::DestroyAllCreatures();
    });
  }
}

TEST_F(ProcessTest, WorldGatesHoldCreaturesBack) {
  // World-state bits chosen for the derived values they give: bit 3 gives
  // values 1 and 2, bit 2 gives 1 and 4, bit 0 gives 1, 2 and 4.
  struct Case {
    uint32_t worldBits;
    std::vector<std::string> processed;
    std::vector<std::string> endOfTick;
  } cases[] = {
      {0, {"plain", "paused16", "paused17"}, {"plain", "paused16", "paused17"}},
      {1u << 3, {"paused16"}, {"paused16"}},
      {1u << 2, {}, {"paused17"}},
      {1u << 0, {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "world-state word " << k.worldBits);
    console::test::RunOnEe([&] {
      Creature* plain = Spawn("plain");
      Creature* paused16 = Spawn("paused16");
      Creature* paused17 = Spawn("paused17");
      paused16->SetFlagWordBits(uint64_t{Creature::kProcessWhilePaused} << 32);
      paused17->SetFlagWordBits(uint64_t{Creature::kEndOfTickWhilePaused} << 32);
      for (Creature* c : {plain, paused16, paused17}) c->EnableMessageHook(Symbol("end_of_tick_process_msg"));
      if (k.worldBits != 0) vrk::SetWorldStateFlags(k.worldBits);
      g_log.clear();
      Frame();
      auto names = [](uint32_t id) {
        std::vector<std::string> out;
        for (const Event& e : Log(id)) out.push_back(e.who);
        return out;
      };
      EXPECT_EQ(names(vrk::kMsgProcess), k.processed);
      EXPECT_EQ(names(vrk::kMsgEndOfTick), k.endOfTick);
      vrk::ResetWorldState();
      vrk::DestroyAllCreatures();
    });
  }
}

// ---------------------------------------------------------------------------
// Lists

TEST_F(ProcessTest, MembershipFollowsTheStateWord) {
  struct Case {
    const char* name;
    bool processHook;
    bool endHook;
    bool suspended;
    bool forced;
    int culledBy;  // -1 none, else the culling reason's which
    bool onProcess;
    bool onEnd;
  } cases[] = {
      {"process hook", true, false, false, false, -1, true, false},
      {"end-of-tick hook", false, true, false, false, -1, false, true},
      {"both hooks", true, true, false, false, -1, true, true},
      {"no hook", false, false, false, false, -1, false, false},
      {"suspended", true, true, true, false, -1, false, false},
      {"suspended but forced", true, true, true, true, -1, true, true},
      {"culled by distance", true, true, false, false, 0, false, false},
      {"culled by volume", true, false, false, false, 1, false, false},
      {"culled but forced", true, true, false, true, 1, true, true},
      {"forced without hooks", false, false, true, true, -1, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    console::test::RunOnEe([&] {
      Creature* c = Spawn("member");
      if (!k.processHook) c->DisableMessageHook(Symbol("process_msg"));
      if (k.endHook) c->EnableMessageHook(Symbol("end_of_tick_process_msg"));
      if (k.forced) c->ForceProcess();
      if (k.suspended) c->Suspend();
      if (k.culledBy >= 0) c->SetSimulationCulled(k.culledBy);
      EXPECT_EQ(vrk::GetProcessList().Contains(c), k.onProcess);
      EXPECT_EQ(vrk::GetEndOfTickList().Contains(c), k.onEnd);
      EXPECT_EQ(vrk::GetTickList().Contains(c), k.onProcess || k.onEnd);
      EXPECT_EQ(vrk::GetTickList().GetCount(), k.onProcess || k.onEnd ? 1 : 0);
      // Undone in another order, it is back on the lists of its hooks.
      if (k.culledBy >= 0) c->ClearSimulationCulled(k.culledBy);
      if (k.forced) c->ClearForceProcess();
      if (k.suspended) c->Resume();
      EXPECT_EQ(vrk::GetProcessList().Contains(c), k.processHook);
      EXPECT_EQ(vrk::GetEndOfTickList().Contains(c), k.endHook);
      EXPECT_EQ(vrk::GetTickList().GetCount(), k.processHook || k.endHook ? 1 : 0);
      vrk::DestroyAllCreatures();
    });
  }
}

TEST_F(ProcessTest, OrderGroupsKeepTheirPlaces) {
  console::test::RunOnEe([] {
    // [0, 0 | 7, 5, 3], then a new group 5 goes after the old 5.
    Creature* a = Spawn("a");
    Creature* seven = Spawn("seven");
    Creature* five = Spawn("five");
    Creature* b = Spawn("b");
    Creature* three = Spawn("three");
    three->SetOrderGroup(3);
    seven->SetOrderGroup(7);
    five->SetOrderGroup(5);
    EXPECT_EQ(Members(vrk::GetProcessList()), (std::vector<Creature*>{a, b, seven, five, three}));
    EXPECT_EQ(vrk::GetProcessList().GetBoundary()->creature.get(), seven);
    Creature* fresh = Spawn("fresh");
    fresh->SetOrderGroup(5);
    EXPECT_EQ(Members(vrk::GetProcessList()), (std::vector<Creature*>{a, b, seven, five, fresh, three}));
    // A group above every other becomes the boundary; group 0 goes in front
    // of it.
    Creature* top = Spawn("top");
    top->SetOrderGroup(15);
    EXPECT_EQ(vrk::GetProcessList().GetBoundary()->creature.get(), top);
    Creature* zero = Spawn("zero");
    EXPECT_EQ(Members(vrk::GetProcessList()), (std::vector<Creature*>{a, b, zero, top, seven, five, fresh, three}));
    // Removing the boundary moves it on.
    top->DisableMessageHook(Symbol("process_msg"));
    EXPECT_EQ(vrk::GetProcessList().GetBoundary()->creature.get(), seven);

    // A creature on both lists moves on both; the tick list stays as it was.
    five->EnableMessageHook(Symbol("end_of_tick_process_msg"));
    a->EnableMessageHook(Symbol("end_of_tick_process_msg"));
    const std::vector<Creature*> tickBefore = Members(vrk::GetTickList());
    five->SetOrderGroup(9);
    EXPECT_EQ(Members(vrk::GetProcessList()), (std::vector<Creature*>{a, b, zero, five, seven, fresh, three}));
    EXPECT_EQ(Members(vrk::GetEndOfTickList()), (std::vector<Creature*>{a, five}));
    EXPECT_EQ(Members(vrk::GetTickList()), tickBefore);
    // A suspended creature that asks for the process message waits on no
    // list; resumed, it comes back with its group.
    Creature* sleeper = Spawn("sleeper");
    sleeper->DisableMessageHook(Symbol("process_msg"));
    sleeper->SetOrderGroup(4);
    sleeper->Suspend();
    sleeper->EnableMessageHook(Symbol("process_msg"));
    EXPECT_FALSE(vrk::GetProcessList().Contains(sleeper));
    sleeper->Resume();
    EXPECT_EQ(Members(vrk::GetProcessList()), (std::vector<Creature*>{a, b, zero, five, seven, fresh, sleeper, three}));
  });
}

TEST_F(ProcessTest, APassSurvivesCreaturesLeavingAndJoiningTheList) {
  struct Case {
    const char* name;
    int remover;  // index of the creature whose handler acts
    int removed;  // index of the creature taken off (-1: a new one joins)
    std::vector<std::string> visited;
  } cases[] = {
      {"itself", 1, 1, {"c0", "c1", "c2", "c3"}},
      {"the next one", 1, 2, {"c0", "c1", "c3"}},
      {"an earlier one", 2, 0, {"c0", "c1", "c2", "c3"}},
      {"the first one, itself", 0, 0, {"c0", "c1", "c2", "c3"}},
      {"the last one, itself", 3, 3, {"c0", "c1", "c2", "c3"}},
      {"a new creature joins at the end", 1, -1, {"c0", "c1", "c2", "c3", "new"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    console::test::RunOnEe([&] {
      Creature* c[4] = {Spawn("c0"), Spawn("c1"), Spawn("c2"), Spawn("c3")};
      g_onProcess[c[k.remover]] = [&] {
        if (k.removed >= 0) c[k.removed]->DisableMessageHook(Symbol("process_msg"));
        else Spawn("new")->SetTickStep(0.1f);
      };
      g_log.clear();
      Frame();
      std::vector<std::string> visited;
      for (const Event& e : Log(vrk::kMsgProcess)) visited.push_back(e.who);
      EXPECT_EQ(visited, k.visited);
      vrk::DestroyAllCreatures();
    });
  }
}

// ---------------------------------------------------------------------------
// Simulation culling

TEST_F(ProcessTest, DistanceCullingFollowsTheCamera) {
  console::test::RunOnEe([] {
    Creature* camera = Spawn("camera");
    Creature* near = Spawn("near", vrk::Vector4(150.0f, 0.0f, 0.0f, 1.0f));
    Creature* far = Spawn("far", vrk::Vector4(250.0f, 0.0f, 0.0f, 1.0f));
    Creature* forced = Spawn("forced", vrk::Vector4(250.0f, 0.0f, 0.0f, 1.0f));
    forced->ForceProcess();
    // Draw distance 200 for each (the smallest there is).
    for (Creature* c : {camera, near, far, forced}) c->UpdateViewDistance(0.0f);
    ASSERT_FLOAT_EQ(far->GetDrawDistance(), 200.0f * 200.0f);

    auto step = [](float dt) {
      ++frame_;
      vrk::PrepareCreaturesForTick(0, dt);
    };
    // Without a camera nothing is culled.
    step(0.1f);
    EXPECT_EQ(far->GetStateWord() & Creature::kCulledByDistance, 0u);

    vrk::SetActiveCameraCreature(camera);
    step(0.1f);
    EXPECT_EQ(near->GetStateWord() & Creature::kCulledByDistance, 0u);
    EXPECT_NE(far->GetStateWord() & Creature::kCulledByDistance, 0u);
    EXPECT_NE(far->GetStateWord() & Creature::kSkipFrame, 0u);
    EXPECT_FALSE(far->HasCellProxy());
    EXPECT_EQ(far->GetTickStep(), 0.0f);
    EXPECT_FALSE(vrk::GetProcessList().Contains(far));
    EXPECT_EQ(forced->GetStateWord() & Creature::kCulledByDistance, 0u);
    EXPECT_TRUE(vrk::GetProcessList().Contains(forced));

    // The test runs once a second: coming near is noticed only then.
    far->SetPosition(vrk::Vector4(100.0f, 0.0f, 0.0f, 1.0f));
    step(0.5f);
    EXPECT_NE(far->GetStateWord() & Creature::kCulledByDistance, 0u);
    step(0.5f);
    EXPECT_EQ(far->GetStateWord() & Creature::kCulledByDistance, 0u);
    EXPECT_TRUE(far->HasCellProxy());
    EXPECT_TRUE(vrk::GetProcessList().Contains(far));

    // A camera jump of more than sqrt(65000) tests again at once.
    camera->SetPosition(vrk::Vector4(-300.0f, 0.0f, 0.0f, 1.0f));
    step(0.1f);
    EXPECT_NE(far->GetStateWord() & Creature::kCulledByDistance, 0u);
    EXPECT_NE(near->GetStateWord() & Creature::kCulledByDistance, 0u);
    EXPECT_EQ(forced->GetStateWord() & Creature::kCulledByDistance, 0u);
    EXPECT_EQ(camera->GetStateWord() & Creature::kCulledByDistance, 0u);
  });
}

class Volumes {
 public:
  // Three boxes along x: a [0, 100], b [100.5, 200], c [300, 400]; a and b
  // list each other, c lists nothing.
  Volumes() {
    CreateStreamManager();
    vrk::CellGroupManager::Create(false);
    group_ = new vrk::CellGroup(Symbol("simgroup"));
    Box("a", 0.0f, 100.0f, "b");
    Box("b", 100.5f, 200.0f, "a");
    Box("c", 300.0f, 400.0f, nullptr);
    group_->Finish();
    a = group_->FindSimVolume(Symbol("a"));
    b = group_->FindSimVolume(Symbol("b"));
    c = group_->FindSimVolume(Symbol("c"));
  }
  ~Volumes() {
    group_ = nullptr;
    vrk::CellGroupManager::Destroy();
    DestroyStreamManager();
  }
  vrk::SimVolume* a;
  vrk::SimVolume* b;
  vrk::SimVolume* c;

  void DropGroup() { group_ = nullptr; }

 private:
  void Box(const char* name, float x0, float x1, const char* link) {
    vrk::Volume record;
    record.name = Symbol(name);
    record.kind = vrk::VolumeShape::kBox;
    record.position = vrk::Vector3((x0 + x1) * 0.5f, 0.0f, -50.0f);
    for (float p : {x1 - x0, 100.0f, 100.0f}) record.parameters.Add(p);
    record.usage = vrk::kVolumeUsageSimulation;
    if (link) record.names.Add(Symbol(link));
    group_->AddVolume(vrk::CreateVolumeShape(record), record.names);
  }
  vrk::RefPtr<vrk::CellGroup> group_;
};

TEST_F(ProcessTest, VolumeCullingFollowsTheCamerasVolume) {
  console::test::RunOnEe([] {
    Volumes volumes;
    Creature* camera = Spawn("camera", vrk::Vector4(50.0f, 0.0f, 0.0f, 1.0f));
    Creature* inA = Spawn("inA", vrk::Vector4(10.0f, 0.0f, 0.0f, 1.0f));
    Creature* inB = Spawn("inB", vrk::Vector4(150.0f, 0.0f, 0.0f, 1.0f));
    Creature* inC = Spawn("inC", vrk::Vector4(350.0f, 0.0f, 0.0f, 1.0f));
    Creature* forcedInC = Spawn("forcedInC", vrk::Vector4(350.0f, 0.0f, 0.0f, 1.0f));
    Creature* outside = Spawn("outside", vrk::Vector4(1000.0f, 0.0f, 0.0f, 1.0f));
    forcedInC->ForceProcess();
    vrk::SetActiveCameraCreature(camera);
    auto culled = [](const Creature* c) { return (c->GetStateWord() & Creature::kCulledByVolume) != 0; };

    // Into a from no volume: what a does not reach (c) is left.
    vrk::UpdateSimulationVolumes();
    EXPECT_EQ(vrk::GetCurrentSimulationVolume(), volumes.a);
    EXPECT_FALSE(culled(inA));
    EXPECT_FALSE(culled(inB));
    EXPECT_TRUE(culled(inC));
    EXPECT_FALSE(culled(forcedInC));
    EXPECT_FALSE(culled(outside));
    EXPECT_FALSE(vrk::GetProcessList().Contains(inC));

    // Within what a reaches nothing changes.
    camera->SetPosition(vrk::Vector4(150.0f, 0.0f, 0.0f, 1.0f));
    vrk::UpdateSimulationVolumes();
    EXPECT_EQ(vrk::GetCurrentSimulationVolume(), volumes.b);
    EXPECT_TRUE(culled(inC));

    // Into c: a and b are left, c is entered.
    camera->SetPosition(vrk::Vector4(320.0f, 0.0f, 0.0f, 1.0f));
    vrk::UpdateSimulationVolumes();
    EXPECT_TRUE(culled(inA));
    EXPECT_TRUE(culled(inB));
    EXPECT_FALSE(culled(inC));
    EXPECT_FALSE(culled(forcedInC));
    EXPECT_FALSE(culled(outside));
    EXPECT_TRUE(vrk::GetProcessList().Contains(inC));

    // The camera's volume goes with its group.
    volumes.DropGroup();
    EXPECT_EQ(vrk::GetCurrentSimulationVolume(), nullptr);
  });
}

// ---------------------------------------------------------------------------
// Cell proxies

TEST_F(ProcessTest, CellProxiesFollowCreaturesThatMovedFar) {
  struct Case {
    const char* name;
    vrk::Vector4 to;
    bool isStatic;
    bool moves;
  } cases[] = {
      {"36 units exactly", {36.0f, 0.0f, 0.0f, 1.0f}, false, false},
      {"36.1 units", {36.1f, 0.0f, 0.0f, 1.0f}, false, true},
      {"diagonally past 36", {21.0f, 21.0f, 21.0f, 1.0f}, false, true},
      {"a static creature", {100.0f, 0.0f, 0.0f, 1.0f}, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    console::test::RunOnEe([&] {
      Creature* c = Spawn("walker");
      if (k.isStatic) c->SetFlagWordBits(uint64_t{Creature::kStatic} << 32);
      Frame();
      ASSERT_TRUE(c->HasCellProxy());
      EXPECT_EQ(c->GetProxyAnchor().x, 0.0f);
      c->SetPosition(k.to);
      Frame();
      EXPECT_EQ(c->GetProxyAnchor().x, k.moves ? k.to.x : 0.0f);
      EXPECT_EQ(c->GetProxyAnchor().y, k.moves ? k.to.y : 0.0f);
      // Out of the world, a creature without a proxy gets none at the frame
      // start; back in it, it does.
      c->DeleteCellProxy();
      c->SetOutOfWorld(true);
      Frame();
      EXPECT_FALSE(c->HasCellProxy());
      c->SetOutOfWorld(false);
      Frame();
      EXPECT_TRUE(c->HasCellProxy());
      vrk::DestroyAllCreatures();
    });
  }
}

// ---------------------------------------------------------------------------
// The slice length from the region keeper class

// Reads one record of a writer's output through a resource type, with the
// record's local symbols as the input's table.
RefObject* ReadRecord(::ResourceType* type, const char* name,
                      const std::function<void(tools::ResourceWriter&, std::vector<std::string>&)>& write) {
  std::vector<std::string> locals;
  tools::ResourceWriter w;
  write(w, locals);
  vrk::SymbolTable table;
  for (const std::string& local : locals) table.Add(Symbol(local.c_str()));
  vrk::MemoryInputStream input(w.Data().data(), static_cast<uint32_t>(w.Data().size()));
  input.SetSymbolTable(&table);
  RefObject* record = type->Read(input, Symbol(name));
  input.SetSymbolTable(nullptr);
  return record;
}

// A "regionkeeper" class whose data record holds bytes; slice is the length
// that time slicing then uses.
class KeeperSliceTest : public ProcessTest {
 protected:
  void SetUp() override {
    ProcessTest::SetUp();
    CreateStreamManager();
    worldtest::CreateClassTypes();
  }
  void TearDown() override {
    held_.clear();
    worldtest::DestroyClassTypes();
    DestroyStreamManager();
    ProcessTest::TearDown();
  }
  void LoadKeeper(const std::vector<uint8_t>& data) {
    held_.emplace_back(ReadRecord(vrk::GetEtpDataType(), "regionkeeper", [](auto& w, auto& locals) {
      tools::AppendClassTemplate(w, tools::ClassTemplate{}, locals);
    }));
    held_.emplace_back(ReadRecord(vrk::GetTuneDataType(), "regionkeeper", [&](auto& w, auto& locals) {
      tools::TuneRecord record;
      record.data = data;
      tools::AppendTuneRecord(w, record, locals);
    }));
    held_.emplace_back(ReadRecord(vrk::CreatureFactoryType::Get(), "regionkeeper", [](auto& w, auto& locals) {
      tools::AppendCreatureFactoryRecord(w, "regionkeeper", locals);
    }));
  }
  std::vector<vrk::RefPtr<RefObject>> held_;
};

std::vector<uint8_t> KeeperData(uint32_t bytes, float rate) {
  std::vector<uint8_t> data(bytes, 0);
  if (bytes >= 16) std::memcpy(data.data() + 12, &rate, 4);
  return data;
}

TEST_F(KeeperSliceTest, TheKeepersFrameRateSetsTheSlice) {
  struct Case {
    const char* name;
    bool keeper;
    std::vector<uint8_t> data;
    float slice;
  } cases[] = {
      {"no keeper class", false, {}, 1.0f / 60.0f},
      {"30 frames a second", true, KeeperData(48, 30.0f), 1.0f / 30.0f},
      {"a record too short for the rate", true, KeeperData(12, 0.0f), 1.0f / 60.0f},
      {"a rate of 0", true, KeeperData(16, 0.0f), 1.0f / 60.0f},
      {"a negative rate", true, KeeperData(16, -5.0f), 1.0f / 60.0f},
      {"not a number", true, KeeperData(16, std::nanf("")), 1.0f / 60.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    console::test::RunOnEe([&] {
      if (k.keeper) LoadKeeper(k.data);
      EXPECT_FLOAT_EQ(vrk::GetTimeSliceLength(), k.slice);
      // A creature never drawn waits until it has more than a slice, then
      // takes one (the rare stretch left out by the generator's seed).
      vrk::GetRandom().Seed(vrk::Random::kDefaultSeed);
      Creature* c = Spawn("sliced");
      ++frame_;
      vrk::PrepareCreaturesForTick(0, k.slice * 0.75f);
      EXPECT_EQ(c->GetTickStep(), 0.0f);
      ++frame_;
      vrk::PrepareCreaturesForTick(0, k.slice * 0.75f);
      EXPECT_FLOAT_EQ(c->GetTickStep(), k.slice);
      vrk::DestroyAllCreatures();
      held_.clear();
    });
  }
}

// The draw distance of a radius scales with the keeper's draw range (word
// 11 of its record); without a keeper, or with a range that is not a
// positive number, the range is 10.
TEST_F(KeeperSliceTest, TheKeepersDrawRangeScalesTheDrawDistance) {
  const auto withRange = [](float range) {
    std::vector<uint8_t> data(48, 0);
    std::memcpy(data.data() + 44, &range, 4);
    return data;
  };
  struct Case {
    const char* name;
    bool keeper;
    std::vector<uint8_t> data;
    float distance;  // for a radius of 10
  } cases[] = {
      {"no keeper class", false, {}, 800.0f},
      {"a range of 20", true, withRange(20.0f), 400.0f},
      {"a range of 80: at least 200", true, withRange(80.0f), 200.0f},
      {"a record too short for the range", true, std::vector<uint8_t>(44, 0), 800.0f},
      {"a range of 0", true, withRange(0.0f), 800.0f},
      {"not a number", true, withRange(std::nanf("")), 800.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    console::test::RunOnEe([&] {
      if (k.keeper) LoadKeeper(k.data);
      Creature* c = Spawn("ranged");
      c->UpdateViewDistance(10.0f);
      EXPECT_FLOAT_EQ(c->GetDrawDistance(), k.distance * k.distance);
      vrk::DestroyAllCreatures();
      held_.clear();
    });
  }
}

}  // namespace
