// Sticky objects riding on a host, dropping as debris or vanishing when it
// dies, staying put when stuck to a host already gone; the sticky payload's
// pulses, their falloff to the radius, the local player left out, and the
// push applied at the target's centre as a world point.
#include <gtest/gtest.h>

#include <vector>

#include "GameFixture.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/MoverMessages.h"
#include "game/objects/Sticky.h"
#include "game/objects/TriggerVolumes.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionRegistration.h"
#include "collision/CollisionSystem.h"
#include "tools/ObjectTuneWriter.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"
#include "world/creatures/StateStream.h"

namespace {

struct Log {
  std::vector<float> damage;
  std::vector<vrk::Vector4> pushPoints;
  std::vector<vrk::Vector4> pushes;
  int stuck = 0;
};

// A target or host; its type name is "player" when asked for.
class Target : public vrk::Behavior {
 public:
  explicit Target(bool player) : player_(player) {}
  vrk::String GetTypeName() const override { return vrk::String(player_ ? "player" : "target"); }
  void Initialise(const void* parameters) override { log_ = static_cast<Log*>(const_cast<void*>(parameters)); }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() == game::DamageInfo::kId) log_->damage.push_back(m.Payload<game::DamageInfo>()->amount);
    else if (m.GetId() == game::ImpulseMessage::kId) {
      log_->pushPoints.push_back(m.Payload<game::ImpulseMessage>()->point);
      log_->pushes.push_back(m.Payload<game::ImpulseMessage>()->impulse);
    } else if (m.GetId() == game::DeviceAttached::kId) ++log_->stuck;
    else return false;
    return true;
  }

 private:
  bool player_;
  Log* log_ = nullptr;
};

vrk::Behavior* MakeTarget(vrk::Creature*) { return new Target(false); }
vrk::Behavior* MakePlayer(vrk::Creature*) { return new Target(true); }

class Stickies : public gametest::GameTest {
 protected:
  void SetUp() override {
    console::test::RunOnEe([] { vrk::InitCollision(); });
    gametest::GameTest::SetUp();
  }
  void TearDown() override {
    gametest::GameTest::TearDown();
    console::test::RunOnEe([] { vrk::ShutdownCollision(); });
  }
  void Clear() override {
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    records_.clear();
    vrk::DeleteCollisionModel(hostModel_);
    hostModel_ = nullptr;
  }
  // A host holds on to what sticks to it while its collision is registered.
  vrk::Creature* MakeHost() {
    if (hostModel_ == nullptr) hostModel_ = game::TriggerVolume::BuildSphereCollideable(4.0f);
    return Make("host", vrk::Vector4(5, 0, 0, 1), &MakeTarget, &log_, hostModel_);
  }
  vrk::Creature* Make(const char* name, const vrk::Vector4& at, vrk::BehaviorFactory factory, const void* params,
                      const vrk::CollisionModel* model = nullptr) {
    vrk::CreatureSetup setup;
    setup.collisionModel = model;
    setup.name = vrk::Symbol(name);
    setup.position = at;
    setup.mainBehavior = factory;
    setup.parameters = params;
    vrk::Creature* c = new vrk::Creature(setup);
    creatures_.push_back(c);
    return c;
  }
  const game::StickyTune* Record(bool drop) {
    tools::StickyDefinition def;
    def.dropAsDebris = drop;
    records_.push_back(gametest::LoadRecord(tools::StickyRecord(def)));
    return game::CheckStickyTune(records_.back()->GetData(), vrk::RecordExtent(records_.back().Get()), "test");
  }
  vrk::Creature* Stick(vrk::Creature* host, const game::StickyTune* record) {
    game::StickyParams p;
    p.attachment.parent = host;
    p.attachment.kind = game::AttachmentRecord::kParentNode;
    p.record = record;
    // The extent of the loaded record whose block the record starts in.
    for (const vrk::RefPtr<vrk::TuneData>& loaded : records_)
      if (record != nullptr && vrk::RecordExtent(loaded.Get()).RoomFrom(console::ToAddr(record)) > 0)
        p.extent = vrk::RecordExtent(loaded.Get());
    p.host = host;
    return Make("barb", vrk::Vector4(), &game::StickyFactory, &p);
  }
  static game::Sticky* Of(vrk::Creature* c) { return static_cast<game::Sticky*>(c->GetMainBehavior()); }
  static void EndTick(vrk::Creature* c) {
    float dt = 0.0f;
    c->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 0, &dt));
  }
  void Kill(vrk::Creature* c) {
    std::erase(creatures_, c);
    delete c;
  }
  static bool Queued(vrk::Creature* c) { return (c->GetStateWord() & vrk::Creature::kQueuedForDeletion) != 0; }

  std::vector<vrk::Creature*> creatures_;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
  Log log_;
  vrk::CollisionModel* hostModel_ = nullptr;
};

