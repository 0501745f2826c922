// Writes memory-card folders as the console layer reads them: each port's
// card is the folder <mc folder>/<port>; a formatted card is a plain folder
// with the card's tree, an unformatted one holds only the hidden mark file
// ".unformatted". A game's save folder on the card is the save-folder name
// followed by the volume name, and holds, besides the game's files, a 4-byte
// file named like the folder with the value 0x12345678 (little-endian).
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tools {

class MemoryCardWriter {
 public:
  static constexpr uint32_t kMarkerValue = 0x12345678;

  // The card folder of a port.
  static std::filesystem::path CardFolder(const std::filesystem::path& mcDir, int port);

  // Makes an empty card in the port: formatted or not. Whatever the port
  // held is erased. False when the folder cannot be written.
  static bool WriteCard(const std::filesystem::path& mcDir, int port, bool formatted = true);
  // Makes an empty formatted card only when the port has none yet (saves
  // already there stay).
  static bool EnsureCard(const std::filesystem::path& mcDir, int port);

  // Writes a file at a card path ("SAVEP1/PROFILE") of a card folder,
  // making the folders on the way.
  static bool WriteFile(const std::filesystem::path& card, const std::string& cardPath,
                        const std::vector<uint8_t>& bytes);
  // Makes a save folder (folder name + volume) with its marker file and the
  // given files (name -> contents).
  static bool WriteSaveFolder(const std::filesystem::path& card, const std::string& saveFolderName,
                              const std::string& volume, const std::map<std::string, std::vector<uint8_t>>& files);

  // The marker file's bytes.
  static std::vector<uint8_t> MarkerBytes();
};

}  // namespace tools
