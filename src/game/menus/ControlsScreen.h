// The controls screen: a picture of the pad whose controls are labelled
// with the actions of the chosen controller layout. Its menu's first item
// chooses the on-foot layout (option 10), its second the vehicle layout
// (option 11); the labels follow the current item and the chosen layout,
// and a changed layout goes to the game input at once. Its layout comes
// from the controls section of the "sharedscreens" block (offset 404):
//   0 package name, 4 full-screen effect name, 8 effect weight (float),
//   12 "uimenu" record (256 bytes), 268 colour of labels without action
//   (four floats), 284 "uiitemlist" record with the pad picture and labels.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "render/screen/FullScreenEffect.h"
#include "foundation/Vector.h"
#include "ui/UIElement.h"
#include "ui/UIRecord.h"

class UIMenu;
class UIStaticTextItem;
struct ControllerLayout;

class ControlsScreen : public UIScreen {
 public:
  static constexpr uint32_t kMenuOffset = 12;
  static constexpr uint32_t kUnusedColourOffset = 268;
  static constexpr uint32_t kItemListOffset = 284;
  static constexpr int kButtonLabels = 16;
  // The sixteen pad buttons' labels, then the left and right sticks'.
  static constexpr int kLabels = kButtonLabels + 2;
  // The game input's layout operations (the application installs them).
  using LayoutSink = void (*)(const ControllerLayout* layout);

  static UIElement* Make(void* a, void* b, const UIRecord& record);
  static bool Register();
  static void SetLayoutSinks(LayoutSink onFoot, LayoutSink vehicle);
  static bool HasLayoutSinks();
  // The text key of an on-foot or vehicle action or stick kind; null for
  // an id without a label.
  static const char* OnFootKey(int32_t id);
  static const char* VehicleKey(int32_t id);
  static const char* OnFootStickKey(int32_t kind);
  static const char* VehicleStickKey(int32_t kind);

  explicit ControlsScreen(const UIRecord& record);
  ~ControlsScreen() override;
  bool Load(UIPackage* package) override;
  const vrk::Symbol* GetTypeSymbol() const override;
  void Activate(bool resumed) override;
  void Deactivate(bool removed) override;
  void Exit(bool flag) override;
  void HandleAccept() override;
  void Update(float seconds) override;

  void ClearLabels();
  void ShowOnFootLayout(bool apply);
  void ShowVehicleLayout(bool apply);
  UIMenu* GetMenu() const { return menu_; }
  UIStaticTextItem* GetLabel(int index) const { return index >= 0 && index < kLabels ? labels_[index] : nullptr; }
  int32_t GetShownOnFootLayout() const { return shownOnFootLayout_; }
  int32_t GetShownVehicleLayout() const { return shownVehicleLayout_; }

 private:
  using KeyOf = const char* (*)(int32_t);
  void ShowLayout(const ControllerLayout* layout, KeyOf buttonKey, KeyOf stickKey);
  void Label(int index, const char* key);
  void FindLabels();
  const char* Name(uint32_t offset) const;

  UIRecord section_;
  int32_t shownOnFootLayout_ = -1;
  int32_t shownVehicleLayout_ = -1;
  UIMenu* menu_ = nullptr;
  vrk::RefPtr<vrk::FullScreenEffect> effect_;
  float effectWeight_ = 0.0f;
  vrk::Vector4 unusedColour_;
  UIStaticTextItem* labels_[kLabels] = {};
  // Whether a label still shows "unused" (so the next action replaces it).
  bool unused_[kLabels] = {};
};
