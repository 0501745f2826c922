#include "platform/WorldGate.h"

namespace vrk {
namespace {

WorldGateReader g_reader = nullptr;

}  // namespace

void SetWorldGateReader(WorldGateReader reader) { g_reader = reader; }

uint32_t GetWorldGateBits() { return g_reader ? g_reader() & 0x1FFu : 0u; }

}  // namespace vrk
