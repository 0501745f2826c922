// Kit logs. A line is composed in a 4096-byte buffer (at most 4094
// characters; longer lines are cut): the formatter's first step ("PID:%d|"
// and "CID:%d|"), the log's label, the formatted text, the formatter's last
// step. The line goes to the log's device as a LogEntry.
//
// TraceLog runs a trace only when its flags hold every bit of the trace's
// category; EventLog prints a line only at or above its threshold, labelled
// with the level's name and "|".
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "kit/Core/MemoryManager.h"

namespace Kit {

class LogEntry {
 public:
  explicit LogEntry(const char* text) : text_(text) {}
  virtual ~LogEntry() = default;
  virtual const char* GetText() const { return text_; }

 private:
  const char* text_;
};

class LogDevice : public RootObject {
 public:
  virtual ~LogDevice() = default;
  virtual void Output(const LogEntry& entry) = 0;
};

// Prints each line with "%s\n" on the console (standard output).
class LogDeviceConsole : public LogDevice {
 public:
  void Output(const LogEntry& entry) override;
};

// Appends printf-style text to line (which holds used characters) without
// passing max characters; answers the new length.
size_t AppendToLine(char* line, size_t used, size_t max, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
size_t AppendToLineV(char* line, size_t used, size_t max, const char* format, va_list args);

class LogLineFormatter : public RootObject {
 public:
  // Kit-wide sources of the station ("PID") and connection ("CID") numbers;
  // a source that is missing or answers 0 reads as "unknown".
  using IdSource = uint32_t (*)();
  static void SetStationIdSource(IdSource source);
  static void SetConnectionIdSource(IdSource source);

  virtual ~LogLineFormatter() = default;
  // The first step: "PID:%d|CID:%d|".
  virtual size_t Begin(char* line, size_t used, size_t max);
  // The last step: nothing.
  virtual size_t End(char* line, size_t used, size_t max);
};

class Log : public RootObject {
 public:
  static constexpr size_t kLineBytes = 4096;
  static constexpr size_t kMaxLineChars = 4094;
  using LineHook = void (*)(const LogEntry& entry);

  Log();
  virtual ~Log();
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual void PrintV(const char* format, va_list args);
  // Writes the label for value; nothing in Log and TraceLog.
  virtual size_t Label(char* line, size_t used, size_t max, int value);

  // The log owns its device and formatter; setting one deletes the old one.
  void SetDevice(LogDevice* device);
  void SetFormatter(LogLineFormatter* formatter);
  LogDevice* GetDevice() const { return device_; }
  // Called with every line after the device.
  void SetLineHook(LineHook hook) { hook_ = hook; }

 protected:
  void Emit(int value, const char* format, va_list args);

 private:
  LogDevice* device_;
  LogLineFormatter* formatter_;
  LineHook hook_ = nullptr;
};

class TraceLog : public Log {
 public:
  // Trace categories.
  static constexpr uint32_t kOperations = 0x10;
  static constexpr uint32_t kFaultProcessing = 0x20;
  static constexpr uint32_t kDataSetHistory = 0x100;
  static constexpr uint32_t kObjectDuplication = 0x200;
  static constexpr uint32_t kStationJobs = 0x4000;
  static constexpr uint32_t kLobby = 0x10000;

  static TraceLog* GetInstance();

  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  bool IsEnabled(uint32_t category) const { return (flags_ & category) == category; }
  // One line when every bit of category is set.
  static void Trace(uint32_t category, const char* format, ...) __attribute__((format(printf, 2, 3)));

  void Indent() { ++indent_; }
  void Unindent() {
    if (indent_ > 0) --indent_;
  }
  int GetIndent() const { return indent_; }

 private:
  uint32_t flags_ = 0;
  int indent_ = 0;
};

class EventLog : public Log {
 public:
  enum Level : int { kDebug = 0, kTrace, kInfo, kNotice, kWarning, kError, kCritical };
  static constexpr int kDefaultThreshold = kNotice;

  static EventLog* GetInstance();
  // The level's name ("Warning"), or "Unknown" outside the list.
  static const char* GetLevelName(int level);

  int GetThreshold() const { return threshold_; }
  void SetThreshold(int level) { threshold_ = level; }
  static void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
  void LogV(int level, const char* format, va_list args);

  size_t Label(char* line, size_t used, size_t max, int value) override;

 private:
  int threshold_ = kDefaultThreshold;
};

}  // namespace Kit
