// campaign started in the test's own process on the built quick disc (the
// sample's campaign with maps that hand on by themselves), as engine main
// starts it, with host and card folders of the test's own: the
// frames then run one by one under the test's control.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class GameApplication;

namespace game {
class PlayerBehavior;
}

namespace campaign_test {

// The test's folders: the host folder (log) and the card folder (--mc).
struct CampaignFolders {
  explicit CampaignFolders(const std::string& name);
  ~CampaignFolders();
  std::filesystem::path root, host, mc;
};

// On the EE: campaign's parts installed, the program started with words
// (argv[0] is the disc's program), Init run. Null when Init failed.
GameApplication* StartCampaign(const CampaignFolders& folders, const std::vector<const char*>& words);
// On the EE: Shutdown, and the application and system deleted.
void StopCampaign(GameApplication* app);

// Frames of the running program until done() holds; false after limit.
bool TickUntil(GameApplication& app, const std::function<bool()>& done, int limit = 900);
// The name of the running map ("" when none runs).
std::string CurrentMapName();
// The player's behaviour, or null.
game::PlayerBehavior* Player();

}  // namespace campaign_test
