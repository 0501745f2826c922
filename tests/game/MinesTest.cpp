// Placed proximity mines and their shared parts: the trigger radius and
// sight line, damage and disarming, the countdown, the host and the
// creature it designates, the blinking light, the warning fade, and saving.
#include <gtest/gtest.h>

#include "ZapFixture.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/MineComponent.h"
#include "game/objects/ObjectBehaviors.h"
#include "game/objects/ProxMine.h"
#include "game/player/PlayerBehavior.h"
#include "tools/GameTuneWriter.h"
#include "tools/MineBarbWriter.h"
#include "world/creatures/StateStream.h"

namespace {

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
