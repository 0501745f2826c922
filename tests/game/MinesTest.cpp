// Placed proximity mines and their shared parts: the trigger radius and
// sight line, damage and disarming, the countdown, the host and the
// creature it designates, the blinking light, the warning fade, and saving.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ZapFixture.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/DeviceDOs.h"
#include "game/objects/LocalPlayerWarnings.h"
#include "kit/Core/SystemError.h"
#include "game/objects/NetObjects.h"
#include "world/creatures/CreatureProcess.h"
#include "game/objects/MineComponent.h"
#include "game/objects/ObjectBehaviors.h"
#include "game/objects/ProxMine.h"
#include "game/player/PlayerBehavior.h"
#include "tools/GameTuneWriter.h"
#include "tools/MineBarbWriter.h"
#include "world/creatures/StateStream.h"

namespace {

using vrk::Vector3;
using vrk::Vector4;

// Answers where a hidden mine's host has it and whom the host designates.
struct HostAnswer {
  Vector4 position;
  vrk::Creature* designated = nullptr;
  int attached = 0;
};

class Host : public vrk::Behavior {
 public:
  void Initialise(const void* p) override { answer_ = static_cast<HostAnswer*>(const_cast<void*>(p)); }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() == game::DeviceAttached::kId) {
      ++answer_->attached;
      return true;
    }
    if (m.GetId() != game::AttachPositionQuery::kId) return false;
    m.Payload<game::AttachPositionQuery>()->position = answer_->position;
    m.Payload<game::AttachPositionQuery>()->designated = answer_->designated;
    return true;
  }

 private:
  HostAnswer* answer_ = nullptr;
};

vrk::Behavior* MakeHost(vrk::Creature*) { return new Host; }

class Mines : public gametest::ZapTest {
 protected:
  vrk::Creature* Mine(const tools::MineDefinition& def, const Vector4& at = Vector4(0, 0, 0, 1),
                      const game::MinePlacement* placement = nullptr) {
    return Make("mine", game::FindObjectBehaviorFactory("proxmine"), tools::MineRecord(def), at, placement);
  }
  static game::ProxMine* Of(vrk::Creature* c) { return static_cast<game::ProxMine*>(c->GetMainBehavior()); }
  static void Hit(vrk::Creature* c, int32_t type, float amount) {
    game::DamageInfo info;
    info.type = type;
    info.amount = amount;
    EXPECT_TRUE(c->SendMessage(vrk::CreatureMessage(game::DamageInfo::kId, 0, &info)));
  }
  static void RequestTrigger(vrk::Creature* c) {
    EXPECT_TRUE(c->SendMessage(vrk::CreatureMessage(game::kTriggerRequestId, 0, nullptr)));
  }
};

TEST_F(Mines, ACreatureSetsTheMineOffWithinItsRadiusAndInSight) {
  console::test::RunOnEe([this] {
    struct Case {
      const char* what;
      Vector4 at;
      bool triggers;
    };
    const Case cases[] = {
        {"exactly at the radius", Vector4(-20, 0, 0, 1), true},
        {"0.01 beyond", Vector4(-20.01f, 0, 0, 1), false},
        {"inside but behind the wall", Vector4(kWallX + 5, 0, 0, 1), false},
        {"inside the radius", Vector4(-10, 5, 0, 1), true},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      tools::MineDefinition def;
      def.triggerRadius = 20.0f;
      vrk::Creature* mine = Mine(def, Vector4(k.at.x > kWallX ? kWallX - 5 : 0, 0, 0, 1));
      gametest::TargetLog log;
      MakeTarget(&log, k.at);
      Tick(mine, 0.1f);
      EXPECT_EQ(Of(mine)->GetState(), k.triggers ? game::ProxMine::kCountingDown : game::ProxMine::kArmed);
      ClearCreatures();
    }
  });
}

TEST_F(Mines, ThePlayerSetsAMineOffThroughItsActivator) {
  console::test::RunOnEe([this] {
    vrk::Creature* mine = Mine({});
    vrk::Creature* player = Make("player", &game::PlayerBehaviorFactory,
                                 tools::PlayerTuneRecord(tools::DefaultPlayerTune()), Vector4(5, 0, 0, 1));
    Tick(mine, 0.1f);
    EXPECT_EQ(Of(mine)->GetState(), game::ProxMine::kCountingDown);
    player->DestroyBehaviors();  // its activator leaves the set with it
  });
}

