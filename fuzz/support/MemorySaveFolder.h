// A profile folder held in memory: the fuzz input's files are opened as the
// save records open the card's, without the card in between.
#pragma once
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/File.h"
#include "sp/save/SPProfile.h"
#include "sp/save/SaveFolder.h"

namespace fuzz {

// A read-only File over bytes the folder keeps.
class MemoryFile : public File {
 public:
  explicit MemoryFile(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  int32_t GetPosition() override { return position_; }
  int32_t GetSize() override { return static_cast<int32_t>(bytes_.size()); }
  int32_t Read(int32_t count, void* destination) override {
    const int32_t n = std::clamp(GetSize() - position_, 0, std::max(count, 0));
    if (n > 0) std::memcpy(destination, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
  }
  int32_t Write(int32_t, const void*) override { return 0; }
  int32_t Seek(int32_t whence, int32_t offset) override {
    const int64_t base = whence == kSeekSet ? 0 : whence == kSeekCur ? position_ : GetSize();
    const int64_t at = base + offset;
    if (at < 0 || at > GetSize()) return -1;
    position_ = static_cast<int32_t>(at);
    return position_;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  int32_t position_ = 0;
};

class MemorySaveFolder : public sp::SaveFolder {
 public:
  std::map<std::string, std::vector<uint8_t>> files;

  File* OpenFile(const char* name, bool write) override {
    auto found = files.find(name);
    return write || found == files.end() ? nullptr : new MemoryFile(found->second);
  }
  bool CloseFile(File* file) override {
    delete file;
    return true;
  }
  int32_t GetFileSize(const char* name) override {
    auto found = files.find(name);
    return found == files.end() ? -1 : static_cast<int32_t>(found->second.size());
  }
  bool GetCreated(const char*, sp::CardDate&) override { return false; }
  bool GetModified(const char* name, sp::CardDate& date) override {
    // Slot files of later names are newer, so the latest-slot rule runs.
    if (files.count(name) == 0) return false;
    date = sp::CardDate{2024, 5, 1, static_cast<uint32_t>(std::strlen(name) + name[4])};
    return true;
  }
};

}  // namespace fuzz
