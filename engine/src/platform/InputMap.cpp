#include "platform/InputMap.h"

#include "platform/ControllerManager.h"

InputMap::InputMap(uint8_t priority) {
  if (ControllerManager* manager = GetControllerManager()) manager->AddMap(this, priority);
}

InputMap::~InputMap() {
  if (ControllerManager* manager = GetControllerManager()) manager->RemoveMap(this);
}

void InputMap::MapAxis(int32_t id, int32_t axis) { axes_.emplace(id, AxisEntry{axis, -1, 0, 0.0f}); }

void InputMap::SetControllerAxisCircularPairResponse(int32_t id1, int32_t id2, int32_t kind) {
  auto a = axes_.find(id1);
  auto b = axes_.find(id2);
  if (a == axes_.end() || b == axes_.end()) return;
  a->second.partner = b->second.axis;
  b->second.partner = a->second.axis;
  a->second.kind = kind;
  b->second.kind = kind;
}

void InputMap::MapAxisButtons(int32_t idNegative, int32_t idPositive, int32_t axis) {
  axisButtons_.emplace(idNegative, AxisButtonEntry{axis, true, false, false});
  axisButtons_.emplace(idPositive, AxisButtonEntry{axis, false, false, false});
}

void InputMap::MapControl(int32_t id, int32_t button, int32_t kind, int32_t modifier) {
  int32_t field = kNoModifier;
  if (kind == kWithoutModifier) field = modifier | kModifierNotHeld;
  else if (kind != kPlain) field = modifier;
  buttons_.emplace(id, ButtonEntry{button, field, false, false});
}

void InputMap::MapPressure(int32_t id, int32_t button) { pressures_.emplace(id, PressureEntry{button, 0, 0.0f}); }

void InputMap::SetControllerButtonPressureResponse(int32_t id, int32_t kind) {
  auto it = pressures_.find(id);
  if (it != pressures_.end()) it->second.kind = kind;
}

float InputMap::GetAxis(int32_t id) const {
  auto it = axes_.find(id);
  return it == axes_.end() ? 0.0f : it->second.value;
}

float InputMap::GetPressure(int32_t id) const {
  auto it = pressures_.find(id);
  return it == pressures_.end() ? 0.0f : it->second.value;
}

namespace {

struct Flags {
  bool down = false;
  bool changed = false;
};

template <class M>
Flags FlagsOf(const M& map, int32_t id) {
  auto it = map.find(id);
  return it == map.end() ? Flags{} : Flags{it->second.down, it->second.changed};
}

}  // namespace

bool InputMap::IsDown(int32_t id) const { return FlagsOf(buttons_, id).down || FlagsOf(axisButtons_, id).down; }

bool InputMap::WasPressed(int32_t id) const {
  const Flags c = FlagsOf(buttons_, id), b = FlagsOf(axisButtons_, id);
  return (c.down && c.changed && !b.down) || (b.down && b.changed && !c.down);
}

bool InputMap::WasReleased(int32_t id) const {
  const Flags c = FlagsOf(buttons_, id), b = FlagsOf(axisButtons_, id);
  return (!c.down && c.changed && !b.down) || (!b.down && b.changed && !c.down);
}

bool InputMap::IsActive() const {
  const ControllerManager* manager = GetControllerManager();
  return manager != nullptr && manager->IsActive(this);
}

void InputMap::Activate(int32_t exclusive) {
  if (ControllerManager* manager = GetControllerManager()) manager->Activate(this, exclusive != 0);
}

void InputMap::Deactivate() {
  if (ControllerManager* manager = GetControllerManager()) manager->Deactivate(this);
}

void InputMap::ClearState() {
  for (auto& [id, e] : axes_) e.value = 0.0f;
  for (auto& [id, e] : pressures_) e.value = 0.0f;
  for (auto& [id, e] : axisButtons_) e.down = e.changed = false;
  for (auto& [id, e] : buttons_) e.down = e.changed = false;
}

InputMap* CreateDefaultPadInputMap(uint8_t priority) {
  if (GetControllerManager() == nullptr) return nullptr;
  auto* map = new (InputMap::kCategory) InputMap(priority);
  if (map == nullptr) return nullptr;
  for (int32_t axis = 0; axis < ControllerDevice::kNumAxes; ++axis) map->MapAxis(axis, axis);
  constexpr int32_t kButtons[][2] = {{6, 10}, {7, 8}, {10, 9}, {11, 11}, {12, 4}, {13, 7}};
  for (const auto& [id, button] : kButtons) map->MapControl(id, button, InputMap::kPlain, 0);
  return map;
}
