// Herf barbs and their area zapper (search interval, damage messages, whom
// it spares, sight), the barb's lifetime and host, and ice-pick barbs
// (inert and usable, deploying when the player takes them, popping out).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ZapFixture.h"
#include "game/objects/AreaZapper.h"
#include "game/objects/BehaviorFxSet.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/DeviceDOs.h"
#include "game/objects/NetObjects.h"
#include "game/objects/HerfBarb.h"
#include "game/objects/TeamGame.h"
#include "game/objects/TriggerVolumes.h"
#include "collision/CollisionRegistration.h"
#include "game/objects/IcePickBarb.h"
#include "game/objects/MineComponent.h"
#include "game/objects/ObjectBehaviors.h"
#include "tools/MineBarbWriter.h"
#include "game/objects/MoverMessages.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/StateStream.h"

namespace {

using vrk::Vector4;

// Takes or refuses the ice-pick handshake.
struct Player {
  int accept = 1;
  int handshakes = 0;
};

class PlayerStandIn : public vrk::Behavior {
 public:
  void Initialise(const void* p) override { player_ = static_cast<Player*>(const_cast<void*>(p)); }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() != game::IcePickHandshake::kId) return false;
    ++player_->handshakes;
    m.Payload<game::IcePickHandshake>()->accepted = static_cast<uint8_t>(player_->accept);
    return true;
  }

 private:
  Player* player_ = nullptr;
};

vrk::Behavior* MakePlayer(vrk::Creature*) { return new PlayerStandIn; }

// The debris a popped barb leaves: it keeps the impulse it is sent.
struct Debris {
  vrk::Creature* creature = nullptr;
  int impulses = 0;
  vrk::Vector4 impulse;
};
Debris* g_debris = nullptr;

class DebrisLog : public vrk::Behavior {
 public:
  void Initialise(const void*) override { g_debris->creature = GetOwner(); }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() != game::ImpulseMessage::kId) return false;
    ++g_debris->impulses;
    g_debris->impulse = m.Payload<game::ImpulseMessage>()->impulse;
    return true;
  }
};

vrk::Behavior* MakeDebrisLog(vrk::Creature*) { return new DebrisLog; }

class Barbs : public gametest::ZapTest {
 protected:
  void Clear() override {
    if (player_ != nullptr) vrk::RemovePlayerCreature(player_);
    player_ = nullptr;
    ZapTest::Clear();
  }
  vrk::Creature* Barb(const tools::HerfBarbDefinition& def, const game::BarbCreationRecord* record = nullptr,
                      const Vector4& at = Vector4(0, 0, 0, 1)) {
    return Make("barb", game::FindObjectBehaviorFactory("herfbarb"), tools::HerfBarbRecord(def), at, record);
  }
  vrk::Creature* IcePick(const tools::IcePickBarbDefinition& def) {
    return Make("icepick", game::FindObjectBehaviorFactory("icepickbarb"), tools::IcePickBarbRecord(def),
                Vector4(0, 0, 0, 1));
  }
  void AddPlayer(Player* player) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("player");
    setup.mainBehavior = &MakePlayer;
    setup.parameters = player;
    player_ = Add(new vrk::Creature(setup));
    vrk::AddPlayerCreature(player_);
  }
  static game::HerfBarb* Of(vrk::Creature* c) { return static_cast<game::HerfBarb*>(c->GetMainBehavior()); }
  static game::IcePickBarb* PickOf(vrk::Creature* c) {
    return static_cast<game::IcePickBarb*>(c->GetMainBehavior());
  }

  vrk::Creature* player_ = nullptr;
};

