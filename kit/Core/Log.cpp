#include "kit/Core/Log.h"

#include <cstdio>

namespace Kit {
namespace {

LogLineFormatter::IdSource s_stationSource = nullptr;
LogLineFormatter::IdSource s_connectionSource = nullptr;

size_t AppendId(char* line, size_t used, size_t max, const char* name, LogLineFormatter::IdSource source) {
  const uint32_t id = source ? source() : 0;
  if (id == 0) return AppendToLine(line, used, max, "%s:unknown|", name);
  return AppendToLine(line, used, max, "%s:%d|", name, static_cast<int>(id));
}

}  // namespace

void LogDeviceConsole::Output(const LogEntry& entry) {
  std::printf("%s\n", entry.GetText());
  std::fflush(stdout);
}

size_t AppendToLineV(char* line, size_t used, size_t max, const char* format, va_list args) {
  if (used >= max) return used;
  // vsnprintf writes at most max - used characters and the terminator.
  const int n = std::vsnprintf(line + used, max - used + 1, format, args);
  if (n < 0) {
    line[used] = '\0';
    return used;
  }
  return used + static_cast<size_t>(n) < max ? used + static_cast<size_t>(n) : max;
}

size_t AppendToLine(char* line, size_t used, size_t max, const char* format, ...) {
  va_list args;
  va_start(args, format);
  used = AppendToLineV(line, used, max, format, args);
  va_end(args);
  return used;
}

void LogLineFormatter::SetStationIdSource(IdSource source) { s_stationSource = source; }
void LogLineFormatter::SetConnectionIdSource(IdSource source) { s_connectionSource = source; }

size_t LogLineFormatter::Begin(char* line, size_t used, size_t max) {
  used = AppendId(line, used, max, "PID", s_stationSource);
  return AppendId(line, used, max, "CID", s_connectionSource);
}

size_t LogLineFormatter::End(char*, size_t used, size_t) { return used; }

Log::Log() : device_(new LogDeviceConsole), formatter_(new LogLineFormatter) {}

Log::~Log() {
  delete device_;
  delete formatter_;
}

void Log::SetDevice(LogDevice* device) {
  if (device == device_) return;
  delete device_;
  device_ = device;
}

void Log::SetFormatter(LogLineFormatter* formatter) {
  if (formatter == formatter_) return;
  delete formatter_;
  formatter_ = formatter;
}

void Log::Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintV(format, args);
  va_end(args);
}

void Log::PrintV(const char* format, va_list args) { Emit(0, format, args); }

size_t Log::Label(char*, size_t used, size_t, int) { return used; }

void Log::Emit(int value, const char* format, va_list args) {
  char line[kLineBytes];
  line[0] = '\0';
  size_t used = 0;
  if (formatter_) used = formatter_->Begin(line, used, kMaxLineChars);
  used = Label(line, used, kMaxLineChars, value);
  used = AppendToLineV(line, used, kMaxLineChars, format, args);
  if (formatter_) used = formatter_->End(line, used, kMaxLineChars);
  line[used] = '\0';
  const LogEntry entry(line);
  if (device_) device_->Output(entry);
  if (hook_) hook_(entry);
}

TraceLog* TraceLog::GetInstance() {
  static TraceLog* log = new TraceLog;  // lives as long as the process
  return log;
}

void TraceLog::Trace(uint32_t category, const char* format, ...) {
  TraceLog* log = GetInstance();
  if (!log->IsEnabled(category)) return;
  va_list args;
  va_start(args, format);
  log->PrintV(format, args);
  va_end(args);
}

EventLog* EventLog::GetInstance() {
  static EventLog* log = new EventLog;  // lives as long as the process
  return log;
}

const char* EventLog::GetLevelName(int level) {
  static const char* const kNames[] = {"Debug", "Trace", "Info", "Notice", "Warning", "Error", "Critical"};
  if (level < 0 || level > kCritical) return "Unknown";
  return kNames[level];
}

void EventLog::Log(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  GetInstance()->LogV(level, format, args);
  va_end(args);
}

void EventLog::LogV(int level, const char* format, va_list args) {
  if (level < threshold_) return;
  Emit(level, format, args);
}

size_t EventLog::Label(char* line, size_t used, size_t max, int value) {
  return AppendToLine(line, used, max, "%s|", GetLevelName(value));
}

}  // namespace Kit
