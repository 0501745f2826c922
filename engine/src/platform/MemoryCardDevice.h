// The memory card of one port and the volumes it hands out. Save code asks a
// card for a volume by name; on the card the volume is the folder named by
// the file system's save-folder name followed by the volume name, holding a
// 4-byte marker file named like the folder.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/RefObject.h"
#include "foundation/String.h"
#include "foundation/WString.h"
#include "platform/FileVolume.h"

class MemoryCardDevice;
class MemoryCardFileDevice;

// What every memory unit offers; Format and Unformat do nothing here.
class MemoryUnitDevice : public vrk::RefObject {
 public:
  // GetState results.
  static constexpr int32_t kNoCard = 0;
  static constexpr int32_t kUnformatted = 1;
  static constexpr int32_t kReady = 2;

  virtual int32_t GetState() = 0;
  virtual void GetName(vrk::WString& name) = 0;
  virtual int32_t GetFreeBytes() = 0;
  // The volume names on the unit.
  virtual bool GetDirectory(vrk::Array<vrk::WString>& names) = 0;
  // The volume, or null.
  virtual vrk::RefPtr<FileVolume> OpenVolume(const vrk::WString& name) = 0;
  virtual bool DeleteVolume(const vrk::WString& name) = 0;
  virtual bool Format() { return false; }
  virtual bool Unformat() { return false; }
};

// A volume of a card: the card's save folder through a MemoryCardFileDevice.
// Once its card has gone, it refuses every open.
class MemoryCardVolume : public FileVolume {
 public:
  static constexpr int32_t kFlag = 3;

  MemoryCardVolume(const char* name, MemoryCardDevice* card, MemoryCardFileDevice* device);
  // Leaves the card's list of mounted volumes while it still has a card.
  ~MemoryCardVolume() override;

  MemoryCardDevice* GetCard() const { return card_; }
  MemoryCardFileDevice* GetCardDevice() const { return cardDevice_; }
  // The card has gone: every open is refused from now on.
  void Detach();

 private:
  MemoryCardDevice* card_;
  MemoryCardFileDevice* cardDevice_;  // owned by the volume as its device
};

class MemoryCardDevice : public MemoryUnitDevice {
 public:
  // The card's marker file holds this value.
  static constexpr uint32_t kMarkerValue = 0x12345678;
  // Entries of one directory listing call.
  static constexpr int32_t kListEntries = 16;
  static constexpr int32_t kEntryBytes = 64;
  static constexpr int32_t kEntryNameOffset = 32;
  // A listing stops with a report past this many entries.
  static constexpr int32_t kMaxListedEntries = 16384;

  MemoryCardDevice(int32_t port, int32_t state, int32_t freeKilobytes);
  // Releases the mounted volumes.
  ~MemoryCardDevice() override;

  int32_t GetState() override { return state_; }
  // "Memory Card (8 Meg) for PS/2".
  void GetName(vrk::WString& name) override;
  int32_t GetFreeBytes() override { return freeKilobytes_ * 1024; }
  bool GetDirectory(vrk::Array<vrk::WString>& names) override;
  vrk::RefPtr<FileVolume> OpenVolume(const vrk::WString& name) override;
  bool DeleteVolume(const vrk::WString& name) override;
  bool Format() override;
  bool Unformat() override;

  int32_t GetPort() const { return port_; }
  void SetFreeKilobytes(int32_t kilobytes) { freeKilobytes_ = kilobytes; }
  // Changes the state; leaving state 2 releases the mounted volumes.
  void SetState(int32_t state);
  // Drops a volume from the mounted list (its destructor calls this).
  void ForgetVolume(MemoryCardVolume* volume) { mounted_.Remove(volume); }
  int32_t GetMountedCount() const;

  // The names on the card matching pattern, from as many listing calls as it
  // takes; false when a listing fails or returns bad data.
  static bool ListDirectory(int32_t port, const char* pattern, vrk::Array<vrk::String>& names);
  // Adds the names of count entries of a listing table (count * 64 bytes) to
  // names; false, with a report, for a count past 16 or a name without its
  // end.
  static bool ReadListingEntries(const uint8_t* table, int32_t count, vrk::Array<vrk::String>& names);

 private:
  // Reads the card's volume names unless they are cached.
  bool ReadDirectory();
  void InvalidateDirectory();
  // A volume of the card for the card folder; recorded as mounted.
  MemoryCardVolume* MakeVolume(const vrk::String& name, const vrk::String& folder);
  // Reports a folder whose marker file is missing or holds other bytes.
  static void CheckMarker(MemoryCardVolume& volume, const vrk::String& folder);
  void ReleaseVolumes();

  int32_t port_;
  int32_t slot_ = 0;
  int32_t freeKilobytes_;
  int32_t state_;
  uint8_t directoryRead_ = 0;
  vrk::Array<vrk::WString> volumeNames_;
  vrk::PtrSList mounted_;
};
