// DO handles, references and the DO store; selections, filters and their
// iterators; well-known handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "ObjDupFixture.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DOFilter.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/SelectionIterator.h"
#include "kit/ObjDup/WKHandle.h"
#include "kit/Plugins/Message.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;

namespace objdup_test {
namespace {

TEST(ObjDupHandles, FieldsAndWire) {
  Kit::DOHandle h = Kit::DOHandle::Make(5, 7);
  EXPECT_EQ(h.GetValue(), 0x01400007u);
  EXPECT_EQ(h.GetClassID(), 5u);
  EXPECT_EQ(h.GetSerial(), 7u);
  h.SetClassID(1023);
  EXPECT_EQ(h.GetValue(), 0xFFC00007u) << "the serial stays";
  h.SetSerial(0x3FFFFF);
  EXPECT_EQ(h.GetValue(), 0xFFFFFFFFu) << "the class stays";
  EXPECT_FALSE(Kit::DOHandle::Make(9, 0).IsValid());
  EXPECT_TRUE(Kit::DOHandle(0).IsNull());

  Kit::Message a, b;
  ASSERT_TRUE(Kit::DOHandle(0x12345678).AddToMessage(&a));
  ASSERT_TRUE(Kit::DOHandle(0x12345678).AddToMessageAsArray(&b));
  ASSERT_EQ(a.GetBuffer()->GetSize(), b.GetBuffer()->GetSize());
  EXPECT_EQ(std::memcmp(a.GetBuffer()->GetData(), b.GetBuffer()->GetData(), a.GetBuffer()->GetSize()), 0);
  Kit::Message in(new Kit::Buffer(*a.GetBuffer()));
  Kit::DOHandle read;
  EXPECT_TRUE(read.ExtractFromMessage(&in));
  EXPECT_EQ(read.GetValue(), 0x12345678u);
  read = 77;
  EXPECT_FALSE(read.ExtractFromMessage(&in)) << "nothing left";
  EXPECT_EQ(read.GetValue(), 77u);
}

// Class IDs from outside name no class: every lookup stays inside the table
// and answers "nothing".
TEST(ObjDupHandles, UnknownClassesResolveToNothing) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_TRUE(kit.IsValid());
    CapturedLog log(Kit::EventLog::GetInstance());
    for (uint32_t value : {0x00000001u, 0x00400001u, 0x0E400005u, 0xFFC00001u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(value);
      const Kit::DOHandle h(value);
      EXPECT_STREQ(h.GetClassName(), "Invalid DOClass");
      EXPECT_FALSE(h.IsAKindOf(1));
      EXPECT_EQ(Kit::DOClass::FindDOClass(h.GetClassID()), nullptr);
      EXPECT_EQ(Kit::DOClass::GetClassPolicy(h.GetClassID()), 2u);
      Kit::DORef ref(h);
      EXPECT_FALSE(ref.IsResolved());
    }
    EXPECT_TRUE(log.lines.empty()) << "the quiet lookups say nothing";
    EXPECT_EQ(Kit::DuplicatedObject::GetDOClass(0x39), nullptr);
    EXPECT_TRUE(log.Has("DOClass for class ID 39 cannot be found."));
    EXPECT_STREQ(Kit::DOHandle::Make(TestPlayer::s_uiClassID, 1).GetClassName(), "TestPlayer");
  });
}

