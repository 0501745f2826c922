// The multiplayer profiles: up to four, each kept on the memory card in a
// volume "MPProf1" ... "MPProf4" as the 168-byte file "mpprofile.dat":
//   0 u32 state (1: a profile is stored; anything else: an empty slot)
//   4 u32 checksum: the wrapping sum of the block's forty u32 words
//   8 the 160-byte block: account name (64), password (64), options (32)
// The options block is the game's 32-byte option record. A profile keeps a
// clean flag beside the bytes: set by a read or write of the file, kept by
// a change only when the checksum stays the same, so that a profile that
// changed is written again and one that did not is left alone.
//
// A stored profile read back whose checksum does not match its block, or
// whose name or password has no terminator, is damaged. It keeps the bytes
// it was read with: nothing is copied into it and its checksum is never
// recomputed, so it can never be written back as a good profile. Only a new
// profile in its slot (ResetSlot, once the player agreed) replaces it.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

class MemoryUnitDevice;
class File;

class MPProfile : public vrk::CategoryAllocated<MPProfile> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemSave;
  static constexpr uint32_t kStored = 1;
  static constexpr int32_t kBlockSize = 160;
  static constexpr int32_t kFileSize = 168;
  static constexpr int32_t kTextSize = 64;
  static constexpr int32_t kNameOffset = 0;
  static constexpr int32_t kPasswordOffset = 64;
  static constexpr int32_t kOptionsOffset = 128;
  static constexpr int32_t kOptionsSize = 32;

  // State 1, no name or password, the default options, and their checksum;
  // not clean.
  MPProfile();

  // These three change nothing in a damaged profile.
  void SetAccountName(const char* text) { SetText(kNameOffset, text); }
  void SetAccountPassword(const char* text) { SetText(kPasswordOffset, text); }
  // Copies a 32-byte option record into the block.
  void SetOptions(const uint8_t* options);
  const uint8_t* GetOptions() const { return block_ + kOptionsOffset; }
  // Empty for a damaged profile.
  const char* GetAccountName() const;

  // What is wrong with a damaged profile, or null for one that is not.
  const char* GetDamage() const { return damage_; }
  bool IsDamaged() const { return damage_ != nullptr; }

  // The state is not 1, or the block's sum differs from the checksum word.
  bool NeedsSave() const;
  bool IsClean() const { return clean_; }
  uint32_t GetState() const { return state_; }
  uint32_t GetChecksum() const { return checksum_; }
  void SetEmpty(bool empty) { state_ = empty ? 0 : kStored; }

  // The file's bytes. A state other than 1 ends a read successfully (an
  // empty slot); state 1 needs the checksum and the whole block, else the
  // read fails and the state becomes 0. A successful read sets clean, and
  // marks the profile damaged when its block does not hold up.
  bool Read(File& file);
  // The same over the file's bytes.
  bool Read(const uint8_t* bytes, uint32_t size);
  // All 168 bytes; the store marks the profile saved once the card holds
  // them.
  bool Write(File& file);
  void MarkSaved() { clean_ = true; }

  static uint32_t BlockChecksum(const uint8_t* block);

 private:
  // At most 63 bytes and a NUL into the 64 at offset.
  void SetText(int32_t offset, const char* text);
  void Resum();

  uint32_t state_ = kStored;
  uint32_t checksum_ = 0;
  uint8_t block_[kBlockSize] = {};
  bool clean_ = false;
  const char* damage_ = nullptr;
};

// The profile store: four slots numbered 1 to 4 and the profile in use
// (`current`, 0 to 3, -1 for none). Every card operation asks the card's
// state first and does nothing unless the card is formatted.
class MPProfiles : public vrk::Singleton<MPProfiles> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  static constexpr int32_t kSlots = 4;
  static constexpr const char* kFileName = "mpprofile.dat";

  ~MPProfiles();

  // The profile in slot n (1 to 4), or null.
  MPProfile* GetProfile(int32_t n) const;
  // The current profile, or null.
  MPProfile* GetCurrent() const { return GetProfile(current + 1); }
  // Whether the card lists the volume of profile n.
  bool ProfileExists(MemoryUnitDevice* card, int32_t n) const;
  // A new profile in slot n, read from the card when its file is there;
  // otherwise the new profile is marked empty and the answer is false. A
  // damaged profile is reported and kept as read.
  bool LoadProfile(MemoryUnitDevice* card, int32_t n);
  // Writes slot n's profile (a new one when the slot is empty) into its
  // volume, made when missing; true when the whole file is on the card.
  bool SaveProfile(MemoryUnitDevice* card, int32_t n);
  // A new default profile in slot n.
  void ResetSlot(int32_t n);
  void ClearSlot(int32_t n);
  void ClearAll();

  // The volume name of profile n ("MPProf%d"); false for n outside 1 to 4.
  static bool VolumeName(int32_t n, char (&name)[8]);

  int32_t current = -1;
  uint8_t valid = 1;

 private:
  static bool IsSlot(int32_t n) { return n >= 1 && n <= kSlots; }
  MPProfile* slots_[kSlots] = {};
};
