// DO classes and their table, the kit's core value types on the wire, and
// the DO core component.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ObjDupFixture.h"
#include "kit/Core/InstanceControl.h"
#include "kit/Core/ObserverDistanceCache.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/DDLTypes.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/IDGenerator.h"
#include "kit/Plugins/Message.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;

namespace objdup_test {
namespace {

TEST(ObjDupClasses, KindsNamesAndTheTable) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_TRUE(kit.IsValid());
    const uint32_t root = Kit::_DO_RootDO::s_uiClassID, player = TestPlayer::s_uiClassID;
    const uint32_t audited = TestAudited::s_uiClassID, generator = Kit::_DO_IDGenerator::s_uiClassID;
    struct Case {
      uint32_t id;
      const char* name;
      std::vector<uint32_t> kinds, notKinds;
    } cases[] = {
        {root, "RootDO", {1, root}, {generator, audited}},
        {generator, "IDGenerator", {1, root, generator}, {audited}},
        {audited, "TestAudited", {1, root, audited}, {player, generator}},
        {player, "TestPlayer", {1, root, audited, player}, {generator}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Kit::DOClass* d = Kit::DOClass::FindDOClass(c.id);
      ASSERT_NE(d, nullptr);
      EXPECT_STREQ(d->GetClassName(), c.name);
      EXPECT_TRUE(d->IsA(c.id));
      for (uint32_t k : c.kinds) EXPECT_TRUE(d->IsAKindOf(k)) << k;
      for (uint32_t k : c.notKinds) EXPECT_FALSE(d->IsAKindOf(k)) << k;
      EXPECT_EQ(d->GetClassPolicy(), 0u);
    }
    Kit::DOClass* p = Kit::DOClass::FindDOClass(player);
    EXPECT_NE(p->GetDataSetDescriptor(1), nullptr);
    EXPECT_NE(p->GetDataSetDescriptor(2), nullptr);
    EXPECT_NE(p->GetDataSetDescriptor(3), nullptr);
    EXPECT_EQ(p->GetDataSetDescriptor(4), nullptr);

    // Class ID 128 in a table of 128 entries grows it by 128; 1024 and up
    // are refused, and the refused descriptor does not linger.
    Kit::DOClassesTable* table = Kit::DOClassesTable::Get(false);
    ASSERT_EQ(table->GetCapacity(), 128u);
    Kit::RegisterDescriptor<_DOC_TestAudited>(128);
    EXPECT_EQ(table->GetCapacity(), 256u);
    EXPECT_EQ(table->GetHighestClassID(), 128u);
    EXPECT_NE(Kit::DOClass::FindDOClass(player), nullptr) << "the old entries stay";
    Kit::RegisterDescriptor<_DOC_TestAudited>(1024);
    EXPECT_EQ(Kit::DOClass::FindDOClass(1024), nullptr);
    EXPECT_EQ(Kit::SystemError::GetLastError(), 0xE0000003u);
    delete Kit::DOClass::FindDOClass(128);
    EXPECT_EQ(Kit::DOClass::FindDOClass(128), nullptr) << "a deleted descriptor leaves the table";
  });
}

TEST(ObjDupTypes, CoreValuesOnTheWire) {
  Kit::Message out;
  ASSERT_TRUE(Kit::AddToMessage(out, Kit::String("")));
  ASSERT_TRUE(Kit::AddToMessage(out, Kit::String()));
  ASSERT_TRUE(Kit::AddToMessage(out, Kit::String("ab")));
  ASSERT_TRUE(Kit::AddToMessage(out, Kit::Result(0x80060004u)));
  ASSERT_TRUE(Kit::AddToMessage(out, Kit::StationURL("rudp:/address=1.2.3.4;port=9103")));
  ASSERT_TRUE(Kit::AddToMessage(out, Kit::Buffer()));  // writes nothing
  Kit::Buffer tail;
  tail.Write("xyz", 3);
  ASSERT_TRUE(Kit::AddToMessage(out, tail));
  const uint8_t expectStart[] = {1, 0, 0, 0, 0, 3, 0, 'a', 'b', 0, 0x04, 0x00, 0x06, 0x80};
  ASSERT_GE(out.GetPayloadSize(), sizeof expectStart);
  EXPECT_EQ(std::memcmp(out.GetBuffer()->GetData() + 4, expectStart, sizeof expectStart), 0);

  Kit::Message in(new Kit::Buffer(*out.GetBuffer()));
  Kit::String empty("old"), null("old"), ab;
  EXPECT_TRUE(Kit::ExtractFromMessage(in, empty));
  EXPECT_STREQ(empty.CStr(), "");
  EXPECT_TRUE(Kit::ExtractFromMessage(in, null));
  EXPECT_STREQ(null.CStr(), "old") << "length 0 leaves the text";
  EXPECT_TRUE(Kit::ExtractFromMessage(in, ab));
  EXPECT_STREQ(ab.CStr(), "ab");
  Kit::Result r;
  EXPECT_TRUE(Kit::ExtractFromMessage(in, r));
  EXPECT_EQ(r.GetCode(), 0x80060004u);
  Kit::StationURL url;
  EXPECT_TRUE(Kit::ExtractFromMessage(in, url));
  EXPECT_NE(std::string(url.GetURL()).find("9103"), std::string::npos);
  Kit::Buffer rest;
  EXPECT_TRUE(Kit::ExtractFromMessage(in, rest));
  ASSERT_EQ(rest.GetSize(), 3u) << "a buffer takes every byte left";
  EXPECT_EQ(std::memcmp(rest.GetData(), "xyz", 3), 0);
  EXPECT_TRUE(Kit::ExtractFromMessage(in, rest));
  EXPECT_EQ(rest.GetSize(), 0u);

  // A length that runs past the end: refused, the text kept.
  Kit::Message cut;
  cut.AddUInt16(40);
  cut.AddUInt8(65);
  Kit::Message cutIn(new Kit::Buffer(*cut.GetBuffer()));
  Kit::String kept("kept");
  EXPECT_FALSE(Kit::ExtractFromMessage(cutIn, kept));
  EXPECT_STREQ(kept.CStr(), "kept");
}

