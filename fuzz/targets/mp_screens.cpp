// The match's screens' records: the first byte's bit 0 reads the record as
// the in-game screens' block ("ingamenetscreens": with bit 1 its death and
// pause screen at 0, else its end of a round at 2776), otherwise as
// "hudsegment_mp" (the multiplayer segment at 7768);
// then a symbol list and the record's body. Both are built on an art
// package of the target's own (the locator "knob" on one loaded model; no
// font is loaded); a segment that builds takes a frame of each game type,
// and a screen that builds is updated and drawn. The death and pause
// screen's loadout preview (its record at 2464) is also built alone, with
// the same block standing for the player HUD's icon sets, and updated as
// the chosen loadout changes.
#include <string>
#include <vector>

#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "mp/ui/MPDeathPauseScreen.h"
#include "mp/ui/MPEndOfMatchScreen.h"
#include "mp/ui/MPHUDSegment.h"
#include "mp/ui/MPLoadoutGroup.h"
#include "tools/UIPackageWriter.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIPackage.h"
#include "ui/UIScreens.h"
#include "world/models/Model.h"
#include "world/models/ModelManager.h"

namespace {

vrk::RefPtr<vrk::RefObject> ReadArt() {
  tools::UIPackageDesc desc;
  desc.models = {"fuzz/knob"};
  desc.locators.push_back({"knob", 0, {}, {0.0f, 0.0f, 0.0f}});
  std::vector<std::string> locals;
  const std::vector<uint8_t> body = tools::UIPackageBody(desc, locals);
  vrk::SymbolTable symbols;
  for (const std::string& local : locals) symbols.Add(vrk::Symbol(local.c_str()));
  vrk::MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
  input.SetSymbolTable(&symbols);
  vrk::RefPtr<vrk::RefObject> art(UIPackageType::Get()->Read(input, vrk::Symbol("fuzz/art")));
  input.SetSymbolTable(nullptr);
  return art;
}

void DriveSegment(const UIRecord& block) {
  MPHUDSegment segment(block.Element(1, 7768));
  if (!segment.LoadSegment()) return;
  segment.Show();
  for (int32_t type = -1; type <= 9; ++type) {
    MPHUDValues v;
    v.networked = v.typeKnown = v.joined = type >= 0;
    v.gameType = type;
    v.localTeam = type & 1;
    v.players = 2;
    v.rank = type & 3;
    v.flagState[0] = type & 3;
    v.bombState = type % 6;
    v.hasPoints = true;
    v.points = {{1, 0}, {2, 1}, {0, -1}};
    segment.Apply(v, 5.0f);
    segment.Draw();
    segment.DrawOverlay();
  }
  segment.ShowAnnouncement(vrk::WString("GO", 2), 0, 1.0f);
  segment.Reset();
}

void DriveEndOfMatch(const UIRecord& block) {
  MPEndOfMatchScreen screen(block);
  if (!screen.Load(nullptr)) return;
  screen.Activate(false);
  for (int i = 0; i < 3; ++i) {
    screen.Update(0.5f);
    screen.Draw();
    screen.DrawOverlay();
  }
  screen.Deactivate(true);
}

// Its menus' events raised while it is on top, then resumed.
void DriveDeathPause(const UIRecord& block) {
  HUDManager* hud = HUDManager::Get();
  if (hud->PushScreen(vrk::Symbol(MPDeathPauseScreen::kTypeName), nullptr, nullptr, block) == 0) return;
  for (int32_t event : {1300, 1309, 1306, 1301, 1304, 1316, 1310}) {
    hud->Update(0.5f);
    UIEventRegistry::Dispatch(event);
    hud->DrawPass();
  }
  for (int i = 0; i < 4; ++i) hud->Update(1.5f);
  hud->ClearScreens();
}

void DriveLoadoutGroup(vrk::TuneData& record, const UIRecord& block, UIPackage* art) {
  MPLoadoutGroup group(block.Element(1, 2464), &record);
  if (!group.Load(art)) return;
  UIDataStore* store = UIDataStore::Get();
  for (int32_t chosen : {1, 5, -1, 0}) {
    store->SetValue(703, new UIIntValue(chosen));
    group.Update(0.5f);
    group.Draw();
  }
  store->RemoveValue(703);
}

}  // namespace

VX_FUZZ_TARGET(mp_screens) {
  if (size == 0) return;
  const bool screens = (data[0] & 1) != 0;
  const bool deathPause = (data[0] & 2) != 0;
  fuzz::ReadTuneRecordOnEe(data + 1, size - 1, screens ? "ingamenetscreens" : "hudsegment_mp",
                           [&](vrk::TuneData& record) {
                             vrk::ModelManager::Create();
                             vrk::RefPtr<vrk::Model> knob(new vrk::Model(vrk::Symbol("fuzz/knob")));
                             vrk::ModelManager::Get()->AddModel(knob.Get());
                             HUDManager::Create();
                             RegisterHUDTypes();
                             HUDManager::AddHUDType(vrk::Symbol(MPDeathPauseScreen::kTypeName),
                                                    &MPDeathPauseScreen::Make);
                             UIDataStore::Create();
                             UIEventRegistry::Create();
                             UIPackageType::Create();
                             {
                               vrk::RefPtr<vrk::RefObject> art = ReadArt();
                               const UIRecord block = UIRecord::Of(&record);
                               if (screens && deathPause) {
                                 DriveDeathPause(block);
                                 DriveLoadoutGroup(record, block, static_cast<UIPackage*>(art.Get()));
                               } else if (screens) {
                                 DriveEndOfMatch(block);
                               } else {
                                 DriveSegment(block);
                               }
                             }
                             UIPackageType::Destroy();
                             UIEventRegistry::Destroy();
                             UIDataStore::Destroy();
                             HUDManager::Destroy();
                             knob.Reset();
                             vrk::ModelManager::Destroy();
                           });
}
