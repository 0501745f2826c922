// The engine glue that runs the kit: the RUDP settings table, the service
// pass with and without a started kit, the servicing time, and the trace of
// the last error.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "kit/Core/Job.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/RUDPTransport.h"
#include "kit/Plugins/TransportTable.h"
#include "kit/Product/KitGlue.h"
#include "kit/Product/ProductFacade.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;

namespace {

// A kit whose DO core has the "rudp" transport, and which records the
// order of the station pass and the jobs.
class GlueComponents : public Kit::FacadeComponents {
 public:
  GlueComponents() { table.Add(new Kit::RUDPTransport(3)); }
  Kit::TransportTable* GetTransportTable() override { return &table; }
  void ServiceStations() override { order->push_back("stations"); }
  Kit::TransportTable table;
  std::vector<std::string>* order = nullptr;
};

class StepJob : public Kit::Job {
 public:
  StepJob(std::vector<std::string>* order, uint32_t sleepMs) : Job("StepJob"), order_(order), sleepMs_(sleepMs) {}
  void Execute() override {
    order_->push_back("job");
    if (sleepMs_) Kit::Thread::Sleep(sleepMs_);
  }

 private:
  std::vector<std::string>* order_;
  uint32_t sleepMs_;
};

struct KitScope {
  explicit KitScope(Kit::FacadeComponents* c) {
    Kit::g_useThreads = 0;
    Kit::g_threadSafeOperation = 0;
    started = NetKitGlue::StartKit(c);
  }
  ~KitScope() {
    NetKitGlue::StopKit();
    Kit::g_useThreads = 1;
    Kit::g_threadSafeOperation = 1;
    Kit::RootTransport::UseThreads(true);
  }
  bool started;
};

void QueueStep(std::vector<std::string>* order, uint32_t sleepMs = 0) {
  auto* job = new StepJob(order, sleepMs);
  Kit::Scheduler::GetInstance()->Queue(job);
  job->ReleaseRef();
}

TEST(KitGlue, ConfigureTransportSets) {
  RunOnEe([] {
    EXPECT_FALSE(NetKitGlue::ConfigureTransport(0)) << "no kit";
    GlueComponents components;
    KitScope kit(&components);
    ASSERT_TRUE(kit.started);
    const struct {
      uint32_t set;
      bool ok;
      uint32_t fault, resend;
    } cases[] = {{0, true, 10000, 20}, {1, true, 60000, 20}, {2, true, 600000, 100}, {3, false, 600000, 100},
                 {0xFFFFFFFF, false, 600000, 100}};
    Kit::Transport* rudp = components.table.FindTransport("rudp");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.set);
      Kit::SystemError::ClearLastError();
      EXPECT_EQ(NetKitGlue::ConfigureTransport(c.set), c.ok);
      if (!c.ok) {
        EXPECT_EQ(Kit::SystemError::GetLastError(), 0xE0000012u);
      }
      uint32_t fault = 0, resend = 0;
      ASSERT_TRUE(rudp->GetOption(259, fault).IsSuccess());
      ASSERT_TRUE(rudp->GetOption(257, resend).IsSuccess());
      EXPECT_EQ(fault, c.fault);
      EXPECT_EQ(resend, c.resend);
    }
  });
}

// StartKit copies stream type 3's settings (its checksum seed) to type 1.
TEST(KitGlue, StartCopiesStreamType3SettingsToType1) {
  RunOnEe([] {
    Kit::Network* network = Kit::Network::AcquireInstance();
    network->GetChecksumSeeds().SetFromText(3, "key");
    network->GetChecksumSeeds().Set(1, 0);
    {
      KitScope kit(nullptr);
      ASSERT_TRUE(kit.started);
      EXPECT_EQ(network->GetChecksumSeeds().Get(1), network->GetChecksumSeeds().Get(3));
      EXPECT_NE(network->GetChecksumSeeds().Get(1), 0);
    }
    Kit::Network::ReleaseInstance();
  });
}

TEST(KitGlue, ServiceRunsDueJobsOnceAndCountsItsTime) {
  RunOnEe([] {
    std::vector<std::string> order;
    {
      kittest::CoreScope core;  // a scheduler, but no facade
      auto* job = new StepJob(&order, 0);
      core.scheduler()->Queue(job);
      job->ReleaseRef();
      NetKitGlue::ResetServicingTime();
      NetKitGlue::Service(1);
      EXPECT_TRUE(order.empty()) << "without a facade Service returns at once";
      EXPECT_EQ(NetKitGlue::GetServicingTime(), 0u);
    }
    GlueComponents components;
    components.order = &order;
    KitScope kit(&components);
    ASSERT_TRUE(kit.started);
    QueueStep(&order, 3);
    QueueStep(&order);
    NetKitGlue::Service(0);
    EXPECT_EQ(order, (std::vector<std::string>{"job", "job"}));
    const uint32_t spent = NetKitGlue::GetServicingTime();
    EXPECT_GE(spent, 3000u) << "microseconds";
    EXPECT_LT(spent, 50000u);
    order.clear();
    QueueStep(&order);
    NetKitGlue::Service(1);
    NetKitGlue::Service(0);
    EXPECT_EQ(order, (std::vector<std::string>{"stations", "job"})) << "the station pass first, each job once";
    EXPECT_GE(NetKitGlue::GetServicingTime(), spent);
  });
}

TEST(KitGlue, LastErrorLineFitsItsBuffer) {
  RunOnEe([] {
    kittest::Captured trace(Kit::TraceLog::GetInstance());
    Kit::SystemError::SignalError(0xE000000Eu);
    char line[NetKitGlue::kTraceBytes];
    std::memset(line, 'x', sizeof line);
    NetKitGlue::FormatLastError(line);
    EXPECT_NE(std::strstr(line, "0xE000000E"), nullptr) << line;
    EXPECT_NE(std::strstr(line, "Invalid operation"), nullptr) << line;
    NetKitGlue::TraceLastError();
    ASSERT_EQ(trace.lines.size(), 1u);
    EXPECT_NE(trace.lines[0].find("Invalid operation"), std::string::npos);

    // A text longer than the buffer is cut inside it.
    static const std::string longText(400, 'y');
    static const char* const texts[] = {longText.c_str()};
    ASSERT_TRUE(Kit::SystemError::RegisterFacility(0x7F0, texts, 1));
    Kit::SystemError::SignalError(0xE7F00000u);
    struct {
      char line[NetKitGlue::kTraceBytes];
      char guard[16];
    } out;
    std::memset(&out, 'g', sizeof out);
    NetKitGlue::FormatLastError(out.line);
    EXPECT_EQ(std::strlen(out.line), NetKitGlue::kTraceBytes - 1);
    EXPECT_EQ(std::string(out.guard, sizeof out.guard), std::string(sizeof out.guard, 'g'));
    Kit::SystemError::UnregisterFacility(0x7F0);
    Kit::SystemError::ClearLastError();
  });
}

}  // namespace
