#include "platform/MemoryCardDevice.h"

#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "platform/FileSystem.h"
#include "platform/McOperation.h"
#include "platform/MemoryCardFile.h"

namespace {

int32_t RefuseEveryOpen(const char*) { return 0; }

// The file system's save-folder name, the prefix of every card folder.
vrk::String SaveFolderName() {
  const FileSystem* fs = GetFileSystem();
  return fs ? fs->GetSaveFolderName() : vrk::String();
}

bool Succeeded(const McOperationRef& operation) { return WaitForResult(operation.Get()) == 0; }

// The name of one listing entry: the text at byte 32 of its record, which
// must end within the record's 32 bytes of name.
bool EntryName(const uint8_t* entry, vrk::String& name) {
  const auto* text = reinterpret_cast<const char*>(entry + MemoryCardDevice::kEntryNameOffset);
  const size_t room = MemoryCardDevice::kEntryBytes - MemoryCardDevice::kEntryNameOffset;
  const size_t length = strnlen(text, room);
  if (length == room) return false;
  name = vrk::String(text, text + length);
  return true;
}

}  // namespace

// ---- MemoryCardVolume ----

MemoryCardVolume::MemoryCardVolume(const char* name, MemoryCardDevice* card, MemoryCardFileDevice* device)
    : FileVolume(name, kFlag, device), card_(card), cardDevice_(device) {}

MemoryCardVolume::~MemoryCardVolume() {
  if (card_ != nullptr) card_->ForgetVolume(this);
}

void MemoryCardVolume::Detach() {
  card_ = nullptr;
  SetFilter(RefuseEveryOpen);
  cardDevice_->Detach();
}

// ---- MemoryCardDevice ----

MemoryCardDevice::MemoryCardDevice(int32_t port, int32_t state, int32_t freeKilobytes)
    : port_(port), freeKilobytes_(freeKilobytes), state_(state), volumeNames_(kFileCategory) {}

MemoryCardDevice::~MemoryCardDevice() { ReleaseVolumes(); }

void MemoryCardDevice::GetName(vrk::WString& name) {
  static const char kName[] = "Memory Card (8 Meg) for PS/2";
  name = vrk::WString(kName, static_cast<int>(sizeof kName - 1));
}

void MemoryCardDevice::SetState(int32_t state) {
  if (state_ == kReady && state != kReady) ReleaseVolumes();
  state_ = state;
}

void MemoryCardDevice::ReleaseVolumes() {
  while (vrk::PtrSList::Node* node = mounted_.Head()) {
    auto* volume = static_cast<MemoryCardVolume*>(node->value.get());
    mounted_.Remove(volume);
    volume->Detach();
  }
}

int32_t MemoryCardDevice::GetMountedCount() const {
  int32_t n = 0;
  for (const vrk::PtrSList::Node* node = mounted_.Head(); node != nullptr; node = node->next.get()) ++n;
  return n;
}

bool MemoryCardDevice::ListDirectory(int32_t port, const char* pattern, vrk::Array<vrk::String>& names) {
  vrk::Alloc::EnsureInit();
  auto* table = static_cast<uint8_t*>(vrk::Alloc::s_systemHeap->AllocAligned(64, kListEntries * kEntryBytes));
  if (table == nullptr) return false;
  bool ok = true;
  for (uint32_t call = 0;; ++call) {
    const int32_t n = WaitForResult(McGetDir::Create(port, 0, pattern, call, kListEntries,
                                                     reinterpret_cast<sceMcTblGetDir*>(table)).Get());
    if (n < 0) {
      ok = false;
      break;
    }
    if (!ReadListingEntries(table, n, names)) {
      ok = false;
      break;
    }
    if (n < kListEntries) break;
    if (names.GetCount() >= kMaxListedEntries) {
      vrk::ReportError("Memory card: a listing of \"%s\" goes past %d entries\n", pattern, kMaxListedEntries);
      ok = false;
      break;
    }
  }
  vrk::Alloc::s_systemHeap->Free(table);
  return ok;
}

bool MemoryCardDevice::ReadListingEntries(const uint8_t* table, int32_t count, vrk::Array<vrk::String>& names) {
  if (count < 0 || count > kListEntries) {
    vrk::ReportError("Memory card: a listing returned %d entries (at most %d)\n", count, kListEntries);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    vrk::String name;
    if (!EntryName(table + i * kEntryBytes, name)) {
      vrk::ReportError("Memory card: a listing holds a name without its end\n");
      return false;
    }
    names.Add(name);
  }
  return true;
}

void MemoryCardDevice::InvalidateDirectory() { directoryRead_ = 0; }

bool MemoryCardDevice::ReadDirectory() {
  if (directoryRead_) return true;
  const vrk::String prefix = SaveFolderName();
  vrk::Array<vrk::String> found(kFileCategory);
  vrk::String pattern = prefix;
  pattern += "*";
  if (!ListDirectory(port_, pattern.CStr(), found)) return false;
  volumeNames_.Clear();
  for (const vrk::String& name : found) {
    // The pattern asks for the prefix; an entry without it is not a volume.
    if (name.Length() < prefix.Length() || name.CompareAt(0, prefix.Length(), prefix.CStr()) != 0) continue;
    const vrk::String volume = vrk::String::SubString(name, static_cast<uint32_t>(prefix.Length()));
    volumeNames_.Add(vrk::WString(volume.CStr(), volume.Length()));
  }
  directoryRead_ = 1;
  return true;
}

