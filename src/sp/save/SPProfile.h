// The records of campaign's saves on the memory card: a profile folder
// ("SPProf1" to "SPProf3") holds "profile.dat" (the profile record) and
// three slot files ("game1.dat" to "game3.dat"), all little-endian:
//
//   profile.dat (108 bytes): u32 version 7, u32 checksum (the wrapping sum
//     of the 25 block words), the 100-byte block: name (64 bytes, NUL
//     within), u32 reserved (kept as read), the 32-byte option record.
//   slot file (65556 bytes): u32 state (3 valid), u32 descriptor checksum
//     (the sum of the two descriptor words), u32 stamp (the sum of the game
//     state's whole words; 0 without a game), the 8-byte descriptor
//     (u32 reserved, u16 mission index + 1 (0 empty), u16 map index), then
//     the 64 KB game block (u32 length L, L bytes of game state, filler).
//
// A slot is empty (mission 0), used, or invalid (a bad state or descriptor
// checksum, or a game state whose sum is not its stamp).
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"

class File;
struct FileDate;

namespace sp {

class SaveFolder;

// The date of a card file: year, month 0-11, day, seconds since midnight.
struct CardDate {
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  uint32_t seconds = 0;

  static CardDate From(const FileDate& date);
  bool IsZero() const { return year == 0 && month == 0 && day == 0 && seconds == 0; }
  uint32_t DateKey() const { return static_cast<uint32_t>(year) << 16 | static_cast<uint32_t>(month) << 8 | day; }
  // Negative, 0 or positive as this date is before, equal to or after other
  // (date key, then time).
  int Compare(const CardDate& other) const;
  bool operator==(const CardDate&) const = default;
};

// The 8 bytes that say what a slot holds.
struct SlotDescriptor {
  uint32_t reserved = 0;
  uint16_t mission = 0;  // mission index + 1; 0 empty
  uint16_t map = 0;
  bool operator==(const SlotDescriptor&) const = default;
};

class SaveSlot {
 public:
  static constexpr uint32_t kValid = 3;
  static constexpr int32_t kHeaderBytes = 20;
  static constexpr int32_t kFileBytes = 65556;

  // Valid and empty, with a zero date.
  SaveSlot() = default;

  bool IsEmpty() const { return descriptor.mission == 0; }
  bool IsInvalid() const;
  uint32_t DescriptorChecksum() const;
  // The running game flow's mission and map; false (nothing changes)
  // without a mission or map to name.
  bool SetFromGameFlow();
  // Puts back a descriptor (the undo of SetFromGameFlow after a failed
  // save): valid, checksum refreshed.
  void RestoreDescriptor(const SlotDescriptor& copy);
  // Valid with this descriptor, checksum refreshed.
  void SetDescriptor(const SlotDescriptor& d);

  // State, checksum and stamp, then the descriptor when the state is 3.
  // A short read of the first 12 bytes leaves state 0; false on any short
  // read. The expected stamp becomes the stamp read.
  bool ReadHeader(File& file);
  // The header, then the 64 KB game block into the save manager; the
  // expected stamp becomes the sum of what was read.
  bool ReadWithState(File& file);
  bool WriteHeader(File& file) const;
  // The whole file: the header (stamp = the held game's sum, or 0), then
  // the save manager's game block (withGame) or 64 KB of zeros.
  bool Write(File& file, bool withGame);

  CardDate date;
  // What the read of the game found damaged beyond state, checksum and
  // stamp (a length word that does not match the game block); null when
  // nothing. A damaged slot is invalid; a write clears it.
  const char* damage = nullptr;
  uint32_t expectedStamp = 0;
  uint32_t state = kValid;
  uint32_t checksum = 0;
  uint32_t stamp = 0;
  SlotDescriptor descriptor;
};

class SPProfile : public vrk::CategoryAllocated<SPProfile> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemSave;
  static constexpr uint32_t kVersion = 7;
  static constexpr uint32_t kCleared = 8;
  static constexpr int32_t kFileBytes = 108;
  static constexpr int32_t kBlockBytes = 100;
  static constexpr int32_t kNameBytes = 64;
  static constexpr int32_t kReservedOffset = 64;
  static constexpr int32_t kOptionsOffset = 68;
  static constexpr int32_t kSlots = 3;
  static constexpr const char* kProfileFile = "profile.dat";

  // Version 7, no name, the default options and their checksum; three
  // valid empty slots.
  SPProfile();

  // ---- the record ----
  uint32_t BlockChecksum() const;
  // At most 63 characters; the checksum is refreshed and the record stays
  // unchanged only when it did not change.
  void SetName(const char* name);
  // The name up to its NUL, at most 63 characters (a card's name may lack
  // its end).
  vrk::String GetName() const;
  uint32_t GetReserved() const;
  // True unless version 7 with the stored checksum equal to the block's.
  bool NeedsSave() const;
  // Applies the profile's options to the game when it needs no save.
  void ApplyOptions() const;
  // Version 7, the game's current options into the block, checksum
  // refreshed (unchanged kept only when it did not change).
  void CaptureOptions();
  // clear: version 8, empty name, changed. Otherwise version 7 and the
  // checksum of the block.
  void Reset(bool clear);
  const uint8_t* GetBlock() const { return block_; }
  void SetBlock(const uint8_t (&block)[kBlockBytes]);

  // ---- the slots ----
  // Slot 1..3 (0 exists and is never used), or null.
  SaveSlot* GetSlot(int32_t i) { return i >= 0 && i <= kSlots ? &slots_[i] : nullptr; }
  const SaveSlot* GetSlot(int32_t i) const { return i >= 0 && i <= kSlots ? &slots_[i] : nullptr; }
  // The first used slot (or invalid one with includeInvalid); -1 for none.
  int32_t FindUsedSlot(bool includeInvalid) const;
  // The used slot of the latest date (the lower slot on a tie); -1 for none.
  int32_t FindLatestSlot() const;
  // The first empty slot (invalid ones included); -1 for none.
  int32_t FindFirstEmptySlot() const;

  // ---- the files ----
  // Reads profile.dat from its stream, then the slot files of the folder in
  // order (the game state of loadSlot into the save manager). A missing
  // slot file is invalid and ends the scan (failing only when it is the
  // slot to load).
  bool Read(File& profileFile, SaveFolder& folder, int32_t loadSlot);
  // Writes profile.dat into its stream, then rewrites the slot files that
  // need it: the one saved (with the held game), and any missing, invalid
  // or (for a new profile) empty one. Each slot file counts only once the
  // card holds it whole.
  bool Write(File& profileFile, SaveFolder& folder, int32_t saveSlot, bool profileExisted);
  // Whether all three slot files are in the folder.
  static bool SlotFilesExist(SaveFolder& folder);
  // "game1.dat" with its digit replaced by the slot's.
  static vrk::String SlotFileName(int32_t slot);

  uint32_t version = kVersion;
  uint32_t checksum = 0;
  CardDate date;
  bool unchanged = false;

 private:
  uint8_t block_[kBlockBytes] = {};
  SaveSlot slots_[kSlots + 1];
};

// The profile number of a card folder named "SPProf%d" with 1 to 3; 0 for
// any other name. exact also asks for nothing after the number.
int32_t ParseProfileFolderName(const char* name, bool exact = false);
// "SPProf%d".
vrk::String ProfileFolderName(int32_t n);

}  // namespace sp