TEST_F(Stickies, AHostThatDiesMakesTheStickyDropOrVanish) {
  console::test::RunOnEe([this] {
    for (bool drop : {true, false}) {
      SCOPED_TRACE(drop);
      log_ = Log();
      const game::StickyTune* record = Record(drop);
      ASSERT_NE(record, nullptr);
      vrk::Creature* host = MakeHost();
      ASSERT_TRUE(host->IsCollisionRegistered());
      vrk::Creature* barb = Stick(host, record);
      EXPECT_EQ(log_.stuck, 1) << "the host hears something stuck to it";
      EXPECT_TRUE(Of(barb)->IsAttached());
      EndTick(barb);
      EXPECT_EQ(Of(barb)->GetMover(), nullptr);
      Kill(host);
      EndTick(barb);
      EXPECT_EQ(Of(barb)->GetMover() != nullptr, drop);
      EXPECT_EQ(Queued(barb), !drop);
      EndTick(barb);  // a second end of tick makes no second mover
    }
  });
}

// A record that runs past the end of its block is refused, reported, and
// not read: the sticky then vanishes with its host instead of dropping.
TEST_F(Stickies, ARecordRunningPastItsBlockIsNotUsed) {
  console::test::RunOnEe([this] {
    const game::StickyTune* whole = Record(true);
    ASSERT_NE(whole, nullptr);
    const uint32_t room = vrk::RecordExtent(records_.back().Get()).RoomFrom(console::ToAddr(whole));
    ASSERT_GE(room, sizeof(game::StickyTune));
    const auto* shifted = reinterpret_cast<const game::StickyTune*>(reinterpret_cast<const uint8_t*>(whole) + room -
                                                                     sizeof(game::StickyTune) + 4);
    vrk::Creature* host = MakeHost();
    const uint32_t errors = vrk::ErrorReportCount();
    vrk::Creature* barb = Stick(host, shifted);
    EXPECT_EQ(vrk::ErrorReportCount(), errors + 1);
    Kill(host);
    EndTick(barb);
    EXPECT_EQ(Of(barb)->GetMover(), nullptr);
    EXPECT_TRUE(Queued(barb));
  });
}

TEST_F(Stickies, StuckToAHostAlreadyGoneItStaysWhereItIs) {
  console::test::RunOnEe([this] {
    vrk::Creature* barb = Stick(nullptr, Record(true));
    EXPECT_FALSE(Of(barb)->IsAttached());
    EndTick(barb);
    EXPECT_EQ(Of(barb)->GetMover(), nullptr);
    EXPECT_FALSE(Queued(barb));
    uint8_t bytes[16];
    vrk::StateWriter writer(bytes, sizeof(bytes));
    Of(barb)->SaveState(writer);
    vrk::StateReader reader(bytes, writer.GetOffset());
    Of(barb)->RestoreState(nullptr, reader);
    EXPECT_FALSE(Of(barb)->IsAttached()) << "restored as saved";
    EXPECT_TRUE(Of(barb)->IsVisible());
  });
}

TEST_F(Stickies, AHiddenStickyWaitsAtTheHostsAttachPointAndAnswersItsAttachment) {
  console::test::RunOnEe([this] {
    const game::StickyTune* record = Record(true);
    vrk::Creature* host = MakeHost();
    vrk::Creature* barb = Stick(host, record);
    game::AttachmentRecord answer;
    game::AttachmentQuery query;
    query.attachment = &answer;
    EXPECT_TRUE(game::SendGameMessage(barb, query));
    EXPECT_EQ(query.attached, 1);
    EXPECT_EQ(answer.kind, game::AttachmentRecord::kParentNode);
    EXPECT_EQ(answer.parent.get(), host);

    game::ShowOrHide hide;
    hide.shown = 0;
    EXPECT_TRUE(game::SendGameMessage(barb, hide));
    EXPECT_FALSE(Of(barb)->IsVisible());
    EXPECT_TRUE(barb->IsOutOfWorld());
    uint8_t bytes[16];
    vrk::StateWriter writer(bytes, sizeof(bytes));
    Of(barb)->SaveState(writer);
    game::ShowOrHide show;
    show.shown = 1;
    game::SendGameMessage(barb, show);
    EXPECT_FALSE(barb->IsOutOfWorld());
    vrk::StateReader reader(bytes, writer.GetOffset());
    Of(barb)->RestoreState(nullptr, reader);
    EXPECT_FALSE(Of(barb)->IsVisible()) << "restored hidden as saved";

    // A host that lost its collision but lives: the hidden sticky waits at
    // the point the host names (this host names none, so it stays put).
    vrk::RemoveObjectCollision(host);
    const vrk::Vector4 before = barb->GetPosition();
    EndTick(barb);
    EXPECT_EQ(Of(barb)->GetMover(), nullptr) << "a hidden sticky of a live host does not drop";
    EXPECT_FLOAT_EQ(barb->GetPosition().x, before.x);
  });
}

