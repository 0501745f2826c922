#include "game/objects/CreatureAttachments.h"

#include "foundation/Vector.h"
#include "world/creatures/Creature.h"

namespace game {

namespace {

vrk::Vector4 Four(const float (&v)[4]) { return vrk::Vector4(v[0], v[1], v[2], v[3]); }

}  // namespace

bool CreatureAttachmentsFit(const console::Ptr32<const CreatureAttachment>& list, int32_t count,
                            const vrk::RecordExtent& extent, const char* reader) {
  return vrk::ListFits(list, count, extent, reader, "attachments");
}

int32_t ApplyCreatureAttachments(vrk::Creature* creature, const CreatureAttachment* list, int32_t count) {
  if (creature == nullptr || list == nullptr) return 0;
  int32_t added = 0;
  for (int32_t i = 0; i < count; ++i) {
    const CreatureAttachment& a = list[i];
    const int32_t id = creature->AddTrail(a.nodeA, Four(a.offsetA), Four(a.colourA), a.nodeB, Four(a.offsetB),
                                          Four(a.colourB), a.additive != 0, a.fadeRate, a.smoothing, a.maxPoints);
    if (id >= 0) ++added;
  }
  return added;
}

void RemoveCreatureAttachments(vrk::Creature* creature) {
  if (creature != nullptr) creature->RemoveComponent(vrk::kComponentTrails);
}

}  // namespace game
