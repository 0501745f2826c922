// campaign's screen records (the first byte picks which): "ingamescreens"
// (the pause menu and the objectives panel pushed on it), "festartscreens"
// (the front end taking it and switching through its three screens), a
// credits record (the credit screen made with it and run) and a memorial
// wall record (the memorial wall made with it over a few fallen names), on
// the sample's UI packages, each read as a tune record.
#include <string>
#include <vector>

#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "game/menus/ScreenSets.h"
#include "platform/StreamManager.h"
#include "sp/flow/PlayerStateStore.h"
#include "sp/ui/CampaignHUD.h"
#include "sp/ui/FrontEnd.h"
#include "tools/CampaignScreensWriter.h"
#include "ui/HUDManager.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIPackage.h"
#include "ui/UIRecord.h"

namespace {

// The sample's two UI packages ("ui/ingame", "ui/title"), read through
// their type.
std::vector<vrk::RefPtr<vrk::RefObject>> ReadPackages() {
  std::vector<vrk::RefPtr<vrk::RefObject>> held;
  std::vector<tools::ChunkFileResource> all = tools::SampleInGameScreens("ui/ingame");
  const std::vector<tools::ChunkFileResource> title = tools::SampleFrontEnd("ui/title", "m", "a");
  all.insert(all.end(), title.begin(), title.end());
  for (const tools::ChunkFileResource& r : all) {
    if (r.tag != "uipackag") continue;
    vrk::SymbolTable symbols;
    for (const std::string& local : r.locals) symbols.Add(vrk::Symbol(local.c_str()));
    vrk::MemoryInputStream input(r.body.data(), static_cast<uint32_t>(r.body.size()));
    input.SetSymbolTable(&symbols);
    held.emplace_back(UIPackageType::Get()->Read(input, vrk::Symbol(r.name.c_str())));
    input.SetSymbolTable(nullptr);
  }
  return held;
}

void Frames(int n) {
  for (int i = 0; i < n; ++i) {
    sp::CampaignHUD::Step(1.0f / 30.0f);
    UIEventRegistry::Update(1.0f / 30.0f);
    HUDManager::Get()->Update(1.0f / 30.0f);
  }
}

}  // namespace

VX_FUZZ_TARGET(campaign_screens) {
  if (size < 1) return;
  static const char* const kNames[] = {"ingamescreens", "festartscreens", "credits", "memorialwall"};
  const int which = data[0] % 4;
  fuzz::ReadTuneRecordOnEe(data + 1, size - 1, kNames[which], [&](vrk::TuneData& record) {
    HUDManager::Create();
    UIPackageType::Create();
    UIEventRegistry::Create();
    sp::RegisterCampaignHUDTypes();
    {
      const std::vector<vrk::RefPtr<vrk::RefObject>> packages = ReadPackages();
      if (which == 0) {
        InGameScreens::SetDesc(sp::CampaignInGameScreens());
        InGameScreens::Init();
        sp::CampaignHUD::RequestPause();
        Frames(3);
        InGameScreens::PushScreen(vrk::Symbol("igobjectivesscreen"));
        Frames(2);
        InGameScreens::Shutdown();
        InGameScreens::SetDesc(nullptr);
      } else if (which == 1) {
        sp::FrontEnd::Init();
        for (const char* screen : {"femarkettingscreen", "festartscreen", "femainscreen"}) {
          sp::FrontEnd::RequestScreen(vrk::Symbol(screen), vrk::Vector4(0, 0, 0, 1), 0.0f);
          Frames(3);
        }
        sp::FrontEnd::PlayNextAttractMovie();
        sp::FrontEnd::Shutdown();
      } else if (which == 2) {
        HUDManager::Get()->PushScreen(vrk::Symbol("creditscreen"), nullptr, nullptr, UIRecord::Of(&record));
        Frames(5);
      } else {
        for (int32_t id : {0, 0x10203, 0}) sp::FallenNameList::Add(id);
        sp::FallenNameList::Sort();
        HUDManager::Get()->PushScreen(vrk::Symbol("memorialwallscreen"), nullptr, nullptr, UIRecord::Of(&record));
        Frames(2);
        sp::FallenNameList::Release();
      }
      HUDManager::Get()->ClearScreens();
      sp::CampaignHUD::Shutdown();
    }
    UIEventRegistry::Destroy();
    UIPackageType::Destroy();
    HUDManager::Destroy();
  });
}
