#include "world/services/WorldHandlerList.h"

namespace vrk {

void DrawWorldHandlers(PS2RenderDevice* device) {
  WorldHandlerList* list = WorldHandlerList::Get();
  if (!list) return;
  for (WorldDrawHandler* handler : list->GetHandlers()) handler->Draw(device);
}

}  // namespace vrk
