#include "game/player/GameRuleServices.h"

namespace game {

namespace {

GameRuleServices s_noSession;
GameRuleServices* s_installed = nullptr;

}  // namespace

void SetGameRuleServices(GameRuleServices* services) { s_installed = services; }

GameRuleServices& GetGameRuleServices() { return s_installed != nullptr ? *s_installed : s_noSession; }
bool HasGameRuleServices() { return s_installed != nullptr; }

}  // namespace game
