// The product facade: the threading settings it accepts and refuses, the
// order in which it starts the kit's components and tears them down, and
// teardown on a call context ending in CallSuccess.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "kit/Core/Job.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/Plugins/RootTransport.h"
#include "kit/Product/KitGlue.h"
#include "kit/Product/ProductFacade.h"
#include "kit/Session/SessionClockExtension.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;

namespace {

// Records every call the facade makes, in order.
class RecordingComponents : public Kit::FacadeComponents {
 public:
  std::vector<std::string> calls;
  bool hasPolicy = true;
  Kit::CallContext* storeCall = nullptr;  // set: clearing the store waits on it
  bool clearAsync = false;

  void RegisterSessionClockDeclarations() override { calls.push_back("SessionClockExtDDLDeclarations"); }
  void RegisterDOCoreDeclarations() override { calls.push_back("DOCoreDDLDeclarations"); }
  void InitializeAllDeclarations() override { calls.push_back("InitializeAll"); }
  void CreateDOCore(Kit::SystemComponentGroup* group) override {
    calls.push_back(std::string("CreateDOCore:") + group->GetName().CStr());
  }
  bool CreateBundlingPolicy() override {
    calls.push_back("BundlingPolicy::Create");
    return true;
  }
  void RegisterErrorTexts() override { calls.push_back("RegisterErrorTexts"); }
  void RegisterLANDiscovery() override { calls.push_back("RegisterLANDiscovery"); }
  void UpdateLocalProductInfo() override { calls.push_back("UpdateLocalProductInfo"); }
  void StartCallChecks() override { calls.push_back("StartCallChecks"); }
  bool EnableBundling() override {
    calls.push_back("BundlingPolicy::Enable");
    return hasPolicy;
  }
  void FlushBundles() override { ++flushes; }
  uint32_t GetLocalStation() override { return 7; }
  void SetTerminating() override { calls.push_back("SetTerminating"); }
  bool ClearTheStore(Kit::CallContext* context) override {
    calls.push_back("ClearTheStore");
    if (!clearAsync) return false;
    context->Start();
    storeCall = context;
    return true;
  }
  bool DisableBundling() override {
    calls.push_back("BundlingPolicy::Disable");
    return hasPolicy;
  }
  void DestroyBundlingPolicy() override { calls.push_back("BundlingPolicy::Destroy"); }
  void UnregisterErrorTexts() override { calls.push_back("UnregisterErrorTexts"); }
  void StopCallChecks() override { calls.push_back("StopCallChecks"); }
  void DestroyLANDiscovery() override { calls.push_back("DestroyLANDiscovery"); }
  void ResetAfterLastFacade() override { calls.push_back("ResetAfterLastFacade"); }
  void ReleaseAllDeclarations() override { calls.push_back("ReleaseAll"); }
  int flushes = 0;
};

int s_hookRuns = 0;
void StartupHook() { ++s_hookRuns; }

// Restores the process-wide settings the facade reads and writes.
struct SettingsScope {
  SettingsScope(uint8_t useThreads, uint8_t threadSafe) {
    Kit::g_useThreads = useThreads;
    Kit::g_threadSafeOperation = threadSafe;
    Kit::SystemError::ClearLastError();
  }
  ~SettingsScope() {
    Kit::g_useThreads = 1;
    Kit::g_threadSafeOperation = 1;
    Kit::g_lockBypass = 0;
    Kit::RootTransport::UseThreads(true);
  }
};

class CountJob : public Kit::Job {
 public:
  explicit CountJob(int* runs) : Job("CountJob"), runs_(runs) {}
  void Execute() override { ++*runs_; }

