#include "tools/MPProfileWriter.h"

#include <algorithm>

namespace tools {
namespace {

constexpr size_t kBlock = 8;
constexpr size_t kFileSize = 168;

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutText(std::vector<uint8_t>& out, size_t at, const std::string& text) {
  const size_t n = std::min<size_t>(text.size(), 63);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), out.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

uint32_t MPProfileChecksum(const std::vector<uint8_t>& file) {
  uint32_t sum = 0;
  for (size_t i = kBlock; i + 4 <= kFileSize && i + 4 <= file.size(); i += 4)
    sum += static_cast<uint32_t>(file[i]) | static_cast<uint32_t>(file[i + 1]) << 8 |
           static_cast<uint32_t>(file[i + 2]) << 16 | static_cast<uint32_t>(file[i + 3]) << 24;
  return sum;
}

std::vector<uint8_t> WriteMPProfile(const MPProfileFile& profile) {
  std::vector<uint8_t> out(kFileSize, 0);
  PutU32(out, 0, profile.state);
  PutText(out, kBlock, profile.name);
  PutText(out, kBlock + 64, profile.password);
  const std::vector<uint8_t> options = WriteProfileOptions(profile.options);
  std::copy(options.begin(), options.end(), out.begin() + kBlock + 128);
  PutU32(out, 4, MPProfileChecksum(out));
  return out;
}

}  // namespace tools
