#include "ui/UIDialogScreens.h"

#include "foundation/DebugOutput.h"
#include "render/screen/FullScreenEffect.h"
#include "render/textures/TexFontType.h"
#include "ui/HUDManager.h"
#include "ui/UIAnimation.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIItemAnimation.h"
#include "ui/UIMenu.h"
#include "ui/UIPackage.h"
#include "ui/UIStaticText.h"
#include "ui/UIText.h"
#include "world/cells/Cell.h"
#include "world/models/ModelSetInst.h"
#include "world/services/WorldState.h"

namespace {

bool s_dialogsPauseWorld = false;

constexpr uint32_t kMenuOffset = 56;
constexpr uint32_t kFooterOffset = 444;
constexpr uint32_t kCommonItemsOffset = 4;
constexpr uint32_t kProgressSize = 228;
constexpr uint32_t kProgressTextOffset = 12;
constexpr uint32_t kProgressItemsOffset = 96;
// The button dialog's pad controls.
constexpr int32_t kYesControl = 5;
constexpr int32_t kNoControl = 4;

}  // namespace

void okDialog::SetPausesWorld(bool on) { s_dialogsPauseWorld = on; }
bool okDialog::PausesWorld() { return s_dialogsPauseWorld; }

okDialog::~okDialog() {
  if (pausedWorld_) vrk::ClearWorldStateFlags(kWorldPauseFlag);
  UIDialogs::ForgetScreen(this);
  if (menu_ && menu_->IsOpen()) menu_->Close(false);
  delete text_;
  if (ownsModel_) delete model_;
}

bool okDialog::LoadRoot(UIPackage* package, vrk::Vector3& point) {
  const char* root = nullptr;
  section_.String(12, root);
  const vrk::Matrix* transform = nullptr;
  const UIPackage::Found found =
      root ? UIPackage::FindLocator(package, vrk::Symbol(root), &transform) : UIPackage::Found();
  ownsModel_ = found.owned != 0;
  model_ = found.model;
  if (!transform) {
    vrk::ReportError("okDialog : no root placement \"%s\"\n", root ? root : "");
    return false;
  }
  if (model_ && GetAnimation()) GetAnimation()->AddTarget(model_, vrk::Symbol(root));
  point = vrk::Vector3(transform->m[3][0], transform->m[3][1], transform->m[3][2]);
  return true;
}

bool okDialog::MakeText(const vrk::Vector3& point) {
  const char* fontName = nullptr;
  int32_t hAnchor = 0, vAnchor = 0, alignment = 0, maxLines = 0;
  float wrap = 0.0f;
  vrk::Vector4 colour;
  section_.String(36, fontName);
  section_.Int(16, hAnchor);
  section_.Int(20, vAnchor);
  section_.Int(24, alignment);
  section_.Float(28, wrap);
  section_.Int(32, maxLines);
  section_.Colour(40, colour);
  vrk::TexFontType* fonts = vrk::TexFontType::Get();
  vrk::PixmapFont* font = fonts && fontName ? fonts->FindFont(vrk::Symbol(fontName)) : nullptr;
  if (!font) {
    vrk::ReportError("okDialog : no font \"%s\"\n", fontName ? fontName : "");
    return false;
  }
  text_ = new UIText(font, alignment, point.x, point.y, maxLines, UIFrameBlock());
  text_->SetAnchors(hAnchor, vAnchor);
  text_->AddText(UIDialogs::GetMessageText(), colour, false, 0, nullptr, false, wrap);
  return true;
}

// Creates, loads and adds an element of type from record; false when it
// does not load (it is deleted then).
bool okDialog::AddItems(const UIRecord& record, const char* type, UIPackage* package, UIElement** out) {
  UIElement* element = HUDManager::CreateHUDType(vrk::Symbol(type), nullptr, nullptr, record);
  if (!element || !element->Load(package)) {
    delete element;
    return false;
  }
  AddChild(element, true);
  if (out) *out = element;
  return true;
}

// A footer record without a "footer_text" item still builds the dialog.
bool okDialog::LoadFooter(UIPackage* package) {
  if (UIDialogs::GetFooterText().Count() == 0) return true;
  UIElement* footer = nullptr;
  if (!AddItems(section_.Element(1, kFooterOffset), "uiitemlist", package, &footer)) return false;
  if (!footer->IsContainer()) return true;
  UIElement* label = static_cast<UIContainer*>(footer)->FindChild("footer_text", false);
  if (auto* text = dynamic_cast<UIStaticTextItem*>(label)) text->SetText(UIDialogs::GetFooterText());
  return true;
}

