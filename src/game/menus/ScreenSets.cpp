#include "game/menus/ScreenSets.h"

#include "foundation/Array.h"
#include "foundation/DebugOutput.h"
#include "foundation/RefObject.h"
#include "game/core/OptionKeys.h"
#include "game/menus/ScreenSetHandlers.h"
#include "platform/StringTable.h"
#include "platform/TuneData.h"
#include "ui/HUDManager.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIMenu.h"
#include "ui/UIPackage.h"
#include "ui/UIRecord.h"

namespace {

struct ScreenSet {
  vrk::RefPtr<vrk::TuneData> record;
  vrk::RefPtr<vrk::StringTable> table;
};

struct InGameState {
  ScreenSet set;
  vrk::RefPtr<vrk::StringTable> levelTable;
  UIPackageList packages{vrk::kMemGame};
  // The screens pushed, oldest first.
  vrk::Array<const UIElement*> pushed{vrk::kMemGame};
};

struct SharedState {
  ScreenSet shared;
  ScreenSet net;
  UIPackageList packages{vrk::kMemGame};
};

InGameState& InGame() {
  static InGameState state;
  return state;
}

SharedState& Shared() {
  static SharedState state;
  return state;
}

// The record of that name; null, with a report, when its block is smaller
// than the family needs.
vrk::TuneData* FindRecord(const char* name, uint32_t minimumSize) {
  vrk::TuneDataType* type = vrk::GetTuneDataType();
  vrk::TuneData* record = type ? vrk::FindTuneData(type, vrk::Symbol(name)) : nullptr;
  if (record && record->GetData() && record->GetSize() < minimumSize) {
    vrk::ReportError("%s: the record has %u bytes, fewer than the %u its screens read\n", name,
                     static_cast<unsigned>(record->GetSize()), static_cast<unsigned>(minimumSize));
    return nullptr;
  }
  return record;
}

vrk::StringTable* FindTable(const char* name) {
  vrk::StringTableType* type = vrk::StringTableType::s_instance;
  return type ? vrk::FindStringTable(type, vrk::Symbol(name)) : nullptr;
}

// Loads the package named by the C string the slot at offset points at;
// a slot outside the block or a name running past it is reported.
void LoadNamedPackage(const vrk::TuneData* record, const char* what, uint32_t offset, UIPackageList& packages) {
  const char* name = nullptr;
  if (!UIRecord::Of(record).String(offset, name)) {
    vrk::ReportError("%s: the package name at offset %u is not a string inside the record\n", what,
                     static_cast<unsigned>(offset));
    return;
  }
  LoadUIPackage(name, &packages);
}

int32_t PushWith(const vrk::TuneData* record, const vrk::Symbol& type) {
  HUDManager* hud = HUDManager::Get();
  if (!record || !hud) return 0;
  return hud->PushScreen(type, nullptr, nullptr, UIRecord::Of(record));
}

bool OnStack(const HUDManager& hud, const UIElement* screen) {
  for (int32_t i = 0; i < hud.GetScreenCount(); ++i)
    if (hud.GetScreen(i) == screen) return true;
  return false;
}

// A pushed screen the HUD has let go of by itself (an exited top it
// popped, a stack cleared at a map's unload or by a HUD mode) is no
// longer one of the set's: a count that kept it would never reach 0 again
// and a later pop would take another's screen.
void ForgetGone(InGameState& s) {
  const HUDManager* hud = HUDManager::Get();
  vrk::Array<const UIElement*> kept{vrk::kMemGame};
  for (const UIElement* screen : s.pushed)
    if (hud != nullptr && OnStack(*hud, screen)) kept.Add(screen);
  if (kept.GetCount() != s.pushed.GetCount()) s.pushed = kept;
}

}  // namespace

namespace {

constexpr uint32_t kNetPackages[] = {InGameScreens::kFirstPackage, InGameScreens::kSecondPackage};
constexpr InGameScreenSetDesc kNetSet{"ingamenetscreens", InGameScreens::kSecondPackage + 4, "ui/mp_igscreens",
                                      nullptr, kNetPackages, 2};
const InGameScreenSetDesc* s_inGameDesc = &kNetSet;

}  // namespace

void InGameScreens::SetDesc(const InGameScreenSetDesc* desc) { s_inGameDesc = desc != nullptr ? desc : &kNetSet; }

void InGameScreens::Init() {
  InGameState& s = InGame();
  const InGameScreenSetDesc& d = *s_inGameDesc;
  s.set.record = vrk::RefPtr<vrk::TuneData>(FindRecord(d.record, d.minimumSize));
  s.set.table = vrk::RefPtr<vrk::StringTable>(d.table != nullptr ? FindTable(d.table) : nullptr);
  s.levelTable = vrk::RefPtr<vrk::StringTable>(d.levelTable != nullptr ? FindTable(d.levelTable) : nullptr);
  if (s.set.record && s.set.record->GetData()) {
    for (int32_t i = 0; i < d.packageCount; ++i) LoadNamedPackage(s.set.record.Get(), d.record, d.packages[i], s.packages);
  }
}

void InGameScreens::RegisterEvents() {
  if (UIEventRegistry::Get()) UIEventRegistry::Register(kCloseInGameScreenEvent, &CloseInGameScreenHandler::Make);
}