bool MemoryCardDevice::GetDirectory(vrk::Array<vrk::WString>& names) {
  if (state_ != kReady || !ReadDirectory()) return false;
  names = volumeNames_;
  return true;
}

MemoryCardVolume* MemoryCardDevice::MakeVolume(const vrk::String& name, const vrk::String& folder) {
  vrk::String deviceFolder = folder;
  deviceFolder += "/";
  auto* device = new MemoryCardFileDevice(port_, slot_, deviceFolder.CStr());
  if (device == nullptr) return nullptr;
  auto* volume = new (kFileCategory) MemoryCardVolume(name.CStr(), this, device);
  if (volume == nullptr) {
    delete device;
    return nullptr;
  }
  return volume;
}

void MemoryCardDevice::CheckMarker(MemoryCardVolume& volume, const vrk::String& folder) {
  // A folder of this game holds the marker file made with it; without it,
  // or with other bytes in it, the folder is damaged (or not this game's).
  // It is said, and the folder is used all the same: its files have checks
  // of their own, and nothing in it is lost.
  MemoryCardSyncFile* marker = volume.GetCardDevice()->OpenCardFile(folder.CStr(), kOpenRead);
  uint8_t bytes[4] = {};
  const bool read = marker != nullptr && marker->GetSize() == 4 && marker->Read(4, bytes) == 4;
  if (marker != nullptr) {
    marker->Close();
    delete marker;
  }
  const uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  if (marker == nullptr) {
    vrk::ReportError("Memory card: the folder %s has no marker file %s; it is damaged\n", folder.CStr(), folder.CStr());
  } else if (!read || value != kMarkerValue) {
    vrk::ReportError("Memory card: the marker file of the folder %s is changed; the folder is damaged\n", folder.CStr());
  }
}

vrk::RefPtr<FileVolume> MemoryCardDevice::OpenVolume(const vrk::WString& wideName) {
  if (state_ != kReady || !ReadDirectory()) return nullptr;
  const vrk::String name(wideName);
  vrk::String folder = SaveFolderName();
  folder += name.CStr();

  bool exists = false;
  for (const vrk::WString& v : volumeNames_)
    if (v.Equals(wideName.Chars(), wideName.Length())) exists = true;
  if (exists) {
    MemoryCardVolume* made = MakeVolume(name, folder);
    vrk::RefPtr<FileVolume> volume(made);
    if (volume) {
      mounted_.PushFront(volume.Get());
      CheckMarker(*made, folder);
    }
    return volume;
  }

  if (!Succeeded(McMkdir::Create(port_, slot_, folder.CStr()))) return nullptr;
  InvalidateDirectory();
  MemoryCardVolume* made = MakeVolume(name, folder);
  vrk::RefPtr<FileVolume> volume(made);
  // The marker file, named like the folder: made only once it is on the
  // card, flushed and closed.
  bool marked = false;
  if (made != nullptr) {
    MemoryCardSyncFile* marker = made->GetCardDevice()->OpenCardFile(folder.CStr(), kOpenWrite);
    if (marker != nullptr) {
      const uint8_t bytes[4] = {static_cast<uint8_t>(kMarkerValue), static_cast<uint8_t>(kMarkerValue >> 8),
                                static_cast<uint8_t>(kMarkerValue >> 16), static_cast<uint8_t>(kMarkerValue >> 24)};
      marked = marker->Write(4, bytes) == 4;
      marked = marker->Close() == 0 && marked;
      delete marker;
    }
  }
  if (!marked) {
    // A marker file made but not written goes first, so that the folder is
    // empty and goes too.
    vrk::String marker = folder;
    marker += "/";
    marker += folder.CStr();
    WaitForResult(McDelete::Create(port_, slot_, marker.CStr()).Get());
    WaitForResult(McDelete::Create(port_, slot_, folder.CStr()).Get());
    return nullptr;
  }
  mounted_.PushFront(made);
  return volume;
}

bool MemoryCardDevice::DeleteVolume(const vrk::WString& wideName) {
  if (state_ != kReady) return false;
  vrk::String folder = SaveFolderName();
  folder += vrk::String(wideName).CStr();
  vrk::String pattern = folder;
  pattern += "/*";
  vrk::Array<vrk::String> entries(kFileCategory);
  if (!ListDirectory(port_, pattern.CStr(), entries)) return false;
  InvalidateDirectory();
  volumeNames_.Clear();
  for (const vrk::String& entry : entries) {
    if (entry.Compare(".") == 0 || entry.Compare("..") == 0) continue;
    vrk::String path = folder;
    path += "/";
    path += entry.CStr();
    if (!Succeeded(McDelete::Create(port_, slot_, path.CStr()))) return false;
  }
  return Succeeded(McDelete::Create(port_, slot_, folder.CStr()));
}

bool MemoryCardDevice::Format() {
  if (state_ == kNoCard) return false;
  const bool ok = Succeeded(McFormat::Create(port_, slot_));
  InvalidateDirectory();
  volumeNames_.Clear();
  if (ok) state_ = kReady;
  return ok;
}

bool MemoryCardDevice::Unformat() {
  if (state_ == kNoCard) return false;
  const bool ok = Succeeded(McUnformat::Create(port_, slot_));
  InvalidateDirectory();
  volumeNames_.Clear();
  if (ok) state_ = kUnformatted;
  return ok;
}
