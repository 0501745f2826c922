#include "game/player/PlayerViewEffects.h"

#include "game/core/WeaponRecord.h"
#include "render/effects/GlowEffect.h"
#include "world/creatures/CreatureGlow.h"

namespace game {

namespace {

constexpr uint32_t kWord = 0;
constexpr uint32_t kType = 4;
constexpr uint32_t kOnColour = 8;
constexpr uint32_t kOffColour = 12;
constexpr uint32_t kOnParameters = 16;
constexpr uint32_t kOffParameters = 20;
constexpr uint32_t kParameterBytes = ViewEffectDescriptor::kParameterCount * 4;

bool ReadColour(const WeaponRecordView& view, uint32_t offset, vrk::Vector4& out) {
  const WeaponRecordView c = view.Sub(offset, ViewEffectDescriptor::kColourSize);
  if (!c) return false;
  out = vrk::Vector4(c.F(0), c.F(4), c.F(8), 1.0f);
  return true;
}

bool ReadParameters(const WeaponRecordView& view, uint32_t offset, float* out) {
  const WeaponRecordView p = view.Sub(offset, kParameterBytes);
  if (!p) return false;
  for (uint32_t i = 0; i < ViewEffectDescriptor::kParameterCount; ++i) out[i] = p.F(4 * i);
  return true;
}

vrk::Vector4 Colour(const float* f) { return vrk::Vector4(f[0], f[1], f[2], f[3]); }

}  // namespace

ViewEffectSlot::~ViewEffectSlot() { delete instance; }

bool ReadViewEffectDescriptorAt(const WeaponRecordView& d, ViewEffectDescriptor& out) {
  if (!d || d.Size() < ViewEffectDescriptor::kSize) return false;
  out = ViewEffectDescriptor();
  out.word = d.I(kWord);
  out.type = d.I(kType);
  out.hasColour[1] = ReadColour(d, kOnColour, out.colour[1]);
  out.hasColour[0] = ReadColour(d, kOffColour, out.colour[0]);
  out.hasParameters[1] = ReadParameters(d, kOnParameters, out.parameters[1]);
  out.hasParameters[0] = ReadParameters(d, kOffParameters, out.parameters[0]);
  return true;
}

bool ReadViewEffectDescriptor(const WeaponRecordView& view, uint32_t offset, ViewEffectDescriptor& out) {
  return ReadViewEffectDescriptorAt(view.Sub(offset, ViewEffectDescriptor::kSize), out);
}

bool ReadViewEffectColour(const WeaponRecordView& view, uint32_t offset, vrk::Vector4& out) {
  return ReadColour(view, offset, out);
}

int32_t MapViewEffectType(int32_t type) {
  switch (type) {
    case 1:
      return 0;
    case 2:
      return 1;
    default:
      return type;
  }
}

void DestroyEffectSlot(ViewEffectSlot& slot) {
  delete slot.instance;
  slot.instance = nullptr;
  slot.on = 0;
}

void CreateEffectSlot(ViewEffectSlot& slot, vrk::Creature* creature, const ViewEffectDescriptor* descriptor) {
  DestroyEffectSlot(slot);
  if (descriptor == nullptr) return;
  slot.instance = vrk::CreateCreatureGlow(creature);
  if (slot.instance != nullptr) SetEffectSlot(slot, descriptor, false, true);
}

void SetEffectSlot(ViewEffectSlot& slot, const ViewEffectDescriptor* descriptor, bool on, bool force) {
  if (descriptor == nullptr || slot.instance == nullptr) return;
  if (!force && (slot.on != 0) == on) return;
  slot.on = on ? 1 : 0;
  const int side = on ? 1 : 0;
  const int32_t type = MapViewEffectType(descriptor->type);
  if (descriptor->hasColour[side])
    slot.instance->SetColour(descriptor->colour[side], descriptor->word, type);
  else
    slot.instance->SetDefaultColour();
  if (!descriptor->hasParameters[side]) return;
  const float* p = descriptor->parameters[side];
  vrk::Vector4 colour = Colour(p);
  vrk::Vector4 pulse = Colour(p + 4);
  if (!on) colour.w = pulse.w = 1.0f;
  slot.instance->SetParameters(colour, pulse, type, descriptor->word, p[8], p[9]);
}

void BlendEffectSlot(ViewEffectSlot& slot, const ViewEffectDescriptor* descriptor, const vrk::Vector4* colour, float x) {
  if (descriptor == nullptr || colour == nullptr || slot.instance == nullptr) return;
  if (!descriptor->hasColour[1]) {
    slot.instance->SetDefaultColour();
    return;
  }
  const vrk::Vector4& from = descriptor->colour[1];
  const vrk::Vector4 to(from.x + (colour->x - from.x) * x, from.y + (colour->y - from.y) * x,
                        from.z + (colour->z - from.z) * x, from.w + (colour->w - from.w) * x);
  slot.instance->SetColour(to, descriptor->word, 0);
}

}  // namespace game
