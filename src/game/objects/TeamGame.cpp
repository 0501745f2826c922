#include "game/objects/TeamGame.h"

#include "game/objects/GameMessages.h"

namespace game {

namespace {
const TeamGame* g_game = nullptr;
}  // namespace

void SetTeamGame(const TeamGame* game) { g_game = game; }
const TeamGame* GetTeamGame() { return g_game; }

bool IsNetworkGame() { return g_game != nullptr && g_game->networked != nullptr && g_game->networked(); }

vrk::Vector4 TeamColour(int32_t team) {
  if (g_game == nullptr || g_game->teamColour == nullptr) return vrk::Vector4(1.0f, 1.0f, 1.0f, 1.0f);
  return g_game->teamColour(team);
}

int32_t LocalTeam() {
  if (!IsNetworkGame() || g_game->localTeam == nullptr) return -1;
  return g_game->localTeam();
}

int32_t LocalClan() {
  if (!IsNetworkGame() || g_game->teamClan == nullptr) return 0;
  return g_game->teamClan(LocalTeam());
}

bool AnswerAllegiance(const vrk::CreatureMessage& message, int32_t team) {
  if (!IsNetworkGame()) return false;
  if (auto* query = message.Payload<AllegianceQuery>()) query->allegiance = LocalTeam() == team ? 1 : 0;
  return true;
}

int32_t LocalTeamGroup(int32_t otherwise) {
  if (!IsNetworkGame() || g_game->teamGroupId == nullptr) return otherwise;
  return g_game->teamGroupId();
}

vrk::Vector4 ClanColour(int32_t clan) {
  if (g_game == nullptr || g_game->clanColour == nullptr) return vrk::Vector4(1.0f, 1.0f, 1.0f, 1.0f);
  return g_game->clanColour(clan);
}

}  // namespace game
