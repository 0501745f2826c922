// The log sink: channel filtering and prefixes, the 1024-byte format buffer,
// the log file's line ends, errors, stream printing, and the heaps'
// out-of-memory report through the sink.
#include "foundation/DebugOutput.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/Alloc.h"
#include "foundation/ResourceInput.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// What the file system would have appended to the log file.
std::string g_fileName;
std::string g_fileBytes;
int g_appends = 0;

void RecordAppend(const char* fileName, const char* data, uint32_t size) {
  g_fileName = fileName;
  g_fileBytes.append(data, size);
  ++g_appends;
}

class DebugOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fileName.clear();
    g_fileBytes.clear();
    g_appends = 0;
  }
  void TearDown() override {
    vrk::SetLogFile(nullptr);
    vrk::SetLogFileAppender(nullptr);
  }

  // The console output of one channel print.
  static std::string PrintOn(int channel, const char* text) {
    CaptureStdout();
    vrk::DebugStream(channel).Printf("%s", text);
    return GetCapturedStdout();
  }
};

TEST_F(DebugOutputTest, ChannelsArePrefixedAndFilteredByTheDefaultMask) {
  struct Case {
    int channel;
    const char* expected;
  };
  const Case cases[] = {
      {0, "x"},             {1, "All : x"},   {2, "Rendering : x"}, {3, "Collision : x"},
      {4, "Animation : x"}, {5, "RsrcMgr : x"}, {6, ""},            {7, "Script : x"},
      {8, "Input : x"},     {9, "Sound : x"}, {10, "Game : x"},     {11, "x"},
      {31, "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintOn(c.channel, "x"), c.expected) << "channel " << c.channel;
  EXPECT_EQ(vrk::GetDebugOutput()->GetChannelMask(), 0xFFFFFFBFu);
}

TEST_F(DebugOutputTest, PrintfAndPrintStringIgnoreTheMaskAndHaveNoPrefix) {
  CaptureStdout();
  vrk::GetDebugOutput()->Printf("n=%d %s\n", 5, "ok");
  vrk::GetDebugOutput()->PrintString(vrk::String("100%s %n done"));
  EXPECT_EQ(GetCapturedStdout(), "n=5 ok\n100%s %n done") << "a string's text is never a format";
}

TEST_F(DebugOutputTest, FormattedTextIsCutAt1023Characters) {
  const std::string longText(2000, 'q');

  CaptureStdout();
  vrk::GetDebugOutput()->Printf("%s", longText.c_str());
  EXPECT_EQ(GetCapturedStdout(), std::string(1023, 'q'));

  const std::string onChannel = PrintOn(vrk::kChannelRendering, longText.c_str());
  EXPECT_EQ(onChannel.size(), 1023u) << "the prefix counts against the buffer";
  EXPECT_EQ(onChannel.substr(0, 13), "Rendering : q");

  CaptureStderr();
  vrk::ReportError("%s%s", longText.c_str(), "tail");
  EXPECT_EQ(GetCapturedStderr(), std::string(1023, 'q'));

  const std::string exact(1023, 'e');
  CaptureStdout();
  vrk::GetDebugOutput()->Printf("%s", exact.c_str());
  EXPECT_EQ(GetCapturedStdout(), exact) << "1023 characters fit whole";
}

TEST_F(DebugOutputTest, LogFileGetsDosLineEndsAndConsoleTheTextUnchanged) {
  vrk::SetLogFileAppender(&RecordAppend);
  vrk::SetLogFile("game.log");
  EXPECT_STREQ(vrk::GetDebugOutput()->GetLogFileName(), "game.log");

  CaptureStdout();
  vrk::GetDebugOutput()->Printf("a\nb\n");
  EXPECT_EQ(GetCapturedStdout(), "a\nb\n");
  EXPECT_EQ(g_fileName, "game.log");
  EXPECT_EQ(g_fileBytes, "a\r\nb\r\n");
  EXPECT_EQ(g_appends, 1) << "one print, one open of the file";

  g_fileBytes.clear();
  CaptureStdout();
  vrk::DebugStream(vrk::kChannelGame) << "line\n";
  vrk::DebugStream(vrk::kChannelTexture) << "filtered\n";
  GetCapturedStdout();
  EXPECT_EQ(g_fileBytes, "Game : line\r\n") << "filtered prints reach neither";

  vrk::SetLogFile(nullptr);
  EXPECT_EQ(vrk::GetDebugOutput()->GetLogFileName(), nullptr);
  g_fileBytes.clear();
  CaptureStdout();
  vrk::GetDebugOutput()->Printf("no file\n");
  EXPECT_EQ(GetCapturedStdout(), "no file\n");
  EXPECT_EQ(g_fileBytes, "");
}

TEST_F(DebugOutputTest, LongWritesReachTheFileWhole) {
  vrk::SetLogFileAppender(&RecordAppend);
  vrk::SetLogFile("long.log");
  const std::string lines(3000, '\n');
  CaptureStdout();
  vrk::GetDebugOutput()->Puts(lines.c_str());
  EXPECT_EQ(GetCapturedStdout(), lines);
  std::string expected;
  for (int i = 0; i < 3000; ++i) expected += "\r\n";
  EXPECT_EQ(g_fileBytes, expected);
}

TEST_F(DebugOutputTest, ErrorsReachTheErrorOutputAndTheLogFile) {
  vrk::SetLogFileAppender(&RecordAppend);
  vrk::SetLogFile("game.log");
  CaptureStdout();
  CaptureStderr();
  vrk::ReportError("bad %s %d\n", "chunk", 7);
  EXPECT_EQ(GetCapturedStderr(), "bad chunk 7\n");
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(g_fileBytes, "bad chunk 7\r\n");
  EXPECT_EQ(g_appends, 1);
}

// A program keeps what it prints before its settings name the log file; the
// log file begins with it. Only the first log file gets it.
TEST_F(DebugOutputTest, TheFirstLogFileBeginsWithWhatCameBefore) {
  vrk::SetLogFileAppender(&RecordAppend);
  vrk::SetLogFile(nullptr);
  vrk::GetDebugOutput()->KeepTextForLogFile();
  CaptureStdout();
  CaptureStderr();
  vrk::GetDebugOutput()->Printf("boot line\n");
  vrk::ReportError("early error\n");
  EXPECT_EQ(g_appends, 0);
  vrk::SetLogFile("first.log");
  vrk::GetDebugOutput()->Printf("later\n");
  vrk::SetLogFile("second.log");
  vrk::GetDebugOutput()->Printf("last\n");
  EXPECT_EQ(GetCapturedStderr(), "early error\n");
  EXPECT_EQ(GetCapturedStdout(), "boot line\nlater\nlast\n");
  EXPECT_EQ(g_fileBytes, "boot line\r\nearly error\r\nlater\r\nlast\r\n");
  EXPECT_EQ(g_fileName, "second.log");
  vrk::SetLogFile(nullptr);
}

TEST_F(DebugOutputTest, StreamPrintsSymbolsTagsAndNumbers) {
  vrk::Symbol sym("debug_stream_name");
  CaptureStdout();
  vrk::DebugStream s(vrk::kChannelNone);
  s << sym << " " << vrk::ChunkTag("animreel") << "|" << vrk::ChunkTag("snd") << " " << -12 << " "
    << 4000000000u << " " << 1.5f;
  EXPECT_EQ(GetCapturedStdout(), "debug_stream_name animreel|     snd -12 4000000000 1.500000");

  CaptureStdout();
  vrk::GetDebugStream() << "global";
  EXPECT_EQ(GetCapturedStdout(), "global");
  EXPECT_EQ(vrk::GetDebugStream().GetChannel(), 0);
}

TEST_F(DebugOutputTest, SystemHeapOutOfMemoryIsReportedThroughTheSink) {
  vrk::Alloc::EnsureInit();
  EXPECT_EQ(vrk::Alloc::s_errorReporter, &vrk::ReportError);
  ASSERT_TRUE(vrk::Alloc::s_reportOutOfMemory);
  vrk::SetLogFileAppender(&RecordAppend);
  vrk::SetLogFile("game.log");
  CaptureStderr();
  void* p = vrk::Alloc::s_systemHeap->Alloc(0x7FFFFFF0u, 0);
  EXPECT_EQ(GetCapturedStderr(), "ERROR: Out of memory requesting 2147483632 bytes\n");
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(g_fileBytes, "ERROR: Out of memory requesting 2147483632 bytes\r\n") << "errors reach the log file too";
}

}  // namespace
