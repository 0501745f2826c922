// InputMap: logical controls (ids the map's builder chooses, one per action
// or stick) bound to the physical controls of the controller device. Each
// frame the controller manager hands every physical control to the first
// active map, by priority, that binds it, and the map keeps the values its
// logical controls read until the next frame.
//
// Four kinds of binding, each an ordered map by logical id (inserting an id a
// map already holds leaves the existing entry as it was):
//   A axes          an analog value, optionally paired with a partner axis
//                   for a circular response;
//   B axis buttons  one direction of an axis used as a button (down past 0.96,
//                   up again inside 0.5);
//   C buttons       a digital button, optionally working only while a
//                   modifier button is held (or not held);
//   D pressures     an analog button.
// One id may be bound in several kinds at once (a button and an axis
// direction for the same action).
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "platform/ControllerDevice.h"

class InputMap : public InputHeapObject {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemInput;
  // MapControl kinds.
  static constexpr int32_t kPlain = 0;
  static constexpr int32_t kWithModifier = 1;
  static constexpr int32_t kWithoutModifier = 2;
  // The modifier field.
  static constexpr int32_t kNoModifier = static_cast<int32_t>(0x80000000u);
  static constexpr int32_t kModifierNotHeld = 0x40000000;
  static constexpr int32_t kModifierButtonMask = 0x3FFFFFFF;

  struct AxisEntry {
    int32_t axis;
    int32_t partner;  // -1: none
    int32_t kind;     // response kind
    float value;
  };
  struct AxisButtonEntry {
    int32_t axis;
    bool negative;
    bool down;
    bool changed;
  };
  struct ButtonEntry {
    int32_t button;
    int32_t modifier;
    bool down;
    bool changed;
  };
  struct PressureEntry {
    int32_t button;
    int32_t kind;
    float value;
  };

  // Registers with the controller manager (which must exist), inactive.
  explicit InputMap(uint8_t priority);
  // Unregisters.
  virtual ~InputMap();

  void MapAxis(int32_t id, int32_t axis);
  // Pairs two axis ids for a circular response of the given kind (both ids
  // must already be mapped with MapAxis).
  void SetControllerAxisCircularPairResponse(int32_t id1, int32_t id2, int32_t kind);
  void MapAxisButtons(int32_t idNegative, int32_t idPositive, int32_t axis);
  // kind 0: plain; 2: only while `modifier` is not held; others: only while
  // it is held.
  void MapControl(int32_t id, int32_t button, int32_t kind, int32_t modifier);
  void MapPressure(int32_t id, int32_t button);
  void SetControllerButtonPressureResponse(int32_t id, int32_t kind);

  float GetAxis(int32_t id) const;
  float GetPressure(int32_t id) const;
  bool IsDown(int32_t id) const;
  bool WasPressed(int32_t id) const;
  bool WasReleased(int32_t id) const;

  bool IsActive() const;
  // exclusive: 1 hides every control from the maps after this one.
  void Activate(int32_t exclusive);
  void Deactivate();

  // The manager's side: values to rest, and the physical controls bound.
  void ClearState();
  vrk::Map<int32_t, AxisEntry>& Axes() { return axes_; }
  vrk::Map<int32_t, AxisButtonEntry>& AxisButtons() { return axisButtons_; }
  vrk::Map<int32_t, ButtonEntry>& Buttons() { return buttons_; }
  vrk::Map<int32_t, PressureEntry>& Pressures() { return pressures_; }

 private:
  vrk::Map<int32_t, AxisEntry> axes_{kCategory};
  vrk::Map<int32_t, AxisButtonEntry> axisButtons_{kCategory};
  vrk::Map<int32_t, ButtonEntry> buttons_{kCategory};
  vrk::Map<int32_t, PressureEntry> pressures_{kCategory};
};

// The default pad map: logical ids 0 to 3 read the four stick axes (left x,
// left y, right x, right y) as analog values; 6 and 7 are R1 and L1, 10 and
// 11 are L2 and R2, 12 is triangle and 13 square. Registered inactive with
// the controller manager (null when there is none).
InputMap* CreateDefaultPadInputMap(uint8_t priority);
