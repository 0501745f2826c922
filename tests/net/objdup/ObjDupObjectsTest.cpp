// Duplicated objects: creation, publication, deletion and their masters;
// the operation pipeline with the safety executive; what each operation
// type does; ID generators.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "ObjDupFixture.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/Core/Scheduler.h"
#include "kit/ObjDup/IDGenerator.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/Plugins/Message.h"
#include "support/EeRunner.h"
#include "tools/net/DOMessageWriter.h"

using console::test::RunOnEe;

namespace objdup_test {
namespace {

TEST(ObjDupObjects, WithoutASessionNothingButWellKnownDOsIsPublished) {
  RunOnEe([] {
    KitScope kit;
    Kit::DuplicatedObject* o = Kit::DuplicatedObject::Create(TestPlayer::s_uiClassID, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetHandle().GetClassID(), TestPlayer::s_uiClassID);
    EXPECT_EQ(o->GetHandle().GetSerial(), 0u);
    EXPECT_FALSE(o->IsADuplicationMaster());
    EXPECT_FALSE(o->IsADuplica());
    EXPECT_FALSE(o->Publish(0));
    EXPECT_EQ(LastError(), 0xE0030015u);
    EXPECT_TRUE(o->Delete()) << "never published: the self reference goes at once";
    Kit::DuplicatedObject* wk = Kit::DuplicatedObject::CreateWellKnownDO(g_hTestMatch);
    ASSERT_NE(wk, nullptr);
    EXPECT_TRUE(wk->Publish(0));
    EXPECT_TRUE(wk->IsInStore());
    EXPECT_EQ(Kit::DuplicatedObject::GetLocalSessionRole(), 0u);
  });
}

TEST(ObjDupObjects, CreatePublishAndDelete) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    EXPECT_EQ(Kit::DuplicatedObject::GetLocalSessionRole(), 1u);
    TestPlayer* a = NewPlayer();
    TestPlayer* b = NewPlayer();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetHandle().GetSerial(), 1u);
    EXPECT_EQ(b->GetHandle().GetSerial(), 2u);
    EXPECT_EQ(a->GetMasterStation(), Station(1));
    EXPECT_EQ(a->GetMigrationSequence(), 2u);
    EXPECT_TRUE(a->IsADuplicationMaster());
    EXPECT_FALSE(a->Publish(0));
    EXPECT_EQ(LastError(), 0xE0030008u);

    TestPlayer loose;  // not made through its class
    EXPECT_FALSE(loose.Publish(0));
    EXPECT_EQ(LastError(), 0xE0030007u);
    Kit::DORef hold(a);
    EXPECT_TRUE(a->Delete());
    EXPECT_FALSE(a->Publish(0)) << "a deleted DO";
    EXPECT_EQ(LastError(), 0xE000000Eu);

    TestPlayer* d = NewDuplica(77, 2);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->IsADuplica());
    EXPECT_FALSE(d->Delete());
    EXPECT_EQ(LastError(), 0xE0030000u);
    EXPECT_TRUE(d->IsInStore());
    EXPECT_FALSE(d->RequestUpdate(&d->ds_state));
    EXPECT_EQ(LastError(), 0xE0030000u);
    EXPECT_FALSE(b->RefreshDataSets());
    EXPECT_EQ(LastError(), 0xE0030001u);
    EXPECT_TRUE(b->RequestUpdate(&b->ds_state));
    Kit::Range foreign;
    EXPECT_FALSE(b->RequestUpdate(&foreign));
    EXPECT_EQ(LastError(), 0xE0000016u);
    EXPECT_TRUE(d->ForceDelete());
    EXPECT_EQ(kit.Store()->Find(Kit::DOHandle::Make(TestPlayer::s_uiClassID, 77)), nullptr);
    EXPECT_TRUE(StoreConsistent());
  });
}

