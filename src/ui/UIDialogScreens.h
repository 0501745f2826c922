// The dialog screens the dialog service shows by HUD type. Each builds
// itself from its section of the "uidialogs" block: a root placement of a
// UI package carrying the message text, item lists, an optional effect,
// and for the question kinds a choice menu whose items raise events 1/2.
//
// Dialog section (584 bytes; pointers in 32-bit slots):
//     0 package name            4 effect (C string)       8 effect weight
//    12 root placement name    16 h anchor              20 v anchor
//    24 line alignment         28 wrap width            32 maximum lines
//    36 font (C string)        40 colour RGBA           56 choice menu (256)
//   312 items ("uiitemlist")  444 footer ("uiitemlist") 576 animation
//   580 animation style
// The block's common item list lies at offset 4 of the block.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "platform/InputMap.h"
#include "render/screen/FullScreenEffect.h"
#include "ui/UIDialogs.h"
#include "ui/UIElement.h"
#include "ui/UIRecord.h"

class UIMenu;
class UIText;
namespace vrk {
class ModelSetInst;
}  // namespace vrk

class okDialog : public UIScreen, public UIDialogChoices {
 public:
  // Where each kind's section starts in the block.
  enum Section : uint32_t { kButton = 136, kOk = 720, kOkStart = 1304, kYesNo = 1888, kRetryCancel = 2472 };

  okDialog(const UIRecord& block) : okDialog(block, kOk, true) {}
  ~okDialog() override;
  static UIElement* Make(void*, void*, const UIRecord& block) { return new okDialog(block); }

  bool Load(UIPackage* package) override;
  void Activate(bool resumed) override;
  void Deactivate(bool removed) override;
  void Update(float seconds) override;
  void Draw() override;
  void SelectSecondChoice() override;

  const UIText* GetText() const { return text_; }
  UIMenu* GetMenu() const { return menu_; }

 protected:
  okDialog(const UIRecord& block, uint32_t section, bool withMenu)
      : block_(block), sectionOffset_(section), withMenu_(withMenu) {}
  const UIRecord& Section() const { return section_; }

 private:
  bool LoadRoot(UIPackage* package, vrk::Vector3& point);
  bool MakeText(const vrk::Vector3& point);
  bool AddItems(const UIRecord& record, const char* type, UIPackage* package, UIElement** out = nullptr);
  bool LoadFooter(UIPackage* package);
  void ApplyEffect() const;
  void FollowAnimation();

  UIRecord block_;
  uint32_t sectionOffset_;
  bool withMenu_;
  UIRecord section_;
  bool ownsModel_ = false;
  vrk::ModelSetInst* model_ = nullptr;
  UIText* text_ = nullptr;  // owned
  UIMenu* menu_ = nullptr;  // a child
  vrk::RefPtr<vrk::FullScreenEffect> effect_;
  float weight_ = 0.0f;
};

class okStartDialog : public okDialog {
 public:
  explicit okStartDialog(const UIRecord& block) : okDialog(block, kOkStart, true) {}
  static UIElement* Make(void*, void*, const UIRecord& block) { return new okStartDialog(block); }
};

class yesNoDialog : public okDialog {
 public:
  explicit yesNoDialog(const UIRecord& block) : okDialog(block, kYesNo, true) {}
  static UIElement* Make(void*, void*, const UIRecord& block) { return new yesNoDialog(block); }
};

class retryCancelDialog : public okDialog {
 public:
  explicit retryCancelDialog(const UIRecord& block) : okDialog(block, kRetryCancel, true) {}
  static UIElement* Make(void*, void*, const UIRecord& block) { return new retryCancelDialog(block); }
};

// A dialog without choices: any of two pad inputs answers it (3: yes, 4:
// no), and only while a controller is there.
class buttonDialog : public okDialog {
 public:
  static constexpr uint8_t kInputPriority = 200;
  explicit buttonDialog(const UIRecord& block);
  ~buttonDialog() override;
  static UIElement* Make(void*, void*, const UIRecord& block) { return new buttonDialog(block); }

  const vrk::Symbol* GetTypeSymbol() const override;
  void Activate(bool resumed) override;
  void Deactivate(bool removed) override;
  void Update(float seconds) override;

 private:
  InputMap* inputMap_ = nullptr;  // owned
};

int RegisterDialogScreenTypes();
