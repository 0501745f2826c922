// What the UI's items share when they load from their records: the
// element's animation player built from the record's animation definition
// (a pointer to an animation set, docs/ui-animation.md) or, without one,
// from the style sheet's animation-set style the record names.
#pragma once
#include <cstdint>

#include "ui/UIElement.h"
#include "ui/UIRecord.h"

// Gives item an animation player from the record's definition slot and
// name slot; a player without a set is deleted again (the item has none).
// False, with a report naming what, when the definition is damaged.
bool LoadItemAnimation(UIElement& item, const UIRecord& record, uint32_t definitionSlot, uint32_t nameSlot,
                       const char* what);
