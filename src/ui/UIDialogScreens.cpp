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

namespace {

constexpr uint32_t kSectionSize = 584;
constexpr uint32_t kMenuOffset = 56;
constexpr uint32_t kItemsOffset = 312;
constexpr uint32_t kFooterOffset = 444;
constexpr uint32_t kCommonItemsOffset = 4;
constexpr uint32_t kAnimationSlot = 576;
constexpr uint32_t kStyleSlot = 580;
// The button dialog's pad controls.
constexpr int32_t kYesControl = 5;
constexpr int32_t kNoControl = 4;

}  // namespace

okDialog::~okDialog() {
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
  section_ = block_.Element(1, sectionOffset_);
  const char* packageName = nullptr;
  if (block_.GetRemaining() < sectionOffset_ + kSectionSize || !section_.String(0, packageName)) {
    vrk::ReportError("okDialog : the section at %u lies outside the dialogs' block\n", sectionOffset_);
    return false;
  }
  UIPackage* package = LoadUIPackage(packageName, nullptr);
  if (!package) return false;
  SetPackage(package);
  if (!LoadItemAnimation(*this, section_, kAnimationSlot, kStyleSlot, "okDialog")) return false;
  vrk::Vector3 point;
  if (!LoadRoot(package, point) || !MakeText(point)) return false;
  if (withMenu_) {
    UIElement* menu = nullptr;
    if (!AddItems(section_.Element(1, kMenuOffset), "uimenu", package, &menu)) return false;
    menu_ = dynamic_cast<UIMenu*>(menu);
  }
  if (!AddItems(section_.Element(1, kItemsOffset), "uiitemlist", package) || !LoadFooter(package) ||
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

buttonDialog::buttonDialog(const UIRecord& block) : okDialog(block, kButton, false) {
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

int RegisterDialogScreenTypes() {
  int n = HUDManager::AddHUDType(vrk::Symbol(UIDialogs::kDialogOk), &okDialog::Make) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol(UIDialogs::kDialogOkStart), &okStartDialog::Make) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol(UIDialogs::kDialogYesNo), &yesNoDialog::Make) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol(UIDialogs::kDialogRetryCancel), &retryCancelDialog::Make) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol(UIDialogs::kDialogButton), &buttonDialog::Make) ? 1 : 0;
  return n;
}
