#include "world/scripts/ScriptEventSlots.h"

namespace vrk {

int32_t g_creatureEventSlotNoArg = -1;
int32_t g_creatureEventSlotTimer = -1;
uint16_t g_creatureVarOffset[3] = {0, 0, 0};

}  // namespace vrk
