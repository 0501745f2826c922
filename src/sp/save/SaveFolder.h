// A profile's folder on the memory card, as the save records use it: files
// opened by name, closed with the card's word on whether a written file is
// on the card, and the card's dates of a file.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "platform/FileVolume.h"

class File;
class MemoryCardFileDevice;

namespace sp {

struct CardDate;

class SaveFolder {
 public:
  virtual ~SaveFolder() = default;
  // write: a new file replacing the old one whole once closed. Null when
  // the file cannot be opened.
  virtual File* OpenFile(const char* name, bool write) = 0;
  // Closes and deletes the file; for a written file, true only once the
  // card holds all of it (otherwise the card keeps the file it had).
  virtual bool CloseFile(File* file) = 0;
  // The size of the file, -1 when it cannot be opened.
  virtual int32_t GetFileSize(const char* name);
  bool FileExists(const char* name) { return GetFileSize(name) >= 0; }
  // The card's creation or modification date of the file; false when the
  // card cannot tell.
  virtual bool GetCreated(const char* name, CardDate& date) = 0;
  virtual bool GetModified(const char* name, CardDate& date) = 0;
};

// A folder of a memory card: one of the card's volumes.
class CardSaveFolder : public SaveFolder {
 public:
  // A volume that is not a card's opens nothing.
  explicit CardSaveFolder(vrk::RefPtr<FileVolume> volume);

  File* OpenFile(const char* name, bool write) override;
  bool CloseFile(File* file) override;
  bool GetCreated(const char* name, CardDate& date) override;
  bool GetModified(const char* name, CardDate& date) override;

 private:
  vrk::RefPtr<FileVolume> volume_;
  MemoryCardFileDevice* device_ = nullptr;
};

}  // namespace sp