bool okDialog::Load(UIPackage*) {
  // Set before anything can fail: a dialog that does not load is deleted,
  // and its destructor lets the world go again.
  if (layout_.pauses && s_dialogsPauseWorld && !pausedWorld_)
    pausedWorld_ = vrk::SetWorldStateFlags(kWorldPauseFlag) == 0;
  section_ = block_.Element(1, layout_.section);
  const char* packageName = nullptr;
  if (block_.GetRemaining() < layout_.section + layout_.size || !section_.String(0, packageName)) {
    vrk::ReportError("okDialog : the section at %u lies outside the dialogs' block\n", layout_.section);
    return false;
  }
  UIPackage* package = LoadUIPackage(packageName, nullptr);
  if (!package) return false;
  SetPackage(package);
  if (!LoadItemAnimation(*this, section_, layout_.animation, layout_.style, "okDialog")) return false;
  vrk::Vector3 point;
  if (!LoadRoot(package, point) || !MakeText(point)) return false;
  if (layout_.menu) {
    UIElement* menu = nullptr;
    if (!AddItems(section_.Element(1, kMenuOffset), "uimenu", package, &menu)) return false;
    menu_ = dynamic_cast<UIMenu*>(menu);
  }
  if (!AddItems(section_.Element(1, layout_.items), "uiitemlist", package) ||
      (layout_.footer && !LoadFooter(package)) ||
      !AddItems(block_.Element(1, kCommonItemsOffset), "uiitemlist", package)) {
    return false;
  }
  const char* effect = nullptr;
  section_.Float(8, weight_);
  if (section_.String(4, effect) && effect) effect_ = vrk::FullScreenEffectManager::GetEffect(vrk::Symbol(effect));
  return true;
}

// The choices take input only once the dialog has fully appeared.
void okDialog::Activate(bool resumed) {
  UIScreen::Activate(resumed);
  if (IsActive() && menu_ && !menu_->IsOpen()) menu_->Open();
}

void okDialog::Deactivate(bool removed) {
  if (menu_ && menu_->IsOpen()) menu_->Close(false);
  UIScreen::Deactivate(removed);
}

void okDialog::ApplyEffect() const {
  if (effect_) {
    vrk::FullScreenEffectManager::AddActive(effect_.Get(), weight_);
    vrk::SetFullScreenEffectWeight(1.0f - weight_);
  } else {
    HUDManager::SetOverlayFlag(false);
  }
}

void okDialog::FollowAnimation() {
  UIAnimation* animation = GetAnimation();
  if (!animation || !text_) return;
  float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  animation->ApplyColour(c);
  text_->SetTint(vrk::Vector4(c[0], c[1], c[2], c[3]));
  vrk::Vector3 position;
  if (model_ && animation->FindTarget(model_, position)) text_->SetPosition(position.x, position.y);
}

void okDialog::Update(float seconds) {
  UIScreen::Update(seconds);
  if (text_) text_->Update(seconds);
  ApplyEffect();
  FollowAnimation();
}

void okDialog::Draw() {
  UIContainer::Draw();
  if (text_) text_->Draw(false);
}

void okDialog::SelectSecondChoice() {
  if (!menu_) return;
  menu_->SelectFirstEnabled();
  menu_->MoveNext();
}

// ---- the button dialog ----

buttonDialog::buttonDialog(const UIRecord& block) : okDialog(block, Layout{kButton, 584, false}) {
  inputMap_ = new (InputMap::kCategory) InputMap(kInputPriority);
  // Cross answers yes and triangle no.
  inputMap_->MapControl(UIEventRegistry::kCancel, kYesControl, InputMap::kPlain, -1);
  inputMap_->MapControl(UIEventRegistry::kAccept, kNoControl, InputMap::kPlain, -1);
}

buttonDialog::~buttonDialog() {
  if (inputMap_) inputMap_->Deactivate();
  delete inputMap_;
}

