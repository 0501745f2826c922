// Both programs' flows in one executable: each composition root installs its
// parts, and the shared start-up, frame step and shutdown run through them.
// skirmish makes the network and opens the online front end; campaign has
// neither and runs its game flow. Also: the campaign executable links no
// networking code.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/GameApplication.h"
#include "app/GameServices.h"
#include "app/ProgramParts.h"
#include "campaign/CampaignRoot.h"
#include "foundation/MemCategory.h"
#include "game/objects/TeamGame.h"
#include "game/player/NetSession.h"
#include "game/weapons/Weapon.h"
#include "game/objects/ImpactDamage.h"
#include "game/objects/LevelScreenEffect.h"
#include "game/player/GameRuleServices.h"
#include "game/puppet/LocalPuppet.h"
#include "mp/MPGame.h"
#include "mp/MatchSettings.h"
#include "mp/NetMapStateManager.h"
#include "mp/NetObjectManager.h"
#include "mp/Network.h"
#include "online/OnlineFlow.h"
#include "SampleDisc.h"
#include "skirmish/SkirmishRoot.h"
#include "sp/CampaignParts.h"
#include "sp/flow/GameFlowManager.h"
#include "support/EeRunner.h"
#include "tests/game/NullNetSession.h"
#include "ui/UIModelItem.h"

namespace {

namespace fs = std::filesystem;

// Starts the installed program on the sample disc, lets `check` look at the
// running application, then shuts it down and lets `after` look again.
template <class Check, class After>
void RunFlow(const char* programPath, std::vector<const char*> options, Check check, After after) {
  const fs::path host = boot_test::UseSampleDisc("vx_flow");
  console::test::RunOnEe([&] {
    // The multiplayer names from an earlier program of this process go.
    vrk::SetMemCategoryName(vrk::kMemNetwork, nullptr);
    vrk::SetMemCategoryName(vrk::kMemLobby, nullptr);
    boot_test::BootFromDisc(programPath, static_cast<int>(options.size()), options.data());
    Application* app = CreateGameApplication();
    ASSERT_NE(app, nullptr);
    auto* game = static_cast<GameApplication*>(app);
    ASSERT_EQ(game->Init(), 1);
    check(*game);
    game->Shutdown();
    after();
    delete app;
    DestroyPS2System();
  });
  fs::remove_all(host);
}

// A match of game type `type` whose teams 0 and 1 are played by clans 5
// and 6, with the local player on team 1.
class Match : public testsupport::NullNetSession {
 public:
  explicit Match(int32_t type) : type_(type) {}
  int32_t GameType() const override { return type_; }

  static game::TeamGame Teams() {
    game::TeamGame teams;
    teams.networked = [] { return true; };
    teams.localTeam = [] { return int32_t{1}; };
    teams.teamClan = [](int32_t team) { return team + 5; };
    return teams;
  }

