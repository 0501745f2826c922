#include "app/PlayerRunLog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "cinematics/CameraManager.h"
#include "foundation/DebugOutput.h"
#include "foundation/Math.h"
#include "game/objects/DamageMessages.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerInventory.h"
#include "game/player/PlayerTune.h"
#include "game/support/ImpactEffectManager.h"
#include "game/player/PlayerStats.h"
#include "game/weapons/HackTool.h"
#include "game/weapons/MeleePunch.h"
#include "render/decals/Decal.h"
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
  // The selected biomod's type (-1: none), the types switched on and the
  // bio-energy, so a switch-on shows what it paid.
  int32_t biomod = -1;
  std::set<int32_t> activeBiomods;
  float energy = 0.0f;
  // Every weapon carried and every ammunition type's reserve: a new weapon
  // or a rise of another type's reserve is a collectible taken.
  std::set<int32_t> weapons;
  std::map<int32_t, int32_t> reserves;
  // The object carried, by name: empty when none.
  std::string held;
  // ---- climbing and hacking ----
  // Where a climb started and the highest point of it so far.
  float climbStart = 0.0f;
  float climbTop = 0.0f;
  // The object being hacked and the hack's time left when last seen.
  const vrk::Creature* hacked = nullptr;
  vrk::WeakRef hackedRef;
  float hackLeft = 0.0f;
  // ---- end of climbing and hacking ----
  // Footsteps taken when the current run began; the keys held.
  int32_t footstepsAtRunStart = 0;
  std::set<uint16_t> keys[3];
  // The stance and the height of the view above the creature once the eye
  // settled (NaN until first seen): a crouch shows where the view went.
  bool crouched = false;
  float viewHeight = std::numeric_limits<float>::quiet_NaN();
  float lastViewHeight = std::numeric_limits<float>::quiet_NaN();
  // The scope, and the main view's field of view (degrees) once two frames
  // agree (the zoom moves it over a few frames; the first one only noted).
  bool scoped = false;
  // Shots counted when last seen: one more during a melee action is its
  // strike.
  int32_t shotsFired = 0;
  float fov = std::numeric_limits<float>::quiet_NaN();
  float lastFov = std::numeric_limits<float>::quiet_NaN();
  bool first = true;
};
Seen g_seen;

// A run that made footsteps says how many, and on which surface the last
// fell.
void LogFootsteps(const char* name, const std::string& before, const std::string& state, const game::PlayerData& d) {
  if (state == "Run") g_seen.footstepsAtRunStart = d.footsteps;
  if (before != "Run" || state == "Run" || d.footsteps <= g_seen.footstepsAtRunStart) return;
  vrk::GetDebugStream().Printf("footsteps %s: %d on surface %d\n", name, d.footsteps - g_seen.footstepsAtRunStart,
                               d.lastFootstepSurface);
}

// Each key, keycode or login the player comes to hold.
void LogKeys(const char* name, const game::PlayerData& d) {
  const KeyInventory* held[3] = {&d.nanokeys, &d.keycodes, &d.logins};
  const char* kinds[3] = {"nanokey", "keycode", "login"};
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < held[k]->GetCount(); ++i) {
      const vrk::Symbol& key = held[k]->Get(i);
      if (g_seen.keys[k].insert(key.GetIndex()).second)
        vrk::GetDebugStream().Printf("player %s: gets %s %s\n", name, kinds[k], key.GetText());
    }
  }
}

void LogClip(const char* name, int32_t weapon, int32_t before, int32_t after) {
  vrk::DebugStream& log = vrk::GetDebugStream();
  if (after < before) log.Printf("player %s: weapon %d fires, clip %d\n", name, weapon, after);
  else log.Printf("player %s: weapon %d reloads, clip %d\n", name, weapon, after);
}

// Weapons that were not carried before, and reserves of types other than
// the selected weapon's (whose rise the caller names) that grew.
void LogCollected(const char* name, const game::PlayerInventory& inventory, int32_t selectedType) {
  std::set<int32_t> weapons;
  for (const game::WeaponList* list : {&inventory.primary, &inventory.items})
    for (const auto& w : list->weapons)
      if (w != nullptr) weapons.insert(w->id);
  std::map<int32_t, int32_t> reserves;
  for (const game::AmmoEntry& e : inventory.ammo) reserves[e.type] = e.current;
  if (!g_seen.first) {
    for (int32_t id : weapons)
      if (g_seen.weapons.count(id) == 0) vrk::GetDebugStream().Printf("player %s: picks up weapon %d\n", name, id);
    for (const auto& [type, reserve] : reserves) {
      const auto before = g_seen.reserves.find(type);
      const int32_t was = before != g_seen.reserves.end() ? before->second : 0;
      if (type != selectedType && reserve > was)
        vrk::GetDebugStream().Printf("player %s: picks up ammunition %d, reserve %d\n", name, type, reserve);
    }
  }
  g_seen.weapons = std::move(weapons);
  g_seen.reserves = std::move(reserves);
  g_seen.first = false;
}

