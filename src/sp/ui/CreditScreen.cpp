#include "sp/ui/CreditScreen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/DebugOutput.h"
#include "platform/StringTable.h"
#include "sp/flow/PlayerStateStore.h"
#include "sp/ui/ScreenParts.h"
#include "ui/HUDManager.h"
#include "ui/HUDTextPanel.h"
#include "ui/UIStaticText.h"

namespace sp {

namespace {

const vrk::Symbol& CreditType() {
  static const vrk::Symbol name("creditscreen");
  return name;
}

const vrk::Symbol& MemorialType() {
  static const vrk::Symbol name("memorialwallscreen");
  return name;
}

UIElement* MakeCredits(void*, void*, const UIRecord& record) { return new CreditScreen(record); }
UIElement* MakeMemorial(void*, void*, const UIRecord& record) { return new MemorialWallScreen(record); }

// A panel made from its record and loaded; null, reported, when it does not
// load.
HUDTextPanel* LoadPanel(UIPackage* package, const UIRecord& block, uint32_t at, const char* side) {
  auto* panel = new HUDTextPanel;
  if (panel->Load(package, block.Element(1, at))) return panel;
  vrk::ReportError("memorialwallscreen: the %s panel does not load\n", side);
  delete panel;
  return nullptr;
}

const vrk::Vector4 kClear(1.0f, 1.0f, 1.0f, 0.0f);
const vrk::Vector4 kOpaque(1.0f, 1.0f, 1.0f, 1.0f);

}  // namespace

int RegisterCreditScreenTypes() {
  int n = HUDManager::AddHUDType(CreditType(), &MakeCredits) ? 1 : 0;
  return n + (HUDManager::AddHUDType(MemorialType(), &MakeMemorial) ? 1 : 0);
}

void CreditScreen::Fade::Start(bool in, float seconds) {
  if (item == nullptr) return;
  from = in ? kClear : kOpaque;
  to = in ? kOpaque : kClear;
  duration = seconds;
  elapsed = 0.0f;
  running = true;
  item->SetColour(from);
}

void CreditScreen::Fade::Advance(float dt) {
  if (item == nullptr || !running) return;
  elapsed += dt;
  const float t = duration > 0.0f ? std::min(1.0f, elapsed / duration) : 1.0f;
  item->SetColour(vrk::Vector4(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t,
                              from.z + (to.z - from.z) * t, from.w + (to.w - from.w) * t));
  if (t >= 1.0f) running = false;
}

const vrk::Symbol* CreditScreen::GetTypeSymbol() const { return &CreditType(); }

bool CreditScreen::Load(UIPackage*) {
  UIPackage* package = ScreenPackage(block_, 0, "creditscreen");
  if (package == nullptr) return false;
  SetPackage(package);
  UIElement* frame = MakeWidget("uiitemlist", block_.Element(24, 1), package, "creditscreen");
  if (frame == nullptr) return false;
  AddChild(frame, true);
  header_.item = dynamic_cast<UIStaticTextItem*>(FindChild("header_text", true));
  for (int32_t i = 0; i < kNames; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "name%02d", static_cast<int>(i + 1));
    names_[i].item = dynamic_cast<UIStaticTextItem*>(FindChild(name, true));
  }
  phase_ = kNextPage;
  section_ = -1;
  line_ = 0;
  timer_ = 0.0f;
  return true;
}

int32_t CreditScreen::SectionCount() const {
  int32_t count = 0;
  UIRecord names;
  if (!block_.Int(20, count) || count < 0 || !block_.Array(16, static_cast<uint32_t>(count), 4, names)) return 0;
  return count;
}