 private:
  int32_t type_;
};

// What the model items read of the running match, asked as they ask it.
struct TeamAnswers {
  bool networkGame;
  int32_t localTeam;
  int32_t clanOfTeam0;
  bool operator==(const TeamAnswers&) const = default;
};
TeamAnswers AskTeams() {
  const UITeamQueries& q = UITeamQueries::Get();
  if (q.networkGame == nullptr || q.localTeam == nullptr || q.clanOfTeam == nullptr) {
    ADD_FAILURE() << "the team queries are not installed";
    return {};
  }
  return {q.networkGame(), q.localTeam(), q.clanOfTeam(0)};
}

TEST(ProgramFlows, SkirmishRunsTheNetworkAndTheFrontEnd) {
  skirmish::Install();
  EXPECT_STREQ(program::Installed().name, "skirmish");
  RunFlow(
      "cdrom0:\\SKIRMISH.ELF;1", {},
      [](GameApplication& game) {
        ASSERT_NE(Network::Get(), nullptr);
        EXPECT_TRUE(Network::Get()->HasFrontEnd());
        EXPECT_EQ(game.GetPlayState(), kPlayStateFrontEnd);
        EXPECT_EQ(OnlineFlow::GetState(), OnlineFlow::kStateMenus);
        ASSERT_NE(NetMapStateManager::Get(), nullptr);
        EXPECT_TRUE(NetMapStateManager::Get()->HasPlayerState());
        EXPECT_STREQ(vrk::GetMemCategoryName(vrk::kMemNetwork), "Network");
        EXPECT_STREQ(vrk::GetMemCategoryName(vrk::kMemLobby), "Lobby");
        game.Tick(0.05f);
        EXPECT_EQ(game.GetPlayState(), kPlayStateFrontEnd);
        // The rules answer the model items' team queries from the match.
        EXPECT_EQ(AskTeams(), (TeamAnswers{false, -1, 0})) << "no match";
        const game::TeamGame teams = Match::Teams();
        game::SetTeamGame(&teams);
        Match untyped(0), typed(2);
        game::SetNetSession(&untyped);
        EXPECT_EQ(AskTeams(), (TeamAnswers{false, 1, 5})) << "a match without a game type";
        game::SetNetSession(&typed);
        EXPECT_EQ(AskTeams(), (TeamAnswers{true, 1, 5}));
        game::SetNetSession(nullptr);
        game::SetTeamGame(nullptr);
      },
      [] {
        EXPECT_EQ(Network::Get(), nullptr);
        EXPECT_EQ(OnlineFlow::Get(), nullptr);
        EXPECT_EQ(NetMapStateManager::Get(), nullptr);
        EXPECT_EQ(UITeamQueries::Get().networkGame, nullptr) << "gone with the rules";
      });
}

TEST(ProgramFlows, CampaignHasNoSessionAndRunsItsGameFlow) {
  campaign::Install();
  EXPECT_STREQ(program::Installed().name, "campaign");
  auto* mapState = dynamic_cast<campaign::CampaignMapState*>(program::Installed().mapState);
  ASSERT_NE(mapState, nullptr);

  // A game flow without a title starts at its "Select Mission" menu (with
  // no level at all the sample's default game flow opens on its title).
  RunFlow(
      "cdrom0:\\CAMPAIGN.ELF;1", {"range.gfl"},
      [&](GameApplication& game) {
        EXPECT_EQ(Network::Get(), nullptr);
        EXPECT_EQ(OnlineFlow::Get(), nullptr);
        EXPECT_EQ(NetMapStateManager::Get(), nullptr);
        EXPECT_EQ(game.GetPlayState(), sp::kStateFlowRunning);
        EXPECT_TRUE(game.IsMapRunning());
        EXPECT_TRUE(mapState->IsCreated());
        ASSERT_NE(sp::GameFlowManager::Get(), nullptr);
        ASSERT_NE(sp::GameFlowManager::Get()->GetGlobalState(), nullptr);
        EXPECT_EQ(sp::GameFlowManager::Get()->GetGlobalState()->GetState(), sp::GlobalState::kMenu);
        EXPECT_TRUE(sp::GameFlowManager::Get()->GetPlayerStore()->HasPlayerClass());
        EXPECT_STREQ(vrk::GetMemCategoryName(vrk::kMemGame), "Game");
        EXPECT_STREQ(vrk::GetMemCategoryName(vrk::kMemNetwork), "");
        EXPECT_EQ(UITeamQueries::Get().networkGame, nullptr) << "no match to ask";
      },
      [&] {
        EXPECT_FALSE(mapState->IsCreated());
        EXPECT_EQ(sp::GameFlowManager::Get(), nullptr);
      });
}

// The global code and data symbols a binary or archive defines (weak ones,
// such as shared template code, left out), as nm lists them.
std::set<std::string> DefinedSymbols(const fs::path& file) {
  std::set<std::string> symbols;
  const std::string command = "nm --defined-only --format=posix '" + file.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return symbols;
  std::array<char, 4096> line{};
  while (fgets(line.data(), line.size(), pipe)) {
    char name[4096];
    char type = 0;
    if (std::sscanf(line.data(), "%4095s %c", name, &type) == 2 && std::strchr("TDBR", type) != nullptr)
      symbols.insert(name);
  }
  pclose(pipe);
  return symbols;
}

fs::path FindUnder(const fs::path& root, const std::string& fileName) {
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.path().filename() == fileName) return entry.path();
  return {};
}

// campaign links no networking code: none of the symbols that the
// multiplayer and online libraries define is in its executable, while
// skirmish has them.
TEST(ProgramFlows, CampaignLinksNoNetworkingCode) {
  const fs::path build = boot_test::BuildDir();
  std::set<std::string> networking;
  for (const char* library : {"libmp.a", "libonline.a"}) {
    const fs::path archive = FindUnder(build, library);
    ASSERT_FALSE(archive.empty()) << library << " not found under " << build;
    for (const std::string& s : DefinedSymbols(archive))
      if (s.rfind("_Z", 0) == 0) networking.insert(s);  // the libraries' own C++ symbols
  }
  ASSERT_FALSE(networking.empty());
  const std::set<std::string> campaign = DefinedSymbols(build / "bin" / "campaign");
  const std::set<std::string> skirmish = DefinedSymbols(build / "bin" / "skirmish");
  ASSERT_FALSE(campaign.empty());
  int inSkirmish = 0;
  for (const std::string& s : networking) {
    EXPECT_EQ(campaign.count(s), 0u) << "campaign links " << s;
    inSkirmish += static_cast<int>(skirmish.count(s));
  }
  EXPECT_GT(inSkirmish, 0) << "skirmish should link the networking code";
}

