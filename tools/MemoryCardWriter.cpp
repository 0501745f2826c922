#include "tools/MemoryCardWriter.h"

#include <fstream>
#include <system_error>

namespace tools {

namespace fs = std::filesystem;

fs::path MemoryCardWriter::CardFolder(const fs::path& mcDir, int port) { return mcDir / std::to_string(port); }

bool MemoryCardWriter::WriteCard(const fs::path& mcDir, int port, bool formatted) {
  const fs::path card = CardFolder(mcDir, port);
  std::error_code ec;
  fs::remove_all(card, ec);
  fs::create_directories(card, ec);
  if (ec) return false;
  if (formatted) return true;
  std::ofstream mark(card / ".unformatted", std::ios::binary);
  return static_cast<bool>(mark);
}

bool MemoryCardWriter::EnsureCard(const fs::path& mcDir, int port) {
  std::error_code ec;
  if (fs::is_directory(CardFolder(mcDir, port), ec)) return true;
  return WriteCard(mcDir, port, true);
}

bool MemoryCardWriter::WriteFile(const fs::path& card, const std::string& cardPath, const std::vector<uint8_t>& bytes) {
  const fs::path path = card / cardPath;
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool MemoryCardWriter::WriteSaveFolder(const fs::path& card, const std::string& saveFolderName,
                                       const std::string& volume,
                                       const std::map<std::string, std::vector<uint8_t>>& files) {
  const std::string folder = saveFolderName + volume;
  if (!WriteFile(card, folder + "/" + folder, MarkerBytes())) return false;
  for (const auto& [name, bytes] : files)
    if (!WriteFile(card, folder + "/" + name, bytes)) return false;
  return true;
}

std::vector<uint8_t> MemoryCardWriter::MarkerBytes() {
  return {static_cast<uint8_t>(kMarkerValue), static_cast<uint8_t>(kMarkerValue >> 8),
          static_cast<uint8_t>(kMarkerValue >> 16), static_cast<uint8_t>(kMarkerValue >> 24)};
}

}  // namespace tools
