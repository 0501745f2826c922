// World services of game code: broadcast groups (who a send reaches, in
// which order, while members come and go) and damage messages with their
// hit-report callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "foundation/DebugOutput.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/SendDamage.h"
#include "support/EeRunner.h"
#include "tests/world/CreatureWorld.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"

using console::test::RunOnEe;
using game::BroadcastGroups;

namespace {

constexpr uint32_t kPing = vrk::CreatureMessage::MakeId(vrk::CreatureMessage::kClassGame, 0x4F);

// What the listeners saw and what they do when a message arrives.
struct Listening {
  std::vector<vrk::Creature*> reached;
  std::function<void(vrk::Creature*)> onMessage;
  // The damage receiver's answer.
  bool handles = true;
  int32_t result = 0;
  int32_t sourceId = -1;
  uint32_t identityCopy = 0;
} g_listen;

class Listener : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() == game::DamageInfo::kId) {
      auto* info = m.Payload<game::DamageInfo>();
      g_listen.sourceId = info->sourceId;
      g_listen.identityCopy = info->networkIdentityCopy;
      info->result = g_listen.result;
      return g_listen.handles;
    }
    if (m.GetId() != kPing) return false;
    g_listen.reached.push_back(GetOwner());
    if (g_listen.onMessage) g_listen.onMessage(GetOwner());
    return true;
  }
};
vrk::Behavior* MakeListener(vrk::Creature*) { return new Listener; }

class WorldServicesTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] { worldtest::EnterCreatureWorld(&frame_); });
    g_listen = Listening();
  }
  void TearDown() override {
    RunOnEe([] {
      BroadcastGroups::ClearAll();
      worldtest::LeaveCreatureWorld();
    });
    g_listen = Listening();
  }
  static vrk::Creature* Spawn(float x, float y = 0, float z = 0) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("listener");
    setup.position = vrk::Vector4(x, y, z, 1);
    setup.mainBehavior = &MakeListener;
    return new vrk::Creature(setup);
  }
  static int Ping(const vrk::Creature* sender, int group) {
    return BroadcastGroups::Send(vrk::CreatureMessage(kPing, 0), sender, group);
  }

  uint32_t frame_ = 0;
};

TEST_F(WorldServicesTest, SendSkipsTheSenderAndReachesEachEntryNewestFirst) {
  RunOnEe([] {
    vrk::Creature* a = Spawn(0);
    vrk::Creature* b = Spawn(1);
    vrk::Creature* c = Spawn(2);
    for (vrk::Creature* m : {a, b, a, c}) ASSERT_TRUE(BroadcastGroups::Push(3, m));
    EXPECT_TRUE(BroadcastGroups::Join(3, b)) << "a member already: not pushed again";
    EXPECT_EQ(BroadcastGroups::GetMemberCount(3), 4);
    EXPECT_EQ(Ping(c, 3), 3);
    EXPECT_EQ(g_listen.reached, (std::vector<vrk::Creature*>{a, b, a})) << "the sender is skipped";
    g_listen.reached.clear();
    EXPECT_EQ(Ping(a, 3), 2);
    EXPECT_EQ(g_listen.reached, (std::vector<vrk::Creature*>{c, b}));
    // Leaving drops every entry of the creature.
    BroadcastGroups::Leave(3, a);
    EXPECT_FALSE(BroadcastGroups::IsMember(3, a));
    EXPECT_EQ(BroadcastGroups::GetMemberCount(3), 2);
    BroadcastGroups::ClearAll();
    g_listen.reached.clear();
    EXPECT_EQ(Ping(nullptr, 3), 0);
    EXPECT_TRUE(g_listen.reached.empty());
  });
}

