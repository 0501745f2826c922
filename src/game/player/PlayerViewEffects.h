// View effect slots: lights that weapons and biomods show on a model (the
// first-person weapon model) through a model glow. A slot is switched on
// and off by a descriptor held in tune data, and a charging weapon blends
// its colour.
//
// Descriptor (24 bytes): parameter word (the render animation the glow
// colours, -1 all), type (1, 2 or 3), and four 32-bit pointers: on colour
// (3 floats), off colour (3 floats), on parameters and off parameters (10
// floats each: colour, pulse colour, pulse rate, pulse depth). Each pointer
// is checked against the tune data it came from; one that points elsewhere
// reads as none, with a report.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

namespace vrk {
class Creature;
class GlowEffect;
}

namespace game {

class WeaponRecordView;

struct ViewEffectSlot {
  ViewEffectSlot() = default;
  ~ViewEffectSlot();
  ViewEffectSlot(const ViewEffectSlot&) = delete;
  ViewEffectSlot& operator=(const ViewEffectSlot&) = delete;

  uint8_t on = 0;
  // The glow (owned), or null.
  vrk::GlowEffect* instance = nullptr;
};

struct ViewEffectDescriptor {
  static constexpr uint32_t kSize = 24;
  static constexpr uint32_t kColourSize = 12;
  static constexpr uint32_t kParameterCount = 10;

  int32_t word = 0;
  int32_t type = 0;
  bool hasColour[2] = {false, false};     // [0] off, [1] on
  vrk::Vector4 colour[2];                 // alpha 1
  bool hasParameters[2] = {false, false};
  float parameters[2][kParameterCount] = {};
};

// The descriptor a pointer slot of the view names; false for 0 or a
// pointer outside its data (reported).
bool ReadViewEffectDescriptor(const WeaponRecordView& view, uint32_t offset, ViewEffectDescriptor& out);
// The descriptor lying at the start of the view (one held in place).
bool ReadViewEffectDescriptorAt(const WeaponRecordView& view, ViewEffectDescriptor& out);
// The 3-float colour a pointer slot of the view names (alpha 1).
bool ReadViewEffectColour(const WeaponRecordView& view, uint32_t offset, vrk::Vector4& out);

// The glow's type for a descriptor's: 1 -> 0, 2 -> 1, 3 -> 3, others as given.
int32_t MapViewEffectType(int32_t type);

// Ends the slot's glow and clears `on`; with a descriptor, a new glow on the
// creature, switched off (forced).
void CreateEffectSlot(ViewEffectSlot& slot, vrk::Creature* creature, const ViewEffectDescriptor* descriptor);
// Switches the slot on or off. Without a descriptor or a glow nothing;
// unless forced, nothing when the slot already is so.
void SetEffectSlot(ViewEffectSlot& slot, const ViewEffectDescriptor* descriptor, bool on, bool force);
// The colour on + (colour - on) * x, when the descriptor has an on colour;
// else the glow's default colour.
void BlendEffectSlot(ViewEffectSlot& slot, const ViewEffectDescriptor* descriptor, const vrk::Vector4* colour, float x);
// Deletes the slot's glow and clears `on`.
void DestroyEffectSlot(ViewEffectSlot& slot);

}  // namespace game
