// The world's deferred per-frame step: work the world puts off until the
// end of the update, held back while the world's update gate is set.
#pragma once
#include <cstdint>

namespace vrk {

// Non-zero while the deferred step is to be skipped.
uint8_t GetWorldUpdateGate();
void SetWorldUpdateGate(uint8_t gate);
// Runs the deferred step; counts the steps run.
void RunWorldDeferredStep();
uint32_t GetWorldDeferredStepCount();

}  // namespace vrk
