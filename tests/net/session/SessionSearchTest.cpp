// Searches of the session interface on one kit instance (no network: the
// LAN method has no port here, so nothing answers): a search ends empty and
// successful after its time-out, a cancelled one collects nothing more, a
// search lists at most its cap, and a station in a session or a call
// without a list is refused.
#include <gtest/gtest.h>

#include "../objdup/ObjDupFixture.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/Scheduler.h"
#include "kit/Session/LANSessionDiscovery.h"
#include "kit/Session/Session.h"
#include "kit/ObjDup/DOClass.h"
#include "kit/ObjDup/DORef.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/Plugins/Message.h"

#include <cstring>
#include <memory>
#include "support/EeRunner.h"

namespace objdup_test {
namespace {

using console::test::RunOnEe;
using Kit::Session;
using Kit::SessionDiscoveryTable;

void RunJobsUntil(Kit::CallContext& call) {
  for (int i = 0; i < 1000 && call.GetState() == Kit::CallContext::kCallInProgress; ++i)
    Kit::Scheduler::Dispatch(Kit::Scheduler::GetInstance(), 10, 0);
}

TEST(SessionSearch, EndsAfterItsTimeOutAndStopsWhenCancelled) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_TRUE(kit.IsValid());
    SessionDiscoveryTable* table = SessionDiscoveryTable::GetInstance();
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->FindProtocol("LAN"), nullptr) << "the kit registers the LAN method";
    EXPECT_EQ(table->GetSelectedProtocol(), nullptr) << "unselected";

    SessionDiscoveryTable::DescriptionList found;
    EXPECT_EQ(Session::FindSessions(&found, true, 200), 0u);
    EXPECT_FALSE(table->IsSearching());

    Kit::CallContext search;
    ASSERT_TRUE(Session::FindSessions(&search, &found, false, 100));
    EXPECT_TRUE(table->IsSearching());
    RunJobsUntil(search);
    EXPECT_EQ(search.GetState(), Kit::CallContext::kCallSuccess);
    EXPECT_FALSE(table->IsSearching());

    Kit::CallContext cancelled;
    ASSERT_TRUE(Session::FindSessions(&cancelled, &found, false, 100000));
    ASSERT_TRUE(cancelled.Cancel());
    EXPECT_EQ(cancelled.GetState(), Kit::CallContext::kCallCancelled);
    Kit::SessionDescription late;
    late.SetSessionName("late");
    table->AddFoundSession(late);
    EXPECT_TRUE(found.empty()) << "a reply after the cancel is dropped";
  });
}

TEST(SessionSearch, ListsAtMostItsCapAndOnlyWhatTheFilterTakes) {
  RunOnEe([] {
    KitScope kit;
    SessionDiscoveryTable* table = SessionDiscoveryTable::GetInstance();
    SessionDiscoveryTable::DescriptionList found;
    Kit::CallContext search;
    ASSERT_TRUE(Session::FindSessions(&search, &found, true, 100));
    Kit::SessionDescription same = *Session::GetLocalDescription();
    same.SetSessionName("same");
    Kit::SessionDescription otherBuild = same;
    otherBuild.SetVersion(same.GetVersion(), same.GetBuild() + 0x10000);
    Kit::SessionDescription otherKey = same;
    otherKey.SetAccessKey("another");
    Kit::SessionDescription subBuild = same;
    subBuild.SetVersion(same.GetVersion(), same.GetBuild() + 6);
    table->AddFoundSession(otherBuild);
    table->AddFoundSession(otherKey);
    table->AddFoundSession(subBuild);
    for (uint32_t i = 0; i < SessionDiscoveryTable::kMaxFoundSessions + 10; ++i) table->AddFoundSession(same);
    RunJobsUntil(search);
    EXPECT_EQ(found.size(), SessionDiscoveryTable::kMaxFoundSessions);
    EXPECT_EQ(found.front().GetBuild(), subBuild.GetBuild()) << "only the build number is compared";
  });
}

TEST(SessionSearch, RefusedInASessionOrWithoutAList) {
  RunOnEe([] {
    KitScope kit;
    Kit::CallContext search;
    EXPECT_FALSE(Session::FindSessions(&search, nullptr, true, 100));
    EXPECT_EQ(LastError(), 0xE0000016u);
    ASSERT_NE(kit.StartSession(), nullptr);
    SessionDiscoveryTable::DescriptionList found;
    EXPECT_FALSE(Session::FindSessions(&search, &found, true, 100));
    EXPECT_EQ(LastError(), 0xE0030018u);
    EXPECT_EQ(search.GetState(), Kit::CallContext::kAvailable);
  });
}