// Sequences compare modulo 256: an assignment that is not newer is logged
// and made anyway.
TEST(ObjDupObjects, MasterAssignmentsAndTheirSequence) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    TestPlayer* p = NewPlayer();
    ASSERT_NE(p, nullptr);
    struct Case {
      uint8_t current, next;
      bool newer;
    } cases[] = {{2, 2, false}, {2, 3, true}, {255, 1, true}, {10, 138, false}, {138, 10, true},
                 {200, 80, false}, {3, 2, false}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.current) + " then " + std::to_string(c.next));
      EXPECT_EQ(Kit::DuplicatedObject::IsNewerSequence(c.next, c.current), c.newer);
      p->SetMasterStation(Station(1), c.current);
      CapturedLog log(Kit::EventLog::GetInstance());
      p->SetMasterStation(Station(2), c.next);
      EXPECT_EQ(log.Has("Incorrect call to SetMasterStation"), !c.newer);
      EXPECT_EQ(p->GetMasterStation(), Station(2));
      EXPECT_EQ(p->GetMigrationSequence(), c.next);
    }
    p->SetMasterStation(Station(1), 3);
  });
}

struct Recorder : Kit::OperationCallback {
  Recorder(int priority, std::vector<std::string>* log) : OperationCallback(priority), log(log) {}
  void CallMethod(Kit::Operation* op) override {
    log->push_back("callback " + std::to_string(GetPriority()));
    current = Kit::DuplicatedObject::GetCurrentOperation() == op;
  }
  std::vector<std::string>* log;
  bool current = false;
};

TEST(ObjDupOperations, OnePipelineForEveryOperation) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    std::vector<std::string> log;
    std::vector<std::unique_ptr<Recorder>> callbacks;
    for (int pr : {1024, -600, -512, -300, 0, 200, 512, 700, -1024, 1500, -2000, 511, -513}) {
      callbacks.push_back(std::make_unique<Recorder>(pr, &log));
      Kit::DOCore::GetInstance()->GetOperationStack().RegisterCallback(callbacks.back().get());
    }
    auto* p = static_cast<TestPlayer*>(Kit::DuplicatedObject::Create(TestPlayer::s_uiClassID, 0));
    ASSERT_NE(p, nullptr);
    TestPlayer::s_log = &log;
    EXPECT_TRUE(p->Publish(0));
    TestPlayer::s_log = nullptr;
    const std::vector<std::string> expect = {
        "callback -1024",  "callback -600", "callback -513", "datasets before AddToStore", "begin AddToStore",
        "callback -300",   "callback 200",  "callback 511",  "datasets after AddToStore",  "executed AddToStore",
        "end AddToStore",  "callback 700",  "callback 1024"};
    EXPECT_EQ(log, expect);
    for (auto& c : callbacks) {
      if (c->GetPriority() == 200) {
        EXPECT_TRUE(c->current) << "the operation is the current one";
      }
      Kit::DOCore::GetInstance()->GetOperationStack().UnregisterCallback(c.get());
    }
    EXPECT_EQ(Kit::DuplicatedObject::GetCurrentOperation(), nullptr);
    EXPECT_STREQ(Kit::Operation::GetEventName(5), "invalid event");
    EXPECT_STREQ(Kit::Operation::GetEventName(3), "denied operation");
  });
}

bool DenyAll(Kit::Operation*) { return false; }

// A denied operation leaves the DO and the store as they were; the local
// station's own operations are approved without asking while approve-local
// is set.
TEST(ObjDupOperations, TheSafetyExecutiveDecides) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    Kit::SafetyExecutive* executive = Kit::SafetyExecutive::GetInstance();
    executive->SetApprovalCallback(&DenyAll);
    auto* d = static_cast<TestPlayer*>(
        Kit::DOCore::CreateDuplicaInstance(Kit::DOHandle::Make(TestPlayer::s_uiClassID, 9), Station(2), 2));
    const uint16_t flags = d->GetFlags(), count = d->GetRefCount();
    const size_t stored = kit.Store()->GetAllDOs().GetCount();
    {
      CapturedLog log(Kit::EventLog::GetInstance());
      EXPECT_FALSE(d->StartAddDuplica(nullptr, Station(2)));
      EXPECT_EQ(LastError(), 0xE000001Bu);
      EXPECT_TRUE(log.Has("An operation has been denied."));
    }
    EXPECT_EQ(d->GetFlags(), flags);
    EXPECT_EQ(d->GetRefCount(), count);
    EXPECT_EQ(kit.Store()->GetAllDOs().GetCount(), stored);
    EXPECT_TRUE(StoreConsistent());
    TestPlayer* mine = NewPlayer();
    EXPECT_NE(mine, nullptr) << "the local station's own publication";
    executive->SetApproveLocalOperations(false);
    mine->Delete();
    EXPECT_TRUE(mine->HoldsSelfReference()) << "now even local ones are asked";
    executive->SetApprovalCallback(nullptr);
    EXPECT_TRUE(d->StartAddDuplica(nullptr, Station(2)));
    Kit::DORef hold(mine);
    EXPECT_TRUE(mine->Delete());
    EXPECT_FALSE(mine->HoldsSelfReference());
  });
}

