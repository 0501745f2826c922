#include "platform/Archive.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

#include "foundation/DebugOutput.h"
#include "foundation/ResourceInput.h"
#include "platform/FileSystem.h"
#include "platform/FileVolume.h"

namespace {

constexpr uint32_t kAllVariants = 0xFFFFFFFFu;
// The smallest entry record: kind, empty name, mask, offset, size.
constexpr uint32_t kMinEntryBytes = 20;

// Walks the table held in memory; every read is checked against its end.
class TableReader {
 public:
  TableReader(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

  bool ReadU32(uint32_t& value) {
    if (size_ - pos_ < 4) return false;
    value = uint32_t{data_[pos_]} | uint32_t{data_[pos_ + 1]} << 8 | uint32_t{data_[pos_ + 2]} << 16 |
            uint32_t{data_[pos_ + 3]} << 24;
    pos_ += 4;
    return true;
  }

  // A string's bytes, in place. why says what was wrong when false.
  bool ReadString(const char*& text, uint32_t& length, const char*& why) {
    if (!ReadU32(length)) {
      why = "the table ends inside a string length";
      return false;
    }
    if (length > Archive::kMaxStringLength) {
      why = "a string is 1024 bytes or longer";
      return false;
    }
    if (size_ - pos_ < length) {
      why = "a string runs past the table";
      return false;
    }
    text = reinterpret_cast<const char*>(data_ + pos_);
    pos_ += length;
    return true;
  }

  // Whether count records of at least minBytes each can follow.
  bool CanHold(uint32_t count, uint32_t minBytes) const { return count <= (size_ - pos_) / minBytes; }

 private:
  const uint8_t* data_;
  uint32_t size_;
  uint32_t pos_ = 0;
};

// The file name of an entry: '/' for '\', lower case.
vrk::Symbol NormalName(const char* text, uint32_t length) {
  vrk::String name(text, text + length);
  name.ReplaceChar('\\', '/');
  name.MakeLower();
  return vrk::Symbol(name);
}

bool EntryLess(const Archive::Entry& a, const Archive::Entry& b) {
  if (a.name.GetIndex() != b.name.GetIndex()) return a.name.GetIndex() < b.name.GetIndex();
  return a.kind < b.kind;
}

bool ReadWhole(File* file, uint32_t count, void* destination) {
  return file->Read(static_cast<int32_t>(count), destination) == static_cast<int32_t>(count);
}

}  // namespace

// ---- Archive ----

uint64_t Archive::KindTag(const char* name, uint32_t length) {
  static constexpr char kStrStream[] = "strstream";
  char tag[8] = {};
  if (length == sizeof(kStrStream) - 1 && strncasecmp(name, kStrStream, length) == 0) {
    std::memcpy(tag, "strstrem", 8);
  } else {
    std::memcpy(tag, name, std::min<uint32_t>(length, 8));
  }
  uint64_t value;
  std::memcpy(&value, tag, 8);
  return value;
}

uint64_t Archive::KindTag(const char* name) {
  return KindTag(name, static_cast<uint32_t>(std::strlen(name)));
}

vrk::String Archive::EntryName(const char* path) {
  const char* start = std::strrchr(path, '\\');
  if (start == nullptr) start = std::strrchr(path, '/');
  start = start ? start + 1 : path;
  const char* end = std::strrchr(start, '.');
  if (end == nullptr) end = start + std::strlen(start);
  return vrk::String(start, end);
}

Archive::Archive(const vrk::Symbol& variant)
    : variant_(variant), entries_(kFileCategory), variantNames_(kFileCategory), streamKinds_(kFileCategory) {}

Archive::~Archive() {
  if (dataFile_ != nullptr) dataFile_->Close();
}

Archive* Archive::Open(const vrk::Symbol& name, const vrk::Symbol& variant, FileVolume* volume) {
  if (name.IsEmpty()) return nullptr;
  if (volume == nullptr) volume = FileSystemBase::GetCurrentVolume();
  if (volume == nullptr) return nullptr;
  const char* path = name.GetText();
  File* file = volume->OpenFile(path, kOpenRead);
  if (file == nullptr) {
    vrk::ReportError("Archive: %s cannot be opened\n", path);
    return nullptr;
  }

  uint8_t word[4] = {};
  if (!ReadWhole(file, 4, word)) {
    vrk::ReportError("Archive: %s is too short for an archive\n", path);
    delete file;
    return nullptr;
  }
  const uint32_t version = uint32_t{word[0]} | uint32_t{word[1]} << 8 | uint32_t{word[2]} << 16 |
                           uint32_t{word[3]} << 24;
  if (version != kVersion) {
    vrk::ReportError("Archive: %s has version %u, not %u\n", path, version, kVersion);
    delete file;
    return nullptr;
  }
  auto* archive = new Archive(variant);
  if (archive == nullptr || !archive->ReadTableOfContents(file)) {
    if (archive != nullptr) vrk::ReportError("Archive: the table of %s cannot be read\n", path);
    delete archive;
    delete file;
    return nullptr;
  }
  archive->name_ = path;
  delete file;
  archive->dataFile_ = volume->OpenAsync(path, kOpenRead);
  if (archive->dataFile_ == nullptr) {
    delete archive;
    return nullptr;
  }
  return archive;
}

bool Archive::ReadTableOfContents(File* file) {
  const char* why = nullptr;
  uint8_t word[4] = {};
  if (!ReadWhole(file, 4, word)) {
    vrk::ReportError("Archive: the file ends before the table size\n");
    return false;
  }
  const uint32_t tableSize = uint32_t{word[0]} | uint32_t{word[1]} << 8 | uint32_t{word[2]} << 16 |
                             uint32_t{word[3]} << 24;
  const int64_t fileSize = file->GetSize();
  if (int64_t{file->GetPosition()} + tableSize > fileSize) {
    vrk::ReportError("Archive: a table of %u bytes runs past the end of the file (%lld bytes)\n", tableSize,
                     static_cast<long long>(fileSize));
    return false;
  }
  vrk::MemoryBuffer block(tableSize, 0, kFileCategory);
  if (tableSize != 0 && (!block.HasBlock() || !ReadWhole(file, tableSize, block.Data()))) {
    vrk::ReportError("Archive: the table (%u bytes) cannot be read\n", tableSize);
    return false;
  }
  TableReader table(block.Data(), tableSize);
  const char* text = nullptr;
  uint32_t length = 0;

  // Variants: the archive's variant selects its mask bit.
  uint32_t count = 0;
  if (!table.ReadU32(count) || count > kMaxVariants || !table.CanHold(count, 4)) {
    vrk::ReportError("Archive: the variant list is unreadable (%u variants)\n", count);
    return false;
  }
  const uint32_t variants = count;
  uint32_t mask = kAllVariants;
  variantNames_.Clear();
  for (uint32_t i = 0; i < variants; ++i) {
    if (!table.ReadString(text, length, why)) {
      vrk::ReportError("Archive: variant %u: %s\n", i, why);
      return false;
    }
    vrk::Symbol variant(vrk::String(text, text + length));
    if (mask == kAllVariants && !variant_.IsEmpty() && variant == variant_) mask = 1u << (variants - 1 - i);
    variantNames_.Add(variant);
  }
  variantMask_ = static_cast<int32_t>(mask);

  // Stream kinds.
  if (!table.ReadU32(count) || !table.CanHold(count, 4)) {
    vrk::ReportError("Archive: the stream-kind list is unreadable (%u kinds)\n", count);
    return false;
  }
  streamKinds_.Clear();
  if (!streamKinds_.Reserve(static_cast<int>(count))) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!table.ReadString(text, length, why)) {
      vrk::ReportError("Archive: stream kind %u: %s\n", i, why);
      return false;
    }
    streamKinds_.Add(KindTag(text, length));
  }

  // Entries: those of other variants are dropped.
  const int64_t dataStart = int64_t{8 + int64_t{tableSize}} / kSectorSize * kSectorSize;
  if (!table.ReadU32(count) || !table.CanHold(count, kMinEntryBytes)) {
    vrk::ReportError("Archive: the entry list is unreadable (%u entries)\n", count);
    return false;
  }
  entries_.Clear();
  if (!entries_.Reserve(static_cast<int>(count))) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t kindIndex = 0, entryMask = 0, offset = 0, size = 0;
    if (!table.ReadU32(kindIndex) || !table.ReadString(text, length, why) || !table.ReadU32(entryMask) ||
        !table.ReadU32(offset) || !table.ReadU32(size)) {
      vrk::ReportError("Archive: entry %u: %s\n", i, why ? why : "the table ends inside it");
      return false;
    }
    if (kindIndex >= static_cast<uint32_t>(streamKinds_.GetCount())) {
      vrk::ReportError("Archive: entry %u: kind %u is not in the list of %d\n", i, kindIndex,
                       streamKinds_.GetCount());
      return false;
    }
    const int64_t end = dataStart + int64_t{offset} * kSectorSize + size;
    if (end > fileSize || size > 0x7FFFFFFFu) {
      vrk::ReportError("Archive: entry %u (%u bytes at sector %u) lies beyond the end of the file\n", i, size,
                       offset);
      return false;
    }
    if ((mask & (entryMask != 0 ? entryMask : kAllVariants)) == 0) continue;
    entries_.Add(Entry{NormalName(text, length), streamKinds_[static_cast<int>(kindIndex)], offset, size});
  }
  dataSectorBase_ = static_cast<int32_t>(dataStart / kSectorSize);
  std::sort(entries_.begin(), entries_.end(), EntryLess);
  return true;
}