// A kit run ends and another starts in the same process: a class the
// first run registered and the second does not (here the session, a
// stand-in the second time round, of the same class ID) is not found in
// the second run's objects, and the kit does not take the stand-in for its
// own session.
TEST(SessionDO, ASecondKitRunDoesNotSeeTheFirstRunsClasses) {
  RunOnEe([] {
    uint32_t firstId = 0;
    {
      KitScope kit(false, &RegisterTestDeclarations, &Kit::_DO_Session::RegisterClass);
      ASSERT_NE(kit.StartSession(), nullptr);
      ASSERT_NE(Session::GetInstance(), nullptr) << "the kit's own session class";
      firstId = Kit::_DO_Session::s_uiClassID;
      ASSERT_NE(firstId, 0u);
    }
    EXPECT_EQ(Kit::_DO_Session::s_uiClassID, 0u) << "the class's ID ends with the run";
    KitScope kit;
    Kit::DuplicatedObject* standIn = kit.StartSession();
    ASSERT_NE(standIn, nullptr);
    ASSERT_EQ(SessionClass(), firstId) << "the stand-in takes the same ID";
    EXPECT_EQ(Kit::DORef(standIn->GetHandle()).As<Session>(), nullptr);
    EXPECT_EQ(Session::GetInstance(), nullptr) << "the stand-in is not a session of the kit's class";
    EXPECT_EQ(Session::GetRole(), 1u) << "the stand-in is still the session the station masters";
  });
}

}  // namespace
}  // namespace objdup_test

namespace objdup_test {
namespace {

// The session DO of the kit: published by its master it carries the local
// description's advertised part, switches hosting on and takes the change
// callback; its datasets travel whole and a cut one changes nothing.
TEST(SessionDO, MasterCarriesTheLocalDescriptionAndItsDatasetsTravel) {
  RunOnEe([] {
    KitScope kit(false, &RegisterTestDeclarations, &Kit::_DO_Session::RegisterClass);
    SessionDiscoveryTable* table = SessionDiscoveryTable::GetInstance();
    Kit::SessionDescription& local = table->GetLocalDescription();
    local.SetAttribute("gt", "ctf");
    ASSERT_NE(kit.AddStation(1), nullptr);
    Kit::LocalStationHandle::Set(Station(1));
    auto* session = static_cast<Kit::Session*>(Kit::DuplicatedObject::CreateWellKnownDO(Kit::g_hCoreSession));
    ASSERT_NE(session, nullptr);
    std::strcpy(session->m_dsSessionInfo.m_szSessionName, "Harbour");
    session->m_dsSessionInfo.m_uiSessionID = 77;
    ASSERT_TRUE(session->Publish(0));
    EXPECT_EQ(Session::GetInstance(), session);
    EXPECT_EQ(Session::GetRole(), 1u);
    EXPECT_STREQ(session->m_dsSessionDiscoveryDescription.m_szAttributes, "gt=ctf|");
    EXPECT_TRUE(table->IsHosting());
    EXPECT_STREQ(local.GetSessionName(), "Harbour");
    EXPECT_EQ(local.GetSessionID(), 77u);
    // The game changes an attribute while hosting: the dataset follows.
    local.SetAttribute("mp", "8");
    EXPECT_TRUE(local.NotifyChange());
    EXPECT_STREQ(session->m_dsSessionDiscoveryDescription.m_szAttributes, "gt=ctf|mp=8|");
    Session::SetSessionState(session, Kit::SessionState::kTerminating);
    EXPECT_EQ(Session::GetSessionStateMirror(), 3u);

    // The datasets whole, read into another session object.
    Kit::DOClass* c = Kit::DOClass::FindDOClass(Kit::_DO_Session::s_uiClassID);
    ASSERT_NE(c, nullptr);
    Kit::Message m;
    c->AddDataSetsToMessage(session, Station(2), &m);
    std::unique_ptr<Kit::DuplicatedObject> copy(c->CreateDO());
    auto* other = static_cast<Kit::Session*>(copy.get());
    m.Rewind();
    c->ExtractDataSetsFromMessage(other, &m);
    EXPECT_STREQ(other->m_dsSessionInfo.m_szSessionName, "Harbour");
    EXPECT_EQ(other->m_dsSessionInfo.m_uiSessionID, 77u);
    EXPECT_EQ(other->m_dsSessionState.m_bySessionState, 3);
    EXPECT_STREQ(other->m_dsSessionDiscoveryDescription.m_szAttributes, "gt=ctf|mp=8|");
    Kit::String text;
    EXPECT_TRUE(c->FormatDataSetVariable(other, "m_dsSessionInfo", "m_uiSessionID", text));
    EXPECT_STREQ(text.CStr(), "77");

    Kit::SessionInfo cut;
    Kit::Message shortInfo;
    shortInfo.AddUInt32(5);
    shortInfo.AddString("Cut");
    shortInfo.Rewind();
    EXPECT_FALSE(cut.Read(shortInfo));
  });
}

}  // namespace
}  // namespace objdup_test
