// The save manager: the one object through which campaign keeps its saves.
// It holds the captured game state (a 64 KB block that the game flow writes
// and reads through the save-state streams), the operation pending for the
// next frame, the records of the three profiles, which profile and slot are
// current, and the card space one profile needs. It reads and writes whole
// profiles on a memory card (sp/save/SPProfile.h); the task machines decide
// when and what to show.
//
// The base keeps the logic; PS2SaveManager, the one made at start-up, adds
// the date and time texts, the space rule and the icon files of the card.
// Capture and restore run inside one call each. A restore with nothing
// captured does nothing.
#pragma once
#include <cstdint>
#include <memory>

#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "sp/save/SPProfile.h"

class File;
class MemoryUnitDevice;

namespace sp {

class SaveFolder;

class SaveManager : public vrk::CategoryAllocated<SaveManager> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  static constexpr uint32_t kStateBytes = 65536;
  static constexpr int32_t kProfileCount = 3;
  static constexpr int32_t kSlotCount = 3;
  // KB of one slot file on the card, and the card's own share of a profile.
  static constexpr uint32_t kSlotFileKilobytes = (SaveSlot::kFileBytes + 1023) / 1024;
  static constexpr uint32_t kFolderKilobytes = 9;

  enum State : uint32_t { kNothing = 0, kCapturing = 1, kRestoring = 2, kHeld = 3 };
  enum PendingOp : int32_t { kNoOp = 0, kCaptureOp = 1, kCaptureAndSaveOp = 2, kRestoreOp = 3 };
  // The UI event that opens the save screen after a capture for saving.
  static constexpr int32_t kSaveScreenEvent = 507;

  // A PS2SaveManager into the global (nothing when one exists).
  static void Create();
  static void Destroy();
  static SaveManager* Get() { return s_instance; }
  // Installs a manager made elsewhere (owned from then on).
  static void Install(SaveManager* manager);

  SaveManager();
  virtual ~SaveManager();
  SaveManager(const SaveManager&) = delete;
  SaveManager& operator=(const SaveManager&) = delete;

  // ---- what the card's side supplies ----
  // The date as "%d/%d/%d" in the console's date order, the time as
  // "%d:%02d:%02d"; the characters printed.
  virtual int32_t FormatDate(vrk::String& out, const CardDate& date) const = 0;
  virtual int32_t FormatTime(vrk::String& out, const CardDate& date) const = 0;
  // The bytes one profile needs on a card.
  virtual uint32_t GetRequiredBytes() const = 0;
  // Complete as the card's side asks (its icon files); what is wrong in
  // *why otherwise.
  virtual bool IsProfileFolderComplete(SaveFolder&, vrk::String* = nullptr) { return true; }
  virtual bool HasEnoughSpace(MemoryUnitDevice* card) = 0;
  virtual bool CanReadIconSource() { return true; }
  virtual bool WriteIconFiles(SaveFolder&, int32_t) { return true; }

  // ---- the captured game state ----
  // Stores op (1..3; others are ignored) for the next RunPendingOp.
  void SetPendingOp(int32_t op);
  int32_t GetPendingOp() const { return pendingOp_; }
  // Runs the pending operation once (every frame): 1 capture, 2 capture and
  // raise UI event 507, 3 restore; then none is pending.
  void RunPendingOp();
  // The game flow writes its state into the block: u32 length, then that
  // many bytes.
  void CaptureState();
  // The game flow reads the held state back; nothing unless a state is held.
  void RestoreState();
  // Drops the held state (a damaged saved game is never restored).
  void DiscardState() { state_ = kNothing; }
  uint32_t GetState() const { return state_; }
  // The bytes of the held state (after the length word); 0 unless held.
  uint32_t GetStateLength() const;
  const uint8_t* GetStateBytes() const { return buffer_ + 4; }
  // The wrapping sum of the whole words of the held state; 0 unless held.
  uint32_t StateChecksum() const;
  // The stamp leaves the length word out: a held block is whole only when
  // its length word lies within the block and nothing but the writer's
  // zeros follows the state it gives. False unless held.
  bool IsStateWhole() const;
  // All 64 KB of a held state; false otherwise or on a short write.
  bool WriteState(File& file);
  // 64 KB into the block: held only when all of it was read.
  bool ReadState(File& file);

  // ---- profiles and slots ----
  // The record of profile n (1..3), or null.
  SPProfile* GetProfile(int32_t n) const;
  // A fresh record for profile n (1..3).
  void NewProfile(int32_t n);
  void ReleaseProfile(int32_t n);
  void ReleaseProfiles();
  bool HasAnyProfile() const;
  // The current profile's record, or null.
  SPProfile* GetCurrentProfile() const { return GetProfile(currentProfile_ + 1); }
  // Slot i (0..3) of the current profile, or null.
  SaveSlot* GetSlot(int32_t i) const;
  // The current profile's slot queries: -1 without one (the first empty
  // slot is 1 then).
  int32_t FindUsedSlot(bool includeInvalid) const;
  int32_t FindLatestSlot() const;
  int32_t FindFirstEmptySlot() const;
  // True when i <= 0 or there is no record of slot i.
  bool IsSlotEmpty(int32_t i) const;

