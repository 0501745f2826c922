// ControllerManager: the one owner of the input maps. Once a frame (Update)
// it polls the pads, takes the current controller device and gives each
// physical control to the active maps in priority order (highest first; equal
// priorities in registration order): the first map that binds a control uses
// it and the maps after it see it at rest; an exclusive map hides every
// control from the maps after it. Controls in use when a map is switched on or
// off stay held (seen by no map) until the player lets go of them.
//
// Sticks and pressures may be shaped by response curves from the tune record
// "controller_axis_response": three curves {x1, y1, x2, y2} (straight lines
// through (0, 0), (x1, y1), (x2, y2) and (1, 1)) for axis response kinds 1
// and 2 and pressure response kind 1. Without the record every response
// passes its input through.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/RefObject.h"
#include "platform/ControllerDevice.h"

class InputMap;
namespace vrk {
class TuneData;
}

struct ControllerResponseCurve {
  float x1, y1, x2, y2;
  // The curve at x; x itself when the curve is not usable (points out of
  // order or outside 0 ... 1, or not numbers).
  float Apply(float x) const;
  bool IsUsable() const;
};

class ControllerManager : public InputHeapObject {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemInput;
  static constexpr const char* kResponseRecordName = "controller_axis_response";
  static constexpr int32_t kNumCurves = 3;
  static constexpr int32_t kResponseRecordSize = kNumCurves * 16;
  // Axis-button thresholds.
  static constexpr float kPressThreshold = 0.96f;
  static constexpr float kReleaseThreshold = 0.5f;

  struct Entry {
    InputMap* map;
    uint8_t priority;
    bool active;
    bool exclusive;
  };

  // Takes a counted reference to the tune record "controller_axis_response"
  // when it is loaded.
  ControllerManager();
  ~ControllerManager();

  void AddMap(InputMap* map, uint8_t priority);
  void RemoveMap(InputMap* map);
  bool IsActive(const InputMap* map) const;
  void Activate(InputMap* map, bool exclusive);
  void Deactivate(InputMap* map);
  // Once a frame: polls the pads and resolves every active map.
  void Update();

  float AxisResponse(int32_t kind, float x) const;
  float CircularPairResponse(int32_t kind, float x, float y) const;
  float PressureResponse(int32_t kind, float x) const;

  // The response record in use (null: none, or a record too small to hold
  // the three curves, which is reported and ignored).
  vrk::TuneData* GetResponseRecord() const;
  const vrk::Array<Entry>& GetEntries() const { return entries_; }
  bool IsAxisHeld(int axis) const { return ControllerDevice::IsAxis(axis) && heldAxes_[axis]; }
  bool IsButtonHeld(int button) const { return ControllerDevice::IsButton(button) && heldButtons_[button]; }

 private:
  Entry* FindEntry(const InputMap* map);
  const Entry* FindEntry(const InputMap* map) const;
  void HoldControls(InputMap* map);
  void ResolveMap(InputMap* map, ControllerDevice& device, bool* blockAxes, bool* blockAxisButtons,
                  bool* blockButtons, bool* blockPressures);
  const ControllerResponseCurve* Curve(int index) const;

  vrk::Array<Entry> entries_;
  vrk::RefPtr<vrk::RefObject> response_;
  ControllerResponseCurve curves_[kNumCurves] = {};
  bool heldAxes_[ControllerDevice::kNumAxes] = {};
  bool heldButtons_[ControllerDevice::kNumButtons] = {};
};

// The global manager (start-up and shutdown).
void CreateControllerManager();
void DestroyControllerManager();
ControllerManager* GetControllerManager();