// Counts as references take and drop them; deleting only drops the self
// reference, and the last reference destroys the DO and takes it out of
// the store.
TEST(ObjDupRefs, CountsAndTheLastRelease) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    TestPlayer* p = NewPlayer();
    ASSERT_NE(p, nullptr);
    const Kit::DOHandle h = p->GetHandle();
    EXPECT_EQ(p->GetRefCount(), 1u) << "the self reference";
    {
      Kit::DORef strong(h);
      ASSERT_EQ(strong.GetObject(), p);
      EXPECT_EQ(p->GetRefCount(), 2u);
      EXPECT_EQ(p->GetStrongRefCount(), 1u);
      Kit::DORef weak(p);
      weak.MakeWeak();
      EXPECT_EQ(p->GetStrongRefCount(), 1u);
      Kit::DORef copy(weak);
      EXPECT_TRUE(copy.IsStrong()) << "a copy of a weak reference is strong";
      EXPECT_EQ(p->GetRefCount(), 4u);
      EXPECT_EQ(p->GetStrongRefCount(), 2u);
      weak = static_cast<Kit::DuplicatedObject*>(nullptr);
      EXPECT_EQ(weak.GetHandle(), h) << "assigning null keeps the handle";
      EXPECT_FALSE(weak.IsResolved());
      weak.Resolve();
      EXPECT_EQ(weak.GetObject(), p);

      const int destroyed = TestPlayer::s_destroyed;
      EXPECT_TRUE(p->Delete());
      EXPECT_FALSE(p->HoldsSelfReference());
      EXPECT_EQ(kit.Store()->Find(h), p) << "still referenced: still in the store";
      EXPECT_TRUE(Kit::DORef(h).IsResolved());
      EXPECT_TRUE(p->Delete()) << "a second delete gives nothing more away";
      EXPECT_EQ(p->GetRefCount(), 3u);
      weak.Release();
      copy.Release();
      EXPECT_EQ(TestPlayer::s_destroyed, destroyed);
      strong.Release();
      EXPECT_EQ(TestPlayer::s_destroyed, destroyed + 1);
      EXPECT_EQ(kit.Store()->Find(h), nullptr);
      EXPECT_EQ(strong.GetHandle(), h);
      strong.Resolve();
      EXPECT_FALSE(strong.IsResolved());
    }
    EXPECT_TRUE(StoreConsistent());
  });
}

// The counts are 16 bits and stop at their cap: a reference that would
// pass it is not taken (0xE0000012), weak or strong, so the count never
// wraps to a value that a release could take to 0 under live references.
TEST(ObjDupRefs, CountsStopAtTheirCap) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    TestPlayer* p = NewPlayer();
    ASSERT_NE(p, nullptr);
    const Kit::DOHandle h = p->GetHandle();
    const int destroyed = TestPlayer::s_destroyed;
    {
      std::vector<Kit::DORef> refs(0xFFFF - 1);  // with the self reference: the cap
      for (Kit::DORef& r : refs) {
        r = h;
        r.MakeWeak();
      }
      EXPECT_EQ(p->GetRefCount(), 0xFFFFu);
      EXPECT_EQ(p->GetStrongRefCount(), 0u);
      Kit::SystemError::ClearLastError();
      Kit::DORef over(h);
      EXPECT_FALSE(over.IsResolved()) << "no count left to take";
      EXPECT_EQ(LastError(), 0xE0000012u);
      Kit::DORef copy(refs.front());
      EXPECT_FALSE(copy.IsResolved());
      EXPECT_EQ(p->GetRefCount(), 0xFFFFu);
      refs.pop_back();
      Kit::DORef now(h);
      EXPECT_TRUE(now.IsResolved()) << "a released count can be taken again";
    }
    EXPECT_EQ(p->GetRefCount(), 1u);
    EXPECT_EQ(TestPlayer::s_destroyed, destroyed) << "the self reference still holds it";
    EXPECT_EQ(kit.Store()->Find(h), p);
  });
}