TEST_F(Barbs, TheZapperSearchesAtOnceThenOnceEachIntervalAndSendsBothAmounts) {
  console::test::RunOnEe([this] {
    gametest::TargetLog log;
    MakeTarget(&log, Vector4(10, 0, 0, 1));
    tools::HerfBarbDefinition def;
    def.lifetime = 100.0f;
    def.zapper = {4.0f, game::kDamageBash, 2.0f, 50.0f, 1.0f};
    vrk::Creature* barb = Barb(def);
    std::vector<int> hitTicks;
    for (int i = 1; i <= 11; ++i) {
      const size_t before = log.damageTypes.size();
      Tick(barb, 0.25f);
      if (log.damageTypes.size() != before) hitTicks.push_back(i);
    }
    // The countdown must go below 0: at exactly 0 (tick 5, 10) it waits.
    EXPECT_EQ(hitTicks, (std::vector<int>{1, 6, 11}));
    ASSERT_EQ(log.damageTypes.size(), 6u);
    EXPECT_EQ(log.damageTypes[0], game::kDamageBash);
    EXPECT_EQ(log.damageTypes[1], game::kDamageElectroMagnetic);
    EXPECT_EQ(log.amounts[0], 4.0f);
    EXPECT_EQ(log.amounts[1], 2.0f);
  });
}

TEST_F(Barbs, TheZapperSparesFriendsTheHostTheHiddenAndTheUnseen) {
  console::test::RunOnEe([this] {
    struct Case {
      const char* what;
      int32_t kind;
      int32_t identity;
      Vector4 at;
      bool host;
      bool zapped;
    };
    const Case cases[] = {
        {"hostile and seen", 20, 32, Vector4(10, 0, 0, 1), false, true},
        {"own team group", 0, 32, Vector4(10, 0, 0, 1), false, false},
        {"identifies as 16-19", 20, 17, Vector4(10, 0, 0, 1), false, false},
        {"the host", 20, 32, Vector4(10, 0, 0, 1), true, false},
        {"behind the wall", 20, 32, Vector4(kWallX + 10, 0, 0, 1), false, false},
        {"out of range", 20, 32, Vector4(-60, 0, 0, 1), false, false},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      gametest::TargetLog log;
      log.kind = k.kind;
      log.identity = k.identity;
      vrk::Creature* target = MakeTarget(&log, k.at);
      game::BarbCreationRecord record;
      record.host = k.host ? target : nullptr;
      tools::HerfBarbDefinition def;
      def.lifetime = 100.0f;
      def.zapper = {4.0f, game::kDamageBash, 0.0f, 50.0f, 1.0f};
      vrk::Creature* barb = Barb(def, &record);
      Tick(barb, 0.1f);
      EXPECT_EQ(!log.damageTypes.empty(), k.zapped);
      EXPECT_EQ(Of(barb)->GetZapper()->GetTarget() != nullptr, k.zapped);
      ClearCreatures();
    }
  });
}

TEST_F(Barbs, AZapDrawsAnArcAndAMinePayloadSparesItsTeamGroup) {
  console::test::RunOnEe([this] {
    tools::BehaviorFxDescDef arc;
    arc.lifetime = 1.0f;
    tools::HerfBarbDefinition def;
    def.lifetime = 100.0f;
    def.arcs = {arc};
    gametest::TargetLog barbLog;
    MakeTarget(&barbLog, Vector4(10, 0, 0, 1));
    vrk::Creature* barb = Barb(def);
    Tick(barb, 0.1f);
    ASSERT_EQ(Of(barb)->GetFx()->GetArcs()->GetShots().size(), 1u);
    EXPECT_TRUE(Of(barb)->GetFx()->GetArcs()->GetShots()[0].active);
    ClearCreatures();

    tools::MinePayloadDefinition payloadDef;
    payloadDef.arcs = {arc};
    for (int32_t kind : {20, 3}) {
      SCOPED_TRACE(kind);
      records_.push_back(gametest::LoadRecord(tools::MinePayloadRecord(payloadDef)));
      const game::MinePayloadParams* params =
          game::CheckMinePayloadParams(records_.back()->GetData(), vrk::RecordExtent(records_.back().Get()), "test");
      ASSERT_NE(params, nullptr);
      gametest::TargetLog log;
      log.kind = kind;
      MakeTarget(&log, Vector4(10, 0, 0, 1));
      vrk::CreatureSetup setup;
      setup.name = vrk::Symbol("thrown_mine");
      vrk::Creature* missile = Add(new vrk::Creature(setup));
      {
        game::MinePayload payload(missile, params);
        payload.Update(0.1f);
        EXPECT_EQ(log.damageTypes.size(), kind == 20 ? 0u : 1u);
        EXPECT_EQ(payload.GetArcs()->GetShots().size(), kind == 20 ? 0u : 1u);
      }
      ClearCreatures();
    }
  });
}

