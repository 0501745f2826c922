#include "ui/UIDialogs.h"

#include <string>

#include "foundation/Array.h"
#include "foundation/DebugOutput.h"
#include "platform/StringTable.h"
#include "platform/TuneData.h"
#include "ui/HUDManager.h"
#include "ui/UIElement.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIPackage.h"
#include "ui/UIRecord.h"
#include "ui/UIStaticText.h"
#include "world/regions/NamedBigFile.h"
#include "world/services/WorldLookups.h"

namespace {

// The data block must hold every section (the progress section ends here).
constexpr uint32_t kBlockSize = 3480;
// Where each dialog section starts in the block; its package name is its
// first slot.
constexpr uint32_t kOkSection = 720;
constexpr uint32_t kOkStartSection = 1304;
constexpr uint32_t kYesNoSection = 1888;
constexpr uint32_t kNotifierSection = 3056;
constexpr uint32_t kProgressSection = 3252;

struct Entry {
  vrk::Symbol type;
  UIElement* screen = nullptr;
};

// The service's globals, held through one pointer so that nothing is built
// before the allocators.
struct State {
  vrk::RefPtr<vrk::TuneData> record;
  vrk::RefPtr<vrk::StringTable> table;
  UIRecord block;
  UIPackageList packages{vrk::kMemUI};
  bool ready = false;
  UIDialogs::CloseCallback closeCallback = nullptr;
  vrk::Array<Entry> dialogs{vrk::kMemUI};
  vrk::UTF8String messageText;
  vrk::UTF8String footerText;
};

State* s_state = nullptr;
int32_t s_answer = UIDialogs::kNoAnswer;

State& Get() {
  if (!s_state) s_state = new State();
  return *s_state;
}

bool SameName(const char* a, const char* b) { return std::string(a) == b; }

}  // namespace

// The block's fixed size and its sections' package names, checked; a
// block that fails is refused with a report.
bool UIDialogs::CheckBlock(const UIRecord& block) {
  if (!block.IsValid() || block.GetRemaining() < kBlockSize) {
    vrk::ReportError("UIDialogs : the uidialogs block holds %u bytes, fewer than %u\n", block.GetRemaining(), kBlockSize);
    return false;
  }
  for (uint32_t section : {kOkSection, kOkStartSection, kYesNoSection, kNotifierSection, kProgressSection}) {
    const char* name = nullptr;
    if (!block.String(section, name)) {
      vrk::ReportError("UIDialogs : the package name of the section at %u lies outside the uidialogs block\n", section);
      return false;
    }
  }
  return true;
}

namespace {

const char* PackageAt(const UIRecord& block, uint32_t section) {
  const char* name = nullptr;
  block.String(section, name);
  return name;
}

// The ok dialog's package, then each other one that differs from it.
void LoadPackages(State& s) {
  const char* ok = PackageAt(s.block, kOkSection);
  if (ok != nullptr) {
    LoadUIPackage(ok, &s.packages);
    for (uint32_t section : {kOkStartSection, kYesNoSection, kNotifierSection}) {
      const char* name = PackageAt(s.block, section);
      if (name != nullptr && !SameName(name, ok)) LoadUIPackage(name, &s.packages);
    }
  }
  if (const char* progress = PackageAt(s.block, kProgressSection)) LoadUIPackage(progress, &s.packages);
}

// ---- the dialog events ----

// Events 1000 to 1002: shown on the frame after they are raised.
template <const char* const* Type>
class ShowHandler : public UICallback {
 public:
  bool Begin() override { return false; }
  bool Update() override {
    UIDialogs::ShowDialog(*Type, false);
    return true;
  }
};

class DismissHandler : public UICallback {
 public:
  bool Begin() override {
    depth_ = UIDialogs::GetDialogDepth();
    if (depth_ == 0) return true;
    UIDialogs::DismissDialog();
    return false;
  }
  bool Update() override { return UIDialogs::GetDialogDepth() < depth_; }

 private:
  uint8_t depth_ = 0;
};

constexpr const char* kYesNoName = UIDialogs::kDialogYesNo;
constexpr const char* kOkName = UIDialogs::kDialogOk;
constexpr const char* kNotifierName = UIDialogs::kNotifier;

UICallback* MakeShowYesNo() { return new ShowHandler<&kYesNoName>(); }
UICallback* MakeShowOk() { return new ShowHandler<&kOkName>(); }
UICallback* MakeShowNotifier() { return new ShowHandler<&kNotifierName>(); }
UICallback* MakeDismiss() { return new DismissHandler(); }

bool IsQuestion(const vrk::Symbol& type) {
  return type == vrk::Symbol(UIDialogs::kDialogYesNo) || type == vrk::Symbol(UIDialogs::kDialogRetryCancel) ||
         type == vrk::Symbol(UIDialogs::kDialogButton);
}

bool TakesSecondChoice(const vrk::Symbol& type) {
  return type == vrk::Symbol(UIDialogs::kDialogYesNo) || type == vrk::Symbol(UIDialogs::kDialogRetryCancel);
}

}  // namespace

