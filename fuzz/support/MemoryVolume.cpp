#include "fuzz/support/MemoryVolume.h"

#include <algorithm>
#include <cstring>

#include "platform/AsyncFile.h"

namespace fuzz {
namespace {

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

class MemoryFile : public AsyncFile {
 public:
  explicit MemoryFile(const std::vector<uint8_t>* data) : data_(data) {}
  int32_t GetMode() override { return kOpenRead; }
  int32_t GetOpenState() override { return kOpen; }
  int32_t WaitOpen() override { return static_cast<int32_t>(data_->size()); }
  AsyncRequest* Read(int32_t offset, int32_t count, void* destination) override {
    const int64_t size = static_cast<int64_t>(data_->size());
    const int64_t n = offset < 0 || count < 0 ? 0 : std::clamp<int64_t>(size - offset, 0, count);
    if (n > 0) std::memcpy(destination, data_->data() + offset, static_cast<size_t>(n));
    return new DoneRequest(static_cast<int32_t>(n));
  }
  AsyncRequest* Write(int32_t, int32_t, const void*) override { return nullptr; }
  void Close() override { delete this; }

 private:
  const std::vector<uint8_t>* data_;
};

}  // namespace

AsyncFile* MemoryDevice::OpenAsync(const char* path, int32_t mode) {
  const auto found = files.find(path);
  if (mode != kOpenRead || found == files.end()) return nullptr;
  return new MemoryFile(&found->second);
}

MemoryVolume::MemoryVolume() : device(new MemoryDevice), volume(new FileVolume("Memory", 0, device)) {}

}  // namespace fuzz