TEST_F(Mines, ElectroMagneticHitsDisarmAndOtherHitsUseUpHealth) {
  console::test::RunOnEe([this] {
    struct Case {
      const char* what;
      int32_t type;
      float amount;
      int32_t state;
      float health;
    };
    const Case cases[] = {
        {"electromagnetic of any amount", game::kDamageElectroMagnetic, 1.0e6f, game::ProxMine::kDisarmed, 20.0f},
        {"bash using up health", game::kDamageBash, 20.0f, game::ProxMine::kExploded, 0.0f},
        {"bash leaving health", game::kDamageBash, 5.0f, game::ProxMine::kArmed, 15.0f},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      vrk::Creature* mine = Mine({});
      Hit(mine, k.type, k.amount);
      EXPECT_EQ(Of(mine)->GetState(), k.state);
      EXPECT_EQ(Of(mine)->GetHealth(), k.health);
      EXPECT_EQ(Queued(mine), k.state == game::ProxMine::kExploded);
      ClearCreatures();
    }
    vrk::Creature* mine = Mine({});
    Hit(mine, game::kDamageElectroMagnetic, 1.0f);
    Hit(mine, game::kDamageBash, 100.0f);
    EXPECT_EQ(Of(mine)->GetState(), game::ProxMine::kDisarmed) << "a disarmed mine never explodes";
    vrk::Creature* exploded = Mine({});
    Hit(exploded, game::kDamageBash, 100.0f);
    Hit(exploded, game::kDamageElectroMagnetic, 1.0f);
    EXPECT_EQ(Of(exploded)->GetState(), game::ProxMine::kExploded) << "a mine that went off cannot be disarmed";
  });
}

TEST_F(Mines, ACountdownOfZeroExplodesOnTheNextTickAndRequestsOnlyArm) {
  console::test::RunOnEe([this] {
    tools::MineDefinition def;
    def.countdown = 0.0f;
    vrk::Creature* mine = Mine(def);
    Tick(mine, 0.1f);
    EXPECT_EQ(Of(mine)->GetState(), game::ProxMine::kArmed) << "nobody near";
    RequestTrigger(mine);
    Tick(mine, 0.1f);
    EXPECT_EQ(Of(mine)->GetState(), game::ProxMine::kCountingDown);
    EXPECT_FALSE(Queued(mine));
    Tick(mine, 0.1f);
    EXPECT_EQ(Of(mine)->GetState(), game::ProxMine::kExploded);
    EXPECT_TRUE(Queued(mine));

    vrk::Creature* disarmed = Mine(def);
    Hit(disarmed, game::kDamageElectroMagnetic, 1.0f);
    RequestTrigger(disarmed);
    Tick(disarmed, 0.1f);
    Tick(disarmed, 0.1f);
    EXPECT_EQ(Of(disarmed)->GetState(), game::ProxMine::kDisarmed);
    EXPECT_FALSE(Queued(disarmed)) << "disarmed while armed: no warning, it stays inert";
  });
}

TEST_F(Mines, ADisarmedCountdownEndsWhenTheWarningFadeIsDone) {
  console::test::RunOnEe([this] {
    tools::MineDefinition def;
    def.countdown = 10.0f;
    def.warningFadeTime = 2.0f;
    vrk::Creature* mine = Mine(def);
    RequestTrigger(mine);
    Tick(mine, 0.5f);  // the warning starts and its fade moves in the same tick
    Hit(mine, game::kDamageElectroMagnetic, 1.0f);
    for (int i = 0; i < 2; ++i) Tick(mine, 0.5f);
    EXPECT_FALSE(Of(mine)->GetComponent()->IsWarningDone()) << "1.5 s of 2.0";
    Tick(mine, 0.5f);
    EXPECT_TRUE(Of(mine)->GetComponent()->IsWarningDone()) << "2.0 s reached";
    EXPECT_FALSE(Queued(mine)) << "checked before the fade moves this tick";
    Tick(mine, 0.5f);
    EXPECT_TRUE(Queued(mine));
  });
}