TEST_F(Barbs, ABarbDiesStrictlyAfterItsLifetimeOrWhenItsHostGoes) {
  console::test::RunOnEe([this] {
    tools::HerfBarbDefinition def;
    def.lifetime = 5.0f;
    vrk::Creature* barb = Barb(def);
    for (int i = 0; i < 10; ++i) Tick(barb, 0.5f);
    EXPECT_FALSE(Of(barb)->IsDead()) << "5.0 s reached, not exceeded";
    Tick(barb, 0.5f);
    EXPECT_TRUE(Of(barb)->IsDead());
    EXPECT_TRUE(Queued(barb));

    gametest::TargetLog log;
    vrk::Creature* host = MakeTarget(&log, Vector4(0, 100, 0, 1));
    game::BarbCreationRecord record;
    record.host = host;
    def.lifetime = 100.0f;
    vrk::Creature* stuck = Barb(def, &record);
    Tick(stuck, 0.1f);
    EXPECT_FALSE(Of(stuck)->IsDead());
    creatures_.erase(std::find(creatures_.begin(), creatures_.end(), host));
    activators_.clear();
    delete host;
    Tick(stuck, 0.1f);
    EXPECT_TRUE(Of(stuck)->IsDead()) << "its host went away";
  });
}

TEST_F(Barbs, AHostIdentifyingAs16To19EndsTheBarbOnlyWhenTheRecordSaysSo) {
  console::test::RunOnEe([this] {
    for (int32_t flag : {0, 1}) {
      SCOPED_TRACE(flag);
      gametest::TargetLog log;
      log.identity = 18;
      game::BarbCreationRecord record;
      record.host = MakeTarget(&log, Vector4(0, 100, 0, 1));
      tools::HerfBarbDefinition def;
      def.lifetime = 100.0f;
      def.dieOnHostIdentity = flag;
      def.notifyHost = flag;
      vrk::Creature* barb = Barb(def, &record);
      EXPECT_EQ(log.attachedSeconds, flag == 1 ? std::vector<float>{100.0f} : std::vector<float>{})
          << "the host hears of the barb only when the record asks";
      Tick(barb, 0.1f);
      EXPECT_EQ(Of(barb)->IsDead(), flag == 1);
      ClearCreatures();
    }
  });
}

TEST_F(Barbs, SaveAndRestoreKeepTheBarbsTimes) {
  console::test::RunOnEe([this] {
    tools::HerfBarbDefinition def;
    def.lifetime = 5.0f;
    vrk::Creature* barb = Barb(def);
    for (int i = 0; i < 7; ++i) Tick(barb, 0.5f);
    uint8_t bytes[16];
    vrk::StateWriter writer(bytes, sizeof(bytes));
    Of(barb)->SaveState(writer);
    vrk::Creature* copy = Barb(def);
    vrk::StateReader reader(bytes, sizeof(bytes));
    Of(copy)->RestoreState(nullptr, reader);
    EXPECT_EQ(Of(copy)->GetElapsed(), 3.5f);
    EXPECT_EQ(Of(copy)->GetZapper()->GetCountdown(), Of(barb)->GetZapper()->GetCountdown());
    for (int i = 0; i < 4; ++i) Tick(copy, 0.5f);
    EXPECT_TRUE(Of(copy)->IsDead()) << "the restored barb ends on its old schedule";
  });
}

