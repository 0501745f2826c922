#include "CampaignApp.h"

#include <unistd.h>

#include "app/GameApplication.h"
#include "campaign/CampaignRoot.h"
#include "console/core/Settings.h"
#include "console/pad/PadScript.h"
#include "console/pad/Pads.h"
#include "console/sif/Sif.h"
#include "foundation/CommandLine.h"
#include "game/player/PlayerBehavior.h"
#include "platform/EngineMain.h"
#include "platform/PS2System.h"
#include "sp/flow/GameFlowManager.h"
#include "support/ProgramFiles.h"
#include "tools/MemoryCardWriter.h"
#include "world/creatures/Creature.h"

namespace campaign_test {

namespace fs = std::filesystem;

CampaignFolders::CampaignFolders(const std::string& name)
    : root(fs::temp_directory_path() / ("vx_campaign_" + name + "_" + std::to_string(getpid()))),
      host(root / "host"),
      mc(root / "mc") {
  fs::remove_all(root);
  fs::create_directories(host / "proj" / "vx2");
  tools::MemoryCardWriter::WriteCard(mc, 0);
  console::Settings settings = console::GetSettings();
  settings.discDir = support::QuickDisc().string();
  settings.hostDir = host.string();
  settings.mcDir = mc.string();
  console::SetSettings(settings);
  campaign::Install();
  // A pad in port 0 from the first frame, so that no controller prompt
  // comes between the test and the game.
  static console::pad::PadScript* pads = [] {
    auto* script = new console::pad::PadScript();
    const char text[] = "0 0 plug\n";
    console::HostString error;
    script->Parse(text, sizeof text - 1, &error);
    return script;
  }();
  console::pad::SetPadSource(pads);
}

CampaignFolders::~CampaignFolders() {
  console::pad::SetPadSource(nullptr);
  std::error_code ec;
  fs::remove_all(root, ec);
}

GameApplication* StartCampaign(const CampaignFolders&, const std::vector<const char*>& words) {
  CreatePS2System();
  std::vector<const char*> argv = {"cdrom0:\\CAMPAIGN.ELF;1"};
  argv.insert(argv.end(), words.begin(), words.end());
  GetPS2System()->SelectBootSource(static_cast<int>(argv.size()), argv.data());
  vrk::CommandLine::s_instance->SetProgramName(argv[0]);
  vrk::CommandLine::s_instance->Parse(static_cast<int>(argv.size()) - 1, argv.data() + 1);
  sceSifInitRpc(0);
  GetPS2System()->LoadControllerModules();
  SetApplicationFactory(&CreateGameApplication);
  CreateApplication();
  GameApplication* app = GetGameApplication();
  if (app == nullptr || app->Init() != 1) return nullptr;
  return app;
}

void StopCampaign(GameApplication* app) {
  if (app != nullptr) app->Shutdown();
  DestroyApplication();
  DestroyPS2System();
}

bool TickUntil(GameApplication& app, const std::function<bool()>& done, int limit) {
  for (int i = 0; i < limit; ++i) {
    if (done()) return true;
    app.Tick(1.0f / 30.0f);
  }
  return done();
}

std::string CurrentMapName() {
  sp::MapState* map = sp::GetCurrentMap();
  return map != nullptr && map->GetState() == sp::MapState::kRunning ? map->GetName().GetText() : "";
}

game::PlayerBehavior* Player() {
  sp::PlayerStateStore* store = sp::GetPlayerStateStore();
  vrk::Creature* creature = store != nullptr ? store->GetPlayer() : nullptr;
  return creature != nullptr ? game::GetPlayerBehavior(creature->GetMainBehavior()) : nullptr;
}

}  // namespace campaign_test