TEST_F(Mines, TheHostIsSparedUnlessItDesignatesAnotherCreature) {
  console::test::RunOnEe([this] {
    HostAnswer answer;
    answer.position = Vector4(3, 0, 0, 1);
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("host");
    setup.mainBehavior = &MakeHost;
    setup.parameters = &answer;
    setup.position = Vector4(-5, 0, 0, 1);
    vrk::Creature* host = Add(new vrk::Creature(setup));
    activators_.emplace_back(ProximitySensor::Create(set_, host, ProximitySensor::kActivator, 10.0f));
    gametest::TargetLog log;
    vrk::Creature* other = MakeTarget(&log, Vector4(0, 200, 0, 1));

    game::MinePlacement placement;
    placement.host = host;
    vrk::Creature* mine = Mine({}, Vector4(0, 0, 0, 1), &placement);
    EXPECT_EQ(answer.attached, 1) << "the host keeps its device";
    Tick(mine, 0.1f);
    EXPECT_EQ(Of(mine)->GetState(), game::ProxMine::kArmed) << "its host does not set it off";

    game::ShowOrHide hide;
    EXPECT_TRUE(game::SendGameMessage(mine, hide));
    answer.designated = other;
    float dt = 0.1f;
    mine->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 0, &dt));
    EXPECT_EQ(mine->GetPosition().x, 3.0f) << "a hidden mine goes where its host says";
    Tick(mine, 0.1f);
    EXPECT_EQ(Of(mine)->GetState(), game::ProxMine::kCountingDown) << "the host is no longer spared";
  });
}

TEST_F(Mines, TheLightBlinksOnItsTimersAndGoesOutWithTheComponent) {
  console::test::RunOnEe([this] {
    tools::MineDefinition def;
    def.blinker = {0.5f, 0.1f, 0.2f, 1.0f, 1.5f, "", "", "", ""};
    vrk::Creature* mine = Mine(def);
    const game::LightBlinker* light = Of(mine)->GetComponent()->GetBlinker();
    ASSERT_NE(light, nullptr);
    float t = 0.0f, onAt = -1.0f, offAt = -1.0f;
    while (t < 3.0f && offAt < 0.0f) {
      Tick(mine, 0.05f);
      t += 0.05f;
      if (onAt < 0.0f && light->GetState() == game::LightBlinker::kOn) onAt = t;
      if (onAt >= 0.0f && light->GetState() == game::LightBlinker::kOff) offAt = t;
    }
    EXPECT_NEAR(onAt, 0.55f, 0.06f) << "on once the first delay has gone below 0";
    EXPECT_GE(offAt - onAt, 0.1f);
    EXPECT_LE(offAt - onAt, 0.25f);
    EXPECT_GE(light->GetTimer(), 0.9f) << "off for 1.0-1.5 s";

    tools::MineDefinition never = def;
    never.blinker.onMaximum = 0.0f;
    vrk::Creature* dark = Mine(never);
    for (int i = 0; i < 40; ++i) Tick(dark, 0.1f);
    EXPECT_EQ(Of(dark)->GetComponent()->GetBlinker()->GetState(), game::LightBlinker::kOff);
  });
}

TEST_F(Mines, SaveAndRestoreKeepHealthStateAndCountdown) {
  console::test::RunOnEe([this] {
    struct Case {
      const char* what;
      bool disarm;
      bool trigger;
    };
    for (const Case& k : {Case{"damaged", false, false}, Case{"disarmed", true, false},
                          Case{"counting down", false, true}}) {
      SCOPED_TRACE(k.what);
      tools::MineDefinition def;
      def.countdown = 2.0f;
      vrk::Creature* mine = Mine(def);
      Hit(mine, game::kDamageBash, 7.0f);
      if (k.disarm) Hit(mine, game::kDamageElectroMagnetic, 1.0f);
      if (k.trigger) {
        RequestTrigger(mine);
        Tick(mine, 0.5f);
        Tick(mine, 0.5f);
      }
      uint8_t bytes[64];
      vrk::StateWriter writer(bytes, sizeof(bytes));
      Of(mine)->SaveState(writer);
      vrk::Creature* copy = Mine(def);
      vrk::StateReader reader(bytes, sizeof(bytes));
      Of(copy)->RestoreState(nullptr, reader);
      EXPECT_EQ(Of(copy)->GetHealth(), 13.0f);
      EXPECT_EQ(Of(copy)->GetState(), Of(mine)->GetState());
      EXPECT_EQ(Of(copy)->GetCountdown(), Of(mine)->GetCountdown());
      ClearCreatures();
    }
  });
}

