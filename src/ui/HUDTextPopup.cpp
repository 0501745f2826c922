#include "ui/HUDTextPopup.h"

#include "foundation/DebugOutput.h"
#include "render/screen/FullScreenEffect.h"
#include "render/textures/TexFontType.h"
#include "render/textures/TextMacros.h"
#include "ui/HUDManager.h"
#include "ui/UIAnimation.h"
#include "ui/UIItemAnimation.h"
#include "ui/UIPackage.h"
#include "ui/UISelectors.h"
#include "ui/UIText.h"
#include "world/cells/Cell.h"
#include "world/models/ModelSetInst.h"
#include "world/services/WorldState.h"

namespace {

constexpr uint32_t kFrameOffset = 64;
constexpr uint32_t kScrollBarSlot = 196;
constexpr uint32_t kAnimationSlot = 204;
constexpr uint32_t kStyleSlot = 208;
// Pad controls: the one-button binding advances with cross; the two-button
// one advances with down and goes back with up.
constexpr int32_t kSingleAdvance = 5;
constexpr int32_t kPairAdvance = 1;
constexpr int32_t kPairBack = 0;

}  // namespace

HUDTextPopup::HUDTextPopup(const char* text, uint8_t* doneFlag, const UIRecord& record)
    : record_(record), text_(text ? text : ""), doneFlag_(doneFlag) {}

UIElement* HUDTextPopup::Make(void* text, void* doneFlag, const UIRecord& record) {
  return new HUDTextPopup(static_cast<const char*>(text), static_cast<uint8_t*>(doneFlag), record);
}

HUDTextPopup::~HUDTextPopup() {
  UIScreen::Deactivate(true);
  if (paused_) vrk::ClearWorldStateFlags(kPauseFlag);
  DropInputMap();
  delete textBox_;
  if (ownsModel_) delete model_;
}

void HUDTextPopup::DropInputMap() {
  if (!inputMap_) return;
  inputMap_->Deactivate();
  delete inputMap_;
  inputMap_ = nullptr;
}

// Every field checked against the block before use.
bool HUDTextPopup::ReadFields() {
  Fields& f = fields_;
  const UIRecord& r = record_;
  const bool ok = r.GetRemaining() >= kRecordSize && r.Word(0, f.pauses) && r.String(4, f.effect) &&
                  r.Float(8, f.weight) && r.Float(12, f.autoAdvance) && r.String(16, f.name) &&
                  r.Int(20, f.hAnchor) && r.Int(24, f.vAnchor) && r.Int(28, f.alignment) && r.String(32, f.font) &&
                  r.Colour(36, f.colour) && r.Float(52, f.wrapWidth) && r.Int(56, f.maxLines) &&
                  r.Word(60, f.keepHistory) && r.Word(200, f.showScrollBar);
  if (!ok) vrk::ReportError("HUDTextPopup : the pop-up record lies outside its block\n");
  return ok;
}

bool HUDTextPopup::MakeInputMap() {
  inputMap_ = new (InputMap::kCategory) InputMap(kInputPriority);
  if (!inputMap_) return false;
  if (singleButton) {
    inputMap_->MapControl(kAdvance, kSingleAdvance, InputMap::kPlain, -1);
  } else {
    inputMap_->MapControl(kAdvance, kPairAdvance, InputMap::kPlain, -1);
    inputMap_->MapControl(kBack, kPairBack, InputMap::kPlain, -1);
  }
  return true;
}

// The package entry's translation is the text's point; its model, when it
// has one, is kept and animated under the entry's name.
bool HUDTextPopup::PlaceText(UIPackage* package, vrk::Vector3& point) {
  if (!fields_.name) return true;
  const vrk::Matrix* transform = nullptr;
  const UIPackage::Found found = UIPackage::FindLocator(package, vrk::Symbol(fields_.name), &transform);
  ownsModel_ = found.owned != 0;
  model_ = found.model;
  if (!transform) {
    vrk::ReportError("HUDTextPopup : no package entry \"%s\"\n", fields_.name);
    return false;
  }
  point = vrk::Vector3(transform->m[3][0], transform->m[3][1], transform->m[3][2]);
  if (model_ && GetAnimation()) GetAnimation()->AddTarget(model_, vrk::Symbol(fields_.name));
  return true;
}

void HUDTextPopup::MakeTextBox(const vrk::Vector3& point) {
  vrk::TexFontType* fonts = vrk::TexFontType::Get();
  vrk::PixmapFont* font = fonts && fields_.font ? fonts->FindFont(vrk::Symbol(fields_.font)) : nullptr;
  if (!font) return;
  UIFrameBlock block;
  block.depth = point.z;
  textBox_ = new UIText(font, fields_.alignment, point.x, point.y, fields_.maxLines, block);
  textBox_->SetAnchors(fields_.hAnchor, fields_.vAnchor);
  const vrk::UTF8String expanded(ExpandTextEscapes(text_.Bytes()));
  textBox_->AddText(expanded, fields_.colour, true, 0, nullptr, false, fields_.wrapWidth);
}

