// Programs booted in-process (the benchmarks) send their long start-up log
// to a file, so that the results stay readable.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace support {

// Runs fn with stdout sent to `file`.
template <typename Fn>
void WithStdoutTo(const std::filesystem::path& file, Fn fn) {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out >= 0) dup2(out, STDOUT_FILENO);
  fn();
  std::fflush(stdout);
  if (saved >= 0) dup2(saved, STDOUT_FILENO);
  if (out >= 0) close(out);
  if (saved >= 0) close(saved);
}

}  // namespace support
