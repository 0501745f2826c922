// Vehicle guns, launchers and horns against a seat that records what they
// do, and the walker's mover.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/vehicles/drive/VehicleWeapons.h"
#include "game/vehicles/drive/WalkerMover.h"
#include "support/EeRunner.h"
#include "tests/vehicles/drive/DriveRig.h"

namespace drivetest {
namespace {

class RecordingSeat : public VehicleWeaponHost {
 public:
  bool seated = true, master = true;
  std::set<int> down, pressed;
  std::vector<std::string> launches, sounds, muzzles;
  int missileCalls = 0, hornCalls = 0;
  float pushed = 0.0f;

  bool Seated() const override { return seated; }
  bool Master() const override { return master; }
  bool ButtonDown(int b) const override { return down.count(b) != 0; }
  bool ButtonPressed(int b) const override { return pressed.count(b) != 0; }
  Matrix MuzzleTransform(const char* marker) const override {
    const_cast<RecordingSeat*>(this)->muzzles.emplace_back(marker ? marker : "");
    return Matrix::kIdentity;
  }
  void Launch(const char* projectile, int, float, const Matrix&) override { launches.emplace_back(projectile ? projectile : ""); }
  void PlaySound(const char* name) override { sounds.emplace_back(name); }
  void SetLoop(int, const char*, bool) override {}
  void SetWhinePitch(float) override {}
  void Push(float impulse) override { pushed += impulse; }
  void SendMissileLaunch(int) override { ++missileCalls; }
  void SendHorn() override { ++hornCalls; }