// While the store is cleared, nothing enters it and no master comes here.
TEST(ObjDupOperations, ClearingCancels) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    TestPlayer* d = NewDuplica(5, 2);
    auto* fresh = static_cast<TestPlayer*>(Kit::DuplicatedObject::Create(TestPlayer::s_uiClassID, 0));
    ASSERT_TRUE(d && fresh);
    kit.Store()->SetClearing();
    EXPECT_FALSE(fresh->Publish(0));
    EXPECT_EQ(LastError(), 0xE000000Eu);
    EXPECT_FALSE(fresh->IsInStore());
    EXPECT_FALSE(d->StartChangeMasterStation(Station(2), Station(2), Station(1), 3, nullptr, 4));
    EXPECT_EQ(d->GetMasterStation(), Station(2));
    EXPECT_FALSE(d->StartFaultRecovery(Station(1), 3));
    EXPECT_TRUE(d->StartChangeMasterStation(Station(2), Station(2), Station(3), 3, nullptr, 4));
    EXPECT_EQ(d->GetMasterStation(), Station(3)) << "a master change elsewhere passes";
    EXPECT_TRUE(fresh->Delete());
  });
}

// The kit's own DOs are not traced; the others are when operation tracing
// is on.
struct Traced : Kit::DOOperation {
  Traced(Kit::DuplicatedObject* o, int* count) : DOOperation(0, o), count(count) {}
  uint32_t GetType() const override { return 2; }
  const char* GetName() const override { return "Traced"; }
  void Trace(int, uint32_t) override { ++*count; }
  bool IsADataSetOperation() const override { return false; }
  bool ConcernsDataSet(uint8_t) const override { return false; }
  int* count;
};

TEST(ObjDupOperations, TracesPassTheCoreFilter) {
  RunOnEe([] {
    KitScope kit;
    Kit::DuplicatedObject* session = kit.StartSession();
    ASSERT_NE(session, nullptr);
    TestPlayer* p = NewPlayer();
    ASSERT_NE(p, nullptr);
    for (uint32_t flags : {0u, 0x10u}) {
      Kit::TraceLog::GetInstance()->SetFlags(flags);
      int user = 0, core = 0;
      Traced(p, &user).TraceEvent(Kit::Operation::kBegin);
      Traced(session, &core).TraceEvent(Kit::Operation::kBegin);
      EXPECT_EQ(user, flags ? 1 : 0);
      EXPECT_EQ(core, 0);
    }
  });
}

