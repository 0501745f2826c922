// A file device whose files are byte vectors held in memory, by path: what a
// file volume opens through it is read at once, with no file server in
// between. Reads are logged (offset, count) for tests that check what was
// read.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/AsyncFile.h"
#include "platform/FileDevice.h"

namespace console::test {

// A request that is done as soon as it is made.
class DoneRequest : public AsyncRequest {
 public:
  explicit DoneRequest(int32_t size) : size_(size) {}
  int32_t GetState() override { return kDone; }
  int32_t GetSize() override { return size_; }
  bool Cancel() override { return true; }
  void Wait() override { delete this; }

 private:
  int32_t size_;
};

struct ReadLog {
  std::vector<std::pair<int32_t, int32_t>> reads;  // offset, count
};

class MemoryFile : public AsyncFile {
 public:
  MemoryFile(const std::vector<uint8_t>* data, ReadLog* log) : data_(data), log_(log) {}
  int32_t GetMode() override { return kOpenRead; }
  int32_t GetOpenState() override { return kOpen; }
  int32_t WaitOpen() override { return static_cast<int32_t>(data_->size()); }
  AsyncRequest* Read(int32_t offset, int32_t count, void* destination) override {
    log_->reads.emplace_back(offset, count);
    const int64_t size = static_cast<int64_t>(data_->size());
    const int64_t n = offset < 0 || count < 0 ? 0 : std::clamp<int64_t>(size - offset, 0, count);
    if (n > 0) std::memcpy(destination, data_->data() + offset, static_cast<size_t>(n));
    return new DoneRequest(static_cast<int32_t>(n));
  }
  AsyncRequest* Write(int32_t, int32_t, const void*) override { return nullptr; }
  void Close() override { delete this; }

 private:
  const std::vector<uint8_t>* data_;
  ReadLog* log_;
};

class MemoryDevice : public FileDevice {
 public:
  AsyncFile* OpenAsync(const char* path, int32_t mode) override {
    const auto found = files.find(path);
    if (mode != kOpenRead || found == files.end()) return nullptr;
    return new MemoryFile(&found->second, &log);
  }
  // Files by path, as the volume passes the path on.
  std::map<std::string, std::vector<uint8_t>> files;
  ReadLog log;
};

}  // namespace console::test