TEST_F(WorldServicesTest, SendSurvivesMembersLeavingAndJoiningDuringADelivery) {
  struct Case {
    const char* what;
    // Run on the first delivery to the newest member, a; members are a, b,
    // c, d newest first; e is not a member.
    std::function<void(vrk::Creature* a, vrk::Creature* b, vrk::Creature* c, vrk::Creature* e)> act;
    std::vector<char> reached;
    int membersAfter;
    std::vector<char> nextSend;
  };
  const std::vector<Case> cases = {
      {"a later member leaves", [](auto, auto b, auto, auto) { BroadcastGroups::Leave(6, b); }, {'a', 'c', 'd'}, 3,
       {'a', 'c', 'd'}},
      {"the member itself leaves", [](auto a, auto, auto, auto) { BroadcastGroups::LeaveAll(a); },
       {'a', 'b', 'c', 'd'}, 3, {'b', 'c', 'd'}},
      {"a newcomer joins", [](auto, auto, auto, auto e) { BroadcastGroups::Push(6, e); }, {'a', 'b', 'c', 'd'}, 5,
       {'e', 'a', 'b', 'c', 'd'}},
      {"the groups are cleared", [](auto, auto, auto, auto) { BroadcastGroups::ClearAll(); }, {'a'}, 0, {}},
      {"a nested send, and c leaves inside it",
       [](auto a, auto, auto c, auto) {
         BroadcastGroups::Send(vrk::CreatureMessage(kPing, 0), a, 6);
         BroadcastGroups::Leave(6, c);
       },
       {'a', 'b', 'c', 'd', 'b', 'd'}, 3, {'a', 'b', 'd'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOnEe([&] {
      vrk::Creature* m[5] = {Spawn(0), Spawn(1), Spawn(2), Spawn(3), Spawn(4)};  // a..e
      for (int i = 3; i >= 0; --i) BroadcastGroups::Push(6, m[i]);
      auto name = [&](vrk::Creature* x) { return static_cast<char>('a' + (std::find(m, m + 5, x) - m)); };
      bool acted = false;
      g_listen = Listening();
      g_listen.onMessage = [&](vrk::Creature* self) {
        if (self != m[0] || acted) return;
        acted = true;
        c.act(m[0], m[1], m[2], m[4]);
      };
      Ping(nullptr, 6);
      std::vector<char> reached;
      for (vrk::Creature* x : g_listen.reached) reached.push_back(name(x));
      EXPECT_EQ(reached, c.reached);
      EXPECT_EQ(BroadcastGroups::GetMemberCount(6), c.membersAfter);
      g_listen = Listening();
      Ping(nullptr, 6);
      reached.clear();
      for (vrk::Creature* x : g_listen.reached) reached.push_back(name(x));
      EXPECT_EQ(reached, c.nextSend);
      BroadcastGroups::ClearAll();
      for (vrk::Creature* x : m) delete x;
    });
  }
}

TEST_F(WorldServicesTest, AGroupOutsideTheTableIsReportedAndIgnored) {
  RunOnEe([] {
    vrk::Creature* a = Spawn(0);
    vrk::Creature* out[4] = {};
    for (int group : {-1, 24, 1000}) {
      SCOPED_TRACE(group);
      const std::vector<std::function<void()>> calls = {
          [&] { EXPECT_FALSE(BroadcastGroups::Push(group, a)); },
          [&] { EXPECT_FALSE(BroadcastGroups::Join(group, a)); },
          [&] { EXPECT_FALSE(BroadcastGroups::IsMember(group, a)); },
          [&] { BroadcastGroups::Leave(group, a); },
          [&] { EXPECT_EQ(Ping(nullptr, group), 0); },
          [&] { EXPECT_EQ(BroadcastGroups::CollectInRange(group, vrk::Vector3(0, 0, 0), 10, out, 4), 0); },
          [&] { EXPECT_EQ(BroadcastGroups::GetMemberCount(group), 0); },
      };
      for (const auto& call : calls) {
        const uint32_t reports = vrk::ErrorReportCount();
        call();
        EXPECT_EQ(vrk::ErrorReportCount(), reports + 1);
      }
    }
    for (int g = 0; g < BroadcastGroups::kGroupCount; ++g) EXPECT_EQ(BroadcastGroups::GetMemberCount(g), 0) << g;
    EXPECT_TRUE(g_listen.reached.empty());
  });
}

TEST_F(WorldServicesTest, CollectInRangeCountsTheEdgeAsInside) {
  RunOnEe([] {
    vrk::Creature* atPoint = Spawn(10, 10, 0);
    vrk::Creature* atFive = Spawn(13, 14, 0);  // 3-4-5 from the point
    vrk::Creature* beyond = Spawn(13, 14.01f, 0);
    for (vrk::Creature* m : {atPoint, atFive, beyond}) BroadcastGroups::Push(0, m);
    struct Case {
      float radius;
      std::vector<vrk::Creature*> found;
    };
    for (const Case& c : {Case{0, {atPoint}}, Case{5, {atFive, atPoint}}, Case{6, {beyond, atFive, atPoint}}}) {
      vrk::Creature* out[4] = {};
      const int n = BroadcastGroups::CollectInRange(0, vrk::Vector3(10, 10, 0), c.radius, out, 4);
      EXPECT_EQ(std::vector<vrk::Creature*>(out, out + n), c.found) << c.radius;
    }
  });
}

TEST_F(WorldServicesTest, FindNearestInConeKeepsToTheConeAndTheDistanceBand) {
  RunOnEe([] {
    vrk::Creature* viewer = Spawn(0);
    vrk::Creature* tooClose = Spawn(0.5f);
    vrk::Creature* atMax = Spawn(10);
    vrk::Creature* beyond = Spawn(10.5f);
    vrk::Creature* aside = Spawn(0, 5);
    vrk::Creature* early = Spawn(8);  // group 1, as near as late
    vrk::Creature* late = Spawn(8);   // group 3
    for (vrk::Creature* m : {viewer, tooClose, atMax, beyond, aside}) BroadcastGroups::Push(1, m);
    uint8_t mask[BroadcastGroups::kGroupCount] = {};
    EXPECT_EQ(BroadcastGroups::FindNearestInCone(viewer, mask, 10, 0.5f), nullptr) << "no group chosen";
    mask[1] = 1;
    EXPECT_EQ(BroadcastGroups::FindNearestInCone(nullptr, mask, 10, 0.5f), nullptr);
    EXPECT_EQ(BroadcastGroups::FindNearestInCone(viewer, mask, 10, 0.5f), atMax) << "the maximum is inside";
    EXPECT_EQ(BroadcastGroups::FindNearestInCone(viewer, mask, 9.9f, 0.5f), nullptr);
    EXPECT_EQ(BroadcastGroups::FindNearestInCone(viewer, mask, 20, -0.5f), aside) << "a wider cone";
    BroadcastGroups::Push(3, late);
    BroadcastGroups::Push(1, early);
    mask[3] = 1;
    EXPECT_EQ(BroadcastGroups::FindNearestInCone(viewer, mask, 10, 0.5f), early) << "the lower group wins a tie";
    // Turned a quarter about z, the viewer faces +y.
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("turned");
    setup.position = vrk::Vector4(0, 0, 0, 1);
    setup.orientation = vrk::Vector4(0, 0, 1.5707964f, 0);
    vrk::Creature* turned = new vrk::Creature(setup);
    EXPECT_EQ(BroadcastGroups::FindNearestInCone(turned, mask, 10, 0.5f), aside);
  });
}

// The hit-report callbacks: what each saw, and a switch for whether it
// gives back the reference it was handed.
struct Reports {
  int calls = 0;
  vrk::Creature* victim = nullptr;
  uint16_t referencesDuringCall = 0;
  bool releases = true;
} g_reports;

void OnHit(game::GameCallback*& reference, vrk::Creature* victim) {
  ++g_reports.calls;
  g_reports.victim = victim;
  g_reports.referencesDuringCall = reference->GetReferenceCount();
  if (g_reports.releases) {
    reference->Release();
    reference = nullptr;
  }
}

TEST_F(WorldServicesTest, DamageResultCodesDecideTheCallbackAndItsReferenceGoesOnce) {
  struct Case {
    int32_t result;
    bool handles;
    int calls;
    bool withVictim;
  };
  const Case cases[] = {{0, true, 0, false}, {1, true, 0, false}, {2, true, 1, false},
                        {3, true, 1, false}, {4, true, 1, true},  {4, false, 0, false}};
  for (bool releases : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "result " << c.result << " handled " << c.handles << " releases "
                                      << releases);
      RunOnEe([&] {
        vrk::Creature* victim = Spawn(0);
        g_listen = Listening();
        g_listen.handles = c.handles;
        g_listen.result = c.result;
        g_reports = Reports();
        g_reports.releases = releases;
        auto* shot = new game::GameCallback(&OnHit, 7, 0);
        shot->AddRef();  // the test's own reference
        game::DamageRequest r;
        r.target = victim;
        r.type = 2;
        r.amount = 10;
        r.networkIdentity = 0x1234;
        r.source = shot;
        const game::DamageOutcome out = game::SendDamage(r);
        EXPECT_EQ(out.handled, c.handles);
        EXPECT_EQ(out.result, c.handles ? c.result : 0) << "an unhandled hit leaves the outcome as it was";
        EXPECT_EQ(g_listen.sourceId, 7) << "the callback's argument";
        EXPECT_EQ(g_listen.identityCopy, 0x1234u);
        EXPECT_EQ(g_reports.calls, c.calls);
        EXPECT_EQ(g_reports.victim, c.withVictim ? victim : nullptr);
        if (c.calls > 0) {
          EXPECT_EQ(g_reports.referencesDuringCall, 3) << "the callback has a reference of its own";
        }
        EXPECT_EQ(shot->GetUseCount(), c.calls);
        EXPECT_EQ(shot->GetReferenceCount(), 1) << "only the test's reference is left";
        shot->Release();
        delete victim;
      });
    }
  }
}