TEST(ObjDupExecution, MasterChanges) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    for (uint32_t s : {2u, 3u, 4u}) ASSERT_NE(kit.AddStation(s), nullptr);
    auto* masters = kit.Store()->GetSelection(Kit::DuplicatedObjectStore::kMasters);

    TestPlayer* p = NewPlayer();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->ExecuteOperation(std::make_unique<Kit::ChangeDupSetOperation>(0, p, Station(2), true, true).get()));
    ASSERT_TRUE(p->ExecuteOperation(std::make_unique<Kit::ChangeDupSetOperation>(0, p, Station(3), true, true).get()));
    EXPECT_EQ(Handles(p->GetDuplicationSet()), (std::vector<uint32_t>{Station(2), Station(3)}));
    EXPECT_TRUE(p->StartChangeMasterStation(Station(1), Station(1), Station(2), 2, nullptr, 4));
    EXPECT_EQ(p->GetMasterStation(), Station(1)) << "sequence 2 again: nothing";
    EXPECT_TRUE(p->StartChangeMasterStation(Station(1), Station(1), Station(2), 3, nullptr, 4));
    EXPECT_EQ(p->GetMasterStation(), Station(2));
    EXPECT_TRUE(p->IsADuplica());
    EXPECT_FALSE(masters->Contains(p->GetHandle()));
    EXPECT_EQ(p->GetDuplicationSet().GetCount(), 0u) << "given away: no duplication set here";
    EXPECT_TRUE(p->StartChangeMasterStation(Station(2), Station(1), Station(2), 4, nullptr, 4));
    EXPECT_EQ(p->GetMigrationSequence(), 4u) << "the current master named: only the sequence";

    // Back here, with the stations that hold duplicas (this one among them).
    const std::vector<uint32_t> set = {Station(1), Station(3), Station(4)};
    EXPECT_TRUE(p->StartChangeMasterStation(Station(2), Station(2), Station(1), 5, &set, 4));
    EXPECT_TRUE(p->IsADuplicationMaster());
    EXPECT_TRUE(masters->Contains(p->GetHandle()));
    EXPECT_EQ(Handles(p->GetDuplicationSet()), (std::vector<uint32_t>{Station(2), Station(3), Station(4)}))
        << "the former master and the listed stations but this one";

    // A third station takes over: fault recovery marks the DO as waiting
    // for its master's state.
    TestPlayer* d = NewDuplica(40, 2);
    ASSERT_NE(d, nullptr);
    // Held: the duplica asks the new master for its state, and a fetch that
    // cannot reach it removes the duplica from the store.
    Kit::DORef hold(d);
    EXPECT_TRUE(d->StartChangeMasterStation(Station(1), Station(2), Station(3), 3, nullptr, 0));
    EXPECT_EQ(d->GetMasterStation(), Station(3));
    EXPECT_NE(d->GetFlags() & Kit::DuplicatedObject::kAwaitingMasterState, 0);

    // Removing a station from the duplication set.
    EXPECT_TRUE(p->ExecuteOperation(std::make_unique<Kit::ChangeDupSetOperation>(0, p, Station(3), false, true).get()));
    EXPECT_EQ(Handles(p->GetDuplicationSet()), (std::vector<uint32_t>{Station(2), Station(4)}));
    EXPECT_TRUE(StoreConsistent());
  });
}

TEST(ObjDupExecution, FaultRecoveryAndRemoval) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    struct Case {
      uint32_t newMaster;
      bool approves;
      bool survives;
    } cases[] = {{3, false, true}, {1, true, true}, {1, false, false}};
    uint32_t serial = 60;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.newMaster) + (c.approves ? " approves" : " refuses"));
      TestPlayer* d = NewDuplica(++serial, 2);
      ASSERT_NE(d, nullptr);
      d->approveFaultRecovery = c.approves;
      Kit::DORef hold(d);
      EXPECT_TRUE(d->StartFaultRecovery(Station(c.newMaster), 3));
      EXPECT_EQ(d->GetMasterStation(), Station(c.newMaster));
      EXPECT_EQ(d->HoldsSelfReference(), c.survives);
      EXPECT_TRUE(StoreConsistent());
    }
    // Removal with notice empties the duplication set.
    TestPlayer* p = NewPlayer();
    ASSERT_TRUE(p->ExecuteOperation(std::make_unique<Kit::ChangeDupSetOperation>(0, p, Station(2), true, true).get()));
    Kit::DORef hold(p);
    EXPECT_TRUE(p->StartRemoveFromStore(Station(1), true, true));
    EXPECT_EQ(p->GetDuplicationSet().GetCount(), 0u);
    EXPECT_FALSE(p->HoldsSelfReference());
    EXPECT_FALSE(p->StartRemoveFromStore(Station(1), true, true)) << "nothing left to remove";
    EXPECT_TRUE(p->Undelete());
    EXPECT_TRUE(p->HoldsSelfReference());
  });
}

