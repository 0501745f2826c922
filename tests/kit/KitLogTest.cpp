// Kit logs: line composition, thresholds, trace flags, the 4094-character
// cut and the engine log's "VRKNET: " lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/Core/Log.h"
#include "kit/Core/NetKitGlue.h"

namespace {

struct Lines : Kit::LogDevice {
  explicit Lines(std::vector<std::string>* out) : out(out) {}
  void Output(const Kit::LogEntry& entry) override { out->push_back(entry.GetText()); }
  std::vector<std::string>* out;
};

// Points a log at a recording device for the scope and restores the
// settings the test changes.
struct Captured {
  explicit Captured(Kit::Log* log) : log(log) { log->SetDevice(new Lines(&lines)); }
  ~Captured() {
    log->SetDevice(new Kit::LogDeviceConsole);
    Kit::LogLineFormatter::SetStationIdSource(nullptr);
    Kit::LogLineFormatter::SetConnectionIdSource(nullptr);
    Kit::EventLog::GetInstance()->SetThreshold(Kit::EventLog::kDefaultThreshold);
    Kit::TraceLog::GetInstance()->SetFlags(0);
  }
  Kit::Log* log;
  std::vector<std::string> lines;
};

TEST(KitLog, EventLinesCarryIdsLevelAndText) {
  Captured c(Kit::EventLog::GetInstance());
  Kit::EventLog::Log(Kit::EventLog::kWarning, "no policy %d", 7);
  Kit::LogLineFormatter::SetStationIdSource([] { return 0x400001u; });
  Kit::LogLineFormatter::SetConnectionIdSource([] { return 0u; });
  Kit::EventLog::Log(Kit::EventLog::kNotice, "denied");
  const std::vector<std::string> expect = {"PID:unknown|CID:unknown|Warning|no policy 7",
                                           "PID:4194305|CID:unknown|Notice|denied"};
  EXPECT_EQ(c.lines, expect);
}

TEST(KitLog, TheConsoleDeviceWritesOneLinePerEntry) {
  testing::internal::CaptureStdout();
  Kit::EventLog::Log(Kit::EventLog::kError, "%s", "lost");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "PID:unknown|CID:unknown|Error|lost\n");
}

TEST(KitLog, EventThreshold) {
  Captured c(Kit::EventLog::GetInstance());
  struct Case {
    int threshold;
    int level;
    bool printed;
  };
  const Case cases[] = {{3, 2, false}, {3, 3, true}, {3, 4, true}, {5, 4, false}, {0, 0, true}};
  size_t printed = 0;
  for (const Case& k : cases) {
    Kit::EventLog::GetInstance()->SetThreshold(k.threshold);
    Kit::EventLog::Log(k.level, "x");
    if (k.printed) ++printed;
    EXPECT_EQ(c.lines.size(), printed) << k.threshold << " " << k.level;
  }
  EXPECT_STREQ(Kit::EventLog::GetLevelName(99), "Unknown");
}

TEST(KitLog, TracesNeedEveryBitOfTheirCategory) {
  Captured c(Kit::TraceLog::GetInstance());
  struct Case {
    uint32_t flags;
    uint32_t category;
    bool runs;
  };
  const Case cases[] = {
      {0, 0x10, false},           {0x10, 0x10, true},         {0x30, 0x20, true},
      {0x100, 0x300, false},      {0x300, 0x200, true},       {0x4000, 0x4000, true},
      {0xFFFF, 0x10000, false},   {0x10000, 0x10000, true},
  };
  size_t ran = 0;
  for (const Case& k : cases) {
    Kit::TraceLog::GetInstance()->SetFlags(k.flags);
    Kit::TraceLog::Trace(k.category, "job %u", k.category);
    if (k.runs) ++ran;
    EXPECT_EQ(c.lines.size(), ran) << std::hex << k.flags << " " << k.category;
  }
  // The trace log writes no label.
  EXPECT_EQ(c.lines.back(), "PID:unknown|CID:unknown|job 65536");
}

TEST(KitLog, LongLinesStopAt4094Characters) {
  Captured c(Kit::EventLog::GetInstance());
  const std::string text(5000, 'k');
  Kit::EventLog::Log(Kit::EventLog::kWarning, "%s", text.c_str());
  ASSERT_EQ(c.lines.size(), 1u);
  const std::string head = "PID:unknown|CID:unknown|Warning|";
  EXPECT_EQ(c.lines[0].size(), 4094u);
  EXPECT_EQ(c.lines[0], head + text.substr(0, 4094 - head.size()));

  // A formatter step never writes past the line either.
  char line[16];
  size_t used = Kit::AppendToLine(line, 0, 10, "%s", "0123456789abc");
  EXPECT_EQ(used, 10u);
  EXPECT_STREQ(line, "0123456789");
  EXPECT_EQ(Kit::AppendToLine(line, used, 10, "more"), 10u);
}

TEST(KitLog, TracesReachTheEngineLogOnceTheGlueIsUp) {
  ASSERT_TRUE(NetKitGlue::Init(0));
  Kit::TraceLog::GetInstance()->SetFlags(0x200);
  testing::internal::CaptureStdout();
  Kit::TraceLog::Trace(0x200, "UPDATE %d", 3);
  const std::string out = testing::internal::GetCapturedStdout();
  Kit::TraceLog::GetInstance()->SetFlags(0);
  NetKitGlue::Shutdown();
  EXPECT_EQ(out, "VRKNET: PID:unknown|CID:unknown|UPDATE 3\n");
}

}  // namespace
