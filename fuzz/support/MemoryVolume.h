// A file volume over files held in memory: the fuzz input becomes a file
// that archives, streams and chunk-file loaders open as they would a file
// of the disc, without the file server in between.
#pragma once
#include "foundation/RefObject.h"
#include "platform/FileVolume.h"
#include "support/MemoryDevice.h"

namespace fuzz {

using console::test::MemoryDevice;

// A volume named "Memory" over a new memory device.
struct MemoryVolume {
  MemoryVolume() : device(new MemoryDevice), volume(new FileVolume("Memory", 0, device)) {}
  MemoryDevice* device;
  vrk::RefPtr<FileVolume> volume;
};

}  // namespace fuzz