bool HUDTextPopup::LoadChildren(UIPackage* package) {
  const UIRecord frame = record_.Element(1, kFrameOffset);
  UIElement* items = HUDManager::CreateHUDType(vrk::Symbol("uiitemlist"), nullptr, nullptr, frame);
  if (!items || !items->Load(package)) {
    delete items;
    return false;
  }
  AddChild(items, true);
  historyCount_ = 0;
  if (fields_.showScrollBar == 0) return true;
  UIRecord barRecord;
  if (!record_.Array(kScrollBarSlot, 1, 4, barRecord)) return false;
  UIElement* bar = HUDManager::CreateHUDType(vrk::Symbol("uiscrollbar"), &historyCount_, nullptr, barRecord);
  if (!bar) return true;
  if (auto* scroll = dynamic_cast<UIScrollBar*>(bar); scroll && textBox_) {
    const int32_t total = textBox_->GetLines().GetCount() + textBox_->GetHistory().GetCount() +
                          textBox_->GetPending().GetCount();
    scroll->SetRows(total, textBox_->GetMaxLines());
  }
  if (!bar->Load(package)) {
    delete bar;
    return false;
  }
  AddChild(bar, true);
  return true;
}

bool HUDTextPopup::Load(UIPackage* package) {
  if (!doneFlag_ || !ReadFields()) return false;
  if (TakesInput() && !MakeInputMap()) return false;
  if (fields_.pauses != 0) paused_ = vrk::SetWorldStateFlags(kPauseFlag) == 0;
  if (fields_.effect) effect_ = vrk::FullScreenEffectManager::GetEffect(vrk::Symbol(fields_.effect));
  if (!LoadItemAnimation(*this, record_, kAnimationSlot, kStyleSlot, "HUDTextPopup")) return false;
  vrk::Vector3 point;
  if (!PlaceText(package, point)) return false;
  MakeTextBox(point);
  if (!LoadChildren(package)) return false;
  if (activateOnLoad) UIScreen::Activate(false);
  advanceTimer_ = textBox_ && textBox_->HasTimedPending() ? 0.0f : fields_.autoAdvance;
  return true;
}

void HUDTextPopup::Activate(bool resumed) {
  UIScreen::Activate(resumed);
  if (IsActive() && inputMap_) inputMap_->Activate(0);
}

void HUDTextPopup::Deactivate(bool removed) {
  UIScreen::Deactivate(removed);
  if (inputMap_) inputMap_->Deactivate();
}

void HUDTextPopup::HandleInput(float seconds) {
  const bool keep = fields_.keepHistory != 0;
  if (inputMap_ && inputMap_->WasPressed(kAdvance)) {
    if (pageMode || textBox_->GetLines().GetCount() > textBox_->GetMaxLines()) textBox_->NextPage(keep);
  } else if (inputMap_ && keep && inputMap_->WasPressed(kBack)) {
    textBox_->PreviousPage();
  }
  if (advanceTimer_ > 0.0f) {
    advanceTimer_ -= seconds;
    if (advanceTimer_ <= 0.0f) {
      textBox_->NextPage(keep);
      advanceTimer_ = fields_.autoAdvance;
    }
  }
  if (pageMode && textBox_->GetLines().IsEmpty()) {
    Exit(true);
    DropInputMap();
  }
}

void HUDTextPopup::Update(float seconds) {
  if (textBox_) {
    const bool timed = textBox_->HasTimedPending();
    textBox_->Update(seconds);
    // Automatic paging starts once the last timed segment has appeared.
    if (timed != textBox_->HasTimedPending()) advanceTimer_ = fields_.autoAdvance;
    historyCount_ = textBox_->GetHistory().GetCount();
  }
  UIScreen::Update(seconds);
  if (effect_) {
    vrk::FullScreenEffectManager::AddActive(effect_.Get(), fields_.weight);
    vrk::SetFullScreenEffectWeight(1.0f - fields_.weight);
  } else {
    HUDManager::SetOverlayFlag(false);
  }
  if (IsActive()) {
    if (textBox_) {
      HandleInput(seconds);
    } else {
      // Nothing to show without the font: leave at once.
      Exit(true);
      DropInputMap();
    }
  }
  if (IsExited()) *doneFlag_ = 1;
  if (*doneFlag_ == 0) FollowAnimation();
}

void HUDTextPopup::FollowAnimation() {
  UIAnimation* animation = GetAnimation();
  if (!animation || !textBox_) return;
  float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  animation->ApplyColour(c);
  textBox_->SetTint(vrk::Vector4(c[0], c[1], c[2], c[3]));
  vrk::Vector3 position;
  if (model_ && animation->FindTarget(model_, position)) textBox_->SetPosition(position.x, position.y);
}

void HUDTextPopup::Draw() {
  UIContainer::Draw();
  if (textBox_) textBox_->Draw(false);
}

int RegisterTextPopupType() { return HUDManager::AddHUDType(vrk::Symbol("hudtextpopup"), &HUDTextPopup::Make) ? 1 : 0; }