TEST_F(Mines, RecordsThatDoNotFitAreRefused) {
  console::test::RunOnEe([this] {
    tools::MineDefinition bad;
    bad.triggerRadius = -1.0f;
    records_.push_back(gametest::LoadRecord(tools::MineRecord(bad)));
    EXPECT_EQ(game::CheckMineParams(records_.back()->GetData(), vrk::RecordExtent(records_.back().Get()), "test"),
              nullptr);
    tools::MinePayloadDefinition payload;
    tools::TuneRecord record = tools::MinePayloadRecord(payload);
    for (int i = 28; i < 32; ++i) record.data[i] = 0xFF;  // arc count -1
    records_.push_back(gametest::LoadRecord(record));
    EXPECT_EQ(game::CheckMinePayloadParams(records_.back()->GetData(), vrk::RecordExtent(records_.back().Get()),
                                           "test"),
              nullptr);
    vrk::Creature* inert = Mine(bad);
    EXPECT_FALSE(Tick(inert, 0.1f)) << "a mine without a record does nothing";
  });
}

// A mine placed with an attachment rides on its host while the host's
// collision is off; the attachment's parent is the host.
TEST_F(Mines, APlacedMineRidesItsHostThroughItsAttachment) {
  console::test::RunOnEe([this] {
    HostAnswer answer;
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("host");
    setup.mainBehavior = &MakeHost;
    setup.parameters = &answer;
    setup.position = Vector4(-50, 0, 0, 1);
    vrk::Creature* host = Add(new vrk::Creature(setup));
    game::MinePlacement placement;
    placement.attachment = game::ComputeAttachment(host, Vector4(-50, 0, 8, 1), Vector4());
    vrk::Creature* mine = Mine({}, Vector4(-50, 0, 8, 1), &placement);
    EXPECT_EQ(answer.attached, 1) << "the attachment's parent is the host";
    host->SetPosition(Vector4(-20, 10, 0, 1));
    float dt = 0.1f;
    mine->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 0, &dt));
    EXPECT_NEAR(mine->GetPosition().x, -20.0f, 1e-3f);
    EXPECT_NEAR(mine->GetPosition().y, 10.0f, 1e-3f);
    EXPECT_NEAR(mine->GetPosition().z, 8.0f, 1e-3f);
  });
}

}  // namespace

// ---- networked mines ----
namespace {

std::vector<uint32_t> g_released;
Kit::DOHandle HandleOfHost(vrk::Creature* c) { return c != nullptr && c->GetName() == vrk::Symbol("host") ? 77 : 0; }
std::vector<std::string> g_mineAsked;
void ReleaseMine(Kit::DOHandle h) { g_released.push_back(h); }
void ArmMine(Kit::DOHandle h, const game::DevicePlacement& p) {
  g_mineAsked.push_back("arm " + std::to_string(h) + " host " + std::to_string(p.host) + " at " +
                        std::to_string(p.position[0]) + " " + std::to_string(p.position[1]) + " node " +
                        std::to_string(p.node));
}
void ExplodeMine(Kit::DOHandle h, const vrk::Vector3& at) {
  g_mineAsked.push_back("explode " + std::to_string(h) + " x " + std::to_string(at.x));
}
void DisarmMine(Kit::DOHandle h) { g_mineAsked.push_back("disarm " + std::to_string(h)); }
void ClearMine(Kit::DOHandle h) { g_mineAsked.push_back("clear " + std::to_string(h)); }
game::DeviceNetwork MineNetwork() {
  game::DeviceNetwork n;
  n.creatureHandle = &HandleOfHost;
  n.releaseMine = &ReleaseMine;
  n.armMine = &ArmMine;
  n.explodeMine = &ExplodeMine;
  n.disarmMine = &DisarmMine;
  n.clearMine = &ClearMine;
  return n;
}
const game::DeviceNetwork kNetwork = MineNetwork();

std::vector<Vector3> g_directions;
void NoteDirection(const Vector3& d) { g_directions.push_back(d); }
const game::LocalPlayerWarnings kWarnings{nullptr, &NoteDirection};

}  // namespace

