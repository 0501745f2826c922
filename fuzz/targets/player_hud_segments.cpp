// The player HUD's segment descriptions ("hudsegment", "hudsegment_mp"):
// the first byte's bit 0 reads the record as the multiplayer one (with the
// sixth segment at 7768), then a symbol list and the record's body. The
// segments are built on an art package of the target's own (the locators
// "knob" and "hud_divider_biomod" on one loaded model; no font is loaded),
// and a HUD that builds is switched through its modes and driven through
// its operations.
#include <string>
#include <vector>

#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "game/hud/PlayerHUD.h"
#include "tools/UIPackageWriter.h"
#include "ui/HUDManager.h"
#include "ui/UIPackage.h"
#include "ui/UIScreens.h"
#include "world/models/Model.h"
#include "world/models/ModelManager.h"

namespace {

vrk::RefPtr<vrk::RefObject> ReadArt() {
  tools::UIPackageDesc desc;
  desc.models = {"fuzz/knob"};
  desc.locators.push_back({"knob", 0, {}, {0.0f, 0.0f, 0.0f}});
  desc.locators.push_back({"hud_divider_biomod", 0, {}, {10.0f, 0.0f, 0.0f}});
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

void Drive(game::PlayerHUD& hud) {
  const char* const modes[] = {"hudfoot", "hudinventory", "hudturrettank", "hudbotdom", "hudfoot", ""};
  for (const char* mode : modes) {
    hud.SetMode(vrk::Symbol(mode), nullptr);
    hud.Update(0.1f);
    hud.Draw();
  }
  hud.SetMode(vrk::Symbol("hudfoot"), nullptr);
  for (int32_t slot = -1; slot < 10; ++slot) hud.SetWeaponSlotState(slot, slot & 1);
  hud.SetReticleColour(vrk::Vector4(1.0f, 0.0f, 0.0f, 1.0f));
  hud.SetBiomodsHidden(true);
  hud.ShowDamageDirection(nullptr, vrk::Vector3(1.0f, -1.0f, 0.0f));
  hud.ShowBombWarning(true, vrk::Vector3(0.0f, -1.0f, 0.0f));
  hud.ShowMessage(vrk::Symbol("player_reloading"), vrk::Vector4(1.0f, 1.0f, 1.0f, 1.0f), 2.0f);
  hud.ShowObjectPopup(1, vrk::Symbol("t"), "Objects/Crates/Crate_A");
  hud.ShowInventoryItem(vrk::Symbol("medkit"));
  hud.ShowAnnouncement(vrk::WString("GO", 2), 0, 1.0f);
  hud.ResetPlayerSegment();
  hud.Update(2.0f);
  hud.Draw();
}

}  // namespace

VX_FUZZ_TARGET(player_hud_segments) {
  if (size == 0) return;
  const bool multiplayer = (data[0] & 1) != 0;
  fuzz::ReadTuneRecordOnEe(data + 1, size - 1, "hudsegment", [&](vrk::TuneData& record) {
    vrk::ModelManager::Create();
    vrk::RefPtr<vrk::Model> knob(new vrk::Model(vrk::Symbol("fuzz/knob")));
    vrk::ModelManager::Get()->AddModel(knob.Get());
    HUDManager::Create();
    RegisterHUDTypes();
    UIPackageType::Create();
    {
      vrk::RefPtr<vrk::RefObject> art = ReadArt();
      game::PlayerHUD& hud = game::PlayerHUD::Instance();
      if (hud.Init(&record, multiplayer)) Drive(hud);
      game::PlayerHUD::Destroy();
    }
    UIPackageType::Destroy();
    HUDManager::Destroy();
    knob.Reset();
    vrk::ModelManager::Destroy();
  });
}
