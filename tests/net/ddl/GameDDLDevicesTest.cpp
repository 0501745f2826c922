// The game's doors, pools, devices and projectiles on a started kit, by
// role, and the sweeps over selections and game objects.
#include <gtest/gtest.h>

#include "GameDDLFixture.h"
#include "kit/ObjDup/DOMessage.h"

namespace {

using namespace game_ddl_test;
using console::test::RunOnEe;

// A door: its own team never asks; another team's request opens it on the
// master until the close time, once; the master shuts it when the time is
// up, and a duplica never does.
TEST(GameDDLObjects, DoorRequestsAndClosing) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    static int64_t now;
    now = 5000;
    Kit::DataSetTimeSource::Install([] { return Kit::Time(now); });
    auto* door = Master<DODoor>(Kit::_DO_DODoor::s_uiClassID);
    ASSERT_NE(door, nullptr);
    door->ds_type.m_nTeam = 1;
    EXPECT_TRUE(door->IsOpenFor(1));
    EXPECT_FALSE(door->IsOpenFor(0));
    EXPECT_FALSE(door->RequestOpen(1)) << "its own team passes";
    EXPECT_FALSE(door->ds_state.m_bOpen);
    door->RMCOpen(0);
    EXPECT_TRUE(door->ds_state.m_bOpen);
    EXPECT_EQ(door->ds_state.m_closeTime, 15000) << "ten seconds";
    EXPECT_FALSE(door->RequestOpen(0)) << "open: nothing to ask";
    now = 9000;
    door->RMCOpen(0);
    EXPECT_EQ(door->ds_state.m_closeTime, 15000) << "a second request does not keep it open longer";
    now = 15000;
    door->Tick();
    EXPECT_TRUE(door->ds_state.m_bOpen) << "not yet past";
    now = 15001;
    door->Tick();
    EXPECT_FALSE(door->ds_state.m_bOpen);
    // Shut again: another team's request goes to the master (here).
    EXPECT_TRUE(door->RequestOpen(0));
    for (int i = 0; i < 5 && !door->ds_state.m_bOpen; ++i) Kit::Scheduler::DispatchAll(0);
    EXPECT_TRUE(door->ds_state.m_bOpen) << "opened by the request";
    EXPECT_EQ(door->ds_state.m_closeTime, 25001);
    DODoor copy;
    copy.ds_state.m_bOpen = true;
    copy.Tick();
    EXPECT_TRUE(copy.ds_state.m_bOpen) << "only the master shuts it";
    Kit::DataSetTimeSource::Install(nullptr);
  });
}

// A pool hands out its entries round robin from a cursor that moves on
// every try, takes back only its own handles, and is filled with published
// DOs owned by the persona.
TEST(GameDDLObjects, PoolsFillTakeAndReturn) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    const Kit::DOHandle owner(Kit::DOHandle::Make(Kit::_DO_DOPersona::s_uiClassID, 7));
    ProjectilePool projectiles;
    EXPECT_TRUE(projectiles.TakeNext().IsNull()) << "empty until filled";
    projectiles.Fill(owner);
    std::vector<uint32_t> handles;
    for (uint32_t i = 0; i < ProjectilePool::kEntries; ++i) {
      const ProjectilePool::Entry& e = projectiles.GetEntry(i);
      ASSERT_TRUE(e.available);
      ASSERT_TRUE(e.handle.IsA(Kit::_DO_DOProjectile::s_uiClassID));
      auto* o = static_cast<DOProjectile*>(kit.Store()->Find(e.handle));
      ASSERT_NE(o, nullptr);
      EXPECT_TRUE(o->IsADuplicationMaster());
      EXPECT_EQ(o->ds_persona.m_hPersona, owner);
      handles.push_back(e.handle);
    }
    for (uint32_t i = 0; i < ProjectilePool::kEntries; ++i) EXPECT_EQ(projectiles.TakeNext(), handles[i]);
    EXPECT_TRUE(projectiles.TakeNext().IsNull()) << "all taken";
    EXPECT_EQ(projectiles.GetCursor(), 0u) << "ends where it started";
    projectiles.Return(Kit::DOHandle(handles[3]));
    projectiles.Return(Kit::DOHandle(handles[3]));
    projectiles.Return(Kit::DOHandle());
    projectiles.Return(owner);
    EXPECT_EQ(projectiles.TakeNext(), handles[3]);
    EXPECT_EQ(projectiles.GetCursor(), 4u);
    EXPECT_TRUE(projectiles.Holds(Kit::DOHandle(handles[9])));
    EXPECT_FALSE(projectiles.Holds(Kit::DOHandle()));
    EXPECT_FALSE(projectiles.Holds(owner));
    EXPECT_TRUE(projectiles.TakeNext().IsNull());

    // Four entries, 0 and 2 taken, cursor at 0.
    AttackDronesPool drones;
    drones.Fill(owner);
    std::vector<uint32_t> d;
    for (int i = 0; i < 4; ++i) d.push_back(drones.TakeNext());
    drones.Return(Kit::DOHandle(d[1]));
    drones.Return(Kit::DOHandle(d[3]));
    EXPECT_EQ(drones.TakeNext(), d[1]);
    EXPECT_EQ(drones.GetCursor(), 2u);
    EXPECT_EQ(drones.TakeNext(), d[3]);
    EXPECT_EQ(drones.GetCursor(), 0u);
    // Each pool creates its own class.
    MinePool mines;
    mines.Fill(owner);
    EXPECT_TRUE(mines.TakeNext().IsA(Kit::_DO_DOMine::s_uiClassID));
  });
}

