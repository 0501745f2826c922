// A file volume over files held in memory: the fuzz input becomes a file
// that archives, streams and chunk-file loaders open as they would a file
// of the disc, without the file server in between.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/RefObject.h"
#include "platform/FileDevice.h"
#include "platform/FileVolume.h"

namespace fuzz {

class MemoryDevice : public FileDevice {
 public:
  AsyncFile* OpenAsync(const char* path, int32_t mode) override;
  // Files by path, as the volume passes the path on.
  std::map<std::string, std::vector<uint8_t>> files;
};

// A volume named "Memory" over a new memory device.
struct MemoryVolume {
  MemoryVolume();
  MemoryDevice* device;
  vrk::RefPtr<FileVolume> volume;
};

}  // namespace fuzz