// The core methods as they arrive: arguments read from the message,
// anything short or unknown refused.
TEST(ObjDupExecution, CoreMethods) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    TestPlayer* p = NewPlayer();
    ASSERT_NE(p, nullptr);
    auto* d = static_cast<Kit::_DOC_RootDO*>(Kit::DOClass::FindDOClass(TestPlayer::s_uiClassID));
    EXPECT_EQ(d->GetAddDuplicaLocationID(), 1u);
    // A received message: the words, then (remember >= 0) a bool, then more.
    auto message = [](std::initializer_list<uint32_t> words, int remember = -1,
                      std::initializer_list<uint32_t> more = {}) {
      Kit::Message out;
      for (uint32_t w : words) out.AddUInt32(w);
      if (remember >= 0) out.AddBool(remember != 0);
      for (uint32_t w : more) out.AddUInt32(w);
      return std::make_unique<Kit::Message>(new Kit::Buffer(*out.GetBuffer()));
    };
    EXPECT_FALSE(p->AddDuplicaLocation(Station(1), Station(1), false, Station(1))) << "the local station";
    EXPECT_TRUE(d->DispatchCoreMethod(p, d->GetAddDuplicaLocationID(),
                                      message({Station(1), Station(2)}, 1, {Station(2)}).get()));
    EXPECT_TRUE(p->DuplicationSetContains(Station(2)));
    EXPECT_TRUE(p->IsInCachedDuplicationSet(Station(2)));
    EXPECT_FALSE(d->DispatchCoreMethod(p, d->GetAddDuplicaLocationID(), message({Station(1)}).get()))
        << "arguments cut short";
    EXPECT_FALSE(d->DispatchCoreMethod(p, 999, message({Station(2)}).get()));
    EXPECT_TRUE(d->DispatchCoreMethod(p, d->GetRemoveFromCachedDuplicationSetID(), message({Station(2)}).get()));
    EXPECT_FALSE(p->IsInCachedDuplicationSet(Station(2)));
    EXPECT_TRUE(d->DispatchCoreMethod(p, d->GetDeleteDuplicaID(), message({Station(2)}).get()));
    EXPECT_FALSE(p->DuplicationSetContains(Station(2)));
  });
}

// Serials: counted by the class until its generator exists, then in blocks
// from the generator's range, which starts after them; none repeats.
TEST(ObjDupIDs, SerialsNeverRepeat) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    std::set<uint32_t> serials;
    for (int i = 0; i < 3; ++i) serials.insert(NewPlayer()->GetHandle().GetSerial());
    EXPECT_EQ(serials, (std::set<uint32_t>{1, 2, 3}));
    ASSERT_TRUE(Kit::DOClass::CreateIDGenerators());
    Kit::DOClass* players = Kit::DOClass::FindDOClass(TestPlayer::s_uiClassID);
    Kit::DORef ref(players->GetIDGeneratorHandle());
    auto* generator = ref.As<Kit::IDGenerator>();
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->m_rngMaster.m_uiFirst, 4u) << "after the serials already handed out";
    EXPECT_EQ(generator->m_rngMaster.m_uiLast, 0x3FFFFEu);
    for (int i = 0; i < 40; ++i) {
      TestPlayer* p = NewPlayer();
      ASSERT_NE(p, nullptr);
      EXPECT_TRUE(serials.insert(p->GetHandle().GetSerial()).second) << p->GetHandle().GetSerial();
      EXPECT_EQ(p->GetMigrationSequence(), 2u);
    }
    EXPECT_EQ(*serials.rbegin(), 43u);
    EXPECT_EQ(players->GetNextLocalSerial(), Kit::DOClass::kUsesGenerator);

    // The generators' own class never hands out a generator's serial.
    Kit::DOClass* generators = Kit::DOClass::FindDOClass(Kit::_DO_IDGenerator::s_uiClassID);
    Kit::DORef own(generators->GetIDGeneratorHandle());
    EXPECT_EQ(own.As<Kit::IDGenerator>()->m_rngMaster.m_uiFirst,
              Kit::DOClassesTable::Get(false)->GetHighestClassID() + 1);
  });
}

