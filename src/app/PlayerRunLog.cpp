#include "app/PlayerRunLog.h"

#include <cstdint>
#include <string>

#include "foundation/DebugOutput.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerInventory.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace {

// What the last frame showed of the player.
struct Seen {
  const vrk::Creature* creature = nullptr;
  std::string state;
  int32_t weapon = 0;
  int32_t clip = 0;
  // The selected weapon's reserve: a rise is a pickup.
  int32_t reserve = 0;
};
Seen g_seen;

void LogClip(const char* name, int32_t weapon, int32_t before, int32_t after) {
  vrk::DebugStream& log = vrk::GetDebugStream();
  if (after < before) log.Printf("player %s: weapon %d fires, clip %d\n", name, weapon, after);
  else log.Printf("player %s: weapon %d reloads, clip %d\n", name, weapon, after);
}

}  // namespace

void LogPlayerActionsOf(vrk::Creature* creature) {
  game::PlayerBehavior* player = creature ? game::GetPlayerBehavior(creature->GetMainBehavior()) : nullptr;
  if (player == nullptr) return;
  if (g_seen.creature != creature) {
    g_seen = Seen();
    g_seen.creature = creature;
  }
  const char* name = creature->GetName().GetText();
  const std::string state = player->GetStateName().CStr();
  if (state != g_seen.state) {
    vrk::GetDebugStream().Printf("player %s: %s -> %s\n", name, g_seen.state.empty() ? "-" : g_seen.state.c_str(),
                                 state.c_str());
    g_seen.state = state;
  }
  const game::InventoryWeapon* weapon = game::GetSelectedPrimary(player->Data().inventory);
  const int32_t id = weapon ? weapon->id : 0, clip = weapon ? weapon->clip : 0;
  if (id == g_seen.weapon && id != 0 && clip != g_seen.clip) LogClip(name, id, g_seen.clip, clip);
  const game::AmmoEntry* entry = weapon ? game::FindAmmoEntry(player->Data().inventory, weapon->ammoType) : nullptr;
  const int32_t reserve = entry ? entry->current : 0;
  if (id == g_seen.weapon && id != 0 && reserve > g_seen.reserve)
    vrk::GetDebugStream().Printf("player %s: picks up ammunition %d, reserve %d\n", name, weapon->ammoType, reserve);
  g_seen.weapon = id;
  g_seen.clip = clip;
  g_seen.reserve = reserve;
}

void LogPlayerActions() { LogPlayerActionsOf(vrk::GetPlayerCreature()); }