bool CreditScreen::LoadSection() {
  entries_.Clear();
  UIRecord names;
  if (!block_.Array(16, static_cast<uint32_t>(SectionCount()), 4, names)) return false;
  const char* name = RecordText(names.Element(static_cast<uint32_t>(section_), 4), 0);
  vrk::StringTableType* type = vrk::StringTableType::s_instance;
  const vrk::StringTable* table = type != nullptr && *name != '\0' ? vrk::FindStringTable(type, vrk::Symbol(name)) : nullptr;
  if (table == nullptr) {
    vrk::ReportError("creditscreen: the section table \"%s\" is missing; the section is skipped\n", name);
    return false;
  }
  std::vector<int> order(static_cast<size_t>(table->GetCount()));
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::sort(order.begin(), order.end(), [table](int a, int b) {
    return std::strcmp(table->GetEntry(a).key.GetText(), table->GetEntry(b).key.GetText()) < 0;
  });
  for (int i : order) entries_.Add(Entry{table->GetEntry(i).key, table->GetEntry(i).text});
  return true;
}

void CreditScreen::NextPage() {
  const float fadeIn = RecordFloat(block_, 4);
  timer_ = fadeIn;
  phase_ = kShown;
  if (section_ < 0 || line_ >= entries_.GetCount()) {
    // The next section whose table is there.
    do {
      ++section_;
      if (section_ >= SectionCount()) {
        phase_ = kFinished;
        return;
      }
    } while (!LoadSection() || entries_.IsEmpty());
    if (header_.item != nullptr) {
      header_.item->SetText(entries_[0].text);
      header_.Start(true, fadeIn);
    }
    line_ = 1;
  }
  const int32_t n = std::min(kNames, entries_.GetCount() - line_);
  for (int32_t i = 0; i < kNames; ++i) {
    if (names_[i].item == nullptr) continue;
    if (i < n) {
      names_[i].item->SetText(entries_[line_ + i].text);
      names_[i].Start(true, fadeIn);
    } else {
      names_[i].item->SetText(vrk::UTF8String(""));
    }
  }
  line_ += n;
}

void CreditScreen::Update(float seconds) {
  UIScreen::Update(seconds);
  timer_ -= seconds;
  if (timer_ >= 0.0f) {
    header_.Advance(seconds);
    for (Fade& fade : names_) fade.Advance(seconds);
  } else if (phase_ == kShown) {
    timer_ = RecordFloat(block_, 8);
    phase_ = kFadingOut;
  } else if (phase_ == kFadingOut) {
    const float fadeOut = RecordFloat(block_, 12);
    timer_ = fadeOut;
    phase_ = kNextPage;
    if (line_ >= entries_.GetCount()) header_.Start(false, fadeOut);
    for (Fade& fade : names_) fade.Start(false, fadeOut);
  } else if (phase_ == kNextPage) {
    NextPage();
  }
  if (IsExited()) {
    if (HUDManager* hud = HUDManager::Get()) hud->PopScreen();
  }
}

// ---- the memorial wall ----

const vrk::Symbol* MemorialWallScreen::GetTypeSymbol() const { return &MemorialType(); }

MemorialWallScreen::~MemorialWallScreen() {
  delete right_;
  delete left_;
}

bool MemorialWallScreen::Load(UIPackage*) {
  UIPackage* package = ScreenPackage(block_, 0, "memorialwallscreen");
  if (package == nullptr) return false;
  SetPackage(package);
  left_ = LoadPanel(package, block_, kLeftPanel, "left");
  if (left_ == nullptr) return false;
  right_ = LoadPanel(package, block_, kRightPanel, "right");
  if (right_ == nullptr) return false;
  FallenNameList::Fill(*left_, *right_);
  // The names are the point: a frame that does not load leaves them shown.
  if (UIElement* frame = MakeWidget("uiitemlist", block_.Element(kFrame, 1), package, "memorialwallscreen"))
    AddChild(frame, true);
  return true;
}

void MemorialWallScreen::Update(float seconds) {
  UIScreen::Update(seconds);
  if (left_ != nullptr) left_->Update(seconds);
  if (right_ != nullptr) right_->Update(seconds);
  if (IsExited()) {
    if (HUDManager* hud = HUDManager::Get()) hud->PopScreen();
  }
}

void MemorialWallScreen::Draw() {
  UIScreen::Draw();
  if (left_ != nullptr) left_->Draw();
  if (right_ != nullptr) right_->Draw();
}

}  // namespace sp