class Payloads : public Stickies {
 protected:
  const game::StickyPayloadParams* Params(const tools::StickyPayloadDefinition& def) {
    records_.push_back(gametest::LoadRecord(tools::StickyPayloadRecord(def)));
    return game::CheckStickyPayloadParams(records_.back()->GetData(), vrk::RecordExtent(records_.back().Get()), "t");
  }
  vrk::Creature* Target(const vrk::Vector4& at, Log* log, bool player = false) {
    vrk::Creature* c = Make("target", at, player ? &MakePlayer : &MakeTarget, log);
    game::BroadcastGroups::Join(3, c);
    return c;
  }
};

TEST_F(Payloads, PulsesFallOffToTheEdgeAndPushAtTheTargetsCentre) {
  console::test::RunOnEe([this] {
    tools::StickyPayloadDefinition def;
    def.radius = 100.0f;
    def.centreDamage = 20.0f;
    def.edgeDamage = 4.0f;
    def.centrePush = 3.0f;
    def.edgePush = 1.0f;
    def.period = 0.5f;
    const game::StickyPayloadParams* p = Params(def);
    ASSERT_NE(p, nullptr);
    vrk::Creature* missile = Make("missile", vrk::Vector4(0, 0, 0, 1), nullptr, nullptr);
    Log edge, beyond, mid;
    // Distances count to the targets' bounds: half their size nearer.
    vrk::Creature* probe = Target(vrk::Vector4(0, 0, 0, 1), &beyond);
    vrk::Vector3 centre;
    float half = 0.0f;
    probe->GetBounds(centre, half);
    game::BroadcastGroups::Leave(3, probe);
    const float r = 100.0f + half;
    Target(vrk::Vector4(r, 0, 0, 1), &edge);  // its bounds exactly at the radius
    Target(vrk::Vector4(0, 0, -(r + 0.01f), 1), &beyond);
    Target(vrk::Vector4(0, 50 + half, 0, 1), &mid);
    game::StickyPayload payload(missile, *p, true, nullptr);
    payload.Update(0.1f);  // the first update pulses
    ASSERT_EQ(edge.damage.size(), 1u);
    EXPECT_FLOAT_EQ(edge.damage[0], 4.0f) << "the edge value at the radius";
    ASSERT_EQ(edge.pushes.size(), 1u);
    EXPECT_FLOAT_EQ(edge.pushes[0].x, 1000.0f) << "the edge push along the way from the missile";
    EXPECT_FLOAT_EQ(edge.pushes[0].z, 0.0f);
    EXPECT_TRUE(beyond.damage.empty());
    ASSERT_EQ(mid.damage.size(), 1u);
    EXPECT_FLOAT_EQ(mid.damage[0], 12.0f);
    ASSERT_EQ(mid.pushPoints.size(), 1u);
    EXPECT_FLOAT_EQ(mid.pushPoints[0].y, 50.0f + half) << "the push lands at the target's centre in the world";
    EXPECT_FLOAT_EQ(mid.pushPoints[0].x, 0.0f);

    missile->SetPosition(vrk::Vector4(0, 10, 0, 1));
    payload.Update(0.3f);
    EXPECT_EQ(mid.damage.size(), 1u) << "no pulse before the period";
    payload.Update(0.3f);
    ASSERT_EQ(mid.damage.size(), 2u);
    EXPECT_FLOAT_EQ(mid.pushPoints[1].y, 50.0f + half) << "a world point, not the way from the missile";
  });
}

TEST_F(Payloads, TheLocalPlayerIsHurtOnlyWhenIncluded) {
  console::test::RunOnEe([this] {
    const game::StickyPayloadParams* p = Params({});
    ASSERT_NE(p, nullptr);
    vrk::Creature* missile = Make("missile", vrk::Vector4(0, 0, 0, 1), nullptr, nullptr);
    Log player;
    Target(vrk::Vector4(10, 0, 0, 1), &player, true);
    {
      game::StickyPayload spared(missile, *p, false, nullptr);
      spared.Update(0.1f);
      EXPECT_TRUE(player.damage.empty());
    }
    game::StickyPayload included(missile, *p, true, nullptr);
    included.Update(0.1f);
    EXPECT_EQ(player.damage.size(), 1u);
  });
}

}  // namespace