TEST(ObjDupIDs, AShortRangeAndAMigration) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_TRUE(Kit::DOClass::FindDOClass(TestAudited::s_uiClassID)->CreateIDGenerator());
    Kit::DORef ref(Kit::DOClass::FindDOClass(TestAudited::s_uiClassID)->GetIDGeneratorHandle());
    auto* generator = ref.As<Kit::IDGenerator>();
    ASSERT_NE(generator, nullptr);
    uint32_t serial = 0;
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(generator->GetID(serial, 0));
    EXPECT_EQ(serial, 16u);
    EXPECT_TRUE(generator->GetCurrentRange().IsEmpty());
    EXPECT_EQ(generator->GetPendingRange().m_uiFirst, 17u) << "asked for once fewer than four were left";
    generator->SetRange(100, 110);
    for (int i = 0; i < 16; ++i) generator->GetID(serial, 0);
    EXPECT_FALSE(generator->GetID(serial, 0)) << "ten left: no block of sixteen";
    EXPECT_EQ(serial, 0u);
    EXPECT_EQ(generator->m_rngMaster.m_uiFirst, 100u);

    // Gone to station 2 and back: the new master skips 250 of its range (or
    // all that is left).
    ASSERT_NE(kit.AddStation(2), nullptr);
    generator->SetRange(1000, 2000);
    ASSERT_TRUE(generator->StartChangeMasterStation(Station(1), Station(1), Station(2), 3, nullptr, 4));
    EXPECT_FALSE(generator->SetRange(1, 2)) << "not the master";
    ASSERT_TRUE(generator->StartChangeMasterStation(Station(2), Station(2), Station(1), 4, nullptr, 4));
    EXPECT_EQ(generator->m_rngMaster.m_uiFirst, 1250u);
    generator->SetRange(1000, 1100);
    ASSERT_TRUE(generator->StartChangeMasterStation(Station(1), Station(1), Station(2), 5, nullptr, 4));
    ASSERT_TRUE(generator->StartChangeMasterStation(Station(2), Station(2), Station(1), 6, nullptr, 4));
    EXPECT_TRUE(generator->m_rngMaster.IsEmpty());
  });
}