// Picking an object up and letting it go; a letting go on the attack press
// is the throw.
void LogCarried(const char* name, const game::PlayerData& d) {
  const vrk::Creature* object = game::HandleCreature(d.heldObject);
  const std::string held = object != nullptr ? object->GetName().GetText() : "";
  if (held == g_seen.held) return;
  vrk::DebugStream& log = vrk::GetDebugStream();
  if (!g_seen.held.empty()) {
    const bool thrown = d.buttonPressed[game::kButtonAttack] != 0;
    log.Printf("player %s: %s %s\n", name, thrown ? "throws" : "puts down", g_seen.held.c_str());
  }
  if (!held.empty()) log.Printf("player %s: picks up %s\n", name, held.c_str());
  g_seen.held = held;
}

// ---- climbing and hacking ----
// A climb from the moment the Ladder state begins to the moment it ends
// (named after the change of state): how far above its start the player
// got.
void LogClimb(const char* name, const std::string& before, const std::string& state, float height) {
  if (state == "Ladder") {
    if (before != "Ladder") g_seen.climbStart = g_seen.climbTop = height;
    g_seen.climbTop = std::max(g_seen.climbTop, height);
  } else if (before == "Ladder") {
    vrk::GetDebugStream().Printf("player %s: climbs %.1f units\n", name, g_seen.climbTop - g_seen.climbStart);
  }
}

// A hack starts when the player takes a hack target and ends when it lets
// it go: it completed when its time ran out this frame with the object
// still there and within reach, else it was broken off.
void LogHack(const char* name, game::PlayerBehavior& player) {
  game::PlayerData& d = player.Data();
  const vrk::Creature* target = game::HandleCreature(d.hackTarget);
  const vrk::Creature* was = g_seen.hacked;
  if (target != nullptr && target != was) {
    const char* what = target->GetName().GetText();
    vrk::GetDebugStream().Printf("player %s: hacks %s\n", name, what[0] != '\0' ? what : "an object");
  }
  if (was != nullptr && target != was) {
    const bool timeUp = g_seen.hackLeft <= d.frameTime * 1.001f;
    bool inReach = false;
    if (const vrk::Creature* object = game::HandleCreature(g_seen.hackedRef)) {
      const vrk::Vector4& a = object->GetPosition();
      const vrk::Vector4& b = player.GetOwner()->GetPosition();
      const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
      const float reach = player.Tune().F(game::PlayerTuneOffset::kHackRange);
      inReach = dx * dx + dy * dy + dz * dz <= reach * reach;
    }
    vrk::GetDebugStream().Printf("player %s: the hack %s\n", name, timeUp && inReach ? "completes" : "is broken off");
  }
  g_seen.hacked = target;
  g_seen.hackedRef = target != nullptr ? d.hackTarget : vrk::WeakRef();
  const auto* action = dynamic_cast<const game::HackAction*>(game::FirstLiveAction(d));
  if (action != nullptr) g_seen.hackLeft = action->timeLeft;
}
// ---- end of climbing and hacking ----

// Shot marks: where each decal the impact-effect manager placed since the
// last call lies (model decals at once, texture decals once a frame drawn
// has projected them). A new manager starts a fresh count.
struct SeenMarks {
  const ImpactEffectManager* manager = nullptr;
  int models = 0;
  int meshes = 0;
};
SeenMarks g_marks;

void LogMark(const vrk::Vector4& at) {
  vrk::GetDebugStream().Printf("shot mark at %.1f, %.1f, %.1f\n", at.x, at.y, at.z);
}

void LogShotMarks() {
  const ImpactEffectManager* manager = ImpactEffectManager::Get();
  if (manager != g_marks.manager) g_marks = SeenMarks{manager, 0, 0};
  if (manager == nullptr) return;
  for (; g_marks.models != manager->GetModelDecalCursor();
       g_marks.models = (g_marks.models + 1) % ImpactEffectManager::kModelDecals) {
    const vrk::Matrix& m = manager->GetModelDecalMatrix(g_marks.models);
    LogMark(vrk::Vector4(m.m[3][0], m.m[3][1], m.m[3][2], 1.0f));
  }
  for (; g_marks.meshes != manager->GetDecalMeshCursor();
       g_marks.meshes = (g_marks.meshes + 1) % ImpactEffectManager::kDecalMeshes) {
    const vrk::Decal* mesh = manager->GetDecalMesh(g_marks.meshes);
    if (mesh == nullptr) continue;
    vrk::Vector4 centre;
    float radius = 0.0f;
    mesh->GetSphere(&centre, &radius);
    LogMark(centre);
  }
}

// Crouching and standing up, and each height the view settles at above the
// creature while it stands still (the first one only noted): the view is
// placed before the step moves the creature and blends the eye, so a height
// counts once two frames agree.
void LogStance(const char* name, const std::string& before, const std::string& state, const vrk::Creature& creature,
               const game::PlayerData& d) {
  if ((d.crouched != 0) != g_seen.crouched) {
    g_seen.crouched = d.crouched != 0;
    vrk::GetDebugStream().Printf("player %s: %s\n", name, g_seen.crouched ? "crouches" : "stands up");
  }
  const float height = d.viewMatrix.m[3][2] - creature.GetPosition().z;
  const float last = g_seen.lastViewHeight;
  g_seen.lastViewHeight = state == "Idle" && before == "Idle" ? height : std::numeric_limits<float>::quiet_NaN();
  if (std::isnan(last) || std::fabs(height - last) > 0.01f) return;
  const bool seen = !std::isnan(g_seen.viewHeight);
  if (seen && std::fabs(height - g_seen.viewHeight) < 0.05f) return;
  if (seen) vrk::GetDebugStream().Printf("player %s: view %.1f above the origin\n", name, height);
  g_seen.viewHeight = height;
}

