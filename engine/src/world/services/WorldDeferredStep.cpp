#include "world/services/WorldDeferredStep.h"

namespace vrk {
namespace {

uint8_t s_updateGate = 0;
uint32_t s_deferredSteps = 0;

}  // namespace

uint8_t GetWorldUpdateGate() { return s_updateGate; }
void SetWorldUpdateGate(uint8_t gate) { s_updateGate = gate; }
void RunWorldDeferredStep() { ++s_deferredSteps; }
uint32_t GetWorldDeferredStepCount() { return s_deferredSteps; }

}  // namespace vrk