// A block of serials is a batch at most, either way: the master grants no
// more to a peer that asks, and a generator away from the master takes no
// block from its answer that is larger, inverted, starts at 0 or reaches
// past the serials generators hand out (the call fails and the generator
// asks again); an answer of no block at all is taken as none.
TEST(ObjDupIDs, BlocksAreABatchAtMostAndWellFormed) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    auto* two = static_cast<LinkedStation*>(kit.AddStation(2));
    ASSERT_NE(two, nullptr);
    two->silent = true;
    // The master's side.
    Kit::DOClass* players = Kit::DOClass::FindDOClass(TestPlayer::s_uiClassID);
    ASSERT_TRUE(players->CreateIDGenerator());
    Kit::DORef local(players->GetIDGeneratorHandle());
    auto* master = local.As<Kit::IDGenerator>();
    ASSERT_NE(master, nullptr);
    master->SetRange(1000, 2000);
    const Kit::Range more = master->GrantRange(Kit::IDGenerator::kBatchSize + 1);
    EXPECT_TRUE(more.IsEmpty());
    EXPECT_EQ(master->m_rngMaster.m_uiFirst, 1000u) << "nothing taken off the range";
    const Kit::Range batch = master->GrantRange(Kit::IDGenerator::kBatchSize);
    EXPECT_EQ(batch.m_uiFirst, 1000u);
    EXPECT_EQ(batch.m_uiLast, 1000u + Kit::IDGenerator::kBatchSize);

    // The asking side: a generator mastered by station 2 asks as it is
    // added, and again after each answer it refused.
    Kit::DOClass* audited = Kit::DOClass::FindDOClass(TestAudited::s_uiClassID);
    Kit::CallRegister& calls = Kit::ObjDupProtocol::GetInstance()->GetCallRegister();
    calls.SetNextCallID(500);
    Kit::DuplicatedObject* remote = Kit::DOCore::CreateDuplicaInstance(audited->GetIDGeneratorHandle(), Station(2), 2);
    ASSERT_TRUE(remote->StartAddDuplica(nullptr, Station(2)));
    auto* generator = static_cast<Kit::IDGenerator*>(remote);
    constexpr uint32_t kBatch = Kit::IDGenerator::kBatchSize;
    const struct {
      const char* what;
      uint32_t first, last;
      bool taken;
    } answers[] = {
        {"first above last", 116, 100, false},
        {"more than a batch", 100, 101 + kBatch, false},
        {"starting at 0", 0, kBatch, false},
        {"past the serials handed out", Kit::IDGenerator::kSerialLimit - 4, Kit::IDGenerator::kSerialLimit + 1, false},
        {"no block", 0, 0, true},
        {"a batch", 100, 100 + kBatch, true},
    };
    uint32_t id = 500;
    for (const auto& a : answers) {
      SCOPED_TRACE(a.what);
      uint32_t serial = 0;
      EXPECT_FALSE(generator->GetID(serial, 0)) << "nothing until the answer";
      tools::DOMessageWriter::Bytes reply;
      for (uint32_t v : {Kit::DOCallContext::kSuccess, a.first, a.last}) tools::DOMessageWriter::U32(reply, v);
      auto* buffer = new Kit::Buffer(64);
      const auto bytes = tools::DOMessageWriter::RMCResponse(id, reply);
      buffer->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
      Kit::ObjDupProtocol::GetInstance()->QueueReceivedMessage(new Kit::Message(buffer), Station(2), nullptr, false);
      for (int i = 0; i < 8; ++i)
        Kit::Scheduler::Dispatch(Kit::Scheduler::GetInstance(), Kit::Scheduler::kNoTimeout, 0);
      const Kit::Range& pending = generator->GetPendingRange();
      EXPECT_EQ(pending.m_uiFirst, a.taken ? a.first : 0u);
      EXPECT_EQ(pending.m_uiLast, a.taken ? a.last : 0u);
      ++id;
    }
    uint32_t serial = 0;
    EXPECT_TRUE(generator->GetID(serial, 0));
    EXPECT_EQ(serial, 100u);
  });
}

// A class whose generator is a duplica takes its serials from the
// generator's master; until one arrives creation waits, running the
// scheduler, and gives up at its time-out with nothing left behind.
TEST(ObjDupIDs, WaitingForARemoteGenerator) {
  RunOnEe([] {
    KitScope kit;
    Kit::DuplicatedObject* unnumbered = Kit::DuplicatedObject::Create(TestAudited::s_uiClassID, 0);
    ASSERT_NE(unnumbered, nullptr);
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    Kit::DOClass* audited = Kit::DOClass::FindDOClass(TestAudited::s_uiClassID);
    Kit::DuplicatedObject* remote = Kit::DOCore::CreateDuplicaInstance(audited->GetIDGeneratorHandle(), Station(2), 2);
    ASSERT_TRUE(remote->StartAddDuplica(nullptr, Station(2)));
    EXPECT_TRUE(audited->IsIDGeneratorRemote());
    EXPECT_TRUE(Kit::DuplicatedObject::NeedsIDWait(TestAudited::s_uiClassID, 30));
    EXPECT_FALSE(Kit::DuplicatedObject::NeedsIDWait(TestAudited::s_uiClassID, 0));
    const size_t stored = kit.Store()->GetAllDOs().GetCount();
    EXPECT_EQ(Kit::DuplicatedObject::Create(TestAudited::s_uiClassID, 30), nullptr);
    EXPECT_EQ(LastError(), 0xE000000Cu);
    EXPECT_FALSE(unnumbered->Publish(30));
    EXPECT_EQ(LastError(), 0xE000000Cu);
    EXPECT_EQ(kit.Store()->GetAllDOs().GetCount(), stored);
    unnumbered->Delete();
  });
}

}  // namespace
}  // namespace objdup_test