TEST_F(WorldServicesTest, OneCallbackOverTwoHitsAndHitsWithoutAVictimOrAFunction) {
  RunOnEe([] {
    vrk::Creature* victim = Spawn(0);
    g_listen.result = 2;
    g_reports = Reports();
    auto* shot = new game::GameCallback(&OnHit, 3, 0);
    shot->AddRef();  // for the send without a victim below
    for (int i = 0; i < 2; ++i) {
      shot->AddRef();  // the request's
      game::DamageRequest r;
      r.target = victim;
      r.source = shot;
      EXPECT_TRUE(game::SendDamage(r).handled);
    }
    EXPECT_EQ(g_reports.calls, 2);
    EXPECT_EQ(shot->GetUseCount(), 2);
    EXPECT_EQ(shot->GetReferenceCount(), 2);
    // No victim: nothing is sent, the request's reference still goes.
    game::DamageRequest none;
    none.source = shot;
    EXPECT_FALSE(game::SendDamage(none).handled);
    EXPECT_EQ(shot->GetReferenceCount(), 1);
    EXPECT_EQ(g_reports.calls, 2);
    // A callback without a function: the hit is sent, nothing runs, no use.
    auto* silent = new game::GameCallback(nullptr, 9, 0);
    silent->AddRef();
    game::DamageRequest quiet;
    quiet.target = victim;
    quiet.source = silent;
    EXPECT_TRUE(game::SendDamage(quiet).handled);
    EXPECT_EQ(g_listen.sourceId, 9);
    EXPECT_EQ(silent->GetUseCount(), 0);
    EXPECT_EQ(silent->GetReferenceCount(), 1);
    silent->Release();
    // Without a callback the source id is 0.
    game::DamageRequest plain;
    plain.target = victim;
    EXPECT_TRUE(game::SendDamage(plain).handled);
    EXPECT_EQ(g_listen.sourceId, 0);
    shot->Release();
  });
}

}  // namespace
