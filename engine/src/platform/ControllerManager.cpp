#include "platform/ControllerManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/DebugOutput.h"
#include "foundation/Symbol.h"
#include "platform/InputMap.h"
#include "platform/PadInput.h"
#include "platform/TuneData.h"

namespace {

constexpr float kTiny = 1.1920929e-7f;  // 2^-23
constexpr float kHoldRelease = 0.5f;

ControllerManager* g_manager = nullptr;

// The device of a frame without pads: everything at rest.
class RestDevice final : public ControllerDevice {
 public:
  bool IsConnected() override { return false; }
  bool IsAnyButtonDown() override { return false; }
  bool IsAnyInput() override { return false; }
  bool IsButtonDown(int) override { return false; }
  bool IsButtonChanged(int) override { return false; }
  float GetAxis(int) override { return 0.0f; }
  float GetPressure(int) override { return 0.0f; }
};

float ReadFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, sizeof f);
  return f;
}

}  // namespace

// ---- response curves ----

bool ControllerResponseCurve::IsUsable() const {
  return std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2) && x1 >= 0.0f &&
         x1 <= x2 && x2 <= 1.0f;
}

float ControllerResponseCurve::Apply(float x) const {
  if (!IsUsable()) return x;
  if (x <= 0.0f) return 0.0f;
  if (x <= x1) return y1 * x / x1;
  if (x < x2) return ((x2 - x) * y1 + (x - x1) * y2) / (x2 - x1);
  if (x < 1.0f) return ((1.0f - x) * y2 + (x - x2)) / (1.0f - x2);
  return 1.0f;
}

// ---- the manager ----

ControllerManager::ControllerManager() : entries_(32, kCategory) {
  vrk::TuneDataType* type = vrk::GetTuneDataType();
  vrk::TuneData* record = type ? vrk::FindTuneData(type, vrk::Symbol(kResponseRecordName)) : nullptr;
  if (record == nullptr) return;
  if (record->GetSize() < static_cast<uint32_t>(kResponseRecordSize)) {
    vrk::ReportError("ControllerManager: \"%s\" holds %u bytes, not the %d of three curves; responses are linear\n",
                     kResponseRecordName, record->GetSize(), kResponseRecordSize);
    return;
  }
  response_ = record;
  // The block's floats need not be aligned: each is copied out.
  for (int i = 0; i < kNumCurves; ++i) {
    const uint8_t* p = record->GetData() + i * 16;
    curves_[i] = {ReadFloat(p), ReadFloat(p + 4), ReadFloat(p + 8), ReadFloat(p + 12)};
    if (!curves_[i].IsUsable())
      vrk::ReportError("ControllerManager: curve %d of \"%s\" is not ordered inside 0 ... 1; it is linear\n", i,
                       kResponseRecordName);
  }
}

ControllerManager::~ControllerManager() = default;

vrk::TuneData* ControllerManager::GetResponseRecord() const {
  return static_cast<vrk::TuneData*>(response_.Get());
}

const ControllerResponseCurve* ControllerManager::Curve(int index) const {
  return response_ ? &curves_[index] : nullptr;
}

float ControllerManager::AxisResponse(int32_t kind, float x) const {
  const ControllerResponseCurve* c = kind == 1 ? Curve(0) : kind == 2 ? Curve(1) : nullptr;
  return c ? c->Apply(x) : x;
}

float ControllerManager::PressureResponse(int32_t kind, float x) const {
  const ControllerResponseCurve* c = kind == 1 ? Curve(2) : nullptr;
  return c ? c->Apply(x) : x;
}

float ControllerManager::CircularPairResponse(int32_t kind, float x, float y) const {
  const float r = std::sqrt(x * x + y * y);
  if (r <= kTiny) return 0.0f;
  return x * AxisResponse(kind, r) / r;
}

ControllerManager::Entry* ControllerManager::FindEntry(const InputMap* map) {
  for (Entry& e : entries_)
    if (e.map == map) return &e;
  return nullptr;
}

const ControllerManager::Entry* ControllerManager::FindEntry(const InputMap* map) const {
  for (const Entry& e : entries_)
    if (e.map == map) return &e;
  return nullptr;
}

void ControllerManager::AddMap(InputMap* map, uint8_t priority) {
  entries_.Add(Entry{map, priority, false, false});
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.priority > b.priority; });
}

void ControllerManager::RemoveMap(InputMap* map) {
  if (Entry* e = FindEntry(map)) entries_.Erase(e);
}

bool ControllerManager::IsActive(const InputMap* map) const {
  const Entry* e = FindEntry(map);
  return e != nullptr && e->active;
}

void ControllerManager::Activate(InputMap* map, bool exclusive) {
  Entry* e = FindEntry(map);
  if (e == nullptr || e->active) return;
  e->active = true;
  e->exclusive = exclusive;
  map->ClearState();
  HoldControls(map);
  Update();
}

void ControllerManager::Deactivate(InputMap* map) {
  Entry* e = FindEntry(map);
  if (e == nullptr) return;
  e->exclusive = false;
  if (!e->active) return;
  e->active = false;
  map->ClearState();
  HoldControls(map);
  Update();
}

