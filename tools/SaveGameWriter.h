// Writer and reader of campaign's save files on the memory card, all
// little-endian. A profile is the card folder "SPProf1" to "SPProf3" (after
// the save-folder name) holding:
//
// "profile.dat", 108 bytes:
//   0 u32 version (7), 4 u32 checksum: the wrapping sum of the 25 words at
//   8..107, then the 100-byte block: 8 name (64 bytes, NUL within),
//   72 u32 reserved, 76 the 32-byte option record (tools/ProfileOptionWriter.h).
//
// "game1.dat", "game2.dat", "game3.dat", 65556 bytes each:
//   0 u32 state (3 valid), 4 u32 descriptor checksum (the sum of the words at
//   12 and 16), 8 u32 stamp (the sum of the game state's whole words; 0 for
//   a slot without a game), 12 u32 reserved, 16 u16 mission number (mission
//   index + 1, 0 empty), 18 u16 map index, 20 the 65536-byte game block:
//   u32 length L, L bytes of game state, zero filler.
//
// "icon.icn", the console's 3D save icon (copied from the disc), and
// "icon.sys", the console's 964-byte save-icon descriptor ("PS2D").
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/ProfileOptionWriter.h"

namespace tools {

inline constexpr size_t kSPProfileFileSize = 108;
inline constexpr size_t kSlotFileSize = 65556;
inline constexpr size_t kSlotGameBlockSize = 65536;
inline constexpr size_t kIconSysSize = 964;

// The option record of a new single-player profile: vibration and stereo on,
// layouts 0, volumes 1, colour scale 0.5, look sensitivity 1.
ProfileOptions DefaultSPOptions();

struct SPProfileFile {
  uint32_t version = 7;
  std::string name;  // at most 63 bytes are kept
  uint32_t reserved = 0;
  ProfileOptions options = DefaultSPOptions();
  // The block's sum unless set (a damaged file).
  std::optional<uint32_t> checksum;
};

std::vector<uint8_t> WriteSPProfile(const SPProfileFile& profile);
// The wrapping sum of the block words of a written file (bytes 8..107).
uint32_t SPProfileBlockChecksum(const std::vector<uint8_t>& file);
// Reads a whole "profile.dat"; false with the reason unless it is 108 bytes.
// The checksum read is kept as it stands.
bool ReadSPProfile(const std::vector<uint8_t>& bytes, SPProfileFile& out, std::string* why = nullptr);

struct SlotFile {
  uint32_t state = 3;
  uint32_t reserved = 0;
  uint16_t mission = 0;  // mission index + 1; 0 an empty slot
  uint16_t map = 0;
  // The game state (L bytes); a slot without a game has none and a zero
  // block.
  bool withGame = false;
  std::vector<uint8_t> gameState;
  // The computed values unless set (damaged files).
  std::optional<uint32_t> checksum;
  std::optional<uint32_t> stamp;
};

std::vector<uint8_t> WriteSlotFile(const SlotFile& slot);
// The stamp of a game state: the wrapping sum of its whole words.
uint32_t SlotStamp(const std::vector<uint8_t>& gameState);
// Reads a whole slot file; false with the reason unless it is 65556 bytes
// and its length word fits the block. The checksum and stamp read are kept
// as they stand; withGame is set when the length word is not 0.
bool ReadSlotFile(const std::vector<uint8_t>& bytes, SlotFile& out, std::string* why = nullptr);

// icon.sys: the title (8-bit characters, at most 67 bytes) whose second
// line begins at byte secondLine; the icon file "icon.icn" for the normal,
// copy and delete views, and a plain background and light set.
std::vector<uint8_t> WriteIconSys(const std::string& title, uint16_t secondLine);
// The title and second-line offset of an icon.sys; false with the reason
// unless it is 964 bytes with the "PS2D" magic and a title that ends.
bool ReadIconSys(const std::vector<uint8_t>& bytes, std::string& title, uint16_t& secondLine,
                 std::string* why = nullptr);

// A save icon: one flat square of the colour (0-255 each) with a plain
// 128 x 128 texture of it, uncompressed.
std::vector<uint8_t> WriteSaveIcon(uint8_t red, uint8_t green, uint8_t blue);

// The folder name of profile n ("SPProf%d").
std::string ProfileFolderName(int n);
// The name of slot i's file ("game%d.dat").
std::string SlotFileName(int slot);

// A profile folder on a card folder: the save folder's marker, then each
// file given (name -> bytes).
struct ProfileFolder {
  std::vector<uint8_t> profile;
  std::vector<uint8_t> slots[3];
  std::vector<uint8_t> icon;
  std::vector<uint8_t> iconSys;
};
// A complete folder: profile, three empty slots, the icon and its
// descriptor titled "GAME PREFIX n" (the second line at PREFIX).
ProfileFolder CompleteProfileFolder(int n, const SPProfileFile& profile, const std::vector<uint8_t>& icon,
                                    const std::string& game = "Game", const std::string& prefix = "Profile");
// Writes the files of folder that are not empty into the card folder's
// profile n; false when a file cannot be written.
bool WriteProfileFolder(const std::filesystem::path& card, const std::string& saveFolderName, int n,
                        const ProfileFolder& folder);

}  // namespace tools
