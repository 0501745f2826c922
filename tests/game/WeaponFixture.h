// A player with weapons: the weapon list read from the writer's record and
// held as "gunammolist_net", the weapon family installed, and a recording
// networked object for the shots the player reports.
#pragma once
#include <cstdint>
#include <vector>

#include "PlayerFixture.h"
#include "game/core/GameTuneRecords.h"
#include "game/player/DOPlayer.h"
#include "game/player/PlayerAnimationLink.h"
#include "game/player/PlayerData.h"
#include "game/weapons/Weapon.h"
#include "game/weapons/WeaponActions.h"
#include "game/weapons/HackTool.h"
#include "game/weapons/Kicker.h"
#include "game/weapons/WeaponFactory.h"
#include "tools/WeaponListWriter.h"

namespace gametest {

class RecordingDOPlayer : public game::DOPlayer {
 public:
  void WeaponsFire(uint16_t word) override { words.push_back(word); }
  void StormPulse(uint32_t) override {}
  void WeaponsFireWithSpang(const std::vector<game::SpangHit>& hits) override { spangBursts.push_back(hits); }
  std::vector<uint16_t> words;
  std::vector<std::vector<game::SpangHit>> spangBursts;
};

// A clip weapon of the given id (ammunition type = id, one round a shot).
inline tools::WeaponDefinition ClipWeapon(int32_t id, int32_t clipSize) {
  tools::WeaponDefinition w;
  w.id = id;
  w.ammoType = id;
  w.clipSize = clipSize;
  w.pickupAmmo = clipSize;
  w.floats[20] = 1.0f;    // reload time
  w.floats[364] = 0.5f;   // refire delay
  return w;
}

class WeaponTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    console::test::RunOnEe([] { game::InstallWeaponFamily(); });
  }
  void Clear() override {
    GunAmmoList::Release();
    game::SetShotSpawners({});
    game::SetInstantHitRoutine(nullptr);
    game::SetPlayerAnimationLink(nullptr);
    PlayerTest::Clear();
  }
  void LoadWeapons(const std::vector<tools::WeaponDefinition>& weapons) {
    loader_.held.emplace_back(ReadNamed("gunammolist_net", tools::WeaponListRecord(weapons)));
    GunAmmoList::Load();
  }
  // A player at the origin with the recording networked object.
  game::PlayerBehavior* SpawnArmed() {
    game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    p->Data().doPlayer = &network_;
    return p;
  }
  static game::Weapon* Give(game::PlayerBehavior* p, int32_t id) {
    game::PlayerInventory& inv = p->Data().inventory;
    return dynamic_cast<game::Weapon*>(
        game::GiveWeapon(*p, game::GetListFor(inv, game::IsItemId(id)), id, false, true));
  }
  static void SetReserve(game::PlayerBehavior* p, int32_t type, int32_t count) {
    game::AddAmmo(p->Data().inventory, type, -1000000, false, false);
    game::AddAmmo(p->Data().inventory, type, count, false, false);
  }
  static int32_t Reserve(game::PlayerBehavior* p, int32_t type) {
    const game::AmmoEntry* e = game::FindAmmoEntry(p->Data().inventory, type);
    return e != nullptr ? e->current : -1;
  }

  RecordingDOPlayer network_;
};

}  // namespace gametest