bool Archive::FindEntry(const vrk::Symbol& name, uint64_t kind, uint32_t& offset, uint32_t& size) const {
  const char* text = name.GetText();
  const vrk::Symbol key = NormalName(text, static_cast<uint32_t>(std::strlen(text)));
  const Entry probe{key, kind, 0, 0};
  const Entry* found = std::lower_bound(entries_.begin(), entries_.end(), probe, EntryLess);
  if (found == entries_.end() || found->name != key || found->kind != kind) return false;
  offset = found->offset;
  size = found->size;
  return true;
}

AsyncFile* Archive::OpenEntryBySymbol(const vrk::Symbol& name, uint64_t kind) {
  uint32_t offset = 0, size = 0;
  if (dataFile_ == nullptr || !FindEntry(name, kind, offset, size)) return nullptr;
  return new ArchiveEntryFile(dataFile_, static_cast<int32_t>(offset) + dataSectorBase_,
                              static_cast<int32_t>(size));
}

AsyncFile* Archive::OpenEntry(const char* path, uint64_t kind) {
  return OpenEntryBySymbol(vrk::Symbol(EntryName(path)), kind);
}

bool Archive::ContainsSymbol(const vrk::Symbol& name, uint64_t kind) {
  uint32_t offset = 0, size = 0;
  return FindEntry(name, kind, offset, size);
}

bool Archive::Contains(const char* path, uint64_t kind) { return ContainsSymbol(vrk::Symbol(EntryName(path)), kind); }

// ---- ArchiveEntryFile ----

ArchiveEntryFile::ArchiveEntryFile(AsyncFile* dataFile, int32_t startSector, int32_t size)
    : dataFile_(dataFile), startSector_(startSector), size_(size) {}

int32_t ArchiveEntryFile::WaitOpen() {
  dataFile_->WaitOpen();
  return dataFile_->GetOpenState() == kOpen ? size_ : 0;
}

AsyncRequest* ArchiveEntryFile::Read(int32_t offset, int32_t count, void* destination) {
  if (offset < 0 || offset > size_ || count < 0) return nullptr;
  count = std::min(count, size_ - offset);
  return dataFile_->Read(startSector_ * Archive::kSectorSize + offset, count, destination);
}
