#include "sp/save/SaveFolder.h"

#include "platform/File.h"
#include "platform/FileDevice.h"
#include "platform/MemoryCardDevice.h"
#include "platform/MemoryCardFile.h"
#include "sp/save/SPProfile.h"

namespace sp {

int32_t SaveFolder::GetFileSize(const char* name) {
  File* file = OpenFile(name, false);
  if (file == nullptr) return -1;
  const int32_t size = file->GetSize();
  CloseFile(file);
  return size;
}

CardSaveFolder::CardSaveFolder(vrk::RefPtr<FileVolume> volume) : volume_(volume) {
  if (volume_.Get() != nullptr && volume_->GetFlag() == MemoryCardVolume::kFlag)
    device_ = static_cast<MemoryCardVolume*>(volume_.Get())->GetCardDevice();
}

File* CardSaveFolder::OpenFile(const char* name, bool write) {
  return device_ != nullptr ? device_->OpenCardFile(name, write ? kOpenWrite : kOpenRead) : nullptr;
}

bool CardSaveFolder::CloseFile(File* file) {
  if (file == nullptr) return false;
  // Every file of this folder is a card file.
  auto* cardFile = static_cast<MemoryCardSyncFile*>(file);
  const bool whole = cardFile->Close() == 0;
  delete cardFile;
  return whole;
}

bool CardSaveFolder::GetCreated(const char* name, CardDate& date) {
  FileDate found;
  if (device_ == nullptr || !device_->GetCreationTime(name, found)) return false;
  date = CardDate::From(found);
  return true;
}

bool CardSaveFolder::GetModified(const char* name, CardDate& date) {
  FileDate found;
  if (device_ == nullptr || !device_->GetModificationTime(name, found)) return false;
  date = CardDate::From(found);
  return true;
}

}  // namespace sp