  // Holds the button: pressed on the first frame only.
  void Hold(int button, bool first) {
    down = {button};
    pressed.clear();
    if (first) pressed = {button};
  }
  void Release() { down.clear(), pressed.clear(); }
};

constexpr int kGunButton = 0x6C;

struct GunRig {
  RecordingSeat seat;
  Records records;
  const GunRecord* Gun(const tools::GunDefinition& def) {
    return records.Load(tools::kGunRecordSize, tools::PutGunRecord, def, CheckGunRecord);
  }
};

// Shots fired holding the trigger until the gun overheats (or max frames).
int ShotsToOverheat(VehicleGun& gun, RecordingSeat& seat, float dt, int frames) {
  for (int i = 0; i < frames && !gun.Overheated(); ++i) {
    seat.Hold(kGunButton, i == 0);
    gun.Update(dt);
  }
  return gun.ShotCounter();
}

TEST(VehicleGuns, HeatOverheatAndCooling) {
  console::test::RunOnEe([] {
    struct HeatCase {
      const char* name;
      float fireRate;
      float overheatTime;
      int shotsToOverheat;  // 0: never within the frames held
    };
    // Frames of 0.11 s: one shot a frame. Twelve sums of 1/12 stay below 1
    // in floats, yet the twelfth shot must overheat.
    const HeatCase cases[] = {{"0x58 = 0 never overheats", 10.0f, 0.0f, 0},
                              {"one second at 10 shots overheats on the tenth", 10.0f, 1.0f, 10},
                              {"one second at 12 shots overheats on the twelfth", 12.0f, 1.0f, 12},
                              {"three seconds: the thirtieth", 10.0f, 3.0f, 30}};
    for (const HeatCase& c : cases) {
      SCOPED_TRACE(c.name);
      GunRig rig;
      tools::GunDefinition def;
      def.muzzles = {"m0", "m1"};
      def.projectile = "bullet";
      def.overheatTime = c.overheatTime;
      def.fireRate = c.fireRate;
      def.overheatSound = "hiss";
      const GunRecord* r = rig.Gun(def);
      ASSERT_NE(r, nullptr);
      VehicleGun gun(rig.seat, *r);
      const int shots = ShotsToOverheat(gun, rig.seat, 0.11f, 200);
      if (c.shotsToOverheat == 0) {
        EXPECT_FALSE(gun.Overheated());
        EXPECT_EQ(gun.Heat(), 0.0f);
        EXPECT_EQ(shots, 200);
      } else {
        EXPECT_TRUE(gun.Overheated());
        EXPECT_EQ(shots, c.shotsToOverheat);
        EXPECT_EQ(rig.seat.sounds, std::vector<std::string>{"hiss"});
      }
      // The muzzles take turns.
      ASSERT_GE(rig.seat.muzzles.size(), 2u);
      EXPECT_NE(rig.seat.muzzles[0], rig.seat.muzzles[1]);
    }
  });
}

TEST(VehicleGuns, AnOverheatedGunWaitsForItsReadyHeat) {
  console::test::RunOnEe([] {
    GunRig rig;
    tools::GunDefinition def;
    def.readyHeat = 0.25f, def.coolOverheated = 4.0f;  // 1 -> 0.25 takes 3 s
    VehicleGun gun(rig.seat, *rig.Gun(def));
    ShotsToOverheat(gun, rig.seat, 0.1f, 100);
    ASSERT_TRUE(gun.Overheated());
    const int shots = gun.ShotCounter();
    for (int i = 0; i < 28; ++i) {  // 2.8 s of pressing and holding
      rig.seat.Hold(kGunButton, i % 2 == 0);
      gun.Update(0.1f);
    }
    EXPECT_TRUE(gun.Overheated());
    EXPECT_EQ(gun.ShotCounter(), shots);
    rig.seat.Release();
    for (int i = 0; i < 2; ++i) gun.Update(0.1f);
    EXPECT_EQ(gun.GetState(), VehicleGun::kReady);
    EXPECT_LE(gun.Heat(), def.readyHeat);
    rig.seat.Hold(kGunButton, true);
    gun.Update(0.1f);
    EXPECT_EQ(gun.ShotCounter(), shots + 1);
  });
}

TEST(VehicleGuns, NoCoolingTimeCoolsAtOnceAndOnlyTheMasterFires) {
  console::test::RunOnEe([] {
    GunRig rig;
    tools::GunDefinition def;
    def.coolReady = 0.0f;
    VehicleGun gun(rig.seat, *rig.Gun(def));
    ShotsToOverheat(gun, rig.seat, 0.11f, 3);
    EXPECT_GT(gun.Heat(), 0.0f);
    rig.seat.Release();
    gun.Update(0.1f);
    EXPECT_EQ(gun.Heat(), 0.0f);
    rig.seat.master = false;
    rig.seat.Hold(kGunButton, true);
    gun.Update(0.1f);
    EXPECT_EQ(gun.ShotCounter(), 3);
    gun.ShowState(VehicleGun::kOverheated);
    EXPECT_TRUE(gun.Overheated());
  });
}

TEST(VehicleGuns, ACommandedSeatFiresByItsFlagWithTheCommandProjectile) {
  console::test::RunOnEe([] {
    GunRig rig;
    tools::GunDefinition def;
    def.projectile = "bullet", def.commandProjectile = "cmd_bullet";
    VehicleGun gun(rig.seat, *rig.Gun(def));
    gun.SetCommand(true, true);
    rig.seat.Release();  // the pad is not read
    for (int i = 0; i < 3; ++i) gun.Update(0.11f);
    gun.SetCommand(true, false);
    gun.Update(0.11f);
    EXPECT_EQ(rig.seat.launches, (std::vector<std::string>{"cmd_bullet", "cmd_bullet", "cmd_bullet"}));
    EXPECT_EQ(gun.GetState(), VehicleGun::kReady);
  });
}

TEST(VehicleGuns, LaunchersReloadAndANonAutomaticOneFiresOncePerPress) {
  console::test::RunOnEe([] {
    for (int automatic : {0, 1}) {
      SCOPED_TRACE(automatic);
      GunRig rig;
      tools::LauncherDefinition def;
      def.projectile = "rocket", def.muzzles = {"left", "right"}, def.automatic = automatic;
      def.reloadTime = 0.5f, def.recoil = 30.0f, def.feedback = "whoosh";
      const LauncherRecord* r =
          rig.records.Load(tools::kLauncherRecordSize, tools::PutLauncherRecord, def, CheckLauncherRecord);
      ASSERT_NE(r, nullptr);
      VehicleLauncher launcher(rig.seat, *r);
      for (int i = 0; i < 20; ++i) {  // held for 2 s
        rig.seat.Hold(0x6D, i == 0);
        launcher.Update(0.1f);
      }
      EXPECT_EQ(launcher.Launches(), automatic ? 4 : 1);
      EXPECT_EQ(rig.seat.missileCalls, launcher.Launches());
      EXPECT_EQ(rig.seat.pushed, 30.0f * static_cast<float>(launcher.Launches()));
      EXPECT_EQ(rig.seat.muzzles[0], "right");
      rig.seat.Release();
      launcher.Update(0.0f);
      EXPECT_GE(launcher.ReloadFraction(), 0.0f);
      EXPECT_LE(launcher.ReloadFraction(), 1.0f);
      // Another station's launch: the next muzzle and the launch's sound,
      // no projectile and nothing sent on.
      const size_t sounds = rig.seat.sounds.size(), launched = rig.seat.launches.size();
      const int before = launcher.Launches();
      launcher.ReplayLaunch();
      EXPECT_EQ(launcher.Launches(), before + 1);
      ASSERT_EQ(rig.seat.sounds.size(), sounds + 1);
      EXPECT_EQ(rig.seat.sounds.back(), "whoosh");
      EXPECT_EQ(rig.seat.launches.size(), launched);
      EXPECT_EQ(rig.seat.missileCalls, before);
    }
  });
}

TEST(VehicleGuns, TheHornWaitsForItsCooldown) {
  console::test::RunOnEe([] {
    GunRig rig;
    tools::HornDefinition def;
    def.sound = "honk", def.cooldown = 1.0f;
    const HornRecord* r = rig.records.Load(tools::kHornRecordSize, tools::PutHornRecord, def, CheckHornRecord);
    VehicleHorn horn(rig.seat, *r);
    for (int i = 0; i < 15; ++i) {  // pressed every frame for 1.5 s
      rig.seat.Hold(0x6E, true);
      horn.Update(0.1f);
    }
    EXPECT_EQ(rig.seat.hornCalls, 2);
    horn.Remote();
    EXPECT_EQ(rig.seat.sounds.size(), 3u);
  });
}

TEST(VehicleGuns, BadWeaponRecordsAreRefused) {
  console::test::RunOnEe([] {
    GunRig rig;
    tools::GunDefinition rate;
    rate.fireRate = 0.0f;
    EXPECT_EQ(rig.Gun(rate), nullptr);
    tools::GunDefinition button;
    button.fireButton = 4;
    EXPECT_EQ(rig.Gun(button), nullptr);
    tools::GunDefinition cooling;
    cooling.coolOverheated = -1.0f;
    EXPECT_EQ(rig.Gun(cooling), nullptr);
    // A muzzle table whose count runs past the record's data.
    tools::TuneBlockBuilder block;
    const uint32_t at = block.Reserve(tools::kGunRecordSize);
    tools::GunDefinition many;
    many.muzzles = {"a"};
    tools::PutGunRecord(block, at, many);
    block.PutI32(at + 0x28, 5000);
    auto loaded = gametest::LoadRecord(block.Record());
    EXPECT_EQ(CheckGunRecord(loaded->GetData(), vrk::RecordExtent(loaded.Get()), "test"), nullptr);
    tools::HornDefinition horn;
    horn.cooldown = NAN;
    EXPECT_EQ(rig.records.Load(tools::kHornRecordSize, tools::PutHornRecord, horn, CheckHornRecord), nullptr);
  });
}

TEST(VehicleGuns, TheTurretAnimationFollowsTheGun) {
  const TurretAnimation start;
  EXPECT_STREQ(start.Current(), "idle");
  TurretAnimation turret;
  const int states[] = {VehicleGun::kReady, VehicleGun::kFiring, VehicleGun::kFiring, VehicleGun::kOverheated,
                        VehicleGun::kReady};
  const char* played[] = {nullptr, "fire", nullptr, "overheated", "ready"};
  for (int i = 0; i < 5; ++i) {
    const char* name = turret.Follow(states[i]);
    EXPECT_STREQ(name, played[i]) << i;
  }
  EXPECT_NEAR(TurretPitch(-128), -2.3561945f, 1e-5f);
  EXPECT_NEAR(TurretYaw(64), 1.5707963f, 1e-5f);
}

class RecordingWalker : public WalkerHost {
 public:
  std::vector<std::string> animations, sounds;
  bool ground = true;
  float groundZ = 0.0f;
  void PlayAnimation(const char* name) override { animations.emplace_back(name); }
  void PlaySound(const char* name) override { sounds.emplace_back(name); }
  void SetOccupiedLoop(const char* name, bool on) override { loop = on ? name : ""; }
  std::string loop;
  bool SweepGround(const Vector3& from, const Vector3& to, Vector3& end) override {
    if (!ground || from.z < groundZ || to.z > groundZ) return false;
    end = Vector3(from.x, from.y, groundZ);
    return true;
  }
};

TEST(WalkerMover, StickPicksTheAnimationAndFallingIsCapped) {
  console::test::RunOnEe([] {
    Records records;
    tools::WalkerDefinition def;
    def.landSound = "thud", def.occupiedLoop = "hum", def.occupySound = "in", def.vacateSound = "out";
    const WalkerRecord* r = records.Load(tools::kWalkerRecordSize, tools::PutWalkerRecord, def, CheckWalkerRecord);
    ASSERT_NE(r, nullptr);
    RecordingWalker host;
    WalkerMover mover(host, *r, Vector3(0, 0, 0), 0.0f);
    struct Stick {
      float move;
      const char* animation;
    };
    const Stick sticks[] = {{0.0f, "idle"},          {-0.5f, "walk_forward"}, {-1.0f, "run_forward"},
                            {0.5f, "walk_backward"}, {1.0f, "run_backward"}};
    for (const Stick& s : sticks) {
      const Vector3 from = mover.GetPosition();
      mover.Update(0.1f, true, 0.0f, s.move);
      EXPECT_EQ(host.animations.back(), s.animation);
      // Its velocity is the step it took, per second, along its heading.
      EXPECT_FLOAT_EQ(mover.GetVelocity().x, -s.move * def.walkSpeed) << s.move;
      EXPECT_NEAR(mover.GetVelocity().x * 0.1f, mover.GetPosition().x - from.x, 1e-5f) << s.move;
      EXPECT_EQ(mover.GetVelocity().z, 0.0f) << s.move;
    }
    mover.Update(0.1f, false, 0.0f, -1.0f);
    EXPECT_EQ(mover.GetVelocity().x, 0.0f) << "not driven: standing";
    host.ground = false;
    mover.FollowGround();
    for (int i = 0; i < 100; ++i) {
      const float speed = mover.FallSpeed();
      mover.Update(0.05f, true, 0.0f, 0.0f);
      EXPECT_GE(mover.FallSpeed(), def.terminalFall);
      EXPECT_EQ(mover.GetVelocity().z, speed) << "falling at the speed of its step";
    }
    EXPECT_EQ(mover.FallSpeed(), def.terminalFall);
    host.ground = true;
    host.groundZ = mover.GetPosition().z - 5.0f;
    mover.FollowGround();
    EXPECT_FALSE(mover.Falling());
    EXPECT_EQ(host.sounds, std::vector<std::string>{"thud"});
    // Occupancy: the occupy sound and the loop, then the vacate sound.
    mover.SetOccupied(true);
    mover.SetOccupied(true);
    EXPECT_EQ(host.loop, "hum");
    mover.SetOccupied(false);
    EXPECT_EQ(host.sounds, (std::vector<std::string>{"thud", "in", "out"}));
    EXPECT_EQ(host.loop, "");
    mover.Destroyed();
    EXPECT_EQ(host.animations.back(), "death_walker_for_player");
    tools::WalkerDefinition up;
    up.terminalFall = 10.0f;
    EXPECT_EQ(records.Load(tools::kWalkerRecordSize, tools::PutWalkerRecord, up, CheckWalkerRecord), nullptr);
  });
}

}  // namespace
}  // namespace drivetest