void ControllerManager::HoldControls(InputMap* map) {
  auto holdAxis = [this](int32_t axis) {
    if (ControllerDevice::IsAxis(axis)) heldAxes_[axis] = true;
  };
  auto holdButton = [this](int32_t button) {
    if (ControllerDevice::IsButton(button)) heldButtons_[button] = true;
  };
  for (auto& [id, e] : map->Axes()) holdAxis(e.axis);
  for (auto& [id, e] : map->AxisButtons()) holdAxis(e.axis);
  for (auto& [id, e] : map->Buttons()) {
    holdButton(e.button);
    if (e.modifier != InputMap::kNoModifier) holdButton(e.modifier & InputMap::kModifierButtonMask);
  }
  for (auto& [id, e] : map->Pressures()) holdButton(e.button);
}

void ControllerManager::ResolveMap(InputMap* map, ControllerDevice& device, bool* blockAxes,
                                   bool* blockAxisButtons, bool* blockButtons, bool* blockPressures) {
  constexpr int kAxes = ControllerDevice::kNumAxes;
  constexpr int kButtons = ControllerDevice::kNumButtons;
  bool usedAxes[kAxes] = {};
  bool usedButtons[kButtons] = {};
  for (auto& [id, e] : map->Axes()) {
    if (!ControllerDevice::IsAxis(e.axis) || blockAxes[e.axis]) {
      e.value = 0.0f;
      continue;
    }
    usedAxes[e.axis] = true;
    const float v = device.GetAxis(e.axis);
    e.value = e.partner < 0 ? v : CircularPairResponse(e.kind, v, device.GetAxis(e.partner));
  }
  for (auto& [id, e] : map->AxisButtons()) {
    if (!ControllerDevice::IsAxis(e.axis) || blockAxisButtons[e.axis]) {
      e.down = e.changed = false;
      continue;
    }
    usedAxes[e.axis] = true;
    const float v = device.GetAxis(e.axis);
    const float limit = e.down ? kReleaseThreshold : kPressThreshold;
    const bool down = e.negative ? v <= -limit : v >= limit;
    e.changed = down != e.down;
    e.down = down;
  }
  for (int a = 0; a < kAxes; ++a) {
    blockAxes[a] |= usedAxes[a];
    blockAxisButtons[a] |= usedAxes[a];
  }
  for (auto& [id, e] : map->Buttons()) {
    bool pass = ControllerDevice::IsButton(e.button) && !blockButtons[e.button];
    if (pass && e.modifier != InputMap::kNoModifier) {
      const bool modifierDown = device.IsButtonDown(e.modifier & InputMap::kModifierButtonMask);
      const bool notHeldSense = (e.modifier & InputMap::kModifierNotHeld) != 0;
      pass = modifierDown != notHeldSense;
    }
    if (!pass) {
      e.down = e.changed = false;
      continue;
    }
    usedButtons[e.button] = true;
    e.down = device.IsButtonDown(e.button);
    e.changed = device.IsButtonChanged(e.button);
  }
  for (auto& [id, e] : map->Pressures()) {
    if (!ControllerDevice::IsButton(e.button) || blockPressures[e.button]) {
      e.value = 0.0f;
      continue;
    }
    usedButtons[e.button] = true;
    e.value = PressureResponse(e.kind, device.GetPressure(e.button));
  }
  for (int b = 0; b < kButtons; ++b) {
    blockButtons[b] |= usedButtons[b];
    blockPressures[b] |= usedButtons[b];
  }
}

void ControllerManager::Update() {
  PadInput::Poll();
  RestDevice rest;
  ControllerDevice* current = PadInput::GetDevice();
  ControllerDevice& device = current ? *current : rest;

  constexpr int kAxes = ControllerDevice::kNumAxes;
  constexpr int kButtons = ControllerDevice::kNumButtons;
  for (int a = 0; a < kAxes; ++a) {
    const float v = device.GetAxis(a);
    heldAxes_[a] = heldAxes_[a] && (v <= -kHoldRelease || v >= kHoldRelease);
  }
  for (int b = 0; b < kButtons; ++b)
    heldButtons_[b] = heldButtons_[b] && (device.IsButtonDown(b) || device.IsButtonChanged(b));

  bool blockAxes[kAxes] = {};
  bool blockAxisButtons[kAxes];
  bool blockButtons[kButtons];
  bool blockPressures[kButtons];
  std::copy(heldAxes_, heldAxes_ + kAxes, blockAxisButtons);
  std::copy(heldButtons_, heldButtons_ + kButtons, blockButtons);
  std::copy(heldButtons_, heldButtons_ + kButtons, blockPressures);

  for (const Entry& e : entries_) {
    if (!e.active) continue;
    ResolveMap(e.map, device, blockAxes, blockAxisButtons, blockButtons, blockPressures);
    if (e.exclusive) {
      std::fill(blockAxes, blockAxes + kAxes, true);
      std::fill(blockAxisButtons, blockAxisButtons + kAxes, true);
      std::fill(blockButtons, blockButtons + kButtons, true);
      std::fill(blockPressures, blockPressures + kButtons, true);
    }
  }
}

// ---- the global manager ----

void CreateControllerManager() {
  if (g_manager == nullptr) g_manager = new (ControllerManager::kCategory) ControllerManager();
}

void DestroyControllerManager() {
  delete g_manager;
  g_manager = nullptr;
}

ControllerManager* GetControllerManager() { return g_manager; }
