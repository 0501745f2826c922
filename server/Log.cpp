#include "server/Log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace backend {
namespace {

LogLevel s_level = kInfo;
std::mutex s_lock;
const char* const kNames[] = {"debug", "info", "notice", "warning", "error"};

}  // namespace

void SetLogLevel(LogLevel level) { s_level = level; }

void Log(LogLevel level, const char* format, ...) {
  if (level < s_level) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Control characters (a name from the wire, say) never reach the terminal.
  for (char* c = text; *c; ++c) {
    if (static_cast<unsigned char>(*c) < 0x20) *c = '?';
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm utc{};
  gmtime_r(&now.tv_sec, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  std::lock_guard<std::mutex> hold(s_lock);
  std::fprintf(stderr, "%s.%03ldZ backend %s: %s\n", stamp, now.tv_nsec / 1000000, kNames[level], text);
}

}  // namespace backend
