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
  enum Section : uint32_t {
    kButton = 136,
    kOk = 720,
    kOkStart = 1304,
    kYesNo = 1888,
    kRetryCancel = 2472,
    kNotifier = 3056,
    kProgress = 3252
  };

  // The world-state flag an open dialog holds where dialogs pause the
  // world (campaign, which turns it on at start-up): the first dialog that
  // sets it clears it again when it goes, so nested dialogs keep the world
  // paused until the outer one closes.
  static constexpr uint32_t kWorldPauseFlag = 0x100;
  static void SetPausesWorld(bool on);
  static bool PausesWorld();

  explicit okDialog(const UIRecord& block) : okDialog(block, Layout{kOk}) {}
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
  // Where a kind finds its parts in its section (the dialog sections'
  // layout unless a kind says otherwise).
  struct Layout {
    uint32_t section;
    uint32_t size = 584;
    bool menu = true;
    uint32_t items = 312;
    bool footer = true;
    uint32_t animation = 576;
    uint32_t style = 580;
    bool pauses = true;  // holds the world's pause while open (see above)
  };
  okDialog(const UIRecord& block, const Layout& layout) : block_(block), layout_(layout) {}
  const UIRecord& Section() const { return section_; }

 private:
  bool LoadRoot(UIPackage* package, vrk::Vector3& point);
  bool MakeText(const vrk::Vector3& point);
  bool AddItems(const UIRecord& record, const char* type, UIPackage* package, UIElement** out = nullptr);
  bool LoadFooter(UIPackage* package);
  void ApplyEffect() const;
  void FollowAnimation();

  UIRecord block_;
  Layout layout_;
  UIRecord section_;
  bool ownsModel_ = false;
  vrk::ModelSetInst* model_ = nullptr;
  UIText* text_ = nullptr;  // owned
  UIMenu* menu_ = nullptr;  // a child
  vrk::RefPtr<vrk::FullScreenEffect> effect_;
  float weight_ = 0.0f;
  bool pausedWorld_ = false;  // this dialog set the pause flag
};

class okStartDialog : public okDialog {
 public:
  explicit okStartDialog(const UIRecord& block) : okDialog(block, Layout{kOkStart}) {}
  static UIElement* Make(void*, void*, const UIRecord& block) { return new okStartDialog(block); }
};

class yesNoDialog : public okDialog {
 public:
  explicit yesNoDialog(const UIRecord& block) : okDialog(block, Layout{kYesNo}) {}
  static UIElement* Make(void*, void*, const UIRecord& block) { return new yesNoDialog(block); }
};

class retryCancelDialog : public okDialog {
 public:
  explicit retryCancelDialog(const UIRecord& block) : okDialog(block, Layout{kRetryCancel}) {}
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

// A message shown until code removes it; it holds the busy counter while
// it exists.
class UINotifier : public okDialog {
 public:
  explicit UINotifier(const UIRecord& block)
      : okDialog(block, Layout{kNotifier, 196, false, 56, false, 188, 192, false}) {}
  ~UINotifier() override;
  static UIElement* Make(void*, void*, const UIRecord& block) { return new UINotifier(block); }
  bool Load(UIPackage* package) override;

 private:
  bool holds_ = false;
};

// Progress section (228 bytes): package name, effect, effect weight, the
// progress text ("uistatictextitem", 84 bytes at 12), items ("uiitemlist"
// at 96). Holds the busy counter while it exists.
class UIProgressDialog : public UIScreen {
 public:
  explicit UIProgressDialog(const UIRecord& block) : block_(block) {}
  ~UIProgressDialog() override;
  static UIElement* Make(void*, void*, const UIRecord& block) { return new UIProgressDialog(block); }

  bool Load(UIPackage* package) override;
  const vrk::Symbol* GetTypeSymbol() const override;
  void Update(float seconds) override;

 private:
  UIRecord block_;
  vrk::RefPtr<vrk::FullScreenEffect> effect_;
  float weight_ = 0.0f;
  bool holds_ = false;
};

int RegisterDialogScreenTypes();