// What the deployed devices hand the game here, as "<event> <device
// serial> [...]".
struct DeviceEvents {
  static void Died(Kit::DOHandle d) { seen.push_back("died " + std::to_string(d.GetSerial())); }
  static void Exploded(Kit::DOHandle d, const float at[3]) {
    char text[64];
    std::snprintf(text, sizeof text, "exploded %u %.1f %.1f %.1f", d.GetSerial(), at[0], at[1], at[2]);
    seen.push_back(text);
  }
  static void Disarmed(Kit::DOHandle d) { seen.push_back("disarmed " + std::to_string(d.GetSerial())); }
  static void Zapped(Kit::DOHandle d, Kit::DOHandle t) {
    seen.push_back("zapped " + std::to_string(d.GetSerial()) + " " + std::to_string(t.GetSerial()));
  }
  static void Detonate(Kit::DOHandle d) { seen.push_back("detonate " + std::to_string(d.GetSerial())); }
  static std::vector<std::string> seen;
};
std::vector<std::string> DeviceEvents::seen;

// Who may send what to a mine, a herf barb and a riot wall: the events of
// a device's master reach the game on a duplica only when they came from
// the master's station (or this station's own code), never on the master;
// a zap only names a player held here; a proximity request is the master's
// to take, and only for an armed mine. Then the master's operations: their
// states and the cleared attachment.
TEST(GameDDLObjects, DeviceEventsByRole) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    ddl::DeviceHooks hooks;
    hooks.died = &DeviceEvents::Died;
    hooks.exploded = &DeviceEvents::Exploded;
    hooks.disarmed = &DeviceEvents::Disarmed;
    hooks.zapped = &DeviceEvents::Zapped;
    hooks.detonate = &DeviceEvents::Detonate;
    ddl::SetDeviceHooks(hooks);
    auto* mine = Master<DOMine>(Kit::_DO_DOMine::s_uiClassID);
    auto* mineCopy = static_cast<DOMine*>(Duplica(Kit::_DO_DOMine::s_uiClassID, 0x300));
    auto* barb = Master<DOHerfBarb>(Kit::_DO_DOHerfBarb::s_uiClassID);
    auto* barbCopy = static_cast<DOHerfBarb*>(Duplica(Kit::_DO_DOHerfBarb::s_uiClassID, 0x301));
    auto* wall = Master<DORiotWall>(Kit::_DO_DORiotWall::s_uiClassID);
    auto* wallCopy = static_cast<DORiotWall*>(Duplica(Kit::_DO_DORiotWall::s_uiClassID, 0x302));
    auto* player = static_cast<DOPlayer*>(Duplica(Kit::_DO_DOPlayer::s_uiClassID, 0x303));
    auto* persona = Master<DOPersona>(Kit::_DO_DOPersona::s_uiClassID);
    auto* drones = Master<DOAttackDrones>(Kit::_DO_DOAttackDrones::s_uiClassID);
    auto* dronesCopy = static_cast<DOAttackDrones*>(Duplica(Kit::_DO_DOAttackDrones::s_uiClassID, 0x304));
    ASSERT_TRUE(mine && mineCopy && barb && barbCopy && wall && wallCopy && player && persona && drones && dronesCopy);

    // A call as it arrives from a station.
    auto from = [&](uint32_t station, Kit::DuplicatedObject* target, const char* method, const Bytes& args = {}) {
      std::unique_ptr<Kit::Message> in(MessageOf(args));
      Kit::CallMethodOperation op(1, 0x200 | 0x4, objdup_test::Station(station), target->GetHandle(),
                                  Kit::MethodIDGenerator::GetID(method), in.get());
      op.Execute();
    };
    auto handleBytes = [](Kit::DOHandle h) {
      Kit::Message m;
      m.AddUInt32(h.GetValue());
      return Payload(m);
    };
    const Bytes point = {0xFE, 0xFF, 0x03, 0x00, 0x00, 0x00};  // -2, 3, 0
    const std::string mc = std::to_string(mineCopy->GetHandle().GetSerial());
    const std::string bc = std::to_string(barbCopy->GetHandle().GetSerial());
    const std::string wc = std::to_string(wallCopy->GetHandle().GetSerial());
    const std::string mm = std::to_string(mine->GetHandle().GetSerial());
    const std::string ps = std::to_string(player->GetHandle().GetSerial());
    const std::string dc = std::to_string(dronesCopy->GetHandle().GetSerial());
    const struct {
      const char* what;
      std::function<void()> call;
      std::vector<std::string> seen;
    } rows[] = {
        {"a mine's explosion from its master", [&] { from(2, mineCopy, "RMCExplode", point); },
         {"exploded " + mc + " -2.0 3.0 0.0"}},
        {"a mine's explosion from another station", [&] { from(3, mineCopy, "RMCExplode", point); }, {}},
        {"an explosion sent to the master", [&] { from(2, mine, "RMCExplode", point); }, {}},
        {"an explosion cut short", [&] { from(2, mineCopy, "RMCExplode", {0x01, 0x00}); }, {}},
        {"a disarm from the master", [&] { from(2, mineCopy, "RMCDisarm"); }, {"disarmed " + mc}},
        {"a disarm from another station", [&] { from(3, mineCopy, "RMCDisarm"); }, {}},
        {"a disarm sent to the master", [&] { mine->RMCDisarm(); }, {}},
        {"a proximity request to an idle mine", [&] { from(2, mine, "RMCProximityDetonate"); }, {}},
        {"a proximity request to an armed mine",
         [&] {
           mine->Arm(StickyPos());
           from(2, mine, "RMCProximityDetonate");
         },
         {"detonate " + mm}},
        {"a proximity request to a duplica", [&] { from(2, mineCopy, "RMCProximityDetonate"); }, {}},
        {"a barb's death from its master", [&] { from(2, barbCopy, "RMCDie"); }, {"died " + bc}},
        {"a barb's death from another station", [&] { from(3, barbCopy, "RMCDie"); }, {}},
        {"a barb's death sent to the master", [&] { from(2, barb, "RMCDie"); }, {}},
        {"a zap of a player", [&] { from(2, barbCopy, "RMCZapTarget", handleBytes(player->GetHandle())); },
         {"zapped " + bc + " " + ps}},
        {"a zap of a persona", [&] { from(2, barbCopy, "RMCZapTarget", handleBytes(persona->GetHandle())); }, {}},
        {"a zap of nobody", [&] { from(2, barbCopy, "RMCZapTarget", handleBytes(Kit::DOHandle())); }, {}},
        {"a zap from another station",
         [&] { from(3, barbCopy, "RMCZapTarget", handleBytes(player->GetHandle())); }, {}},
        {"a zap sent to the master", [&] { from(2, barb, "RMCZapTarget", handleBytes(player->GetHandle())); }, {}},
        {"a wall's death from its master", [&] { from(2, wallCopy, "RMCDie"); }, {"died " + wc}},
        {"a wall's death from another station", [&] { from(3, wallCopy, "RMCDie"); }, {}},
        {"a wall's death sent to the master", [&] { from(2, wall, "RMCDie"); }, {}},
        {"a swarm's death from its master", [&] { from(2, dronesCopy, "RMCDie"); }, {"died " + dc}},
        {"a swarm's death from another station", [&] { from(3, dronesCopy, "RMCDie"); }, {}},
        {"a swarm's death sent to the master", [&] { from(2, drones, "RMCDie"); }, {}},
    };
    for (const auto& row : rows) {
      DeviceEvents::seen.clear();
      row.call();
      for (int i = 0; i < 3; ++i) Kit::Scheduler::DispatchAll(0);
      EXPECT_EQ(DeviceEvents::seen, row.seen) << row.what;
    }

    // The master's side.
    StickyPos at;
    at.kind = 4;
    at.position = NetPos3{1, 2, 3};
    at.attached = player->GetHandle();
    at.attachIndex = 2;
    mine->Arm(at);
    EXPECT_EQ(mine->ds_state.m_state, DOMine::kArmed);
    EXPECT_EQ(mine->ds_state.m_stickyPos, at);
    const float blast[3] = {2.5f, -3.5f, 0.4f};
    mine->Explode(blast);
    EXPECT_EQ(mine->ds_state.m_state, DOMine::kInactive);
    EXPECT_EQ(mine->ds_state.m_stickyPos, StickyPos()) << "kind 0, no host, index 0xFFFFFFFF";
    mine->Arm(at);
    mine->Disarm();
    EXPECT_EQ(mine->ds_state.m_state, DOMine::kInactive);
    EXPECT_EQ(mine->ProximityDetonate(), DOMine::kNotArmed) << "nothing is asked of an idle mine";
    mineCopy->ds_state.m_state = DOMine::kArmed;
    EXPECT_EQ(mineCopy->ProximityDetonate(), DOMine::kSent);
    barb->Attach(at);
    EXPECT_EQ(barb->ds_state.m_state, DOHerfBarb::kAttached);
    barb->Die();
    EXPECT_EQ(barb->ds_state.m_state, DOHerfBarb::kInactive);
    EXPECT_EQ(barb->ds_state.m_stickyPos, StickyPos());
    barb->Attach(at);
    barb->Deactivate();
    EXPECT_EQ(barb->ds_state.m_stickyPos, StickyPos());
    // A swarm: its team's state (none for a team but 0 or 1, which still
    // moves it and restarts its extrapolation), its moves and its death.
    const struct {
      int32_t team;
      uint8_t state;
    } spawns[] = {{0, DOAttackDrones::kDeployedByTeam0}, {1, DOAttackDrones::kDeployedByTeam1}, {5, 0}, {255, 0}, {-1, 0}};
    for (const auto& sp : spawns) {
      drones->ds_pos.m_control.SetMode(2);
      const float where[3] = {10.5f, -2.5f, static_cast<float>(sp.team)};
      drones->Spawn(where, sp.team);
      EXPECT_EQ(drones->ds_state.m_state, sp.state) << "team " << sp.team;
      EXPECT_EQ(drones->ds_pos.m_values[0], 11) << "rounded half away from zero";
      EXPECT_EQ(drones->ds_pos.m_values[1], -3);
      // The update went out at once with a reset (mode 1, stepped to 4 by
      // the sending pass; the jump set before would have stepped to 0).
      EXPECT_EQ(drones->ds_pos.m_control.GetMode(), 4) << "team " << sp.team;
    }
    const float moved[3] = {1.0f, 2.0f, 3.0f};
    drones->SetPosition(moved);
    EXPECT_EQ(drones->ds_pos.m_values[2], 3);
    drones->Spawn(moved, 1);
    const float end[3] = {4.0f, 5.0f, 6.0f};
    drones->Die(end);
    EXPECT_EQ(drones->ds_state.m_state, DOAttackDrones::kInactive);
    EXPECT_EQ(drones->ds_pos.m_values[0], 4);
    EXPECT_EQ(drones->ds_pos.m_control.GetMode(), 0) << "sent as a jump (mode 2, stepped to 0): no longer extrapolated";
    drones->Spawn(moved, 0);
    drones->Deactivate();
    EXPECT_EQ(drones->ds_state.m_state, DOAttackDrones::kInactive);
    ddl::SetDeviceHooks({});
  });
}

