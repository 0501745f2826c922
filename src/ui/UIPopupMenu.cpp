#include "ui/UIPopupMenu.h"

#include "render/textures/PixmapFont.h"
#include "render/textures/TexFontType.h"
#include "ui/UIGlyphBatch.h"
#include "world/creatures/CreatureSound.h"

UIPopupMenuHost* UIPopupMenuHost::s_instance = nullptr;

namespace {

// Pad controls of the popup's inputs: up, down, cross and triangle.
constexpr int32_t kControls[4] = {0, 1, 5, 4};
constexpr float kUnfocusedGrey = 0.75f;
constexpr float kLineSpacing = 0.75f;
constexpr float kDepth = -5.0f;

}  // namespace

UIPopupMenuHost::UIPopupMenuHost(const vrk::String (&config)[kConfigCount]) {
  for (int i = 0; i < kConfigCount; ++i) config_[i] = config[i];
  inputMap_ = new (InputMap::kCategory) InputMap(kPriority);
  for (int32_t input = kPrevious; input <= kClose; ++input) {
    inputMap_->MapControl(input, kControls[input], InputMap::kPlain, -1);
  }
  s_instance = this;
}

UIPopupMenuHost::~UIPopupMenuHost() {
  if (current_) current_->Close();
  if (s_instance == this) s_instance = nullptr;
  delete inputMap_;
}

bool UIPopupMenuHost::LoadFont() {
  vrk::TexFontType* fonts = vrk::TexFontType::Get();
  if (!config_[kFont].IsEmpty() && fonts) font_ = fonts->FindFont(vrk::Symbol(config_[kFont].CStr()));
  return font_.Get() != nullptr;
}

vrk::PixmapFont* UIPopupMenuHost::GetFont() const { return static_cast<vrk::PixmapFont*>(font_.Get()); }

void UIPopupMenuHost::Draw() const {
  if (current_) current_->Draw();
}

void UIPopupMenuHost::Play(Config which) const {
  if (!config_[which].IsEmpty()) vrk::PlaySound(config_[which].CStr(), nullptr);
}

// ---- the popup ----

UIPopupMenu::~UIPopupMenu() {
  if (UIPopupMenuHost* host = UIPopupMenuHost::Get(); host && host->GetCurrent() == this) Close();
  SetCurrentItem(nullptr);
  for (UIPopupMenuItem* item : items_) delete item;
}

InputMap* UIPopupMenu::GetPopupInputMap() const {
  UIPopupMenuHost* host = UIPopupMenuHost::Get();
  return host ? host->GetInputMap() : nullptr;
}

int32_t UIPopupMenu::AddItem(const char* text) {
  const int32_t index = items_.GetCount();
  items_.Add(new UIPopupMenuItem(this, text ? text : ""));
  if (cursor_ == -1) cursor_ = index;
  SetCurrentItem(items_[cursor_]);
  return index;
}

bool UIPopupMenu::SetItemValue(int32_t index, uint32_t value) {
  if (index < 0 || index >= items_.GetCount()) return false;
  items_[index]->value = value;
  return true;
}

uint32_t UIPopupMenu::GetItemValue(int32_t index) const {
  return index >= 0 && index < items_.GetCount() ? items_[index]->value : 0;
}

const UIPopupMenuItem* UIPopupMenu::GetPopupItem(int32_t index) const {
  return index >= 0 && index < items_.GetCount() ? items_[index] : nullptr;
}

void UIPopupMenu::Open() {
  UIMenu::Open();
  if (!items_.IsEmpty()) SetCurrentItem(items_[cursor_]);
  UIPopupMenuHost* host = UIPopupMenuHost::Get();
  if (!host) return;
  host->SetCurrent(this);
  host->PlayOpenSound();
  host->GetInputMap()->Activate(0);
}

void UIPopupMenu::Close(bool) {
  UIPopupMenuHost* host = UIPopupMenuHost::Get();
  if (host) {
    host->GetInputMap()->Deactivate();
    host->PlayCloseSound();
    if (host->GetCurrent() == this) host->SetCurrent(nullptr);
  }
  UIMenu::Close(false);
}

void UIPopupMenu::Move(int32_t step) {
  const int32_t count = items_.GetCount();
  if (count == 0) return;
  chosen = -1;
  cursor_ = (count + cursor_ + step) % count;
  SetCurrentItem(items_[cursor_]);
  if (UIPopupMenuHost* host = UIPopupMenuHost::Get()) host->PlayMoveSound();
}

void UIPopupMenu::MoveNext() { Move(1); }
void UIPopupMenu::MovePrevious() { Move(-1); }

void UIPopupMenu::HandleInput() {
  InputMap* map = GetPopupInputMap();
  if (!map) return;
  if (map->WasPressed(UIPopupMenuHost::kClose)) {
    Close();
  } else if (map->WasPressed(UIPopupMenuHost::kSelect)) {
    chosen = cursor_;
    UIPopupMenuHost::Get()->PlaySelectSound();
  } else if (map->WasPressed(UIPopupMenuHost::kPrevious)) {
    MovePrevious();
  } else if (map->WasPressed(UIPopupMenuHost::kNext)) {
    MoveNext();
  }
}

void UIPopupMenu::Draw() {
  UIPopupMenuHost* host = UIPopupMenuHost::Get();
  vrk::PixmapFont* font = host ? host->GetFont() : nullptr;
  if (!font) return;
  UIFrameBlock block;
  block.depth = kDepth;
  UIGlyphBatch batch(font, UIGlyphBatch::kLeft, block);
  batch.SetLineSpacing(kLineSpacing);
  const int32_t first = title.IsEmpty() ? 0 : 1;
  if (first != 0) {
    const float rgba[4] = {kUnfocusedGrey, kUnfocusedGrey, 1.0f, 1.0f};
    batch.SetColour(rgba);
    batch.AddLine(0, vrk::UTF8String(title.CStr()));
  }
  for (int32_t i = 0; i < items_.GetCount(); ++i) {
    const float grey = items_[i]->IsFocused() ? 1.0f : kUnfocusedGrey;
    const float rgba[4] = {grey, grey, grey, 1.0f};
    batch.SetColour(rgba);
    batch.AddLine(first + i, vrk::UTF8String(items_[i]->text.CStr()));
  }
  batch.Anchor(UIGlyphBatch::kCentre, UIGlyphBatch::kCentre, 0.0f, 0.0f);
  batch.Draw(false);
}
