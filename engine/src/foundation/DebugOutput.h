// The log sink. Every diagnostic of the engine and the game goes through one
// vrk::DebugOutput: channel prints are filtered by a 32-bit channel mask,
// prefixed with the channel's name and written to the console and, when a log
// file is set, appended to that file. Errors (vrk::ReportError) go to the
// console's error output and to the log file.
//
// Every print formats into one shared 1024-byte buffer: a text of 1024 bytes
// or more (prefix included) is cut to 1023 characters. The sink takes no
// locks; it is used from the main thread.
#pragma once
#include <cstdarg>
#include <cstdint>

namespace vrk {

class String;
class Symbol;
struct ChunkTag;

// Channels of DebugOutput::Print. Channel 0 has no prefix and is never
// filtered.
enum DebugChannel : int {
  kChannelNone = 0,
  kChannelAll = 1,
  kChannelRendering = 2,
  kChannelCollision = 3,
  kChannelAnimation = 4,
  kChannelRsrcMgr = 5,
  kChannelTexture = 6,
  kChannelScript = 7,
  kChannelInput = 8,
  kChannelSound = 9,
  kChannelGame = 10,
};

// Size of the shared format buffer and of the error copy buffer; each holds
// 1023 characters and the terminator.
inline constexpr uint32_t kDebugBufferSize = 1024;

// The log file is written through the file system, which lives above the
// foundation: it installs this function, which appends size bytes to the file
// of that name on the host volume (opening and closing it for the call) and
// silently does nothing when the file cannot be opened.
using LogFileAppendFn = void (*)(const char* fileName, const char* data, uint32_t size);
void SetLogFileAppender(LogFileAppendFn fn);

// A sink that writes to the console alone.
class ConsoleDebugOutput {
 public:
  ConsoleDebugOutput() = default;
  ConsoleDebugOutput(const ConsoleDebugOutput&) = delete;
  ConsoleDebugOutput& operator=(const ConsoleDebugOutput&) = delete;
  virtual ~ConsoleDebugOutput();

  // The prefix text of a channel, or null for channel 0 and channels without
  // a name.
  virtual const char* GetChannelName(int channel);
  virtual void Write(const char* text);
  // Write, then 1.
  virtual int Puts(const char* text);
  virtual void ErrorWrite(const char* text);
};

// The engine's log sink: the console, plus the log file when one is set.
class DebugOutput : public ConsoleDebugOutput {
 public:
  static constexpr uint32_t kDefaultMask = 0xFFFFFFBFu;  // all but "Texture"

  DebugOutput();
  ~DebugOutput() override;

  // Writes text to the console, then appends it to the log file (if set) with
  // every "\n" written as "\r\n".
  void Write(const char* text) override;
  // The same for an error: the console's error output, then the log file.
  void ErrorWrite(const char* text) override;

  // A channel print: nothing when the channel is filtered out; otherwise the
  // channel name and " : " (when the channel has a name) and the formatted
  // message go to Write.
  void Print(int channel, const char* format, va_list args);
  // A print without prefix that no mask filters.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Printf of the text of s, written as it stands (never used as a format).
  void PrintString(const String& s);

  uint32_t GetChannelMask() const { return mask_; }
  const char* GetLogFileName() const { return logFile_; }
  // Replaces the log file name with a copy of name; null clears it.
  void SetLogFileName(const char* name);
  // Keeps what is written from now on until a log file is set (up to 4 KB),
  // and writes it to that file first: a program's start-up lines come before
  // its settings name the log file.
  void KeepTextForLogFile();

 private:
  bool ChannelEnabled(int channel) const;
  void AppendToLogFile(const char* text);

  uint32_t mask_ = kDefaultMask;
  uint8_t flagA_ = 1;
  char* logFile_ = nullptr;  // owned, allocated with operator new[]
  uint8_t flagB_ = 1;
};

// Stream-style printing on one channel of the current sink.
class DebugStream {
 public:
  explicit DebugStream(int channel);

  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  DebugStream& operator<<(const char* text);
  DebugStream& operator<<(Symbol sym);  // its name; the symbol is released afterwards
  DebugStream& operator<<(int value);
  DebugStream& operator<<(unsigned value);
  DebugStream& operator<<(float value);
  DebugStream& operator<<(const ChunkTag& tag);  // all eight characters

  int GetChannel() const { return channel_; }

 private:
  DebugOutput* sink_;
  int channel_;
};

// Creates the engine's log sink and the global debug stream (channel 0) if
// they do not exist yet. The engine's start-up runs it during static
// initialisation; GetDebugOutput runs it on first use, so a print from any
// earlier static initialiser still reaches the console.
void InitDebugOutput();

// The current log sink. It lives until the end of the program.
DebugOutput* GetDebugOutput();
// The global debug stream on channel 0.
DebugStream& GetDebugStream();

// Sets the log sink's file name (a copy), or clears it for null.
void SetLogFile(const char* name);

// Formats an error and writes it through the sink's ErrorWrite (the
// console's error output and the log file). Errors are never filtered, and
// a program that reported one ends with a failing status
// (console::NoteRunError).
void ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for a warning: the console's error output and the log file, but
// the run's status stays as it is (a mistake the program goes on past, such
// as an option it does not know).
void ReportWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// How many errors have been reported so far: a reader compares the count
// before and after a step to tell whether the step reported any.
uint32_t ErrorReportCount();

// The engine's general debug print is compiled to nothing.
inline void DebugPrintf(int, const char*, ...) {}

}  // namespace vrk