struct ProjectileEvents {
  static void Exploded(Kit::DOHandle d, const float at[3]) {
    char text[64];
    std::snprintf(text, sizeof text, "exploded %u %.1f %.1f %.1f", d.GetSerial(), at[0], at[1], at[2]);
    seen.push_back(text);
  }
  static void Disarmed(Kit::DOHandle d) { seen.push_back("disarmed " + std::to_string(d.GetSerial())); }
  static void Switched(Kit::DOHandle d, bool on) {
    seen.push_back("sticky " + std::to_string(d.GetSerial()) + (on ? " on" : " off"));
  }
  static std::vector<std::string> seen;
};
std::vector<std::string> ProjectileEvents::seen;

// Who may send what to a projectile: its explosion and disarm reach the
// game on a duplica only from the master's station, never on the master;
// the sticky switch is the master's to take, from any station. Then the
// master's operations, their states, angles and the type table.
TEST(GameDDLObjects, ProjectileEventsByRole) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    DOProjectile::Hooks hooks;
    hooks.exploded = &ProjectileEvents::Exploded;
    hooks.disarmed = &ProjectileEvents::Disarmed;
    hooks.stickySwitch = &ProjectileEvents::Switched;
    DOProjectile::SetHooks(hooks);
    auto* own = Master<DOProjectile>(Kit::_DO_DOProjectile::s_uiClassID);
    auto* copy = static_cast<DOProjectile*>(Duplica(Kit::_DO_DOProjectile::s_uiClassID, 0x310));
    ASSERT_TRUE(own && copy);
    auto from = [&](uint32_t station, Kit::DuplicatedObject* target, const char* method, const Bytes& args = {}) {
      std::unique_ptr<Kit::Message> in(MessageOf(args));
      Kit::CallMethodOperation op(1, 0x200 | 0x4, objdup_test::Station(station), target->GetHandle(),
                                  Kit::MethodIDGenerator::GetID(method), in.get());
      op.Execute();
    };
    const Bytes point = {0x00, 0x80, 0xFF, 0x7F, 0x05, 0x00};  // -32768, 32767, 5
    const std::string c = std::to_string(copy->GetHandle().GetSerial());
    const std::string o = std::to_string(own->GetHandle().GetSerial());
    const struct {
      const char* what;
      std::function<void()> call;
      std::vector<std::string> seen;
    } rows[] = {
        {"an explosion from the master", [&] { from(2, copy, "RMCExplode", point); },
         {"exploded " + c + " -32768.0 32767.0 5.0"}},
        {"an explosion from another station", [&] { from(3, copy, "RMCExplode", point); }, {}},
        {"an explosion sent to the master", [&] { from(2, own, "RMCExplode", point); }, {}},
        {"an explosion cut short", [&] { from(2, copy, "RMCExplode", {0x01, 0x00, 0x02}); }, {}},
        {"a disarm from the master", [&] { from(2, copy, "RMCDisarm"); }, {"disarmed " + c}},
        {"a disarm from another station", [&] { from(3, copy, "RMCDisarm"); }, {}},
        {"a disarm sent to the master", [&] { from(2, own, "RMCDisarm"); }, {}},
        {"a switch on the master", [&] { from(2, own, "RMCEnableSticky", {0x01}); }, {"sticky " + o + " on"}},
        {"a switch off from a third station", [&] { from(3, own, "RMCEnableSticky", {0x00}); },
         {"sticky " + o + " off"}},
        {"a switch that reached a duplica", [&] { from(2, copy, "RMCEnableSticky", {0x01}); }, {}},
        {"a switch without its byte", [&] { from(2, own, "RMCEnableSticky"); }, {}},
    };
    for (const auto& row : rows) {
      ProjectileEvents::seen.clear();
      row.call();
      for (int i = 0; i < 3; ++i) Kit::Scheduler::DispatchAll(0);
      EXPECT_EQ(ProjectileEvents::seen, row.seen) << row.what;
    }

    // The master's side: a launch restarts the position's extrapolation,
    // clears the attachment and keeps the angles in 1/256 turns (a half
    // turn wraps to -128).
    own->ds_pos.m_control.SetMode(2);
    own->ds_state.m_stickyPos.kind = 3;
    const float from3[3] = {10.5f, -10.5f, 1e9f};
    const float angles[3] = {3.14159265f, -3.14159265f / 2.0f, 0.01f};
    EXPECT_EQ(own->Master_SpawnAvatars(33, from3, angles), own->GetHandle());
    EXPECT_EQ(own->ds_state.m_state, DOProjectile::kFlying);
    EXPECT_EQ(own->ds_state.m_type, 33);
    EXPECT_EQ(own->ds_pos.m_control.GetMode(), 1);
    EXPECT_EQ(own->ds_state.m_stickyPos, StickyPos());
    EXPECT_EQ(own->ds_pos.m_values[0], 11);
    EXPECT_EQ(own->ds_pos.m_values[1], -11) << "halves away from zero";
    EXPECT_EQ(own->ds_pos.m_values[2], 32767) << "clamped";
    EXPECT_EQ(own->ds_state.m_initRot[0], -128);
    EXPECT_EQ(own->ds_state.m_initRot[1], -64);
    EXPECT_EQ(own->ds_state.m_initRot[2], 0);
    const float nowhere[3] = {std::nanf(""), 2.0f, 3.0f};
    own->SetPosition(nowhere);
    EXPECT_EQ(own->ds_pos.m_values[0], 0) << "a position that is not a number stores 0";
    StickyPos at;
    at.kind = 4;
    at.position = NetPos3{1, 2, 3};
    at.attachIndex = 2;
    own->Stick(at);
    EXPECT_EQ(own->ds_state.m_state, DOProjectile::kStuck);
    EXPECT_EQ(own->ds_state.m_stickyPos, at);
    own->Explode(from3);
    EXPECT_EQ(own->ds_state.m_state, DOProjectile::kInactive);
    EXPECT_EQ(own->ds_state.m_stickyPos, StickyPos());
    own->Master_SpawnAvatars(1, from3, angles);
    own->Stick(at);
    own->Disarm();
    EXPECT_EQ(own->ds_state.m_state, DOProjectile::kInactive);
    EXPECT_EQ(own->ds_state.m_stickyPos, StickyPos());
    EXPECT_EQ(copy->EnableSticky(true), DOProjectile::kNotSent) << "the master's station is not linked here";

    const struct {
      uint8_t type;
      uint32_t id;
      uint8_t flag;
    } sources[] = {{1, 102, 0}, {2, 104, 0}, {3, 106, 0}, {4, 103, 0}, {5, 111, 0}, {6, 1, 1},  {7, 105, 0},
                   {33, 2, 0},  {34, 8, 1},  {38, 2, 1},  {39, 7, 0},  {40, 3, 0},  {41, 5, 1},  {0, 0, 0},
                   {8, 0, 0},   {35, 0, 0},  {255, 0, 0}};
    for (const auto& row : sources) {
      const DOProjectile::DamageSource s = DOProjectile::GetDamageSource(row.type);
      EXPECT_EQ(s.id, row.id) << "type " << int(row.type);
      EXPECT_EQ(s.flag, row.flag) << "type " << int(row.type);
    }
    DOProjectile::SetHooks({});
  });
}

