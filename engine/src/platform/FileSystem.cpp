#include "platform/FileSystem.h"

#include <cstdio>
#include <cstring>

#include "console/sif/Sif.h"
#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "platform/FileServer.h"
#include "platform/IopModules.h"
#include "platform/LzssStream.h"
#include "platform/MemoryCardDevice.h"
#include "platform/PS2MUConnection.h"
#include "platform/PS2System.h"

namespace {

FileSystem* g_fileSystem = nullptr;
// The log file that could not be written: reported once, then left alone
// (the report itself comes back to the log and is dropped).
char g_unwritableLog[256] = {};
// The current volume as a plain pointer, set with the file system's field.
FileVolume* g_currentVolume = nullptr;

}  // namespace

// ---- FileSystemBase ----

FileSystemBase::FileSystemBase() : volumes_(kFileCategory), cardDevices_(kFileCategory) {
  volumes_.Resize(kVolumeSlots);
}

FileSystemBase::~FileSystemBase() = default;

void FileSystemBase::Shutdown() {
  currentVolume_.Reset();
  g_currentVolume = nullptr;
  volumes_.Clear();
  cardDevices_.Clear();
}

void FileSystemBase::SetCurrentVolume(FileVolume* volume) {
  currentVolume_.Reset(volume);
  g_currentVolume = volume;
}

FileVolume* FileSystemBase::GetVolume(int index) const {
  if (index < 0 || index >= volumes_.GetCount()) return nullptr;
  return volumes_[index].Get();
}

FileVolume* FileSystemBase::GetCurrentVolume() { return g_currentVolume; }

// ---- FileSystem ----

FileSystem::FileSystem() {
  const PS2System* system = GetPS2System();
  deviceRoot_ = system ? system->GetModuleDevice() : PS2System::kHostModuleDevice;
  const char* directory = system ? system->GetModuleDirectory() : PS2System::kHostModuleDirectory;
  // The server runs once per IOP session: a file system made again (after
  // one was destroyed) binds to the server already running.
  if (sceSifSearchModuleByName(discio::kModuleName) < 0)
    LoadIopModule(deviceRoot_.CStr(), directory, discio::kModuleFile, 0, nullptr);
  StartFileServerClient();

  auto* dvd = new (kFileCategory) FileVolume("DVD", 1, new ConsoleFileDevice(deviceRoot_.CStr()));
  SetCurrentVolume(dvd);
  volumes_[kDvdVolume] = dvd;
  volumes_[kHostVolume] = new (kFileCategory) FileVolume("Host", 0, new ConsoleFileDevice("host:"));
}

FileSystem::~FileSystem() {
  if (cardsMounted_) UnmountMemoryCards();
  DestroyFileServerClient();
}

// ---- memory cards ----

void FileSystem::MountMemoryCards(int32_t count) {
  if (count <= 0 || !StartMemoryCards(count)) return;
  PS2MUConnection* connection = GetPS2MUConnection();
  cardDevices_.Clear();
  cardDevices_.Resize(count);
  nextCardPort_ = 0;
  idleCardPolls_ = 0;
  for (int32_t port = 0; port < count; ++port) {
    connection->CheckCard(port);
    while (!connection->IsCheckDone()) FileSpin();
    connection->UpdateCard(port, cardDevices_[port], cardInserted_, cardRemoved_);
  }
  cardsMounted_ = 1;
}

void FileSystem::UnmountMemoryCards() {
  if (GetPS2MUConnection() != nullptr) StopMemoryCards();
  cardDevices_.Clear();
  cardsMounted_ = 0;
}

bool FileSystem::UpdateMemoryCards() {
  PS2MUConnection* connection = GetPS2MUConnection();
  const int32_t count = cardDevices_.GetCount();
  if (connection == nullptr || count == 0) return false;
  if (connection->IsCheckDone()) {
    const int32_t port = nextCardPort_ % count;
    const bool changed = connection->UpdateCard(port, cardDevices_[port], cardInserted_, cardRemoved_);
    nextCardPort_ = (port + 1) % count;
    return changed;
  }
  if (connection->IsBusy()) {
    idleCardPolls_ = 0;
  } else if (++idleCardPolls_ >= 3 && !cardsLocked_) {
    idleCardPolls_ = 0;
    connection->CheckCard(nextCardPort_ % count);
  }
  return false;
}