TEST_F(Barbs, AnIcePickStaysInertAndUsableUnlessThePlayerTakesIt) {
  console::test::RunOnEe([this] {
    vrk::Creature* alone = IcePick({});
    EXPECT_EQ(PickOf(alone)->GetState(), game::IcePickBarb::kInert) << "no player";
    game::UseKindQuery use;
    EXPECT_TRUE(game::SendGameMessage(alone, use));
    EXPECT_EQ(use.useKind, 2);
    EXPECT_TRUE(alone->SendMessage(vrk::CreatureMessage(game::kPopOutId, 0, nullptr)));
    EXPECT_FALSE(Queued(alone)) << "an inert barb does not pop out";

    Player refusing;
    refusing.accept = 0;
    AddPlayer(&refusing);
    EXPECT_EQ(PickOf(IcePick({}))->GetState(), game::IcePickBarb::kInert);
    EXPECT_EQ(refusing.handshakes, 1);
    Clear();

    Player taking;
    AddPlayer(&taking);
    vrk::Creature* taken = IcePick({});
    EXPECT_EQ(PickOf(taken)->GetState(), game::IcePickBarb::kDeploying);
    game::UseKindQuery unused;
    EXPECT_FALSE(game::SendGameMessage(taken, unused)) << "only an inert barb is usable";
    EXPECT_TRUE(taken->SendMessage(vrk::CreatureMessage(game::kPopOutId, 0, nullptr)));
    EXPECT_TRUE(Queued(taken)) << "no debris class: it still removes itself";
  });
}

TEST_F(Barbs, APoppedIcePickFlingsItsDebrisOffTheSurface) {
  console::test::RunOnEe([this] {
    Debris debris;
    g_debris = &debris;
    vrk::RegisterBehaviorFactory(vrk::BehaviorRegistry::Get(), vrk::Symbol("debrislog"), &MakeDebrisLog);
    tools::ClassTemplate debrisClass;
    debrisClass.behaviorType = "debrislog";
    ASSERT_NE(loader_.Class("pick_debris", debrisClass), nullptr);
    Player taking;
    AddPlayer(&taking);
    tools::IcePickBarbDefinition def;
    def.debrisClass = "pick_debris";
    game::BarbCreationRecord record;
    record.stuckDirection = Vector4(0, 0, 1, 0);
    vrk::Creature* barb = Make("icepick", game::FindObjectBehaviorFactory("icepickbarb"),
                               tools::IcePickBarbRecord(def), Vector4(0, 0, 0, 1), &record);
    EXPECT_TRUE(barb->SendMessage(vrk::CreatureMessage(game::kPopOutId, 0, nullptr)));
    ASSERT_NE(debris.creature, nullptr);
    Add(debris.creature);
    EXPECT_EQ(debris.impulses, 1);
    const float length = std::sqrt(debris.impulse.x * debris.impulse.x + debris.impulse.y * debris.impulse.y +
                                   debris.impulse.z * debris.impulse.z);
    EXPECT_GE(length, 4000.0f) << "(-4000, r1, r2) turned, not scaled";
    EXPECT_TRUE(Queued(barb));
    g_debris = nullptr;
  });
}

TEST_F(Barbs, RecordsThatDoNotFitAreRefused) {
  console::test::RunOnEe([this] {
    tools::TuneRecord record = tools::HerfBarbRecord({});
    for (int i = 40; i < 44; ++i) record.data[i] = 0xFF;  // arc count -1
    records_.push_back(gametest::LoadRecord(record));
    EXPECT_EQ(game::CheckHerfBarbParams(records_.back()->GetData(), vrk::RecordExtent(records_.back().Get()), "test"),
              nullptr);
    tools::TuneRecord pick = tools::IcePickBarbRecord({});
    pick.data.resize(40);
    records_.push_back(gametest::LoadRecord(pick));
    EXPECT_EQ(
        game::CheckIcePickBarbParams(records_.back()->GetData(), vrk::RecordExtent(records_.back().Get()), "test"),
        nullptr);
  });
}