// Every device's end (a mine's or projectile's explosion or disarm, a
// riot wall's, herf barb's or drone swarm's death) leaves its master for a
// station that holds it as its event first and its cleared state after:
// a duplica that took the cleared state first would drop its avatar before
// it could show the end.
TEST(GameDDLObjects, ADevicesEndReachesItsDuplicasBeforeItsClearedState) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    auto* peer = dynamic_cast<objdup_test::LinkedStation*>(kit.AddStation(2));
    ASSERT_NE(peer, nullptr);
    auto* mine = Master<DOMine>(Kit::_DO_DOMine::s_uiClassID);
    auto* projectile = Master<DOProjectile>(Kit::_DO_DOProjectile::s_uiClassID);
    auto* wall = Master<DORiotWall>(Kit::_DO_DORiotWall::s_uiClassID);
    auto* barb = Master<DOHerfBarb>(Kit::_DO_DOHerfBarb::s_uiClassID);
    auto* drones = Master<DOAttackDrones>(Kit::_DO_DOAttackDrones::s_uiClassID);
    ASSERT_TRUE(mine && projectile && wall && barb && drones);
    // Station 2 holds each of them.
    for (Kit::DuplicatedObject* o : std::initializer_list<Kit::DuplicatedObject*>{mine, projectile, wall, barb, drones})
      ASSERT_TRUE(o->AddToDuplicationSet(peer));
    const float at[3] = {1.0f, 2.0f, 3.0f};
    const float angles[3] = {0.0f, 0.0f, 0.0f};
    // Each row's state dataset is ds_state: index 2, or 3 after ds_pos.
    const struct {
      const char* what;
      std::function<void()> start, end;
      std::function<uint8_t()> state;
      uint8_t stateSet;
    } rows[] = {
        {"a mine's explosion", [&] { mine->Arm(StickyPos()); }, [&] { mine->Explode(at); },
         [&] { return mine->ds_state.m_state; }, 2},
        {"a mine's disarm", [&] { mine->Arm(StickyPos()); }, [&] { mine->Disarm(); },
         [&] { return mine->ds_state.m_state; }, 2},
        {"a projectile's explosion", [&] { projectile->Master_SpawnAvatars(33, at, angles); },
         [&] { projectile->Explode(at); }, [&] { return projectile->ds_state.m_state; }, 3},
        {"a projectile's disarm", [&] { projectile->Master_SpawnAvatars(33, at, angles); },
         [&] { projectile->Disarm(); }, [&] { return projectile->ds_state.m_state; }, 3},
        {"a riot wall's death", [&] { wall->Deploy(at, 1, 0.0f); }, [&] { wall->Die(); },
         [&] { return wall->ds_state.m_state; }, 2},
        {"a herf barb's death", [&] { barb->Attach(StickyPos()); }, [&] { barb->Die(); },
         [&] { return barb->ds_state.m_state; }, 2},
        {"a drone swarm's death", [&] { drones->Spawn(at, 0); }, [&] { drones->Die(at); },
         [&] { return drones->ds_state.m_state; }, 3},
    };
    using Sent = objdup_test::LinkedStation::Sent;
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      row.start();
      for (int i = 0; i < 3; ++i) Kit::Scheduler::DispatchAll(0);
      ASSERT_NE(row.state(), 0) << "in use before its end";
      peer->sent.clear();
      row.end();
      for (int i = 0; i < 3; ++i) Kit::Scheduler::DispatchAll(0);
      EXPECT_EQ(row.state(), 0) << "idle after its end";
      const std::vector<Sent>& sent = peer->sent;
      const auto call = std::find_if(sent.begin(), sent.end(), [](const Sent& m) { return m.type == Kit::kDORMCCall; });
      const auto cleared = std::find(sent.begin(), sent.end(), Sent{Kit::kDOUpdate, row.stateSet});
      ASSERT_NE(call, sent.end()) << "the event went to the station";
      ASSERT_NE(cleared, sent.end()) << "the cleared state went to the station";
      EXPECT_LT(call, cleared) << "the event before the cleared state";
    }
  });
}