const vrk::Symbol* buttonDialog::GetTypeSymbol() const {
  static const vrk::Symbol* type = new vrk::Symbol(UIDialogs::kDialogButton);
  return type;
}

void buttonDialog::Activate(bool resumed) {
  okDialog::Activate(resumed);
  if (inputMap_) inputMap_->Activate(0);
}

void buttonDialog::Deactivate(bool removed) {
  okDialog::Deactivate(removed);
  if (inputMap_) inputMap_->Deactivate();
}

// With the pad unplugged the dialog never answers.
void buttonDialog::Update(float seconds) {
  if (inputMap_ && MenuInputMap::IsAvailable()) {
    if (inputMap_->WasPressed(UIEventRegistry::kCancel)) {
      UIEventRegistry::Dispatch(UIEventRegistry::kAnswerYes);
    } else if (inputMap_->WasPressed(UIEventRegistry::kAccept)) {
      UIEventRegistry::Dispatch(UIEventRegistry::kAnswerNo);
    }
  }
  okDialog::Update(seconds);
}

// ---- the notifier and the progress dialog ----

UINotifier::~UINotifier() {
  if (holds_) UIDialogs::GetBusyCounter().Release();
}

bool UINotifier::Load(UIPackage* package) {
  if (!okDialog::Load(package)) return false;
  UIDialogs::GetBusyCounter().Acquire();
  holds_ = true;
  return true;
}

UIProgressDialog::~UIProgressDialog() {
  UIDialogs::ForgetScreen(this);
  if (holds_) UIDialogs::GetBusyCounter().Release();
}

const vrk::Symbol* UIProgressDialog::GetTypeSymbol() const {
  static const vrk::Symbol* type = new vrk::Symbol(UIDialogs::kProgressDialog);
  return type;
}

bool UIProgressDialog::Load(UIPackage*) {
  const UIRecord section = block_.Element(1, okDialog::kProgress);
  const char* packageName = nullptr;
  const char* effect = nullptr;
  if (block_.GetRemaining() < okDialog::kProgress + kProgressSize || !section.String(0, packageName) ||
      !section.String(4, effect) || !section.Float(8, weight_)) {
    vrk::ReportError("UIProgressDialog : the progress section lies outside the dialogs' block\n");
    return false;
  }
  UIPackage* package = LoadUIPackage(packageName, nullptr);
  if (!package) return false;
  SetPackage(package);
  // The progress text is optional: it is added only when it loads.
  UIElement* text = HUDManager::CreateHUDType(vrk::Symbol("uistatictextitem"), nullptr, nullptr,
                                              section.Element(1, kProgressTextOffset));
  if (auto* item = dynamic_cast<UIStaticTextItem*>(text); item && item->Load(package)) {
    item->SetText(UIDialogs::GetMessageText());
    AddChild(item, true);
  } else {
    delete text;
  }
  UIElement* items = HUDManager::CreateHUDType(vrk::Symbol("uiitemlist"), nullptr, nullptr,
                                               section.Element(1, kProgressItemsOffset));
  if (!items || !items->Load(package)) {
    delete items;
    return false;
  }
  AddChild(items, true);
  if (effect) effect_ = vrk::FullScreenEffectManager::GetEffect(vrk::Symbol(effect));
  UIDialogs::GetBusyCounter().Acquire();
  holds_ = true;
  return true;
}

void UIProgressDialog::Update(float seconds) {
  UIScreen::Update(seconds);
  if (effect_) {
    vrk::FullScreenEffectManager::AddActive(effect_.Get(), weight_);
    vrk::SetFullScreenEffectWeight(1.0f - weight_);
  } else {
    HUDManager::SetOverlayFlag(false);
  }
}

int RegisterDialogScreenTypes() {
  int n = HUDManager::AddHUDType(vrk::Symbol(UIDialogs::kDialogOk), &okDialog::Make) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol(UIDialogs::kDialogOkStart), &okStartDialog::Make) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol(UIDialogs::kDialogYesNo), &yesNoDialog::Make) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol(UIDialogs::kDialogRetryCancel), &retryCancelDialog::Make) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol(UIDialogs::kDialogButton), &buttonDialog::Make) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol(UIDialogs::kNotifier), &UINotifier::Make) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol(UIDialogs::kProgressDialog), &UIProgressDialog::Make) ? 1 : 0;
  return n;
}
