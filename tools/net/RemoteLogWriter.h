// Builds remote log requests (a kit message: u32 method, then for method 1
// a kit string; see docs/remote_log.md) for test fixtures and fuzz seeds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct RemoteLogWriter {
  // The whole message, its 4-byte length header first.
  static std::vector<uint8_t> Request(uint32_t method, const std::string& line);
  // A method with no arguments.
  static std::vector<uint8_t> Bare(uint32_t method);
};

}  // namespace tools