// The walks over the store and the game-side registry: a seat selection
// visits the five seat classes only, in handle order; each duplica of the
// six launched and player classes gets one game-side object, masters none,
// a second pass none; lookups by avatar and by handle; a map's end keeps
// the objectives' objects without avatars and removes the rest.
TEST(GameDDLSweeps, SelectionsAndGameObjects) {
  RunOnEe([] {
    sweeps::CreateAllDuplicaGameObjects();
    sweeps::RefreshAllDuplicaDataSets();
    EXPECT_EQ(IGameObject::GetLiveCount(), 0u) << "no kit: nothing";
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);

    std::vector<uint32_t> seats;
    for (uint32_t id : {Kit::_DO_DOWalkerSeat::s_uiClassID, Kit::_DO_DOVehicleSeat::s_uiClassID,
                        Kit::_DO_DOTankDriverSeat::s_uiClassID, Kit::_DO_DOVehicleTurretSeat::s_uiClassID,
                        Kit::_DO_DOVehicleDriverSeat::s_uiClassID}) {
      auto* o = Master<Kit::DuplicatedObject>(id);
      ASSERT_NE(o, nullptr);
      seats.push_back(o->GetHandle());
    }
    ASSERT_NE(Master<DOVehicle>(Kit::_DO_DOVehicle::s_uiClassID), nullptr);
    auto* own = Master<DOPlayer>(Kit::_DO_DOPlayer::s_uiClassID);
    ASSERT_NE(own, nullptr);
    std::sort(seats.begin(), seats.end());
    std::vector<uint32_t> visited;
    for (Kit::SelectionIterator<DOVehicleSeat> it(true, true); !it.EndReached(); it.Next())
      visited.push_back(it.Current()->GetHandle());
    EXPECT_EQ(visited, seats);

    uint32_t classes[] = {Kit::_DO_DOPlayer::s_uiClassID,      Kit::_DO_DOProjectile::s_uiClassID,
                                Kit::_DO_DOAttackDrones::s_uiClassID, Kit::_DO_DORiotWall::s_uiClassID,
                                Kit::_DO_DOMine::s_uiClassID,        Kit::_DO_DOHerfBarb::s_uiClassID};
    std::vector<Kit::DOHandle> duplicas;
    for (uint32_t id : classes) {
      for (uint32_t serial : {0x100u, 0x101u}) {
        Kit::DuplicatedObject* o = Duplica(id, serial);
        ASSERT_NE(o, nullptr) << id;
        duplicas.push_back(o->GetHandle());
      }
    }
    Kit::SystemError::ClearLastError();
    sweeps::RefreshAllDuplicaDataSets();
    EXPECT_EQ(objdup_test::LastError(), 0u) << "masters are not refreshed";
    sweeps::CreateAllDuplicaGameObjects();
    EXPECT_EQ(IGameObject::GetLiveCount(), duplicas.size());
    std::vector<IGameObject*> made;
    for (Kit::DOHandle h : duplicas) {
      IGameObject* g = IGameObject::Find(h);
      ASSERT_NE(g, nullptr) << std::hex << h.GetValue();
      EXPECT_EQ(g->GetHandle(), h);
      EXPECT_EQ(g->GetAvatar(), nullptr) << "born later by its own update";
      made.push_back(g);
    }
    EXPECT_EQ(IGameObject::Find(own->GetHandle()), nullptr) << "the station's own master";
    EXPECT_NE(dynamic_cast<IGOMine*>(IGameObject::Find(duplicas[8])), nullptr);
    EXPECT_EQ(static_cast<IGOMine*>(IGameObject::Find(duplicas[8]))->GetOwner(), nullptr);
    sweeps::CreateAllDuplicaGameObjects();
    sweeps::UpdateAllGameObjects(0.1f);
    EXPECT_EQ(IGameObject::GetLiveCount(), duplicas.size()) << "a second pass makes none";
    for (size_t i = 0; i < duplicas.size(); ++i) EXPECT_EQ(IGameObject::Find(duplicas[i]), made[i]);

    // Lookups by avatar and by handle (the avatars are stand-ins, given
    // back before the map's end queues them).
    auto* avatar = reinterpret_cast<vrk::Creature*>(&classes);
    IGameObject::Find(duplicas[1])->SetAvatar(avatar);
    EXPECT_EQ(sweeps::FindHandleOfAvatar(avatar), duplicas[1]);
    EXPECT_EQ(sweeps::FindAvatarByHandle<IGOPlayer>(duplicas[1]), avatar);
    EXPECT_EQ(sweeps::FindAvatarByHandle<IGOPlayer>(duplicas[0]), nullptr);
    EXPECT_EQ(sweeps::FindAvatarByHandle<IGOVehicle>(duplicas[1]), nullptr) << "another class";
    EXPECT_TRUE(sweeps::FindHandleOfAvatar(reinterpret_cast<vrk::Creature*>(&seats)).IsNull());
    IGameObject::Find(duplicas[1])->SetAvatar(nullptr);

    // A second object under one handle replaces the first.
    new IGOFlag(Kit::DOHandle::Make(Kit::_DO_DOFlag::s_uiClassID, 1));
    new IGOFlag(Kit::DOHandle::Make(Kit::_DO_DOFlag::s_uiClassID, 1));
    new IGOAssaultBase(Kit::DOHandle::Make(Kit::_DO_DOAssaultBase::s_uiClassID, 1));
    EXPECT_EQ(IGameObject::GetLiveCount(), duplicas.size() + 2);
    sweeps::ReleaseAfterMap();
    EXPECT_EQ(IGameObject::GetLiveCount(), 2u) << "the flag and the base stay";
    EXPECT_NE(IGameObject::Find(Kit::DOHandle::Make(Kit::_DO_DOFlag::s_uiClassID, 1)), nullptr);
    for (Kit::DOHandle h : duplicas) EXPECT_EQ(IGameObject::Find(h), nullptr);
    IGameObject::RemoveAll();
    EXPECT_EQ(IGameObject::GetLiveCount(), 0u);
  });
}

}  // namespace
