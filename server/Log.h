// The back end's log: one line per event on stderr, with the time and a level.
// Nothing secret is ever given to it: no password, key or ticket.
#pragma once

namespace backend {

enum LogLevel { kDebug, kInfo, kNotice, kWarning, kError };

// Lines below level are dropped (kInfo until set).
void SetLogLevel(LogLevel level);
void Log(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace backend
