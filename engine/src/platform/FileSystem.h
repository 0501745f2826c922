// The file system: the engine's single door to files. It owns the volumes
// ("DVD", the boot device, and "Host", "host:"), the current volume through
// which files, streams and archives are opened, the memory-card devices and
// the card save-folder name. It loads the IOP file server on its way up, and
// it is what reads the settings file into the option store and writes the log
// file.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/RefObject.h"
#include "foundation/String.h"
#include "platform/File.h"
#include "platform/FileSystemPath.h"
#include "platform/FileVolume.h"

class MemoryCardDevice;

// What every file system offers; the defaults do nothing.
class FileSystemBase : public FileObject {
 public:
  static constexpr int kVolumeSlots = 3;
  static constexpr int kDvdVolume = 0;
  static constexpr int kHostVolume = 1;

  // A function of the card's port.
  using CardCallback = void (*)(int32_t port);

  FileSystemBase();
  FileSystemBase(const FileSystemBase&) = delete;
  FileSystemBase& operator=(const FileSystemBase&) = delete;

  // Steps the memory cards (once a frame); whether a card changed.
  virtual bool UpdateMemoryCards() { return false; }
  virtual void SetCardInsertedCallback(CardCallback) {}
  virtual void SetCardRemovedCallback(CardCallback) {}
  virtual ~FileSystemBase();
  // Releases the current volume, the volumes and the memory-card devices.
  virtual void Shutdown();

  // Makes volume the current one (a counted reference; null clears it).
  void SetCurrentVolume(FileVolume* volume);
  // The volume in slot index (0 "DVD", 1 "Host"); null for an empty or
  // unknown slot.
  FileVolume* GetVolume(int index) const;

  // The current volume, for callers without a file-system pointer; null
  // while there is no file system.
  static FileVolume* GetCurrentVolume();

 protected:
  vrk::RefPtr<FileVolume> currentVolume_;
  vrk::Array<vrk::RefPtr<FileVolume>> volumes_;
  // The memory-card devices, one per port.
  vrk::Array<vrk::RefPtr<MemoryCardDevice>> cardDevices_;
};

class FileSystem : public FileSystemBase {
 public:
  // The file system of the program: loads the file server, starts its
  // client and makes the volumes ("DVD" current).
  FileSystem();
  // Also stops the file server's client.
  ~FileSystem() override;

  void SetCardInsertedCallback(CardCallback callback) override { cardInserted_ = callback; }
  void SetCardRemovedCallback(CardCallback callback) override { cardRemoved_ = callback; }

  // Memory cards. MountMemoryCards starts the card library and checks each
  // of count ports once (nothing for 0, or when the library cannot start);
  // UpdateMemoryCards, once a frame, checks one port at a time while the
  // cards are idle and reports whether a card changed; UnmountMemoryCards
  // stops the library and drops the card objects.
  void MountMemoryCards(int32_t count);
  void UnmountMemoryCards();
  bool UpdateMemoryCards() override;
  // While locked no new card check starts; locking waits until the card
  // operations in flight have finished.
  void LockMemoryCards(bool lock);
  bool AreMemoryCardsMounted() const { return cardsMounted_ != 0; }
  int32_t GetCardDeviceCount() const { return cardDevices_.GetCount(); }
  // The card object of the port, or null past the end.
  MemoryCardDevice* GetCardDevice(int32_t port) const;

  // The module device the volume "DVD" opens on ("cdrom0:" or "host0:").
  const vrk::String& GetDeviceRoot() const { return deviceRoot_; }
  // The prefix of every card directory; empty until the game sets it.
  const vrk::String& GetSaveFolderName() const { return saveFolderName_; }
  void SetSaveFolderName(const char* name) { saveFolderName_ = name; }

 protected:
  vrk::String deviceRoot_;
  // Memory-card polling.
  int32_t nextCardPort_ = 0;
  int32_t idleCardPolls_ = 0;
  vrk::String saveFolderName_;
  CardCallback cardInserted_ = nullptr;
  CardCallback cardRemoved_ = nullptr;
  uint8_t cardsLocked_ = 0;
  uint8_t cardsMounted_ = 0;
};

// Creates the program's file system (the first step of the game's start-up)
// and makes it read settings files and write the log file. A file server that
// cannot be loaded ends the program.
void CreateFileSystem();
// Shuts the file system down and deletes it (the last step of shutdown).
void DestroyFileSystem();
// The file system, or null.
FileSystem* GetFileSystem();

// Settings files never get larger than this; a larger one is refused.
inline constexpr int32_t kMaxSettingsFileSize = 1 << 20;

// The readers the file system installs in the foundation: the whole of a
// file on the current volume into contents (false when it cannot be opened,
// is too large or cannot be read whole), and the log file's appender, which
// adds size bytes to the end of the file of that name on the "Host" volume.
bool ReadSettingsFile(const char* path, vrk::String& contents);
void AppendLogFile(const char* fileName, const char* data, uint32_t size);
