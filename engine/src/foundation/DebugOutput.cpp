#include "foundation/DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "console/core/RunStatus.h"
#include "console/core/Tty.h"
#include "foundation/Alloc.h"
#include "foundation/ResourceInput.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"

namespace vrk {
namespace {

// The sink and the global stream live in static storage and are never
// destroyed, so prints from other objects' destructors at exit still work.
alignas(DebugOutput) unsigned char s_sinkStorage[sizeof(DebugOutput)];
alignas(DebugStream) unsigned char s_streamStorage[sizeof(DebugStream)];
DebugOutput* s_sink = nullptr;
DebugStream* s_stream = nullptr;

// The format buffer every print shares.
char s_format[kDebugBufferSize];

LogFileAppendFn s_appendLog = nullptr;

// Errors reported so far (any thread may report).
std::atomic<uint32_t> s_errorCount{0};

// What a program wrote before its log file was set (DebugOutput::
// KeepTextForLogFile); the first log file begins with it.
constexpr uint32_t kEarlyTextSize = 4096;
char s_earlyText[kEarlyTextSize];
uint32_t s_earlyUsed = 0;
bool s_keepEarlyText = false;

const char* const kChannelNames[] = {
    nullptr, "All", "Rendering", "Collision", "Animation", "RsrcMgr",
    "Texture", "Script", "Input", "Sound", "Game",
};

// The console's text output: standard output, and whoever watches it.
void WriteConsole(const char* text) { console::TtyWrite(text); }

void WriteConsoleError(const char* text) {
  std::fflush(stdout);  // the error shows after what was printed before it
  std::fputs(text, stderr);
  std::fflush(stderr);
}

// vsnprintf into the shared buffer from offset `used`; the text is cut at
// the buffer's end.
void FormatInto(size_t used, const char* format, va_list args) {
  if (used >= sizeof s_format) used = sizeof s_format - 1;
  if (std::vsnprintf(s_format + used, sizeof s_format - used, format, args) < 0) s_format[used] = 0;
}

// Runs the sink's start-up before any other static initialiser of this file
// could print.
struct SinkStartup {
  SinkStartup() { InitDebugOutput(); }
} s_startup;

}  // namespace

void SetLogFileAppender(LogFileAppendFn fn) { s_appendLog = fn; }

// ---- console-only sink ----

ConsoleDebugOutput::~ConsoleDebugOutput() = default;

const char* ConsoleDebugOutput::GetChannelName(int channel) {
  if (channel < 0 || channel > kChannelGame) return nullptr;
  return kChannelNames[channel];
}

void ConsoleDebugOutput::Write(const char* text) { WriteConsole(text); }

int ConsoleDebugOutput::Puts(const char* text) {
  Write(text);
  return 1;
}

void ConsoleDebugOutput::ErrorWrite(const char* text) { WriteConsoleError(text); }

// ---- the engine's sink ----

DebugOutput::DebugOutput() = default;

DebugOutput::~DebugOutput() { delete[] logFile_; }

bool DebugOutput::ChannelEnabled(int channel) const {
  // The mask has one bit per channel; the shift count wraps at 32 as the
  // console's shift does.
  return ((mask_ >> (static_cast<uint32_t>(channel) & 31u)) & 1u) != 0;
}

void DebugOutput::Write(const char* text) {
  WriteConsole(text);
  AppendToLogFile(text);
}

void DebugOutput::ErrorWrite(const char* text) {
  WriteConsoleError(text);
  AppendToLogFile(text);
}

void DebugOutput::KeepTextForLogFile() {
  s_keepEarlyText = true;
  s_earlyUsed = 0;
}

void DebugOutput::AppendToLogFile(const char* text) {
  if (logFile_ == nullptr && s_keepEarlyText) {
    // Kept whole or not at all, so the log never starts with half a line.
    const size_t n = std::strlen(text);
    if (n <= kEarlyTextSize - 1 - s_earlyUsed) {
      std::memcpy(s_earlyText + s_earlyUsed, text, n);
      s_earlyUsed += static_cast<uint32_t>(n);
    }
    return;
  }
  if (logFile_ == nullptr || s_appendLog == nullptr) return;

  // The file gets DOS line ends. A print's text (at most 1023 characters)
  // fits this buffer whole, so it reaches the file in one append.
  char out[2 * kDebugBufferSize];
  uint32_t n = 0;
  for (const char* p = text; *p != 0; ++p) {
    if (n + 2 > sizeof out) {
      s_appendLog(logFile_, out, n);
      n = 0;
    }
    if (*p == '\n') out[n++] = '\r';
    out[n++] = *p;
  }
  if (n > 0) s_appendLog(logFile_, out, n);
}

void DebugOutput::Print(int channel, const char* format, va_list args) {
  if (channel != 0 && !ChannelEnabled(channel)) return;
  size_t used = 0;
  if (const char* name = GetChannelName(channel)) {
    int r = std::snprintf(s_format, sizeof s_format, "%s : ", name);
    used = r > 0 ? static_cast<size_t>(r) : 0;
  }
  FormatInto(used, format, args);
  Write(s_format);
}

void DebugOutput::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatInto(0, format, args);
  va_end(args);
  Write(s_format);
}