TEST_F(Barbs, BothBarbsRideTheirHostThroughAChildSticky) {
  console::test::RunOnEe([this] {
    // A host holds on to what sticks to it while its collision is registered.
    gametest::TargetLog log;
    vrk::CollisionModel* sphere = game::TriggerVolume::BuildSphereCollideable(4.0f);
    vrk::CreatureSetup hostSetup;
    hostSetup.collisionModel = sphere;
    hostSetup.name = vrk::Symbol("host");
    hostSetup.position = Vector4(0, 100, 0, 1);
    hostSetup.mainBehavior = &gametest::MakeTarget;
    hostSetup.parameters = &log;
    vrk::Creature* host = Add(new vrk::Creature(hostSetup));
    ASSERT_TRUE(host->IsCollisionRegistered());
    game::BarbCreationRecord record;
    record.host = host;
    tools::HerfBarbDefinition herf;
    herf.lifetime = 100.0f;
    // Planted 10 above the host's origin.
    vrk::Creature* barb = Barb(herf, &record, Vector4(0, 100, 10, 1));
    ASSERT_NE(Of(barb)->GetSticky(), nullptr);
    EXPECT_EQ(barb->GetMainBehavior(), Of(barb)) << "the child never takes the main behaviour's place";
    host->SetPosition(Vector4(40, 100, 0, 1));
    float dt = 0.0f;
    barb->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 0, &dt));
    EXPECT_NEAR(barb->GetPosition().x, 40.0f, 1e-3f) << "the end of the tick moves it with the host";
    EXPECT_NEAR(barb->GetPosition().z, 10.0f, 1e-3f);

    records_.push_back(gametest::LoadRecord(tools::IcePickBarbRecord({})));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("icepick");
    setup.mainBehavior = game::FindObjectBehaviorFactory("icepickbarb");
    setup.classData = records_.back()->GetData();
    setup.classDataExtent = vrk::RecordExtent(records_.back().Get());
    setup.parameters = &record;
    setup.position = Vector4(40, 100, 5, 1);
    vrk::Creature* pick = Add(new vrk::Creature(setup));
    ASSERT_NE(PickOf(pick)->GetSticky(), nullptr);
    host->SetPosition(Vector4(40, 60, 0, 1));
    pick->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 0, &dt));
    EXPECT_NEAR(pick->GetPosition().y, 60.0f, 1e-3f);
    EXPECT_NEAR(pick->GetPosition().z, 5.0f, 1e-3f);

    // A host without collision holds nothing: the barbs' sticky records drop
    // no debris, so the barb goes with it.
    vrk::RemoveObjectCollision(host);
    barb->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 0, &dt));
    EXPECT_TRUE(Queued(barb));
    vrk::DeleteCollisionModel(sphere);
  });
}

}  // namespace

// ---- networked herf barbs ----
namespace {
std::vector<uint32_t> g_barbsBack;
std::vector<std::string> g_barbAsked;
Kit::DOHandle HandleOfTarget(vrk::Creature* c) { return c != nullptr && c->GetName() == vrk::Symbol("target") ? 5 : 0; }
void ReleaseBarb(Kit::DOHandle h) { g_barbsBack.push_back(h); }
void AttachBarb(Kit::DOHandle h, const game::DevicePlacement& p) {
  g_barbAsked.push_back("attach " + std::to_string(h) + " host " + std::to_string(p.host) + " at " +
                        std::to_string(p.position[0]) + " kind " + std::to_string(p.kind));
}
void KillBarb(Kit::DOHandle h) { g_barbAsked.push_back("kill " + std::to_string(h)); }
void DeactivateBarb(Kit::DOHandle h) { g_barbAsked.push_back("deactivate " + std::to_string(h)); }
void ZapBarb(Kit::DOHandle h, Kit::DOHandle target) {
  g_barbAsked.push_back("zap " + std::to_string(h) + " " + std::to_string(target));
}
game::DeviceNetwork BarbNetwork() {
  game::DeviceNetwork n;
  n.creatureHandle = &HandleOfTarget;
  n.releaseHerfBarb = &ReleaseBarb;
  n.attachHerfBarb = &AttachBarb;
  n.killHerfBarb = &KillBarb;
  n.deactivateHerfBarb = &DeactivateBarb;
  n.zapHerfBarbTarget = &ZapBarb;
  return n;
}
const game::DeviceNetwork kBarbNetwork = BarbNetwork();
}  // namespace

