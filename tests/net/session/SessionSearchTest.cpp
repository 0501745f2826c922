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

}  // namespace
}  // namespace objdup_test