void FileSystem::LockMemoryCards(bool lock) {
  if (!lock) {
    cardsLocked_ = 0;
    return;
  }
  if (cardsLocked_) return;
  cardsLocked_ = 1;
  const McOperationQueue* queue = GetMcOperationQueue();
  while (queue != nullptr && !queue->IsEmpty()) {
    UpdateMemoryCards();
    FileSpin();
  }
}

MemoryCardDevice* FileSystem::GetCardDevice(int32_t port) const {
  if (port < 0 || port >= cardDevices_.GetCount()) return nullptr;
  return cardDevices_[port].Get();
}

void CreateFileSystem() {
  if (g_fileSystem != nullptr) return;
  g_unwritableLog[0] = 0;
  g_fileSystem = new FileSystem();
  // The decoder of compressed streams, installed here rather than by a
  // static initialiser, which a program that references nothing else of the
  // decoder would leave out of its link.
  LzssStream::Install();
  vrk::CommandLine::SetFileReader(ReadSettingsFile);
  vrk::SetLogFileAppender(AppendLogFile);
}

void DestroyFileSystem() {
  if (g_fileSystem == nullptr) return;
  vrk::CommandLine::SetFileReader(nullptr);
  vrk::SetLogFileAppender(nullptr);
  g_fileSystem->Shutdown();
  FileSystem* fs = g_fileSystem;
  g_fileSystem = nullptr;
  delete fs;
}

FileSystem* GetFileSystem() { return g_fileSystem; }

// ---- the foundation's file hooks ----

bool ReadSettingsFile(const char* path, vrk::String& contents) {
  FileVolume* volume = FileSystem::GetCurrentVolume();
  if (volume == nullptr || path == nullptr) return false;
  File* file = volume->OpenFile(path, kOpenRead);
  if (file == nullptr) {
    vrk::ReportError("Settings file \"%s\" cannot be opened\n", path);
    return false;
  }
  const int32_t size = file->GetSize();
  bool ok = size >= 0 && size <= kMaxSettingsFileSize;
  if (!ok) vrk::ReportError("Settings file \"%s\" is too large (%d bytes)\n", path, size);
  if (ok) {
    vrk::MemoryBuffer buffer(static_cast<uint32_t>(size), 0, kFileCategory);
    ok = size == 0 || (buffer.HasBlock() && file->Read(size, buffer.Data()) == size);
    if (ok) {
      const auto* text = reinterpret_cast<const char*>(buffer.Data());
      contents = size == 0 ? vrk::String() : vrk::String(text, text + size);
    } else {
      vrk::ReportError("Settings file \"%s\" cannot be read\n", path);
    }
  }
  delete file;
  return ok;
}

void AppendLogFile(const char* fileName, const char* data, uint32_t size) {
  FileSystem* fs = GetFileSystem();
  FileVolume* host = fs ? fs->GetVolume(FileSystem::kHostVolume) : nullptr;
  if (host == nullptr || fileName == nullptr || data == nullptr || size > INT32_MAX) return;
  if (fileName[0] == 0 ||
      (g_unwritableLog[0] != 0 && std::strncmp(g_unwritableLog, fileName, sizeof g_unwritableLog - 1) == 0))
    return;
  File* file = host->OpenFile(fileName, kOpenAppend);
  const bool written = file != nullptr && file->Write(static_cast<int32_t>(size), data) == static_cast<int32_t>(size);
  delete file;
  if (written) return;
  std::snprintf(g_unwritableLog, sizeof g_unwritableLog, "%s", fileName[0] != 0 ? fileName : "?");
  vrk::ReportError("Log file \"%s\" cannot be written on host0: (its folder is missing or read-only); the log goes "
                   "to the screen only\n",
                   fileName);
}