TEST(ObjDupRefs, LookupsAndTypedAccessRecordTheirErrors) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    Kit::DuplicatedObject* audited = NewAudited();
    ASSERT_NE(audited, nullptr);
    Kit::SystemError::ClearLastError();
    Kit::DORef none(Kit::DOHandle(0));
    EXPECT_EQ(LastError(), 0u) << "the null handle looks nothing up";
    const Kit::DOHandle absent = Kit::DOHandle::Make(TestPlayer::s_uiClassID, 999);
    Kit::DORef missing(absent);
    EXPECT_FALSE(missing.IsResolved());
    EXPECT_EQ(LastError(), 0xA0000006u);
    EXPECT_EQ(missing.As<TestPlayer>(), nullptr);
    EXPECT_EQ(LastError(), 0xA0030004u);
    Kit::DORef ref(audited->GetHandle());
    EXPECT_EQ(ref.As<TestPlayer>(), nullptr) << "a TestAudited is no TestPlayer";
    EXPECT_EQ(LastError(), 0xE003000Cu);
    EXPECT_EQ(ref.As<TestAudited>(), audited);
    EXPECT_EQ(ref.As<Kit::RootDO>(), audited);
  });
}

// A table of steps; after each the store's sets still agree.
TEST(ObjDupStore, SetsStayConsistentThroughEveryStep) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    Kit::DuplicatedObject* master = nullptr;
    Kit::DuplicatedObject* duplica = nullptr;
    const Kit::DOHandle duplicaHandle = Kit::DOHandle::Make(TestPlayer::s_uiClassID, 500);
    auto* masters = kit.Store()->GetSelection(Kit::DuplicatedObjectStore::kMasters);
    auto* duplicas = kit.Store()->GetSelection(Kit::DuplicatedObjectStore::kDuplicas);
    struct Step {
      const char* name;
      std::function<void()> run;
      std::function<void()> check;
    } steps[] = {
        {"publish a master", [&] { master = NewPlayer(); },
         [&] { EXPECT_TRUE(masters->Contains(master->GetHandle())); }},
        {"add a duplica from station 2",
         [&] {
           duplica = Kit::DOCore::CreateDuplicaInstance(duplicaHandle, Station(2), 2);
           EXPECT_TRUE(duplica->StartAddDuplica(nullptr, Station(2)));
         },
         [&] { EXPECT_TRUE(duplicas->Contains(duplicaHandle)); }},
        {"publish the master again", [&] { EXPECT_FALSE(master->Publish(0)); },
         [&] { EXPECT_EQ(LastError(), 0xE0030008u); }},
        {"insert a handle already there",
         [&] { EXPECT_FALSE(kit.Store()->Insert(master)); },
         [&] { EXPECT_EQ(masters->GetCount() + duplicas->GetCount(), kit.Store()->GetAllDOs().GetCount()); }},
        {"the duplica's master moves here",
         [&] { EXPECT_TRUE(duplica->StartChangeMasterStation(Station(2), Station(2), Station(1), 3, nullptr, 4)); },
         [&] {
           EXPECT_TRUE(masters->Contains(duplicaHandle));
           EXPECT_FALSE(duplicas->Contains(duplicaHandle));
         }},
        {"the master moves to station 2",
         [&] { EXPECT_TRUE(master->StartChangeMasterStation(Station(1), Station(1), Station(2), 3, nullptr, 4)); },
         [&] { EXPECT_TRUE(duplicas->Contains(master->GetHandle())); }},
        {"the first DO is deleted", [&] { EXPECT_TRUE(master->ForceDelete()); },
         [&] { EXPECT_EQ(kit.Store()->GetAllDOs().GetCount(), 4u) << "two stations, the session, one DO"; }},
        {"the second DO is deleted", [&] { EXPECT_TRUE(duplica->Delete()); },
         [&] { EXPECT_EQ(kit.Store()->Find(duplicaHandle), nullptr); }},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.name);
      s.run();
      s.check();
      EXPECT_TRUE(StoreConsistent());
    }
  });
}