void LogScope(const char* name, const game::PlayerData& d) {
  if ((d.scoped != 0) != g_seen.scoped) {
    g_seen.scoped = d.scoped != 0;
    vrk::GetDebugStream().Printf("player %s: scope %s\n", name, g_seen.scoped ? "on" : "off");
  }
  const vrk::CameraManager* cameras = vrk::CameraManager::Get();
  if (cameras == nullptr) return;
  const float fov = cameras->GetFieldOfView() * (180.0f / vrk::kPi);
  const float last = g_seen.lastFov;
  g_seen.lastFov = fov;
  if (std::isnan(last) || std::fabs(fov - last) > 0.01f) return;
  const bool seen = !std::isnan(g_seen.fov);
  if (seen && std::fabs(fov - g_seen.fov) < 0.5f) return;
  if (seen) vrk::GetDebugStream().Printf("player %s: field of view %.0f\n", name, fov);
  g_seen.fov = fov;
}

void LogStrike(const char* name, const game::PlayerData& d) {
  const int32_t shots = game::GetPlayerStats().shotsFired;
  const bool melee = dynamic_cast<const game::MeleeAction*>(game::FirstLiveAction(d)) != nullptr;
  if (melee && shots > g_seen.shotsFired) vrk::GetDebugStream().Printf("player %s: melee strike\n", name);
  g_seen.shotsFired = shots;
}

void LogBiomodsOn(const char* name, const game::PlayerBiomods& set) {
  std::set<int32_t> active;
  for (const auto& b : set.owned) {
    if (!b->active) continue;
    active.insert(b->type);
    if (g_seen.activeBiomods.count(b->type) == 0) {
      vrk::GetDebugStream().Printf("player %s: switches biomod %d on, energy %.1f -> %.1f\n", name, b->type,
                                   g_seen.energy, set.energy);
    }
  }
  g_seen.activeBiomods = std::move(active);
  g_seen.energy = set.energy;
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
  const std::string before = g_seen.state;
  if (state != before) {
    LogFootsteps(name, before, state, player->Data());
    vrk::GetDebugStream().Printf("player %s: %s -> %s\n", name, before.empty() ? "-" : before.c_str(), state.c_str());
    g_seen.state = state;
  }
  LogKeys(name, player->Data());
  LogStance(name, before, state, *creature, player->Data());
  LogScope(name, player->Data());
  LogStrike(name, player->Data());
  LogClimb(name, before, state, creature->GetPosition().z);
  const game::InventoryWeapon* weapon = game::GetSelectedPrimary(player->Data().inventory);
  const int32_t id = weapon ? weapon->id : 0, clip = weapon ? weapon->clip : 0;
  if (id == g_seen.weapon && id != 0 && clip != g_seen.clip) LogClip(name, id, g_seen.clip, clip);
  const game::AmmoEntry* entry = weapon ? game::FindAmmoEntry(player->Data().inventory, weapon->ammoType) : nullptr;
  const int32_t reserve = entry ? entry->current : 0;
  if (id == g_seen.weapon && id != 0 && reserve > g_seen.reserve)
    vrk::GetDebugStream().Printf("player %s: picks up ammunition %d, reserve %d\n", name, weapon->ammoType, reserve);
  // A weapon without a clip shoots from the reserve (the rail laser takes a
  // round for each unit of its charge).
  if (id == g_seen.weapon && id != 0 && clip == g_seen.clip && reserve < g_seen.reserve)
    vrk::GetDebugStream().Printf("player %s: weapon %d fires, reserve %d\n", name, id, reserve);
  if (id != g_seen.weapon && id != 0 && g_seen.weapon != 0)
    vrk::GetDebugStream().Printf("player %s: selects weapon %d\n", name, id);
  LogCollected(name, player->Data().inventory, weapon ? weapon->ammoType : -1);
  LogCarried(name, player->Data());
  const game::Biomod* selected = player->Data().biomods.GetSelected();
  const int32_t biomod = selected != nullptr ? selected->type : -1;
  if (biomod != g_seen.biomod && g_seen.biomod != -1 && biomod != -1)
    vrk::GetDebugStream().Printf("player %s: selects biomod %d\n", name, biomod);
  g_seen.biomod = biomod;
  LogBiomodsOn(name, player->Data().biomods);
  LogHack(name, *player);
  g_seen.weapon = id;
  g_seen.clip = clip;
  g_seen.reserve = reserve;
}

void LogPlayerActions() {
  LogPlayerActionsOf(vrk::GetPlayerCreature());
  LogShotMarks();
}
