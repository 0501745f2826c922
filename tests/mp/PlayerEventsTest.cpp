// What another station's calls do to this station's game: a hit lowers the
// local player's health by its amount (a killing one ends the life, an
// electromagnetic one drains the biomods instead), and a remote shot plays
// its weapon's sound where the shooter is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/WeaponFixture.h"
#include "game/core/WeaponRecord.h"
#include "game/objects/DamageTypes.h"
#include "game/player/PlayerStates.h"
#include "game/puppet/PuppetEffects.h"
#include "mp/PlayerEvents.h"
#include "support/EeRunner.h"

namespace {

class PlayerEventsTest : public gametest::WeaponTest {};

constexpr uint32_t kAttacker = 0x08400007;

TEST_F(PlayerEventsTest, AHitReachesThePlayerCreature) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    p->Data().health = 100.0f;
    const struct {
      int8_t kind;
      float amount;
      float health;
      const char* state;
    } hits[] = {
        {game::kDamagePierce, 30.0f, 70.0f, "Idle"},
        {game::kDamageElectroMagnetic, 30.0f, 70.0f, "Idle"},  // the biomods', not health
        {game::kDamageFrag, 0.0f, 70.0f, "Idle"},
        {game::kDamagePierce, 95.0f, 0.0f, "Death"},
        {game::kDamagePierce, 10.0f, 0.0f, "Death"},  // dead: no further hit
    };
    for (const auto& h : hits) {
      EXPECT_TRUE(PlayerEvents::HitPlayer(p->GetOwner(), h.kind, h.amount, 5, vrk::Vector3(0, -10, 0),
                                          Kit::DOHandle(kAttacker)));
      EXPECT_FLOAT_EQ(p->Data().health, h.health) << int(h.kind) << " " << h.amount;
      EXPECT_EQ(std::string(p->GetStateName().CStr()), h.state) << int(h.kind) << " " << h.amount;
    }
    EXPECT_EQ(static_cast<uint32_t>(p->Data().killerId), kAttacker) << "the attacker's persona";
    EXPECT_EQ(p->Data().killerWeapon, 5) << "the detail: the weapon";
    EXPECT_FALSE(PlayerEvents::HitPlayer(nullptr, game::kDamagePierce, 1.0f, 0, vrk::Vector3(), Kit::DOHandle()))
        << "no player creature";
  });
}

struct Heard {
  static inline std::vector<std::string> sounds;
  static void Play(const char* name, const vrk::Vector4& at) {
    sounds.push_back(std::string(name) + " " + std::to_string(static_cast<int>(at.x)));
  }
};

TEST_F(PlayerEventsTest, ARemoteShotIsHeardWhereTheShooterIs) {
  console::test::RunOnEe([this] {
    tools::WeaponDefinition gun = gametest::ClipWeapon(5, 10);
    gun.names[game::WeaponRecordOffset::kClassShotSound] = "gun_shot";
    gun.names[game::WeaponRecordOffset::kFireSound] = "gun_alt";
    gun.names[game::WeaponRecordOffset::kDryFireSound] = "gun_click";
    LoadWeapons({gun});
    game::PuppetFxServices fx;
    fx.playSound = &Heard::Play;
    game::SetPuppetFxServices(&fx);
    Heard::sounds.clear();
    const Kit::DOHandle shooter(0x08800003);
    const struct {
      uint16_t word;
      bool played;
    } shots[] = {{0x0005, true}, {0x8005, true}, {0x2005, true}, {0x4005, true}, {0x0006, false}, {0x1FFF, false}};
    for (const auto& s : shots)
      EXPECT_EQ(PlayerEvents::PlayRemoteShot(shooter, static_cast<int16_t>(s.word), vrk::Vector3(12, 0, 0)), s.played)
          << std::hex << s.word;
    EXPECT_EQ(Heard::sounds, (std::vector<std::string>{"gun_shot 12", "gun_alt 12", "gun_click 12", "gun_shot 12"}));
    game::SetPuppetFxServices(nullptr);
  });
}

}  // namespace