  int32_t GetLoadedProfileIndex() const { return loadedProfile_; }
  int32_t GetCurrentProfileIndex() const { return currentProfile_; }
  int32_t GetCurrentSlot() const { return currentSlot_; }
  const CardDate& GetExpectedProfileDate() const { return expectedDate_; }
  void SetLoadedProfileIndex(int32_t index) { loadedProfile_ = index; }
  void SetCurrentProfileIndex(int32_t index) { currentProfile_ = index; }
  // A negative slot is stored as -1.
  void SetCurrentSlot(int32_t slot) { currentSlot_ = slot < 0 ? -1 : slot; }
  void SetExpectedProfileDate(const CardDate& date) { expectedDate_ = date; }
  // The name a save writes into the profile (when not empty).
  const char* GetProfileName() const { return profileName_; }
  void SetProfileName(const vrk::String& name);
  // Whether the profile records match the card in the save port; cleared
  // when that card changes, so that the next save or load scans it again.
  bool AreProfilesCurrent() const { return profilesCurrent_; }
  void SetProfilesCurrent(bool current) { profilesCurrent_ = current; }

  // ---- the card (the device of the save port) ----
  // The card is ready and lists the folder of profile n (1..3).
  bool ProfileExists(MemoryUnitDevice* card, int32_t n) const;
  // The listed folder, when it holds profile.dat, the three slot files and
  // what the card's side asks of a complete folder; null otherwise, with
  // what it lacks in *why when asked.
  std::unique_ptr<SaveFolder> OpenProfileFolder(MemoryUnitDevice* card, const vrk::String& name,
                                                vrk::String* why = nullptr);
  // Room for a profile that is not on the card yet (always, when all three
  // are there: none can be made).
  bool HasRoomForNewProfile(MemoryUnitDevice* card);
  // The current profile's folder is there, or there is room for it.
  bool CanSaveCurrentProfile(MemoryUnitDevice* card);
  // A new record of profile n read from the card (the game state of
  // slotToLoad into the block); a folder that is missing, incomplete or
  // unreadable leaves a cleared record. False only for a card that is not
  // ready or an n outside 1..3. Each damage found (of the folder, the
  // profile or a slot) is reported on the error output.
  bool LoadProfile(MemoryUnitDevice* card, int32_t n, int32_t slotToLoad);
  // Writes profile n (its folder made when missing) with the held game in
  // slot; true only once every file written is on the card.
  bool SaveProfile(MemoryUnitDevice* card, int32_t n, int32_t slot);

  // The profile numbers of the card's folders "SPProf1" to "SPProf3" (exact:
  // seven characters); false when the card is not ready or cannot be listed.
  static bool ListProfileFolders(MemoryUnitDevice* card, bool exact, int32_t (&numbers)[kProfileCount],
                                 int32_t& count);

 private:
  // Reports what of a profile read whole is damaged: its version or
  // checksum, and each slot that is not valid, with why.
  static void ReportDamage(int32_t n, const SPProfile& profile);
  // Why profile.dat or the slot to load cannot be read whole when it is
  // shorter than the game writes; "" otherwise.
  static vrk::String FileSizeDamage(SaveFolder& folder, int32_t slotToLoad);

  static SaveManager* s_instance;

  uint32_t state_ = kNothing;
  int32_t pendingOp_ = kNoOp;
  int32_t loadedProfile_ = -1;
  int32_t currentProfile_ = -1;
  int32_t currentSlot_ = -1;
  CardDate expectedDate_;
  SPProfile* profiles_[kProfileCount] = {};  // owned
  bool profilesCurrent_ = true;
  char profileName_[SPProfile::kNameBytes] = {};
  uint8_t buffer_[kStateBytes] = {};
};

// The memory-card side: date texts by the console's date notation, the
// space rule from the disc's icon, and the icon files.
class PS2SaveManager : public SaveManager {
 public:
  // The disc's icon file, under the data root.
  static constexpr const char* kIconSource = "icons/ps2/icon.icn";

  // Takes the required space from the disc's icon (its share 0 when it
  // cannot be opened).
  PS2SaveManager();

  int32_t FormatDate(vrk::String& out, const CardDate& date) const override;
  int32_t FormatTime(vrk::String& out, const CardDate& date) const override;
  uint32_t GetRequiredBytes() const override { return requiredKilobytes_ * 1024; }
  // "icon.icn" holds something and "icon.sys" is 964 bytes.
  bool IsProfileFolderComplete(SaveFolder& folder, vrk::String* why = nullptr) override;
  bool HasEnoughSpace(MemoryUnitDevice* card) override;
  bool CanReadIconSource() override;
  // The disc's icon as "icon.icn" and the descriptor "icon.sys" titled
  // "<game> <profile prefix> <n>".
  bool WriteIconFiles(SaveFolder& folder, int32_t n) override;

  uint32_t GetRequiredKilobytes() const { return requiredKilobytes_; }
  // One profile's KB with an icon of that many bytes.
  static uint32_t RequiredKilobytes(int32_t iconBytes);

 private:
  uint32_t requiredKilobytes_ = 0;
};

// The accepted options into the current profile's record (the options
// screen's profile update); nothing without a current profile.
void StoreOptionsInCurrentProfile();

// The card-change notice of the memory-card layer: a change on the port the
// save flows use clears the profiles' currency and raises the UI event
// registry's card-changed flag.
void OnMemoryCardChanged(int32_t port);

}  // namespace sp
