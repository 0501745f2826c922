// The engine's glue for the kit's memory and trace output. Init lends the kit
// an arena from the engine's default allocator (memory category 16) with a
// region heap "KitData" over it; a block the heap cannot give, and every
// block when the arena size is 0, comes from the engine's default allocator
// in category 16. Trace lines go to the engine log as "VRKNET: <line>".
#pragma once
#include <cstdint>

#include "kit/Core/Log.h"

namespace vrk {
class RegionHeap;
}

namespace NetKitGlue {

// False when the glue is already set up.
bool Init(uint32_t arenaSize);
// Removes the allocation hooks, deletes the heap and frees the arena; the
// trace log goes back to the console.
void Shutdown();

// The "KitData" heap, or null.
vrk::RegionHeap* GetHeap();

// Writes each line to the engine's log sink with the prefix "VRKNET: ".
class LogDeviceEngine : public Kit::LogDevice {
 public:
  void Output(const Kit::LogEntry& entry) override;
};

}  // namespace NetKitGlue