 private:
  int* runs_;
};

TEST(KitFacade, ThreadingSettings) {
  const struct {
    uint8_t useThreads, threadSafe;
    bool valid, bypass;
    uint32_t workers;
  } cases[] = {{0, 0, true, true, 0}, {1, 1, true, false, 1}, {1, 0, false, false, 0}, {0, 1, true, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "use-threads " << int(c.useThreads) << " thread-safe " << int(c.threadSafe));
    RunOnEe([&] {
      SettingsScope settings(c.useThreads, c.threadSafe);
      kittest::Captured events(Kit::EventLog::GetInstance());
      kittest::Captured traces(Kit::TraceLog::GetInstance());
      RecordingComponents components;
      const bool started = NetKitGlue::StartKit(&components);
      EXPECT_EQ(started, c.valid);
      EXPECT_EQ(Kit::RootTransport::GetUseThreads(), c.useThreads != 0);
      EXPECT_EQ(Kit::g_lockBypass != 0, c.bypass);
      if (!c.valid) {
        EXPECT_EQ(Kit::SystemError::GetLastError(), 0xE000000Eu);
        ASSERT_EQ(events.lines.size(), 1u);
        EXPECT_NE(events.lines[0].find("Non thread safe operation has been selected, but the system is using threads"),
                  std::string::npos);
        EXPECT_EQ(NetKitGlue::GetFacade(), nullptr);
        ASSERT_EQ(traces.lines.size(), 1u);
        EXPECT_NE(traces.lines[0].find("0xE000000E"), std::string::npos) << "StartKit traces the last error";
        EXPECT_TRUE(components.calls.empty()) << "a refused facade starts nothing";
        EXPECT_EQ(Kit::Core::GetInstance(), nullptr);
        return;
      }
      Kit::WorkerThreads* workers = Kit::Scheduler::GetInstance()->GetWorkerThreads();
      ASSERT_EQ(workers->GetThreadCount(), c.workers);
      int runs = 0;
      auto* job = new CountJob(&runs);
      Kit::Scheduler::GetInstance()->Queue(job);
      job->ReleaseRef();
      if (c.workers) {
        EXPECT_STREQ(workers->GetThread(0)->GetName().CStr(), "WorkerThread ID 1");
        for (int i = 0; i < 200 && runs == 0; ++i) Kit::Thread::Sleep(1);
      } else {
        Kit::Thread::Sleep(5);
        EXPECT_EQ(runs, 0) << "no thread runs the jobs until the game services the kit";
        NetKitGlue::Service(0);
      }
      EXPECT_EQ(runs, 1);
      NetKitGlue::StopKit();
      EXPECT_EQ(Kit::g_lockBypass, 0) << "the bypass goes with the kit";
      EXPECT_EQ(Kit::Core::GetInstance(), nullptr);
      EXPECT_EQ(components.calls.back(), "ReleaseAll");
    });
  }
}

const std::vector<std::string> kStartOrder = {
    "SessionClockExtDDLDeclarations", "DOCoreDDLDeclarations", "InitializeAll", "CreateDOCore:DOCore",
    "BundlingPolicy::Create", "RegisterErrorTexts", "RegisterLANDiscovery", "UpdateLocalProductInfo",
    "StartCallChecks", "BundlingPolicy::Enable"};
const std::vector<std::string> kTeardownOrder = {
    "SetTerminating", "ClearTheStore", "BundlingPolicy::Disable", "BundlingPolicy::Destroy", "UnregisterErrorTexts",
    "StopCallChecks", "DestroyLANDiscovery", "ResetAfterLastFacade", "ReleaseAll"};

// Two starts in one process: the game's hook runs once, every other step
// each time, in order; StopKit tears down in order and a missing bundling
// policy that is gone by then is reported, not fatal.
TEST(KitFacade, StartUpAndTeardownOrder) {
  RunOnEe([] {
    SettingsScope settings(0, 0);
    Kit::ProductFacade::SetNetworkStartupHook(&StartupHook);
    s_hookRuns = 0;
    for (bool policy : {true, false}) {
      SCOPED_TRACE(policy ? "with a bundling policy" : "without one");
      kittest::Captured events(Kit::EventLog::GetInstance());
      RecordingComponents components;
      components.hasPolicy = policy;
      ASSERT_TRUE(NetKitGlue::StartKit(&components));
      EXPECT_EQ(s_hookRuns, 1);
      EXPECT_EQ(components.calls, kStartOrder);
      Kit::ProductFacade* facade = NetKitGlue::GetFacade();
      ASSERT_NE(facade->GetDOCore(), nullptr);
      EXPECT_EQ(Kit::Core::GetInstance()->Find("DOCore"), facade->GetDOCore());
      EXPECT_NE(Kit::Core::GetInstance()->Find("Session"), nullptr);
      EXPECT_FALSE(NetKitGlue::StartKit(&components)) << "one kit at a time";
      Kit::EventLog::Log(Kit::EventLog::kWarning, "mark");
      ASSERT_FALSE(events.lines.empty());
      EXPECT_EQ(events.lines.back().rfind("PID:7|", 0), 0u) << "log lines name the local station";
      components.calls.clear();
      NetKitGlue::StopKit();
      EXPECT_EQ(components.calls, kTeardownOrder);
      const bool logged = !events.lines.empty() &&
                          events.lines.back().find("Destroying Facade: BundlingPolicy object doesn't exist") !=
                              std::string::npos;
      EXPECT_EQ(logged, !policy);
    }
    Kit::ProductFacade::SetNetworkStartupHook(nullptr);
  });
}

// Terminate runs on a call context, waits for the store to be cleared and
// only then finishes and reports CallSuccess; the 50 ms flush job runs while
// the kit runs.
TEST(KitFacade, TerminateOnACallContextEndsInCallSuccess) {
  RunOnEe([] {
    SettingsScope settings(0, 0);
    RecordingComponents components;
    components.clearAsync = true;
    ASSERT_TRUE(NetKitGlue::StartKit(&components));
    Kit::Thread::Sleep(120);
    NetKitGlue::Service(0);
    EXPECT_EQ(components.flushes, 1);
    Kit::Thread::Sleep(50);
    NetKitGlue::Service(0);
    EXPECT_EQ(components.flushes, 2);

    Kit::ProductFacade* facade = NetKitGlue::GetFacade();
    Kit::CallContext done;
    ASSERT_TRUE(facade->Terminate(&done));
    EXPECT_FALSE(facade->Terminate(&done)) << "terminating twice";
    EXPECT_EQ(done.GetState(), Kit::CallContext::kCallInProgress);
    NetKitGlue::Service(0);
    ASSERT_NE(components.storeCall, nullptr);
    EXPECT_EQ(done.GetState(), Kit::CallContext::kCallInProgress) << "the store is still being cleared";
    EXPECT_EQ(components.calls.back(), "ClearTheStore");
    components.storeCall->SetState(Kit::CallContext::kCallSuccess, Kit::Result(true));
    NetKitGlue::Service(0);
    EXPECT_EQ(done.GetState(), Kit::CallContext::kCallSuccess);
    EXPECT_TRUE(done.GetOutcome().IsSuccess());
    EXPECT_EQ(components.calls.back(), "ReleaseAll");
    const size_t calls = components.calls.size();
    NetKitGlue::StopKit();
    EXPECT_EQ(components.calls.size(), calls) << "a terminated facade is not torn down again";
    EXPECT_EQ(Kit::Core::GetInstance(), nullptr);
  });
}

struct KitIDs {
  uint32_t core[Kit::DOCoreDDLDeclarations::kClassCount];
  uint32_t clock, next, firstUser, addDuplicaLocation, requestIDRange;
  bool operator==(const KitIDs&) const = default;
};

KitIDs StartAndStop() {
  KitIDs ids{};
  EXPECT_TRUE(NetKitGlue::StartKit());
  const Kit::DOCoreDDLDeclarations& core = Kit::DOCoreDDLDeclarations::Get();
  for (int c = 0; c < Kit::DOCoreDDLDeclarations::kClassCount; ++c) {
    ids.core[c] = core.GetClassID(static_cast<Kit::DOCoreDDLDeclarations::Class>(c));
  }
  ids.clock = Kit::SessionClockExtDDLDeclarations::Get().GetClassID();
  ids.next = Kit::DDLDeclarations::GetNextClassID();
  ids.firstUser = Kit::DDLDeclarations::GetFirstUserClassID();
  ids.addDuplicaLocation = Kit::MethodIDGenerator::GetID("AddDuplicaLocation");
  ids.requestIDRange = Kit::MethodIDGenerator::GetID("RequestIDRangeFromMaster");
  NetKitGlue::StopKit();
  return ids;
}

// The kit's own declaration sets give the DO core's classes 2 to 6 and the
// session clock 12; a start after teardown gives the same class and method
// IDs.
TEST(KitFacade, ASecondStartAfterTeardownGivesTheSameIDs) {
  RunOnEe([] {
    SettingsScope settings(0, 0);
    const KitIDs first = StartAndStop();
    EXPECT_EQ(first.core[Kit::DOCoreDDLDeclarations::kRootDO], 2u);
    EXPECT_EQ(first.core[Kit::DOCoreDDLDeclarations::kStation], 3u);
    EXPECT_EQ(first.core[Kit::DOCoreDDLDeclarations::kSession], 4u);
    EXPECT_EQ(first.core[Kit::DOCoreDDLDeclarations::kIDGenerator], 5u);
    EXPECT_EQ(first.core[Kit::DOCoreDDLDeclarations::kPromotionReferee], 6u);
    EXPECT_EQ(first.clock, 12u);
    EXPECT_EQ(first.next, 13u);
    EXPECT_EQ(first.firstUser, 13u) << "no game set: user classes would start after the kit's";
    EXPECT_EQ(first.addDuplicaLocation, 1u);
    EXPECT_EQ(first.requestIDRange, 4u) << "IDGenerator registers before RootDO";
    EXPECT_EQ(Kit::DDLDeclarations::GetNextClassID(), 2u) << "teardown resets the counter";
    const KitIDs second = StartAndStop();
    EXPECT_TRUE(first == second);
    EXPECT_EQ(second.clock, 12u);
  });
}

}  // namespace