void DebugOutput::PrintString(const String& s) {
  // The text is printed as it stands: text from data must never act as a
  // format (a stray '%' would read arguments that are not there).
  Printf("%s", s.CStr());
}

void DebugOutput::SetLogFileName(const char* name) {
  delete[] logFile_;
  logFile_ = nullptr;
  if (name == nullptr) return;
  size_t n = std::strlen(name) + 1;
  logFile_ = new char[n];
  std::memcpy(logFile_, name, n);
  if (s_keepEarlyText) {
    s_keepEarlyText = false;
    s_earlyText[s_earlyUsed] = 0;
    if (s_earlyUsed > 0) AppendToLogFile(s_earlyText);
    s_earlyUsed = 0;
  }
}

// ---- stream printing ----

DebugStream::DebugStream(int channel) : sink_(GetDebugOutput()), channel_(channel) {}

void DebugStream::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  sink_->Print(channel_, format, args);
  va_end(args);
}

DebugStream& DebugStream::operator<<(const char* text) {
  Printf("%s", text);
  return *this;
}

DebugStream& DebugStream::operator<<(Symbol sym) {
  Printf("%s", sym.GetText());
  return *this;
}

DebugStream& DebugStream::operator<<(int value) {
  Printf("%d", value);
  return *this;
}

DebugStream& DebugStream::operator<<(unsigned value) {
  Printf("%u", value);
  return *this;
}

DebugStream& DebugStream::operator<<(float value) {
  Printf("%f", static_cast<double>(value));
  return *this;
}

DebugStream& DebugStream::operator<<(const ChunkTag& tag) {
  char text[9] = {};
  std::memcpy(text, tag.text, 8);
  Printf("%8s", text);
  return *this;
}

// ---- the sink's start-up and the free functions ----

void InitDebugOutput() {
  if (s_sink != nullptr) return;
  s_sink = new (s_sinkStorage) DebugOutput();
  s_stream = new (s_streamStorage) DebugStream(kChannelNone);
  // The heaps' out-of-memory report goes through the error print from now on.
  Alloc::SetErrorReporter(&ReportError);
}

DebugOutput* GetDebugOutput() {
  if (s_sink == nullptr) InitDebugOutput();
  return s_sink;
}

DebugStream& GetDebugStream() {
  if (s_stream == nullptr) InitDebugOutput();
  return *s_stream;
}

void SetLogFile(const char* name) { GetDebugOutput()->SetLogFileName(name); }

uint32_t ErrorReportCount() { return s_errorCount.load(std::memory_order_relaxed); }

namespace {

// Formats a report and writes it to the error output.
void WriteReport(const char* format, va_list args) {
  FormatInto(0, format, args);
  char text[kDebugBufferSize];
  std::memcpy(text, s_format, sizeof text);
  GetDebugOutput()->ErrorWrite(text);
}

}  // namespace

void ReportError(const char* format, ...) {
  // A program that reported an error does not end with success.
  console::NoteRunError();
  s_errorCount.fetch_add(1, std::memory_order_relaxed);
  va_list args;
  va_start(args, format);
  WriteReport(format, args);
  va_end(args);
}

void ReportWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteReport(format, args);
  va_end(args);
}

}  // namespace vrk