void InGameScreens::Shutdown() {
  InGameState& s = InGame();
  s.pushed.Clear();
  s.set.record = nullptr;
  s.packages.Clear();
  s.set.table = nullptr;
  s.levelTable = nullptr;
}

bool InGameScreens::PushScreen(const vrk::Symbol& type) {
  InGameState& s = InGame();
  if (!PushWith(s.set.record.Get(), type)) return false;
  ForgetGone(s);
  s.pushed.Add(HUDManager::Get()->PeekTopScreen());
  return true;
}

void InGameScreens::PopScreen() {
  InGameState& s = InGame();
  HUDManager* hud = HUDManager::Get();
  ForgetGone(s);
  if (!s.set.record || s.pushed.IsEmpty() || !hud) return;
  s.pushed.PopBack();
  hud->PopScreen();
}

UIElement* InGameScreens::GetTopScreen() {
  InGameState& s = InGame();
  HUDManager* hud = HUDManager::Get();
  ForgetGone(s);
  return s.set.record && !s.pushed.IsEmpty() && hud ? hud->GetTopScreen() : nullptr;
}

const void* InGameScreens::GetData() { return InGame().set.record ? InGame().set.record->GetData() : nullptr; }
uint32_t InGameScreens::GetDataSize() { return InGame().set.record ? InGame().set.record->GetSize() : 0; }
vrk::UTF8String InGameScreens::LookupText(const vrk::Symbol& key) { return ::LookupText(InGame().set.table.Get(), key); }
vrk::UTF8String InGameScreens::LookupLevelText(const vrk::Symbol& key) {
  return ::LookupText(InGame().levelTable.Get(), key);
}
int32_t InGameScreens::GetPushedCount() {
  InGameState& s = InGame();
  ForgetGone(s);
  return s.pushed.GetCount();
}

void SharedScreens::Init() {
  SharedState& s = Shared();
  s.shared.record = vrk::RefPtr<vrk::TuneData>(FindRecord("sharedscreens", kControlsSection + kControlsSectionSize));
  s.shared.table = vrk::RefPtr<vrk::StringTable>(FindTable("ui/shared"));
  if (s.shared.record && s.shared.record->GetData()) {
    LoadNamedPackage(s.shared.record.Get(), "sharedscreens", 0, s.packages);
    LoadNamedPackage(s.shared.record.Get(), "sharedscreens", kControlsSection, s.packages);
  }
  s.net.table = vrk::RefPtr<vrk::StringTable>(FindTable("ui/netshared"));
  s.net.record = vrk::RefPtr<vrk::TuneData>(FindRecord("netsharedscreens", 4));
  if (s.net.record && s.net.record->GetData()) LoadNamedPackage(s.net.record.Get(), "netsharedscreens", 0, s.packages);
  UIEventRegistry::Register(kOpenOptionsEvent, &OpenOptionsHandler::Make);
  UIEventRegistry::Register(kOpenControlsEvent, &OpenControlsHandler::Make);
  UIEventRegistry::Register(kOpenFriendsEvent, &OpenFriendsHandler::Make);
}

void SharedScreens::Shutdown() {
  SharedState& s = Shared();
  s.shared = ScreenSet();
  s.net = ScreenSet();
  s.packages.Clear();
}

int32_t SharedScreens::PushScreen(const vrk::Symbol& type) { return PushWith(Shared().shared.record.Get(), type); }
int32_t SharedScreens::PushNetScreen(const vrk::Symbol& type) { return PushWith(Shared().net.record.Get(), type); }

void SharedScreens::PopScreen() {
  HUDManager* hud = HUDManager::Get();
  if (hud && (Shared().shared.record || Shared().net.record)) hud->PopScreen();
}

UIElement* SharedScreens::GetTopScreen() {
  HUDManager* hud = HUDManager::Get();
  return hud && (Shared().shared.record || Shared().net.record) ? hud->GetTopScreen() : nullptr;
}

vrk::UTF8String SharedScreens::LookupText(const vrk::Symbol& key) {
  return ::LookupText(Shared().shared.table.Get(), key);
}
vrk::UTF8String SharedScreens::LookupNetText(const vrk::Symbol& key) {
  return ::LookupText(Shared().net.table.Get(), key);
}
bool SharedScreens::HasRecord() { return static_cast<bool>(Shared().shared.record); }

bool LoadScreenSectionMenu(const UIRecord& section, uint32_t menuOffset, UIPackage*& package, UIMenu*& menu) {
  const char* packageName = nullptr;
  UIPackageType* packages = UIPackageType::Get();
  if (!section.String(0, packageName) || packageName == nullptr || packages == nullptr) return false;
  package = static_cast<UIPackage*>(packages->Find(vrk::Symbol(packageName)));
  if (package == nullptr) return false;
  UIElement* made = HUDManager::CreateHUDType(vrk::Symbol("uimenu"), nullptr, nullptr, section.Element(menuOffset, 1));
  if (made == nullptr || !made->Load(package)) {
    delete made;
    return false;
  }
  menu = static_cast<UIMenu*>(made);
  return true;
}