// Insert leaves the other sets alone when all DOs refuses; Remove of a
// master records 0xA0000006 once, from the duplicas, and still removes it.
TEST(ObjDupStore, InsertAndRemoveEdges) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    Kit::DuplicatedObject* p = NewPlayer();
    ASSERT_NE(p, nullptr);
    Kit::DuplicatedObjectStore* store = kit.Store();
    Kit::DuplicatedObject* twin = Kit::DOCore::CreateDuplicaInstance(p->GetHandle(), Station(2), 2);
    EXPECT_FALSE(store->Insert(twin));
    EXPECT_EQ(LastError(), 0xA0000004u);
    EXPECT_EQ(store->GetSelection(Kit::DuplicatedObjectStore::kDuplicas)->GetCount(), 0u);
    EXPECT_EQ(store->GetAllDOs().Find(p->GetHandle()), p);
    twin->ForceDelete();
    EXPECT_EQ(store->GetSelection(7), nullptr);

    Kit::SystemError::ClearLastError();
    store->Remove(p);
    EXPECT_EQ(LastError(), 0xA0000006u);
    EXPECT_FALSE(store->GetAllDOs().Contains(p->GetHandle()));
    EXPECT_FALSE(store->GetSelection(Kit::DuplicatedObjectStore::kMasters)->Contains(p->GetHandle()));
    p->ClearFlags(Kit::DuplicatedObject::kInStore);
    p->Delete();
  });
}

TEST(ObjDupSelections, WalksInHandleOrderWithinTheFilter) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    std::vector<uint32_t> players, all;
    for (int i = 0; i < 4; ++i) {
      Kit::DuplicatedObject* p = NewPlayer();
      Kit::DuplicatedObject* a = NewAudited();
      ASSERT_TRUE(p && a);
      players.push_back(p->GetHandle());
      all.push_back(p->GetHandle());
      all.push_back(a->GetHandle());
    }
    std::sort(all.begin(), all.end());
    std::vector<uint32_t> seen;
    for (Kit::SelectionIterator<TestPlayer> it(true, false); !it.EndReached(); it.Next())
      seen.push_back(it.Current()->GetHandle());
    EXPECT_EQ(seen, players);
    seen.clear();
    for (Kit::SelectionIterator<TestAudited> it(true, true); !it.EndReached(); it.Next())
      seen.push_back(it.Current()->GetHandle());
    EXPECT_EQ(seen, all) << "a kind of TestAudited: both classes, ascending";
    Kit::SelectionIterator<TestPlayer> none(false, true);
    EXPECT_TRUE(none.EndReached()) << "no duplicas";
    EXPECT_EQ(none.GetCurrent(), nullptr);
    EXPECT_EQ(LastError(), 0xA0000007u);

    // A DO deleted by the loop body: the walk goes on from its handle.
    seen.clear();
    for (Kit::SelectionIterator<TestPlayer> it(true, true); !it.EndReached(); it.Next()) {
      seen.push_back(it.Current()->GetHandle());
      if (seen.size() == 1) Kit::DORef(players[1])->Delete();
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{players[0], players[2], players[3]}));
    Kit::SelectionIteratorBase counted(&kit.Store()->GetAllDOs());
    EXPECT_EQ(counted.Count(), kit.Store()->GetAllDOs().GetCount());
  });
}

TEST(ObjDupSelections, FilterBounds) {
  RunOnEe([] {
    KitScope kit;
    const uint32_t player = TestPlayer::s_uiClassID, audited = TestAudited::s_uiClassID;
    Kit::IsAKindOfDOFilter leaf(player);
    EXPECT_EQ(leaf.GetLowerBound().GetValue(), player << 22);
    EXPECT_EQ(leaf.GetUpperBound().GetValue(), ((player + 1) << 22) - 1) << "no subclasses: its own run";
    Kit::IsAKindOfDOFilter kind(audited);
    EXPECT_EQ(kind.GetLowerBound().GetValue(), audited << 22);
    EXPECT_EQ(kind.GetUpperBound().GetValue(), ((player + 1) << 22) - 1);
    EXPECT_TRUE(kind.TestHandle(Kit::DOHandle::Make(player, 3)));
    EXPECT_FALSE(kind.TestHandle(Kit::DOHandle::Make(2, 3)));
    Kit::IsAKindOfDOFilter nothing(1000);
    EXPECT_GT(nothing.GetLowerBound(), nothing.GetUpperBound());
    Kit::IsADOFilter last(1023);
    EXPECT_EQ(last.GetUpperBound().GetValue(), 0xFFFFFFFFu);
    Kit::AndDOFilter both(new Kit::IsADOFilter(audited), new Kit::IsADOFilter(player));
    EXPECT_GT(both.GetLowerBound(), both.GetUpperBound()) << "different classes: an empty walk";
    Kit::Selection s;
    EXPECT_EQ(s.FindNextHandle(0).GetValue(), 0u);
  });
}