namespace UIDialogs {

void Init() {
  State& s = Get();
  const int32_t loadFlag = vrk::GetResourceLoadFlag();
  vrk::SetResourceLoadFlag(1);
  vrk::LoadNamedBigFile(vrk::String("UIDialogs"));
  vrk::TuneDataType* tuneType = vrk::GetTuneDataType();
  s.record = tuneType ? vrk::FindTuneData(tuneType, vrk::Symbol("uidialogs")) : nullptr;
  s.table = vrk::StringTableType::s_instance ? vrk::FindStringTable(vrk::StringTableType::s_instance, vrk::Symbol("ui/savegame"))
                                             : nullptr;
  s.block = UIRecord::Of(s.record.Get());
  s.ready = s.record.Get() != nullptr && s.table.Get() != nullptr;
  if (s.ready && !CheckBlock(s.block)) s.ready = false;
  if (s.ready) LoadPackages(s);
  vrk::UnloadNamedBigFile();
  vrk::SetResourceLoadFlag(loadFlag);
  if (!s.ready) return;
  UIEventRegistry::Register(kShowYesNoEvent, &MakeShowYesNo);
  UIEventRegistry::Register(kShowOkEvent, &MakeShowOk);
  UIEventRegistry::Register(kShowNotifierEvent, &MakeShowNotifier);
  UIEventRegistry::Register(kDismissEvent, &MakeDismiss);
}

void Shutdown() {
  s_answer = kNoAnswer;
  if (!s_state) return;
  if (s_state->ready) {
    for (int32_t id = kShowYesNoEvent; id <= kDismissEvent; ++id) UIEventRegistry::Unregister(id);
  }
  delete s_state;
  s_state = nullptr;
}

bool IsReady() { return s_state && s_state->ready; }

void SetMessageText(const vrk::UTF8String& text) { Get().messageText = vrk::UTF8String(text.CStr()); }
void SetMessageText(const char* text) { Get().messageText = vrk::UTF8String(text ? text : ""); }
const vrk::UTF8String& GetMessageText() { return Get().messageText; }
void SetFooterText(const vrk::UTF8String& text) { Get().footerText = vrk::UTF8String(text.CStr()); }
const vrk::UTF8String& GetFooterText() { return Get().footerText; }

int32_t ShowDialog(const vrk::Symbol& type, bool secondChoice) {
  if (!IsReady()) return 0;
  HUDManager* hud = HUDManager::Get();
  if (!hud) return 0;
  State& s = Get();
  const int32_t pushed = hud->PushScreen(type, nullptr, nullptr, s.block);
  if (pushed == 0) return 0;
  s.dialogs.Add(Entry{type, hud->PeekTopScreen()});
  if (IsQuestion(type)) {
    s_answer = kNoAnswer;
    auto* choices = dynamic_cast<UIDialogChoices*>(hud->PeekTopScreen());
    if (secondChoice && TakesSecondChoice(type) && choices) choices->SelectSecondChoice();
  }
  return pushed;
}

int32_t ShowDialog(const char* type, bool secondChoice) { return ShowDialog(vrk::Symbol(type), secondChoice); }

bool IsDialogActive() { return IsReady() && !s_state->dialogs.IsEmpty(); }

uint8_t GetDialogDepth() { return IsReady() ? static_cast<uint8_t>(s_state->dialogs.GetCount()) : 0; }

bool IsProgressShown() {
  if (!s_state) return false;
  const vrk::Symbol progress(kProgressDialog);
  for (const Entry& entry : s_state->dialogs) {
    if (entry.type == progress) return true;
  }
  return false;
}

void SetProgressText(const vrk::UTF8String& text) {
  if (!IsProgressShown()) return;
  HUDManager* hud = HUDManager::Get();
  UIElement* top = hud ? hud->GetTopScreen() : nullptr;
  if (!top || !top->IsContainer()) return;
  auto* item = static_cast<UIStaticTextItem*>(static_cast<UIContainer*>(top)->GetTextChild(1));
  if (item) item->SetText(text);
}

void SetAnswer(bool yes) { s_answer = yes ? kYes : kNo; }
int32_t GetAnswer() { return s_answer; }

int32_t DismissDialog() {
  HUDManager* hud = HUDManager::Get();
  UIElement* top = hud ? hud->GetTopScreen() : nullptr;
  if (!IsDialogActive() || !top) return 0;
  if (top->IsExiting() || top->IsExited()) return 1;
  top->Exit(true);
  return 0;
}

void Poll() {
  HUDManager* hud = HUDManager::Get();
  UIElement* top = hud ? hud->GetTopScreen() : nullptr;
  if (IsDialogActive() && top && top->IsExited()) CloseDialog();
}

void CloseDialog() {
  if (!IsDialogActive()) return;
  State& s = *s_state;
  if (CloseCallback callback = s.closeCallback) {
    s.closeCallback = nullptr;
    callback();
  }
  if (!s.dialogs.IsEmpty()) s.dialogs.PopBack();
  if (HUDManager* hud = HUDManager::Get()) hud->PopScreen();
}

void SetCloseCallback(CloseCallback callback) { Get().closeCallback = callback; }

void ForgetScreen(const UIElement* screen) {
  if (!s_state) return;
  vrk::Array<Entry>& dialogs = s_state->dialogs;
  for (int i = dialogs.GetCount() - 1; i >= 0; --i) {
    if (dialogs[i].screen == screen) dialogs.Erase(dialogs.Data() + i);
  }
}

vrk::FixedCounter& GetBusyCounter() {
  static vrk::FixedCounter counter;
  return counter;
}

vrk::TuneData* GetDialogRecord() { return IsReady() ? s_state->record.Get() : nullptr; }
vrk::StringTable* GetStringTable() { return IsReady() ? s_state->table.Get() : nullptr; }

const UIRecord& GetDialogBlock() {
  static const UIRecord* empty = new UIRecord();
  return IsReady() ? s_state->block : *empty;
}

}  // namespace UIDialogs

vrk::String LookupUIText(const char* textId) {
  vrk::StringTable* table = s_state ? s_state->table.Get() : nullptr;
  if (!table) return vrk::String(textId);
  vrk::UTF8String text;
  if (table->Lookup(vrk::Symbol(textId), text)) return text.Bytes();
  const std::string miss = std::string("Key: <") + textId + ">\nnot in ui/savegame";
  return vrk::String(miss.c_str());
}
