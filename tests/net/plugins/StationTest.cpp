// The station DO and the checks around it: state changes a duplica takes
// or undoes, which DOs a station may hold in each state, a station without
// a connection, the departure processed once, the connection data of a
// request, and the station manager's answers for the local and a leaving
// station.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/Core/Thread.h"
#include "kit/Core/Time.h"
#include "kit/ObjDup/DOClass.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DataSet.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/ObjDup/RootDO.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/Message.h"
#include "kit/Session/JobChangeConnection.h"
#include "kit/Session/JobProcessJoinRequest.h"
#include "kit/Session/Station.h"
#include "kit/Session/StationConnectionManager.h"
#include "kit/Session/StationManager.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;
using Kit::DOHandle;
using Kit::Station;

namespace {

constexpr uint32_t kRootClass = 2;
constexpr uint32_t kStationClass = 3;

// A kit core, a store, RootDO and Station registered, and the local station
// (serial 1) in the store.
struct StationWorld {
  StationWorld() {
    Kit::Core::Acquire();
    store = new Kit::DuplicatedObjectStore;
    Kit::_DO_RootDO::RegisterClass(kRootClass);
    Kit::_DO_Station::RegisterClass(kStationClass);
    local = Add(1);
    Station::SetLocalStation(local->GetHandle());
  }
  ~StationWorld() {
    for (uint32_t serial = 9; serial >= 1; --serial) {
      if (Station* s = Station::Find(DOHandle::Make(kStationClass, serial))) s->ForceDelete();
    }
    Station::SetLocalStation(0);
    delete store;
    Kit::DOClassesTable::Destroy();
    Kit::MethodIDGenerator::Reset();
    Kit::Core::Release();
  }
  // A station mastered by itself, in the store.
  Station* Add(uint32_t serial) {
    const DOHandle h = DOHandle::Make(kStationClass, serial);
    auto* s = static_cast<Station*>(Kit::DOCore::CreateDuplicaInstance(h, h, 2));
    EXPECT_TRUE(s->StartAddDuplica(nullptr, 0));
    return s;
  }
  // The state dataset received from the station's master.
  static void Receive(Station* s, uint16_t state) {
    Kit::Message m;
    m.AddUInt16(state);
    m.Rewind();
    Kit::UpdateDataSetOperation update(s->GetMasterStation(), s, Station::kStationState, &m);
    s->ExecuteOperation(&update);
  }
  Kit::DuplicatedObjectStore* store;
  Station* local;
};

TEST(StationDO, AReceivedStateThatIsNoTransitionIsUndone) {
  RunOnEe([] {
    StationWorld w;
    Station* remote = w.Add(2);
    struct Case {
      uint16_t from, to, expected;
    };
    const Case cases[] = {
        {0, 1, 1}, {1, 3, 3}, {2, 3, 3}, {3, 4, 4}, {3, 5, 5}, {4, 5, 5}, {3, 3, 3},
        {3, 1, 3}, {4, 3, 4}, {5, 3, 5}, {1, 2, 1}, {2, 4, 2},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
      remote->m_dsStationState.m_ui16State = c.from;
      StationWorld::Receive(remote, c.to);
      EXPECT_EQ(remote->GetState(), c.expected);
    }
    // The station's own master sets what it likes.
    w.local->SetState(Kit::StationLink::kParticipating);
    w.local->SetState(Kit::StationLink::kJoiningSession);
    EXPECT_EQ(w.local->GetState(), Kit::StationLink::kJoiningSession);
    EXPECT_STREQ(Station::GetStateName(3), "Participating");
    EXPECT_STREQ(Station::GetStateName(9), "invalid state");
  });
}

TEST(StationDO, WhatAStationMayHoldAndWhatItHasWithoutAConnection) {
  RunOnEe([] {
    StationWorld w;
    Station* remote = w.Add(2);
    Station* other = w.Add(3);  // a station DO is duplicated during a join; a plain RootDO is not
    auto* plain = static_cast<Kit::DuplicatedObject*>(
        Kit::DOCore::CreateDuplicaInstance(DOHandle::Make(kRootClass, 5), DOHandle::Make(kStationClass, 3), 2));
    struct Case {
      uint16_t state;
      bool station, plainDO;
    };
    for (const Case& c : {Case{1, true, false}, Case{3, true, true}, Case{0, false, false}, Case{4, false, false},
                          Case{5, false, false}}) {
      SCOPED_TRACE(c.state);
      remote->m_dsStationState.m_ui16State = c.state;
      EXPECT_EQ(remote->MayReceiveDuplica(other), c.station);
      EXPECT_EQ(remote->MayReceiveDuplica(plain), c.plainDO);
    }
    plain->ForceDelete();
    EXPECT_EQ(remote->GetConnectionType(), Station::kNoConnection);
    EXPECT_FALSE(remote->IsConnected());
    EXPECT_FALSE(remote->IsEndPointFaulty());
    EXPECT_STREQ(remote->GetStationURL(7), "");
    EXPECT_TRUE(remote->IsRemote());
    EXPECT_TRUE(w.local->IsLocal());
    EXPECT_FALSE(remote->ProcessDeparture());
    EXPECT_TRUE(remote->ProcessDeparture());
  });
}

// The connection data of a request to this station (local 0xC00001).
TEST(StationConnectionManager, ChecksTheConnectionData) {
  RunOnEe([] {
    StationWorld w;
    Kit::StationConnectionManager manager(nullptr);
    const DOHandle local = w.local->GetHandle();
    const DOHandle peer = DOHandle::Make(kStationClass, 4);
    struct Case {
      const char* what;
      Kit::Buffer data;
      bool accepted;
      uint32_t far;
    };
    Kit::Buffer shortData;
    shortData.Write("\x01\x02\x03\x04\x05", 5);
    const Case cases[] = {
        {"no data", Kit::Buffer(), false, 0},
        {"cut short", shortData, false, 0},
        {"to another station", Kit::StationConnectionManager::MakeConnectionData(peer, DOHandle::Make(kStationClass, 2)),
         false, 0},
        {"to this station", Kit::StationConnectionManager::MakeConnectionData(peer, local), true, peer.GetValue()},
        {"to whoever listens", Kit::StationConnectionManager::MakeConnectionData(peer, 0), true, peer.GetValue()},
        {"from a station without a handle", Kit::StationConnectionManager::MakeConnectionData(0, local), true, 0x77},
        {"from what is no station", Kit::StationConnectionManager::MakeConnectionData(DOHandle::Make(kRootClass, 4), 0),
         false, 0x77},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Kit::EndPoint endPoint(nullptr, Kit::StationURL("rudp:/"));
      endPoint.SetFarStation(0x77);
      EXPECT_EQ(manager.CheckRequest(&endPoint, c.data), c.accepted);
      if (c.accepted || c.far == 0x77) EXPECT_EQ(endPoint.GetFarStation(), c.far);
    }
  });
}

int g_refusalLines = 0;
std::string g_lastRefusal;
void CountRefusal(const Kit::LogEntry& entry) {
  if (std::strstr(entry.GetText(), "invalid connection request") == nullptr) return;
  ++g_refusalLines;
  g_lastRefusal = entry.GetText();
}

// A sender of bad requests without end gets a line a second, and the next
// line counts those not shown.
TEST(StationConnectionManager, SaysRefusalsAtABoundedRate) {
  RunOnEe([] {
    StationWorld w;
    Kit::StationConnectionManager manager(nullptr);
    Kit::StationURL from("rudp:/");
    from.SetInetAddress(0x7F000009, 4670);
    Kit::EndPoint endPoint(nullptr, from);
    Kit::EventLog* log = Kit::EventLog::GetInstance();
    log->SetLineHook(&CountRefusal);
    g_refusalLines = 0;
    const Kit::Time start = Kit::Time::GetTime();
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(manager.CheckRequest(&endPoint, Kit::Buffer()));
    const int32_t took = Kit::Time::GetTime().Difference(start);
    EXPECT_GE(g_refusalLines, 1);
    EXPECT_LE(g_refusalLines, took / 1000 + 1);
    // A second later the next one is said with the count of the rest.
    const int before = g_refusalLines;
    while (Kit::Time::GetTime().Difference(start) < took + 1000) Kit::Thread::Sleep(20);
    EXPECT_FALSE(manager.CheckRequest(&endPoint, Kit::Buffer()));
    EXPECT_EQ(g_refusalLines, before + 1);
    EXPECT_NE(g_lastRefusal.find("more not shown)"), std::string::npos) << g_lastRefusal;
    log->SetLineHook(nullptr);
  });
}

TEST(StationManager, AnswersForTheLocalAndALeavingStation) {
  RunOnEe([] {
    StationWorld w;
    Kit::StationManager manager;
    Station* leaving = w.Add(2);
    EXPECT_EQ(manager.ConnectStation(w.local->GetHandle()), Kit::kStationConnected);
    EXPECT_EQ(manager.GetSlotCount(), 0u) << "no job for the local station";
    for (uint16_t state : {Kit::StationLink::kLeaving, Kit::StationLink::kLeavingOnFault}) {
      leaving->m_dsStationState.m_ui16State = state;
      EXPECT_FALSE(manager.IsConnectable(leaving->GetHandle()));
      EXPECT_EQ(manager.ConnectStation(leaving->GetHandle()), Kit::kStationUnreachable);
    }
    EXPECT_TRUE(manager.IsConnectable(DOHandle::Make(kStationClass, 8))) << "a station not yet known";
    // A disconnection that is the station's latest job is not started twice.
    Kit::JobChangeConnection* first = manager.DisconnectStation(leaving);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager.DisconnectStation(leaving), first);
    EXPECT_EQ(manager.GetConnectionState(leaving->GetHandle()), Kit::JobChangeConnection::kTargetDisconnected);
  });
}