TEST(ObjDupCore, OneCorePerInstanceWithItsParts) {
  RunOnEe([] {
    EXPECT_EQ(Kit::Operation::s_fnTraceFilter, nullptr);
    {
      KitScope kit;
      ASSERT_TRUE(kit.IsValid());
      Kit::DOCore* core = Kit::DOCore::GetInstance();
      ASSERT_NE(core, nullptr);
      EXPECT_EQ(Kit::InstanceControl::GetInstance(Kit::DuplicatedObjectStore::kSlot), kit.Store());
      EXPECT_EQ(core->GetStore(), kit.Store());
      EXPECT_NE(Kit::SafetyExecutive::GetInstance(), nullptr);
      EXPECT_NE(core->GetStationManager(), nullptr);
      EXPECT_STREQ(core->GetJoinProcessing()->GetName().CStr(), "Join processing");
      EXPECT_EQ(Kit::Operation::s_fnTraceFilter, &Kit::DOCore::FilterOperationTrace);

      auto* second = new Kit::DOCore;
      EXPECT_EQ(Kit::SystemError::GetLastError(), 0xE000000Fu);
      EXPECT_FALSE(second->IsRegistered());
      EXPECT_EQ(Kit::DOCore::GetInstance(), core);
      second->ReleaseRef();
      EXPECT_EQ(Kit::DOCore::GetInstance(), core) << "the refused core takes nothing with it";
      EXPECT_EQ(Kit::DuplicatedObjectStore::GetInstance(), kit.Store());

      // A well-known DO: mastered by the session's first station, version 2.
      Kit::DuplicatedObject* leader = Kit::DuplicatedObject::CreateWellKnownDO(g_hTestLeader);
      ASSERT_NE(leader, nullptr);
      EXPECT_EQ(leader->GetHandle(), g_hTestLeader.GetHandle());
      EXPECT_EQ(leader->GetMasterStation(), Station(1));
      EXPECT_EQ(leader->GetMigrationSequence(), 2u);
      EXPECT_NE(leader->GetFlags() & Kit::DuplicatedObject::kCreatedByClass, 0);
      EXPECT_EQ(Kit::DuplicatedObject::CreateWellKnownDO(g_hTestLeader), nullptr);
      EXPECT_EQ(Kit::SystemError::GetLastError(), 0xE003000Du);
      ASSERT_TRUE(leader->Publish(0));

      // The observer-distance cache asks the observer DO, through the store.
      Kit::ObserverDistanceCache& distances = Kit::ObserverDistanceCache::GetInstance();
      ASSERT_NE(kit.StartSession(), nullptr);
      EXPECT_EQ(distances.GetDistance(leader->GetHandle(), Station(1)), 1.0f);
      EXPECT_EQ(distances.GetDistance(Station(1), leader->GetHandle()), -1.0f) << "a RootDO knows no distance";
      EXPECT_EQ(distances.GetDistance(leader->GetHandle(), Kit::DOHandle::Make(3, 99)), -1.0f) << "no such DO";
    }
    EXPECT_EQ(Kit::DOCore::GetInstance(), nullptr);
    EXPECT_EQ(Kit::Operation::s_fnTraceFilter, nullptr);
    EXPECT_EQ(Kit::ObserverDistanceCache::GetInstance().GetDistance(1, 2), -1.0f) << "no DO layer, no distances";
  });
}

}  // namespace
}  // namespace objdup_test
