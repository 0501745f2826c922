// The controller layouts of the tune record "controller_configuration": for
// each of the two lists (on foot, vehicles) the layouts the player chooses
// from, each binding logical button and stick ids to the pad's controls.
//
// Record layout (32-bit words; pointers are EE addresses inside the record):
//   {pointer to the on-foot layouts, count, pointer to the vehicle layouts,
//    count}
//   layout (24 bytes): {pointer to button pairs, count, pointer to stick
//    pairs, count, pointer to axis-button pairs, count}
//   button or stick pair: {logical id, control (-1: unassigned)}
//   axis-button pair: {negative id, positive id, axis, 0}
// The record comes from a file: every pointer and count is checked against
// the record before it is followed.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"

namespace vrk {
class TuneData;
}

struct ControllerBinding {
  int32_t id;
  int32_t control;  // button 0-15 or axis 0-3; -1 unassigned
};

struct ControllerAxisButtons {
  int32_t negative;
  int32_t positive;
  int32_t axis;
};

struct ControllerLayout {
  static constexpr vrk::MemCategory kCategory = vrk::kMemInput;

  vrk::Array<ControllerBinding> buttons{kCategory};
  vrk::Array<ControllerBinding> sticks{kCategory};
  vrk::Array<ControllerAxisButtons> axisButtons{kCategory};

  // The control bound to a logical id, or -1 when the id has no binding or
  // is unassigned.
  int32_t FindButton(int32_t id) const;
  int32_t FindStick(int32_t id) const;
};

enum ControllerLayoutList : int { kLayoutsOnFoot = 0, kLayoutsVehicle = 1 };

// The number of layouts in a list of the record; 0 (with a report) when the
// list does not fit the record.
int32_t CountControllerLayouts(const vrk::TuneData& record, ControllerLayoutList list);
// Reads layout `index` of a list. False, with a report, when the record is
// too small, the index is outside the list, or a pointer or count reaches
// outside the record; out then holds nothing. A control outside the pad's
// buttons (0-15) or axes (0-3) is reported and read as unassigned.
bool ReadControllerLayout(const vrk::TuneData& record, ControllerLayoutList list, int32_t index,
                          ControllerLayout& out);