// A barb made for a networked object attaches it where it sits, passes on
// the zaps of networked targets, and ends it once: by a kill when it dies,
// quietly when it is only removed; either way its object goes back.
TEST_F(Barbs, ANetworkedBarbActivatesItsObjectSendsItsZapsAndIsToldOfItsEndOnce) {
  console::test::RunOnEe([this] {
    game::SetDeviceNetwork(&kBarbNetwork);
    for (const bool dies : {true, false}) {
      SCOPED_TRACE(dies ? "dies" : "is removed");
      g_barbsBack.clear();
      g_barbAsked.clear();
      gametest::TargetLog log;
      MakeTarget(&log, Vector4(10, 0, 0, 1));
      game::BarbCreationRecord record;
      record.networkHandle = 0x0D400003;
      record.attachment.kind = game::AttachmentRecord::kWorld;
      record.attachment.position = Vector4(0.5f, 0, 0, 1);
      tools::HerfBarbDefinition def;
      def.lifetime = 1.0f;
      def.zapper = {4.0f, game::kDamageBash, 0.0f, 50.0f, 1.0f};
      vrk::Creature* barb = Barb(def, &record);
      const std::string h = std::to_string(record.networkHandle);
      ASSERT_EQ(g_barbAsked.size(), 1u);
      EXPECT_EQ(g_barbAsked[0], "attach " + h + " host 0 at 1 kind " + std::to_string(game::AttachmentRecord::kWorld))
          << "stuck in the world, 0.5 rounds away";
      Tick(barb, 0.1f);
      ASSERT_EQ(g_barbAsked.size(), 2u);
      EXPECT_EQ(g_barbAsked[1], "zap " + h + " 5");
      if (dies) {
        Tick(barb, 1.0f);
        Tick(barb, 1.0f);  // dead already
      }
      ClearCreatures();
      ASSERT_EQ(g_barbAsked.size(), 3u);
      EXPECT_EQ(g_barbAsked[2], (dies ? "kill " : "deactivate ") + h) << "the remote death only for a death";
      EXPECT_EQ(g_barbsBack, std::vector<uint32_t>{record.networkHandle});
    }
    game::SetDeviceNetwork(nullptr);
  });
}
// ---- end of networked herf barbs ----

// ---- the local team's search group ----
namespace {
bool Networked() { return true; }
int32_t TeamGroup21() { return 21; }
}  // namespace

TEST_F(Barbs, InANetworkGameTheZapperSearchesTheLocalTeamsGroup) {
  console::test::RunOnEe([this] {
    game::TeamGame game;
    game.networked = &Networked;
    game.teamGroupId = &TeamGroup21;
    for (const bool networked : {false, true}) {
      SCOPED_TRACE(networked ? "network game" : "no network game");
      game::SetTeamGame(networked ? &game : nullptr);
      gametest::TargetLog inGroup18, inGroup21;
      MakeTarget(&inGroup18, Vector4(10, 0, 0, 1));  // joins group 18
      vrk::Creature* other = MakeTarget(&inGroup21, Vector4(0, 10, 0, 1));
      game::BroadcastGroups::Leave(18, other);
      game::BroadcastGroups::Join(21, other);
      tools::HerfBarbDefinition def;
      def.lifetime = 100.0f;
      def.zapper = {4.0f, game::kDamageBash, 0.0f, 50.0f, 1.0f};
      vrk::Creature* barb = Barb(def);
      Tick(barb, 0.1f);
      EXPECT_EQ(inGroup18.damageTypes.size(), networked ? 0u : 1u);
      EXPECT_EQ(inGroup21.damageTypes.size(), networked ? 1u : 0u);
      ClearCreatures();
    }
    game::SetTeamGame(nullptr);
  });
}
// ---- end of the local team's search group ----
