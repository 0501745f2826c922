// Attachments a class record lists for its creature (a missile's smoke
// ribbons, a grenade's glow streaks, a puppet's slow-time trails): each is a
// trail drawn between two points that ride on nodes of the creature, kept
// as the creature's component 9 (the engine's trail chain), and removed
// together with that component.
//
// Attachment record (96 bytes): node A (int32; -1: the creature's origin),
// node B (int32), offset A (4 floats, from node A), colour A (4 floats,
// r g b a), offset B (4 floats), colour B (4 floats), additive flag
// (int32), fade rate, smoothing (floats), maximum points (int32), two
// unused words.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {
class Creature;
}

namespace game {

struct CreatureAttachment {
  int32_t nodeA;
  int32_t nodeB;
  float offsetA[4];
  float colourA[4];
  float offsetB[4];
  float colourB[4];
  int32_t additive;
  float fadeRate;
  float smoothing;
  int32_t maxPoints;
  uint32_t unused[2];
};
static_assert(sizeof(CreatureAttachment) == 96);

// Whether the list may be read: no entries, or count records in the extent
// (a negative count is reported).
bool CreatureAttachmentsFit(const console::Ptr32<const CreatureAttachment>& list, int32_t count,
                            const vrk::RecordExtent& extent, const char* reader);
// Adds the listed trails to the creature; how many it added (a trail the
// chain refuses is left out). The list must have been checked.
int32_t ApplyCreatureAttachments(vrk::Creature* creature, const CreatureAttachment* list, int32_t count);
// Takes every listed attachment off again (component 9).
void RemoveCreatureAttachments(vrk::Creature* creature);

}  // namespace game