// A counting selection keeps its members alive; its last count is a final
// release. Changing its flags moves the counts with it.
TEST(ObjDupSelections, CountingSelections) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    TestPlayer* p = NewPlayer();
    ASSERT_NE(p, nullptr);
    const Kit::DOHandle h = p->GetHandle();
    Kit::Selection plain(0);
    ASSERT_TRUE(plain.Add(p));
    EXPECT_FALSE(plain.Add(p));
    EXPECT_EQ(LastError(), 0xA0000004u);
    plain.SetFlags(3);
    EXPECT_EQ(p->GetRefCount(), 2u);
    EXPECT_EQ(p->GetStrongRefCount(), 1u);
    plain.SetFlags(0);
    EXPECT_EQ(p->GetRefCount(), 1u);
    EXPECT_EQ(p->GetStrongRefCount(), 0u);
    EXPECT_EQ(plain.FindNextHandle(0xFFFFFFFFu).GetValue(), 0u);
    EXPECT_EQ(plain.FindNextHandle(0), h);
    EXPECT_FALSE(plain.Remove(h + 1));
    EXPECT_EQ(LastError(), 0xA0000006u);
    plain.RemoveAll();

    Kit::Selection holding(3);
    ASSERT_TRUE(holding.Add(p));
    p->Delete();
    EXPECT_EQ(p->GetRefCount(), 1u) << "only the selection holds it";
    const int destroyed = TestPlayer::s_destroyed;
    EXPECT_TRUE(holding.Remove(h));
    EXPECT_EQ(TestPlayer::s_destroyed, destroyed + 1);
    EXPECT_EQ(kit.Store()->Find(h), nullptr);
    EXPECT_TRUE(StoreConsistent());
  });
}

TEST(ObjDupWellKnown, SerialsFollowRegistration) {
  RunOnEe([] {
    Kit::WKHandle a, b, c;
    EXPECT_TRUE(Kit::WKHandle::AllInDOS()) << "an empty list";
    EXPECT_FALSE(Kit::WKHandle::AnyInDOS());
    a.Register(40);
    b.Register(41);
    b.Register(42);  // bound once
    c.Register(40);
    EXPECT_EQ(a.GetHandle().GetValue(), Kit::DOHandle::Make(40, 1).GetValue());
    EXPECT_EQ(b.GetHandle().GetValue(), Kit::DOHandle::Make(41, 2).GetValue());
    EXPECT_EQ(c.GetHandle().GetValue(), Kit::DOHandle::Make(40, 3).GetValue());
    EXPECT_TRUE(Kit::WKHandle::IsWellKnown(Kit::DOHandle::Make(40, 3)));
    EXPECT_FALSE(Kit::WKHandle::IsWellKnown(Kit::DOHandle::Make(40, 2))) << "the class, another serial";
    EXPECT_FALSE(Kit::WKHandle::AllInDOS()) << "no store holds them";
    Kit::WKHandle::ResetAll();
    EXPECT_FALSE(a.IsRegistered());
    EXPECT_FALSE(Kit::WKHandle::IsWellKnown(Kit::DOHandle::Make(40, 1)));
    c.Register(40);
    EXPECT_EQ(c.GetHandle().GetSerial(), 1u);
    Kit::WKHandle::ResetAll();
  });
}

}  // namespace
}  // namespace objdup_test