// ---- the services ----
// What each program leaves uninstalled once started, each with what it
// waits for: only the hooks a running session answers.
constexpr const char* kDuringSession = "a running session (installed as it starts, removed as it ends)";
const std::map<std::string, std::string> kSkirmishUninstalled = {
    {"SetNetSession", kDuringSession},        {"SetStormSession", kDuringSession},
    {"SetPlayerNetLinks", kDuringSession},    {"InstallGameTypeQuery", kDuringSession},
    {"SetLocalPersonaQuery", kDuringSession}, {"SetGameRuleServices", kDuringSession},
    {"SetPuppetModelSource", kDuringSession},
};
const std::map<std::string, std::string> kCampaignUninstalled = {};

std::map<std::string, std::string> Uninstalled(uint8_t program) {
  std::map<std::string, std::string> out;
  for (const program::Service* s : program::UninstalledServices(program))
    out[s->name] = s->waitsFor != nullptr ? s->waitsFor : "(nothing: it has an installer)";
  return out;
}

// The started program against the committed list; then a hook emptied
// under it shows in the list at once.
void CheckServices(uint8_t program, const std::map<std::string, std::string>& expected) {
  EXPECT_EQ(Uninstalled(program), expected);
  const game::ShotSpawners spawners = game::GetShotSpawners();
  game::SetShotSpawners(game::ShotSpawners{});
  EXPECT_EQ(Uninstalled(program).count("SetShotSpawners"), 1u) << "an emptied hook is seen";
  game::SetShotSpawners(spawners);
  EXPECT_EQ(Uninstalled(program), expected);
}

// skirmish leaves only the session's hooks. The start every session takes
// once its kit session is up (hosted or joined: the networked-object
// manager and the local participant) installs every one of them, each
// answering from the match; the session's end takes them out again. (A
// kit session on the network is the LAN match tests' part.)
TEST(ProgramServices, SkirmishLeavesOnlyTheSessionsServicesUninstalledUntilASessionRuns) {
  skirmish::Install();
  RunFlow("cdrom0:\\SKIRMISH.ELF;1", {"level=sample"},
          [](GameApplication&) {
            CheckServices(program::kSkirmish, kSkirmishUninstalled);
            Network* network = Network::Get();
            ASSERT_NE(network, nullptr);
            network->PostStartSession(NetProfile{"host", ""});
            ASSERT_TRUE(NetObjectManager::Exists());
            CheckServices(program::kSkirmish, {});
            EXPECT_TRUE(game::GetGameRuleServices().IsNetworkedGame());
            EXPECT_EQ(game::CurrentGameType(), static_cast<int32_t>(NetObjectManager::GetGameType()));
            ASSERT_NE(game::GetLocalPersonaQuery(), nullptr);
            EXPECT_EQ(static_cast<uint32_t>(game::GetLocalPersonaQuery()()),
                      NetObjectManager::GetLocalPersona().GetValue());
            ASSERT_NE(game::GetPuppetModelSource(), nullptr);
            game::PuppetModel model;
            EXPECT_TRUE(game::GetPuppetModelSource()(1, model)) << "the sample names the puppet's class";
            EXPECT_STREQ(model.bodyClass, "marlow_puppet");
            EXPECT_NE(model.descriptor, nullptr);
            NetObjectManager::Destroy();
            EXPECT_EQ(Uninstalled(program::kSkirmish), kSkirmishUninstalled) << "gone with the session";
            EXPECT_EQ(game::CurrentGameType(), 0);
            EXPECT_FALSE(game::GetGameRuleServices().IsNetworkedGame());
          },
          [] {});
}

TEST(ProgramServices, CampaignInstallsEveryServiceOfItsOwn) {
  campaign::Install();
  RunFlow("cdrom0:\\CAMPAIGN.ELF;1", {"level=checkpoint"},
          [](GameApplication&) { CheckServices(program::kCampaign, kCampaignUninstalled); }, [] {});
}
// ---- end of the services ----

}  // namespace