// Stopping the kit under a disconnection job that still waits: before the
// transports go, the job lets go of the station DO (the last reference
// once the store cleared), so that the DO is not destroyed with the
// scheduler after them, its end point's transport gone.
TEST(StationManager, PendingJobsLetGoOfTheirStationsBeforeTheTransportsGo) {
  RunOnEe([] {
    StationWorld w;
    Kit::StationManager manager;
    Station* leaving = w.Add(2);
    const DOHandle handle = leaving->GetHandle();
    Kit::JobChangeConnection* job = manager.DisconnectStation(leaving);
    ASSERT_NE(job, nullptr);
    job->AcquireRef();
    // Cleared from the store as the kit's stop does: the job holds what is
    // left of it.
    ASSERT_TRUE(leaving->StartRemoveFromStore(w.local->GetHandle(), false, false));
    EXPECT_FALSE(leaving->HoldsSelfReference());
    ASSERT_EQ(job->GetStationRef().GetObject(), leaving);
    Kit::JoinAdmission admission;
    admission.ReleaseEndPoints();
    EXPECT_EQ(job->GetStationRef().GetObject(), nullptr);
    EXPECT_EQ(job->GetStation(), handle) << "the handle stays for the manager";
    job->ReleaseRef();
  });
}

}  // namespace