TEST(DeviceDOs, PositionsAndAnglesAreRoundedHalfAwayFromZero) {
  struct Case {
    float value;
    int16_t position;
    int8_t angle;  // value taken as 1/256 turns
  };
  const float turn = 6.28318530718f / 256.0f;
  const Case cases[] = {{0.5f, 1, 1}, {-0.5f, -1, -1}, {1.49f, 1, 1}, {-2.5f, -3, -3}, {40000.0f, 32767, 64},
                        {127.5f, 128, -128}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    EXPECT_EQ(game::QuantisePosition(k.value), k.position);
    if (k.value < 1000.0f) EXPECT_EQ(game::QuantiseAngle(k.value * turn), k.angle);
  }
  EXPECT_EQ(game::QuantiseAngle(40000.0f * turn), static_cast<int8_t>(40000 & 0xFF));
}

// A mine made for a networked object arms it with its place on its host,
// and ends it once as it ends (an explosion at its place, a disarm, or a
// quiet clear when it is only removed), giving the object back once.
TEST_F(Mines, ANetworkedMinePublishesItsPlacementAndGivesItsObjectBackOnce) {
  console::test::RunOnEe([this] {
    game::SetDeviceNetwork(&kNetwork);
    struct Case {
      const char* end;
      int32_t hitType;  // -1: the creature is simply removed
      const char* asked;
    };
    const Case cases[] = {{"explodes", game::kDamageBash, "explode %s x 2.500000"},
                          {"is disarmed", game::kDamageElectroMagnetic, "disarm %s"},
                          {"is removed", -1, "clear %s"}};
    for (const Case& k : cases) {
      SCOPED_TRACE(k.end);
      g_released.clear();
      g_mineAsked.clear();
      const Kit::DOHandle handle = 0x0CC00009;
      const std::string h = std::to_string(handle);
      vrk::CreatureSetup setup;
      setup.name = vrk::Symbol("host");
      vrk::Creature* host = Add(new vrk::Creature(setup));
      game::MinePlacement placement;
      placement.host = host;
      placement.attachment.parent = host;
      placement.attachment.kind = game::AttachmentRecord::kNone;  // the mine stays where it is born
      placement.attachment.position = Vector4(1.5f, -2.5f, 0.4f, 1.0f);
      placement.attachment.node = 3;
      placement.networkHandle = handle;
      tools::MineDefinition def;
      def.health = 10.0f;
      vrk::Creature* mine = Mine(def, Vector4(2.5f, 0, 0, 1), &placement);
      ASSERT_EQ(g_mineAsked.size(), 1u);
      EXPECT_EQ(g_mineAsked[0], "arm " + h + " host 77 at 2 -3 node 3") << "halves round away from zero";
      EXPECT_EQ(game::FindDeviceCreature(handle), mine);
      if (k.hitType >= 0) Hit(mine, k.hitType, 100.0f);
      if (k.hitType < 0) {
        std::erase(creatures_, mine);
        delete mine;
      }
      char end[64];
      std::snprintf(end, sizeof end, k.asked, h.c_str());
      EXPECT_EQ(g_mineAsked, (std::vector<std::string>{g_mineAsked[0], end}));
      EXPECT_EQ(game::FindDeviceCreature(handle), nullptr);
      ClearCreatures();
      EXPECT_EQ(g_released, std::vector<uint32_t>{handle}) << "given back once";
      EXPECT_EQ(g_mineAsked.size(), 2u) << "ended once";
    }
    game::SetDeviceNetwork(nullptr);
  });
}

TEST_F(Mines, AMinePlacedByTheLocalPlayerShowsOnItsDirectionIndicator) {
  console::test::RunOnEe([this] {
    game::SetLocalPlayerWarnings(&kWarnings);
    g_directions.clear();
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("player");
    setup.position = Vector4(0, 0, 0, 1);
    vrk::Creature* player = Add(new vrk::Creature(setup));
    vrk::Creature* other = Add(new vrk::Creature(setup));
    vrk::AddPlayerCreature(player);
    for (vrk::Creature* host : {player, other}) {
      game::MinePlacement placement;
      placement.host = host;
      Mine({}, Vector4(0, 10, 0, 1), &placement);
    }
    vrk::RemovePlayerCreature(player);
    ASSERT_EQ(g_directions.size(), 1u) << "only the local player's mine";
    EXPECT_NEAR(g_directions[0].y, 10.0f, 1e-4f);
    game::SetLocalPlayerWarnings(nullptr);
  });
}
// ---- end of networked mines ----
