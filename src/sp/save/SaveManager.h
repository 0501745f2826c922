// The save manager: the one object through which campaign keeps its saves.
// It holds the captured game state (a 64 KB block that the game flow writes
// and reads through the save-state streams), the operation pending for the
// next frame, and which profile and slot are current, as the loader handed
// them over. The card side (profile records, slot files, the space rule)
// reads and writes through it.
//
// Capture and restore run inside one call each. A restore with nothing
// captured does nothing.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

namespace sp {

// The date of a card file: year, month 0-11, day, seconds since midnight.
struct CardDate {
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  uint32_t seconds = 0;

  bool IsZero() const { return year == 0 && month == 0 && day == 0 && seconds == 0; }
  bool operator==(const CardDate&) const = default;
};

class SaveManager : public vrk::CategoryAllocated<SaveManager> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  static constexpr uint32_t kStateBytes = 65536;
  static constexpr int32_t kProfileCount = 3;
  static constexpr int32_t kSlotCount = 3;

  enum State : uint32_t { kNothing = 0, kCapturing = 1, kRestoring = 2, kHeld = 3 };
  enum PendingOp : int32_t { kNoOp = 0, kCaptureOp = 1, kCaptureAndSaveOp = 2, kRestoreOp = 3 };
  // The UI event that opens the save screen after a capture for saving.
  static constexpr int32_t kSaveScreenEvent = 507;

  static void Create();
  static void Destroy();
  static SaveManager* Get() { return s_instance; }

  SaveManager();
  SaveManager(const SaveManager&) = delete;
  SaveManager& operator=(const SaveManager&) = delete;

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
  uint32_t GetState() const { return state_; }
  // The bytes of the held state (after the length word); 0 unless held.
  uint32_t GetStateLength() const;
  const uint8_t* GetStateBytes() const { return buffer_ + 4; }
  // The wrapping sum of the whole words of the held state; 0 unless held.
  uint32_t StateChecksum() const;

  // ---- profiles and slots ----
  int32_t GetLoadedProfileIndex() const { return loadedProfile_; }
  int32_t GetCurrentProfileIndex() const { return currentProfile_; }
  int32_t GetCurrentSlot() const { return currentSlot_; }
  const CardDate& GetExpectedProfileDate() const { return expectedDate_; }
  void SetLoadedProfileIndex(int32_t index) { loadedProfile_ = index; }
  void SetCurrentProfileIndex(int32_t index) { currentProfile_ = index; }
  // A negative slot is stored as -1.
  void SetCurrentSlot(int32_t slot) { currentSlot_ = slot < 0 ? -1 : slot; }
  void SetExpectedProfileDate(const CardDate& date) { expectedDate_ = date; }
  // Whether the record of the current profile has been read from a card
  // (the card loads say so); a save is offered only then.
  bool HasCurrentProfile() const { return currentProfile_ >= 0 && currentProfile_ < kProfileCount && profileRead_[currentProfile_]; }
  void NoteProfileRead(int32_t index, bool read);
  // True when slot <= 0 or no saved game of the current profile's slot is
  // known (the card loads note the slots that hold one).
  bool IsSlotEmpty(int32_t slot) const;
  void NoteSlotHeld(int32_t slot, bool held);
  // Whether the profile records match the card in the save port; cleared
  // when that card changes, so that the next save or load scans it again.
  bool AreProfilesCurrent() const { return profilesCurrent_; }
  void SetProfilesCurrent(bool current) { profilesCurrent_ = current; }

 private:
  static SaveManager* s_instance;

  uint32_t state_ = kNothing;
  int32_t pendingOp_ = kNoOp;
  int32_t loadedProfile_ = -1;
  int32_t currentProfile_ = -1;
  int32_t currentSlot_ = -1;
  CardDate expectedDate_;
  bool profilesCurrent_ = true;
  bool profileRead_[kProfileCount] = {};
  bool slotHeld_[kSlotCount] = {};
  uint8_t buffer_[kStateBytes] = {};
};

// The card-change notice of the memory-card layer: a change on the port the
// save flows use clears the profiles' currency and raises the UI event
// registry's card-changed flag.
void OnMemoryCardChanged(int32_t port);

}  // namespace sp
